/*
 * Picks the installed ODBC driver for a connection class and supplies the connection-string key
 * names that go with it. GetInstance keeps one resolver per class in a process-wide map behind a
 * lock; CreateResolver maps the class to its minimum version, candidate names and key overrides.
 * For the vendor classes selection runs in the constructor, so the details are in place by the
 * time a builder asks for keys.
 */
#include "connectors/hive/HiveServerDriverResolver.h"

#include "platform/corcore/CorvaneCS.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/ODBCProtocol.h"

#include <boost/any.hpp>

#include <map>
#include <memory>

namespace {

using DriverDetails = DataConnectionDiagnostics::DriverDetails;
using ResolverCache = std::map<TString, RefCntPtr<HiveServerDriverResolver>>;

// Made before main runs, so that first users on several threads share it.
CorvaneCS *const sResolverLock = CorvaneCS::MakeGlobal();
void *sResolverCache = nullptr;

boost::any *MakeResolverCache(void *)
{
    return new boost::any(std::make_shared<ResolverCache>());
}

void *ExtractResolverCache(boost::any *made)
{
    // any_cast copies the shared pointer, and that copy is gone when the function returns. The raw
    // address stays good only because the any still owns the map, so the any must be kept for as
    // long as the cache is used.
    return boost::any_cast<std::shared_ptr<ResolverCache>>(*made).get();
}

// The keys the Impala drivers name differently.
TString ImpalaDriverKey(unsigned index)
{
    // An empty result means the name does not differ, and the callers then take it from the shared
    // table. The password has no case here, so it goes that way.
    switch (index) {
    case HiveServerDriverResolver::kAuthMech:
        return TString(u"AuthMech");
    case HiveServerDriverResolver::kUserName:
        return TString(u"UID");
    case HiveServerDriverResolver::kKrbHostFQDN:
        return TString(u"KrbFQDN");
    case HiveServerDriverResolver::kKrbRealm:
        return TString(u"KrbRealm");
    case HiveServerDriverResolver::kKrbServiceName:
        return TString(u"KrbServiceName");
    default:
        return TString();
    }
}

class VendorResolver : public HiveServerDriverResolver
{
public:
    VendorResolver(const VersionNumber &minimum, std::vector<TString> candidates) : HiveServerDriverResolver(minimum)
    {
        // The candidates must be set first, because SelectDriver returns at once when there are
        // none.
        SetCandidates(std::move(candidates));
        SelectDriver();
    }
};

class MapRDriverResolver final : public VendorResolver
{
public:
    MapRDriverResolver()
        : VendorResolver(HiveConstants::sDriverVersion_HiverServer2,
              {MapRConstants::valueDriver_1_2_Name, MapRConstants::valueDriver_1_0_Name})
    { }
    TString GetDriverKey(unsigned index) const override
    {
        // minimumVersion holds the version of the driver that was found, so the names change with
        // the installed driver and not with the resolver's own minimum.
        if (GetDriverDetails().minimumVersion >= MapRConstants::sDriverVersion_1_3_HiverServer2) {
            if (index == kAuthMech)
                return TString(u"AuthMech");
            if (index == kUserName)
                return TString(u"UID");
            if (index == kPassword)
                return TString(u"PWD");
        }
        return HiveServerDriverResolver::GetDriverKey(index);
    }
};

class AWSEMRImpalaDriverResolver final : public VendorResolver
{
public:
    AWSEMRImpalaDriverResolver() : VendorResolver(AWSEMRConstants::sDriver1_0, {AWSEMRConstants::valueImpalaDriverName})
    { }
    TString GetDriverKey(unsigned index) const override
    {
        const TString key = ImpalaDriverKey(index);
        return key.empty() ? HiveServerDriverResolver::GetDriverKey(index) : key;
    }
};

class ClouderaImpalaDriverResolver final : public VendorResolver
{
public:
    ClouderaImpalaDriverResolver()
        : VendorResolver(HiveConstants::sDriver2_5_Impala,
              {HiveConstants::valueImpalaDriverName, u"Cloudera ODBC Driver for Impala 64-bit"})
    { }
    TString GetDriverKey(unsigned index) const override
    {
        const TString key = ImpalaDriverKey(index);
        return key.empty() ? HiveServerDriverResolver::GetDriverKey(index) : key;
    }
    bool UsesNewAuthSettings() const override
    {
        // BuildHiveConnectString asks this before it writes UseSASL for a user name and password
        // sign-in.
        return GetDriverDetails().minimumVersion >= HiveConstants::sDriver2_5_Impala_NewAuthSettings;
    }
    // An entry excludes its version and every later one.
    bool IsExcludedDriver(const VersionNumber &version, const TString &name) const override
    {
        for (const DriverDetails &excluded : GetExcludedDrivers()) {
            if (excluded.driverName == name && version >= excluded.minimumVersion)
                return true;
        }
        return false;
    }
};

} // namespace

