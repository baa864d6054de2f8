/*
 * Holds two separate process-wide registries: FeatureFlags, keyed by id with a catalogue of names
 * and maturities, and Features, a plain set of enabled names. Each is a singleton with its own
 * shared mutex, under which readers run together and writers alone. The free functions and
 * FeatureIdLookup pass through to the FeatureFlags singleton.
 */
#include "platform/corcore/FeatureFlags.h"

#include "platform/corsys/CorvaneException.h"

#include <mutex>

namespace {

struct DefaultFeature
{
    FeatureId id;
    const char16_t *name;
};

// The platform features the client asks about; none is listed under a maturity.
constexpr DefaultFeature kDefaultFeatures[] = {
    {FeatureIds::kLiveQuery, u"LiveQuery"},
    {FeatureIds::kLiveQueryLevel2, u"LiveQueryLevel2"},
    {FeatureIds::kLiveQueryLevel3, u"LiveQueryLevel3"},
    {FeatureIds::kOnlineTokenSignIn, u"OnlineTokenSignIn"},
    {FeatureIds::kFaultReportingPrompt, u"FaultReportingPrompt"},
    {FeatureIds::kLazyConnections, u"LazyConnections"},
    {FeatureIds::kVuvirExtractQuerying, u"VuvirExtractQuerying"},
    {FeatureIds::kOpenSslCapiEngine, u"OpenSSLCapiEngine"},
};

} // namespace

FeatureFlags::FeatureFlags()
{
    RegisterDefaults();
}

// Takes no lock: ResetForTesting calls it with m_mutex already held, and the mutex isn't
// recursive. The constructor needs none, as nobody else can see the object yet.
void FeatureFlags::RegisterDefaults()
{
    for (const DefaultFeature &feature : kDefaultFeatures)
        m_features[feature.id] = Feature{TString(feature.name), 0};
}

const FeatureFlags &FeatureFlags::Get()
{
    return GetMutable();
}

FeatureFlags &FeatureFlags::GetMutable()
{
    static FeatureFlags flags;
    return flags;
}

bool FeatureFlags::IsOn(FeatureId id) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_on.count(id) != 0;
}

void FeatureFlags::AssertOn(FeatureId id)
{
    if (!Get().IsOn(id))
        ThrowLogicException(TString(__FILE__), __LINE__,
            TString(u"FeatureFlags::IsOn(") + TString::number(static_cast<unsigned>(id)) + u")");
}

void FeatureFlags::Enable(FeatureId id)
{
    // The id isn't checked against the catalogue, so a flag can be on without being registered.
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_on.insert(id);
}

void FeatureFlags::Disable(FeatureId id)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_on.erase(id);
}

void FeatureFlags::RegisterFeature(FeatureId id, const TString &name, int maturity)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Registering an id again replaces its name and maturity but leaves its on or off state alone.
    m_features[id] = Feature{name, maturity};
}

std::vector<FeatureId> FeatureFlags::GetAllIds() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    std::vector<FeatureId> ids;
    ids.reserve(m_features.size());
    // The map is ordered, so the ids come out ascending.
    for (const auto &entry : m_features)
        ids.push_back(entry.first);
    return ids;
}

int FeatureFlags::GetMaturity(FeatureId id) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto found = m_features.find(id);
    // An unknown id gives 0, the same as a known feature without a maturity.
    return found == m_features.end() ? 0 : found->second.maturity;
}

FeatureId FeatureFlags::FindId(const TString &name) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // A scan in id order, since the map is keyed by id; if two features share a name, the lower id
    // is found.
    for (const auto &entry : m_features) {
        if (entry.second.name.EqualsNoCase(name))
            return entry.first;
    }
    return 0;
}

void FeatureFlags::ResetForTesting()
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Flags and catalogue change under one lock, so no reader sees the catalogue empty.
    m_on.clear();
    m_features.clear();
    RegisterDefaults();
}

std::vector<FeatureId> GetAllFeatureFlagIds()
{
    return FeatureFlags::Get().GetAllIds();
}

int GetFeatureMaturity(FeatureId id)
{
    return FeatureFlags::Get().GetMaturity(id);
}

FeatureId FeatureIdLookup::GetId(const TString &name) const
{
    // Blanks around the name are dropped here; FindId itself compares the name as given.
    return FeatureFlags::Get().FindId(name.trimmed());
}

const FeatureIdLookup &GetDefaultFeatureIdLookup()
{
    static const FeatureIdLookup lookup;
    return lookup;
}

Features &Features::Get()
{
    static Features features;
    return features;
}

void Features::Enable(const TString &name)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Any name is accepted, and enabling it twice changes nothing. Only ResetForTesting takes
    // names out again.
    m_enabled.insert(name);
}

bool Features::IsEnabled(const TString &name) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_enabled.count(name) != 0;
}

void Features::ResetForTesting()
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_enabled.clear();
}
