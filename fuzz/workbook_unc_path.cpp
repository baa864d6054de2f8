#include "fuzz/FuzzTarget.h"

#include "platform/cormixins/PowerPivotConnectionHelpers.h"

// A workbook's UNC path as the user types it becomes a web address of the same host, or is
// refused with an empty result: the address is the scheme, the host with nothing of an address's
// other parts in it, and the path's rest with its backslashes turned.
COR_FUZZ_TARGET(workbook_unc_path)
{
    const TString path = CorFuzz::Utf16Text(data, size);
    TString address(u"left over");
    if (!PowerPivotConnectionHelpers::UNCToHTTP(path, address)) {
        CorFuzz::Check(address.empty(), "a refused path leaves a result");
        return;
    }
    CorFuzz::Check(path.startsWith(u"\\\\"), "a path that is not UNC is taken");
    const bool secure = address.startsWith(u"https://");
    CorFuzz::Check(secure || address.startsWith(u"http://"), "an address without its scheme");
    const TString rest = address.mid(secure ? 8 : 7);
    const std::size_t hostEnd = rest.find(u'/');
    const TString host = rest.left(hostEnd == TString::npos ? rest.size() : hostEnd);
    CorFuzz::Check(!host.empty(), "an address without a host");
    for (const char16_t character : host)
        CorFuzz::Check(character > u' ' && character != 0x7F && TString(u"/\\@?#").find(character) == TString::npos,
            "a host holding what is no part of a host");
    CorFuzz::Check(address.find(u'\\') == TString::npos, "an address holding a backslash");
    CorFuzz::Check(address.size() == path.size() - 2 + (secure ? 8 - 4 : 7), "the address is not the path's parts");
}