// CreateResolver uses this for classes without a vendor entry. No candidates are set and no driver
// is searched for.
HiveServerDriverResolver::HiveServerDriverResolver()
    : HiveServerDriverResolver(HiveConstants::sDriverVersion_HiverServer2)
{ }

HiveServerDriverResolver::HiveServerDriverResolver(const VersionNumber &minimum) : m_minimum(minimum)
{ }

HiveServerDriverResolver::~HiveServerDriverResolver() = default;

TString HiveServerDriverResolver::GetDriverKey(unsigned index) const
{
    // The order must follow the Key enumeration, since its values index this array. An index past
    // the end gives an empty string.
    static const char16_t *const kKeys[] = {u"HOST", u"HiveServerType", u"HS2AuthMech", u"ThriftTransport", u"UserName",
        u"PWD", u"HS2HostFQDN", u"HS2KrbRealm", u"HS2KrbServiceName", u"USENATIVEQUERY", u"HTTPPath", u"FastSQLPrepare",
        u"UseSASL", u"TrustedCerts", u"SSL", u"sslverify", u"AllowSelfSignedServerCert"};
    return index < std::size(kKeys) ? TString(kKeys[index]) : TString();
}

bool HiveServerDriverResolver::IsExcludedDriver(const VersionNumber &version, const TString &name) const
{
    for (const DriverDetails &excluded : m_excluded) {
        if (excluded.driverName == name && excluded.minimumVersion == version)
            return true;
    }
    return false;
}

HiveServerDriverResolver *HiveServerDriverResolver::GetInstance(const TString &connectionClass)
{
    AutoSynchronize lock(*sResolverLock, 0, "HiveServerDriverResolver::GetInstance", __FILE__, __LINE__);
    InitOnce(&sResolverCache, &MakeResolverCache, nullptr, &ExtractResolverCache);
    ResolverCache &cache = *static_cast<ResolverCache *>(InitOnceLoad(&sResolverCache));
    // The lookup adds an empty entry for a new class; if creation throws, that entry stays empty
    // and the next call tries again. The lock is held throughout, so two threads cannot make two
    // resolvers for one class.
    RefCntPtr<HiveServerDriverResolver> &entry = cache[connectionClass];
    if (!entry)
        entry = CreateResolver(connectionClass);
    COR_CHECK_REFERENCE(entry);
    return entry.get();
}

void HiveServerDriverResolver::ForgetInstancesForTesting()
{
    AutoSynchronize lock(*sResolverLock, 0, "HiveServerDriverResolver::ForgetInstancesForTesting", __FILE__, __LINE__);
    InitOnce(&sResolverCache, &MakeResolverCache, nullptr, &ExtractResolverCache);
    // Drops the cache's references, so pointers obtained from GetInstance earlier must not be used
    // after this.
    static_cast<ResolverCache *>(InitOnceLoad(&sResolverCache))->clear();
}

