#pragma once

#include "platform/corcore/FeatureIds.h"
#include "platform/corsys/TString.h"

#include <map>
#include <set>
#include <shared_mutex>
#include <vector>

// The platform's feature flags: every known feature has an id, a name and a maturity (3 done,
// 2 feedback, 1 preliminary, 0 none); all start off.
class FeatureFlags
{
public:
    static const FeatureFlags &Get();
    static FeatureFlags &GetMutable();

    bool IsOn(FeatureId id) const;
    // A caller that only makes sense with the feature on: off is the logic exception naming it.
    static void AssertOn(FeatureId id);
    void Enable(FeatureId id);
    void Disable(FeatureId id);

    // The stand-in's catalogue of features; tests add their own with their maturities.
    void RegisterFeature(FeatureId id, const TString &name, int maturity);
    std::vector<FeatureId> GetAllIds() const;
    int GetMaturity(FeatureId id) const;
    // 0 for an unknown name; names compare without regard to case.
    FeatureId FindId(const TString &name) const;

    // Every flag off and the catalogue back to the platform's own features.
    void ResetForTesting();

private:
    struct Feature
    {
        TString name;
        int maturity = 0;
    };

    FeatureFlags();
    void RegisterDefaults();

    mutable std::shared_mutex m_mutex;
    std::map<FeatureId, Feature> m_features;
    std::set<FeatureId> m_on;
};

std::vector<FeatureId> GetAllFeatureFlagIds();
int GetFeatureMaturity(FeatureId id);

// Finds a feature's id from its name.
class FeatureIdLookup
{
public:
    virtual ~FeatureIdLookup() = default;
    virtual FeatureId GetId(const TString &name) const;
};

const FeatureIdLookup &GetDefaultFeatureIdLookup();

// The platform's user-interface features, switched on by name.
class Features
{
public:
    static Features &Get();
    void Enable(const TString &name);
    bool IsEnabled(const TString &name) const;
    void ResetForTesting();

private:
    Features() = default;

    mutable std::shared_mutex m_mutex;
    std::set<TString> m_enabled;
};
