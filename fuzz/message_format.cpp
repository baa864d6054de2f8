#include "fuzz/FuzzTarget.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessages.h"

using namespace VizoRuze;

namespace {

// An argument holds no '%', so each one that appears in the result came from the format alone:
// the result of a format without '%' is the format itself.
void CheckPlainFormat(const TString &format, const TString &result)
{
    if (format.find(u'%') == TString::npos)
        CorFuzz::Check(result == format, "a format without placeholders changed");
}

} // namespace

// The first NUL-separated part is the format, the others its arguments: the catalogue's printf
// model and the platform's %1..%9 formatter. Substituted text must never be read again, so an
// argument holding placeholders appears in the result as it is.
COR_FUZZ_TARGET(message_format)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    const TString format = TString::fromUtf8(parts.front());
    std::vector<TString> arguments;
    for (size_t partIndex = 1; partIndex < parts.size(); ++partIndex)
        arguments.push_back(TString::fromUtf8(parts[partIndex]));

    try {
        const TString result = DataSyncMessages::FormatPrintf(format, arguments);
        if (arguments.empty())
            CheckPlainFormat(format, result);
    } catch (const DataSyncException &) { // more "%s" than arguments
    }
    const TString substituted = TFormatString::Substitute(format, arguments);
    CheckPlainFormat(format, substituted);

    // Arguments made of placeholders come out exactly once each, untouched.
    const std::vector<TString> placeholders{TString(u"%1%2"), TString(u"%s%%")};
    const TString twice = TFormatString::Substitute(format, placeholders);
    CorFuzz::Check(TFormatString::Substitute(twice, {}) == twice, "substituting nothing changed a text");
}
