// A claim address from a web page is split without raising; an accepted one names exactly one
// site and one identifier that rebuild the address, the identifier is one non-empty path segment
// other than the dot segments, and an address the split refuses leaves the outputs alone.
#include "fuzz/FuzzTarget.h"

#include "tray/core/CustomUrl.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(claim_url)
{
    const TString url = TString::fromUtf8(std::string(reinterpret_cast<const char *>(data), size));
    TString site(u"untouched");
    TString identifier(u"untouched");
    if (!SplitClaimScheduleUrl(url, site, identifier)) {
        CorFuzz::Check(site == u"untouched" && identifier == u"untouched", "a refused address changed the outputs");
        return;
    }
    CorFuzz::Check(!identifier.empty() && identifier != u"." && identifier != u"..", "a dot or empty identifier");
    CorFuzz::Check(identifier.find(u'/') == TString::npos, "the identifier spans segments");
    CorFuzz::Check(site.find(u'/') == TString::npos, "the site spans segments");
    const TString rebuilt = TString(kCustomUrlScheme) + site + u"/" + kClaimScheduleAction + u"/" + identifier;
    CorFuzz::Check(rebuilt == url, "the parts do not rebuild the address");
}
