/*
 * Splits the user's setting at semicolons into store names, keeping their order and any
 * duplicates.
 */
#include "sync/http/CertificateStoreSetting.h"

#include "platform/corcore/TSettings.h"

namespace VizoRuze {
namespace {

const TString kCaStoresKey(u"CAStores");
const TString kDefaultCaStores(u"My;Root;CA");

} // namespace

std::vector<TString> ConfiguredCertificateStoreNames()
{
    const TString setting = TSettings::GetString(SettingsGroup::kUser, kCaStoresKey, kDefaultCaStores);
    std::vector<TString> storeNames;
    for (const TString &name : setting.split(u';')) {
        // Stray semicolons add no nameless store: "My;;CA;" gives "My" and "CA".
        if (!name.empty())
            storeNames.push_back(name);
    }
    return storeNames;
}

} // namespace VizoRuze
