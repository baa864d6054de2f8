#pragma once

#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/corsys/RefCntObject.h"

#include <optional>
#include <vector>

// The best installed driver of a Hive-family vendor, among the vendor's candidate names: the
// highest version (the earlier candidate among equals) with the platform's bitness preference,
// whether it reaches the vendor's minimum for HiveServer2, and the connection-string keys the
// vendor's driver reads. One resolver per connection class, chosen at first use and kept for the
// life of the process; afterwards it is only read, so readers need no lock.
class HiveServerDriverResolver : public RefCntObject
{
public:
    // The key indexes of GetDriverKey.
    enum Key : unsigned {
        kHost = 0,
        kServerType,
        kAuthMech,
        kThriftTransport,
        kUserName,
        kPassword,
        kKrbHostFQDN,
        kKrbRealm,
        kKrbServiceName,
        kNativeQuery,
        kHTTPPath,
        kFastSQLPrepare,
        kUseSASL,
        kTrustedCerts,
        kSSL,
        kSSLVerify,
        kAllowSelfSignedServerCert,
    };

    HiveServerDriverResolver();
    explicit HiveServerDriverResolver(const VersionNumber &minimum);
    ~HiveServerDriverResolver() override;

    // The connection-string key of the vendor's driver; empty for an unknown index.
    virtual TString GetDriverKey(unsigned index) const;
    virtual bool UsesNewAuthSettings() const { return false; }
    virtual bool IsExcludedDriver(const VersionNumber &version, const TString &name) const;

    // The resolver of the class, made (and its driver chosen) under the process-wide lock on
    // first use; the cache keeps owning it.
    static HiveServerDriverResolver *GetInstance(const TString &connectionClass);
    // The vendor's resolver for the class (the base one for a class of no vendor); given details
    // replace the chosen record.
    // Only for tests: forgets every class's resolver, so that the next GetInstance chooses again
    // from the listing the test installed. No resolver handed out before may be used afterwards.
    static void ForgetInstancesForTesting();
    static RefCntPtr<HiveServerDriverResolver> CreateResolver(const TString &connectionClass,
        const std::optional<DataConnectionDiagnostics::DriverDetails> &details = std::nullopt);

    DataConnectionDiagnostics::DriverDetails GetDriverDetails() const { return m_chosen; }
    // The highest-version candidate installed for the bitness; false when none is.
    bool GetBestDriver(DriverBitness bitness, DataConnectionDiagnostics::DriverDetails &best) const;

protected:
    void SetCandidates(std::vector<TString> candidates) { m_candidates = std::move(candidates); }
    void SelectDriver();
    const std::vector<DataConnectionDiagnostics::DriverDetails> &GetExcludedDrivers() const { return m_excluded; }

private:
    std::vector<TString> m_candidates;
    std::vector<DataConnectionDiagnostics::DriverDetails> m_excluded;
    VersionNumber m_minimum;
    DataConnectionDiagnostics::DriverDetails m_chosen;
};
