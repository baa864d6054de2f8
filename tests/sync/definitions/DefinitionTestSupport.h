#pragma once

#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "sync/config/DataConnectionID.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ICredentialLookup.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace CorTest {

// Secure storage as a table: (data source URI, connection name) pairs, the empty name standing for
// the data source's own credentials.
class CredentialTable : public VizoRuze::ICredentialLookup
{
public:
    void Store(const TString &uri, const TString &connectionName = TString())
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stored.emplace(uri, connectionName);
    }
    bool HasDataSourceCredentials(const TString &uri) override { return Has(uri, TString()); }
    bool HasConnectionCredentials(const TString &uri, const VizoRuze::DataConnectionID &connection) override
    {
        return Has(uri, connection.GetName());
    }
    int Lookups() const { return m_lookups.load(); }

private:
    bool Has(const TString &uri, const TString &name)
    {
        ++m_lookups;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stored.count(std::make_pair(uri, name)) > 0;
    }

    std::mutex m_mutex;
    std::set<std::pair<TString, TString>> m_stored;
    std::atomic<int> m_lookups{0};
};

// A process hub with a credential table installed, for one test.
class HubWithCredentials
{
public:
    HubWithCredentials()
    {
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        m_hub = VizoRuze::ClientAdmin::CreateInstance(nullptr);
        m_hub->SetCredentialLookup(m_table);
    }
    ~HubWithCredentials() { VizoRuze::ClientAdmin::ResetInstanceForTesting(); }
    HubWithCredentials(const HubWithCredentials &) = delete;
    HubWithCredentials &operator=(const HubWithCredentials &) = delete;

    CredentialTable &Table() { return *m_table; }

private:
    std::shared_ptr<VizoRuze::ClientAdmin> m_hub;
    std::shared_ptr<CredentialTable> m_table = std::make_shared<CredentialTable>();
};

// A configuration factory of one connection type that counts the configurations it makes.
inline DSConnectionConfig::Factory CountingConfigFactory(int connectionType, std::shared_ptr<std::atomic<int>> made)
{
    return [connectionType, made](RefCntPtr<const DataSource> dataSource,
               std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name) {
        ++*made;
        RefCntPtr<DSConnectionConfig> config(new DSConnectionConfig(dataSource, infoProvider, name));
        config->SetConnectionType(connectionType);
        return config;
    };
}

// The connection classes the fixtures use: "cortest-server" needs credentials unless its
// authentication is "sspi"; "cortest-file" reads a file.
inline void RegisterFixtureClasses()
{
    DSConnectionConfig::sConnectionConfigFactory.Register(TString(u"cortest-server"),
        CountingConfigFactory(DSConnectionConfig::ConnectionTypeServer, std::make_shared<std::atomic<int>>()));
    DSConnectionConfig::sConnectionConfigFactory.Register(TString(u"cortest-file"),
        CountingConfigFactory(DSConnectionConfig::ConnectionTypeFile, std::make_shared<std::atomic<int>>()));
    DataConnectionAuthentication::sIntegratedAuthAttrs.Register(TString(u"cortest-server"), TString(u"sspi"));
}

} // namespace CorTest
