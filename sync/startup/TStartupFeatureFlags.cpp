/*
 * Turns features on and off from the stored settings and then from the program's options, with the
 * last writer winning. The settings give the maturities and two lists of names, and the "Override"
 * option is parsed item by item and applied after them, so it also works when the settings are
 * skipped. The flags are read back at the very end, once each source has had its say.
 */
#include "sync/startup/TStartup.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/TSettings.h"

#include <map>
#include <set>

namespace VizoRuze {

namespace {

std::map<TString, int> FeatureMaturities()
{
    return {{TString(u"Done"), 3}, {TString(u"Feedback"), 2}, {TString(u"Preliminary"), 1}};
}

TString ReadFeatureSetting(const char16_t *key)
{
    return TSettings::GetString(SettingsGroup::kFeatures, TString(key));
}

// The result is a set of exact levels, not a threshold: "Done" alone gives {3} and leaves the
// features of 2 and 1 as they were. Names that are not in the table add nothing.
std::set<int> MaturitiesToEnable()
{
    const std::map<TString, int> maturities = FeatureMaturities();
    std::set<int> chosen;
    for (const TString &name : ReadFeatureSetting(u"FeatureMaturitiesToEnable").split(u',')) {
        const auto found = maturities.find(name);
        if (found != maturities.end())
            chosen.insert(found->second);
    }
    return chosen;
}

void ApplySettingsList(const char16_t *key, bool enable)
{
    FeatureFlags &flags = FeatureFlags::GetMutable();
    for (const TString &name : ReadFeatureSetting(key).split(u',')) {
        const FeatureId id = GetDefaultFeatureIdLookup().GetId(name);
        if (enable)
            flags.Enable(id);
        else
            flags.Disable(id);
    }
}

// "name", "name:on", "name:yes", "name:1" and items of three or more parts turn a feature on; a
// name with any other second part turns it off (the comparison is exact).
bool OverrideItemIsOn(const std::vector<TString> &parts)
{
    if (parts.size() != 2)
        return true;
    const TString &state = parts[1];
    return state == TString(u"on") || state == TString(u"yes") || state == TString(u"1");
}

} // namespace

void TStartup::ApplyFeatureFlags(bool applySettings)
{
    FeatureFlags &flags = FeatureFlags::GetMutable();
    if (applySettings) {
        const std::set<int> maturities = MaturitiesToEnable();
        for (const FeatureId id : GetAllFeatureFlagIds()) {
            if (maturities.count(GetFeatureMaturity(id)) != 0)
                flags.Enable(id);
        }
        ApplySettingsList(u"FeatureOverrideOn", true);
        ApplySettingsList(u"FeatureOverrideOff", false);
    }
    const AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
    if (options.HasOption(TString(u"Override"))) {
        for (const TString &item : options.GetOptionValue(TString(u"Override")).split(u',')) {
            // With "A:on,B:no,C" the items split into {A, on}, {B, no} and {C}, so A and C go on
            // and B goes off.
            const std::vector<TString> parts = item.split(u':');
            const FeatureId id = GetDefaultFeatureIdLookup().GetId(parts.front());
            // A name that looks up to 0 is skipped, and the items after it still apply.
            if (id == 0)
                continue;
            if (OverrideItemIsOn(parts))
                flags.Enable(id);
            else
                flags.Disable(id);
        }
    }
    if (options.HasOption(TString(u"Runtime")))
        Features::Get().Enable(TString(u"Runtime"));
    // Asked after the overrides so that they can still decide it. A flag that is off leaves the
    // configuration's value untouched.
    if (flags.IsOn(FeatureIds::kVuvirExtractQuerying))
        AppConfig::GetInstance().SetVuvirExtractQueryingEnabled(true);
}

} // namespace VizoRuze
