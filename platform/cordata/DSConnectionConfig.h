#pragma once

#include "platform/cordata/ClassRegistry.h"
#include "platform/corsys/RefCntObject.h"

#include <functional>
#include <memory>

class DataSource;
class DataSourceInfoProvider;

// The configuration of one connection of a data source (what a configuration dialog edits). It
// connects nothing. Connector classes derive their configurations from it.
class DSConnectionConfig : public RefCntObject
{
public:
    // 0 unknown, 1 file-based, 2 server-based, 3 web service, 4 published data source.
    enum ConnectionType {
        ConnectionTypeUnknown = 0,
        ConnectionTypeFile = 1,
        ConnectionTypeServer = 2,
        ConnectionTypeWeb = 3,
        ConnectionTypePublished = 4
    };
    using Factory = std::function<RefCntPtr<DSConnectionConfig>(
        RefCntPtr<const DataSource>, std::shared_ptr<const DataSourceInfoProvider>, const TString &)>;

    DSConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~DSConnectionConfig() override;

    const TString &GetName() const { return m_name; }
    const RefCntPtr<const DataSource> &GetDataSource() const { return m_dataSource; }
    ConnectionType GetConnectionType() const { return m_connectionType; }
    void SetConnectionType(ConnectionType type) { m_connectionType = type; }
    void SetConnectionType(int type) { m_connectionType = static_cast<ConnectionType>(type); }

    static ClassRegistry<Factory> sConnectionConfigFactory;
    // The class's factory, else the fallback factory (a plain configuration of unknown type).
    static Factory GetConnectionConfigFactory(const TString &className);
    // An empty factory makes GetConnectionConfigFactory answer empty for unregistered classes.
    static void SetFallbackFactory(Factory factory);

private:
    RefCntPtr<const DataSource> m_dataSource;
    std::shared_ptr<const DataSourceInfoProvider> m_infoProvider;
    TString m_name;
    ConnectionType m_connectionType = ConnectionTypeUnknown;
};