RefCntPtr<HiveServerDriverResolver> HiveServerDriverResolver::CreateResolver(
    const TString &connectionClass, const std::optional<DriverDetails> &details)
{
    RefCntPtr<HiveServerDriverResolver> resolver;
    if (connectionClass == MapRConstants::valueClassAttr)
        resolver = new MapRDriverResolver();
    else if (connectionClass == AWSEMRConstants::valueClassAttr)
        resolver = new VendorResolver(AWSEMRConstants::sDriver1_0, {AWSEMRConstants::valueHiveDriverName});
    else if (connectionClass == AWSEMRConstants::valueImpala)
        resolver = new AWSEMRImpalaDriverResolver();
    else if (connectionClass == HortonWorksConstants::valueClassAttr)
        resolver = new VendorResolver(HiveConstants::sDriverVersion_HiverServer2,
            {HortonWorksConstants::valueDriverName, u"Hortonworks Hive ODBC Driver 64-bit"});
    else if (connectionClass == HiveConstants::valueClassAttr)
        resolver = new VendorResolver(HiveConstants::sDriver2_5_Hive,
            {HiveConstants::valueDriverName, u"Cloudera ODBC Driver for Apache Hive 64-bit"});
    else if (connectionClass == HiveConstants::valueImpala)
        resolver = new ClouderaImpalaDriverResolver();
    else
        resolver = new HiveServerDriverResolver();
    // Given details replace the whole selection the constructor made, including the found version
    // and the meetsMinimum flag.
    if (details)
        resolver->m_chosen = *details;
    return resolver;
}

void HiveServerDriverResolver::SelectDriver()
{
    if (m_candidates.empty())
        return;
    DriverDetails best;
    bool found = false;
    // Where both kinds can run, a 64-bit driver wins over a 32-bit one even if its version is
    // lower, unless 32-bit is preferred. The preference counts only when a 32-bit driver was
    // found; otherwise 64-bit is still tried.
    if (Protocol::CanRunOtherBitnessDrivers()) {
        found = GetBestDriver(DriverBitness32, best);
        if (!found || !ProtocolBase::Prefer32BitDrivers()) {
            DriverDetails best64;
            if (GetBestDriver(DriverBitness64, best64)) {
                best = best64;
                found = true;
            }
        }
    } else {
        found = GetBestDriver(DriverBitness64, best);
    }
    if (!found)
        return;
    m_chosen = best;
    // A driver below the minimum is still chosen, but flagged: 2.4 against a minimum of 2.5 gives
    // false, and the HiveServer2 form then leaves out the vendor parts.
    m_chosen.meetsMinimum = m_chosen.minimumVersion >= m_minimum;
}

bool HiveServerDriverResolver::GetBestDriver(DriverBitness bitness, DriverDetails &best) const
{
    VersionNumber bestVersion;
    TString bestName;
    bool found = false;
    for (const TString &name : m_candidates) {
        VersionNumber version;
        if (!ODBCProtocol::GetDriverVersion(name, version, VersionNumber(), bitness) || IsExcludedDriver(version, name))
            continue;
        // Only a strictly higher version replaces the current one, so on a tie the name listed
        // first stays: versions 2.5, 2.5 and 2.6 take the first, skip the second and end with the
        // third.
        if (found && !(version > bestVersion))
            continue;
        bestVersion = version;
        bestName = name;
        found = true;
        LogMessage(TLog::Information,
            TString(u"HiveServerDriverResolver::GetBestDriver") + u": Best driver so far: [" + name + u"] version: " +
                version.GetNumbersAsString(u'.'));
    }
    // Written even when nothing was found, so the caller must check the result before using best;
    // SelectDriver reads the 64-bit answer into its own variable, which keeps a 32-bit find
    // intact.
    best = DriverDetails{bestVersion, bestName, 0, false, bitness};
    return found;
}
