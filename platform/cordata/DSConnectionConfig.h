#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/AuthenticationEnums.h"
#include "platform/cordata/ClassRegistry.h"
#include "platform/cordata/DSConnectorParams.h"
#include "platform/corsys/RefCntObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ConnectionFullName;
class DataConnection;
class DataSource;
class DataSourceInfoProvider;
class IDataConnectionModel;
class IProtocol;
class NamespaceEditor;
class RelationalDSConnectionConfig;

// The configuration of one connection of a data source (what a configuration dialog edits): its
// attributes, its connection type, the data connection once the dialog has connected, and what the
// dialog shows. Connector classes derive their configurations from it (through the relational and
// hierarchical bases); a plain one is the fallback factory's configuration of an unknown class.
//
// The attributes are the data connection's while there is one (the connection of the data source
// that the configuration's name names, or the one the dialog connected), else the configuration's
// own. Used by one thread at a time.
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
    // What an enumeration answers: 0 done, 1 not connected.
    enum ErrorCode { ErrorCodeDone = 0, ErrorCodeNotConnected = 1 };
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
    // The configuration's data source, then its name.
    ConnectionFullName GetConnectionFullName() const;
    // The configuration edits a connection its data source does not have yet.
    bool IsNewConnection() const { return m_isNewConnection; }
    // The name of the configuration's data source; empty without one.
    TString DSName() const;

    // The dialog starts editing: the configuration keeps the parameters. Classes that prepare
    // their attributes here call the base first.
    virtual void Init(RefCntPtr<DSConnectorParams> params);
    const RefCntPtr<DSConnectorParams> &GetConnectorParams() const { return m_connectorParams; }

    // Empty when the attribute is not set.
    TString GetConnectionAttribute(const TString &key) const;
    AttributeMap GetConnectionAttributes() const;
    void SetConnectionAttribute(const TString &key, const TString &value);
    // An attribute a new connection starts with unless the dialog sets it.
    void SetInitialConnectionAttribute(const TString &key, const TString &value);
    // The attributes the dialog starts from replace the configuration's (and the data connection's,
    // when there is one).
    void SetInitialConnectionAttributes(const AttributeMap &attributes);
    // The dialog's edit of the attributes: they replace the configuration's (and the data
    // connection's), and the change is handed to OnConnectionAttributesChanged.
    void UpdateConnectionAttributes(const AttributeMap &attributes);
    // The two maps hold the same text for the key; an absent key reads as empty.
    static bool IsEqual(const AttributeMap &first, const AttributeMap &second, const TString &key);
    // The attributes of a new connection: the configuration's, its class and name, and the initial
    // attributes it does not set.
    AttributeMap InitialConnectionAttributes() const;
    // An attribute dropped when connecting fails, so that the next try goes without it.
    void AddRemovableFailedConnectionAttribute(const TString &key) { m_removableFailedAttributes.insert(key); }
    TString ServerName() const;

    // The connection the dialog connected, else the data source's; null for a new connection
    // before it connects.
    const RefCntPtr<DataConnection> &GetDataConnection() const { return m_dataConnection; }
    // What formatters and parsers read of the data connection; null without one.
    const IDataConnectionModel *DataConnectionModel() const;
    // The dialog hands its connection over (null when it disconnected); connected when it is.
    void SetDataConnection(RefCntPtr<DataConnection> connection);
    // Connects the data connection, making it from InitialConnectionAttributes when there is none.
    // A failure drops the removable attributes and passes on.
    void Connect();
    bool IsConnected() const { return m_isConnected; }
    void SetIsConnected(bool connected) { m_isConnected = connected; }
    // A name of the class's prefix that no connection of the data source has.
    TString GenerateUniqueName(const TString &prefix) const;

    // The dialog's questions. The answers here are the plain configuration's; connector classes
    // override them.
    // The class attribute here; the relational and hierarchical bases leave it to each class.
    virtual TString GetConnectionClass() const;
    virtual AuthenticationEnums::Mode GetAuthenticationMode() const;
    // The keys of the class provider's option map, in option order; none without a provider.
    virtual std::vector<AuthenticationEnums::AuthOption> GetAuthenticationOptions() const;
    // The first of the options, else the database's own sign-in.
    virtual AuthenticationEnums::AuthOption GetDefaultAuthenticationOption() const;
    virtual AttributeMap GetInitialRefreshAttributes() const;
    virtual AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const;
    virtual AttributeMap GetReconnectAuthParams() const;
    // Empty prompts leave the dialog's own labels.
    virtual TString GetServerPrompt() const { return TString(); }
    virtual TString GetDBNamePrompt() const { return TString(); }
    virtual TString GetServicePrompt() const { return TString(); }
    // The field that names the database or warehouse to work in.
    virtual TString GetDBWHNamePrompt() const { return TString(); }
    virtual TString GetDefaultServerName() const { return TString(); }
    virtual TString GetDefaultPort() const { return TString(); }
    virtual bool DatabaseNameOptional() const { return false; }
    virtual bool ShowServerPrompt() const { return true; }
    virtual bool ShowPortPrompt() const { return false; }
    virtual bool ShowDBNamePrompt() const { return false; }
    virtual bool ShowDBBrowseButton() const { return false; }
    virtual bool ShowServicePrompt() const { return false; }
    virtual bool ServiceNameOptional() const { return false; }
    virtual bool ShowDBWHNamePrompt() const { return false; }
    // The choice among the ways of reaching the server (GetConnectionOptions of a relational one).
    virtual bool ShowConnectionPrompt() const { return false; }
    virtual bool ShowUncommittedDataCheckbox() const { return false; }
    virtual bool ShowSSLCheckbox() const { return false; }
    virtual bool ShowImportSSLCertLabel() const { return false; }
    virtual bool SSLRequiresCertificate() const { return false; }
    // The display name of the connection type where the dialog asks for it directly (cube and web
    // configurations; relational ones answer it as a join-view property). Empty: the dialog's own.
    virtual TString ConnectionTypeLabel() const { return TString(); }
    // The line that tells the connection apart in the dialog's list; empty: the server name.
    virtual TString ConnectionDescriptionLabel() const { return TString(); }

    // The caption the user gave, else the default one.
    TString DataSourceCaption() const;
    void SetDataSourceCaption(const TString &caption) { m_dataSourceCaption = caption; }
    // The server name.
    virtual TString DefaultDataSourceCaption() const;
    // A data source over a connection of InitialConnectionAttributes.
    virtual RefCntPtr<DataSource> CreateDataSource(NamespaceEditor &editor);
    virtual bool CanAnalyzeData() const { return IsConnected(); }
    virtual bool CanRetrieveRowLevelData() const { return CanAnalyzeData(); }
    virtual bool IsRelationalConfig() const { return false; }
    virtual RelationalDSConnectionConfig *AsRelationalConfig() { return nullptr; }
    virtual const RelationalDSConnectionConfig *AsRelationalConfig() const { return nullptr; }
    // A connection of its own data source rather than a published one's federation.
    virtual bool IsLeafConfig() const { return true; }

    static ClassRegistry<Factory> sConnectionConfigFactory;
    // The class's factory, else the fallback factory (a plain configuration of unknown type).
    static Factory GetConnectionConfigFactory(const TString &className);
    // An empty factory makes GetConnectionConfigFactory answer empty for unregistered classes.
    static void SetFallbackFactory(Factory factory);

protected:
    void AssignName(const TString &name) { m_name = name; }
    // What a class drops of the lists it keeps when the attributes change; nothing here.
    virtual void OnConnectionAttributesChanged(const AttributeMap &, const AttributeMap &) { }
    // The open protocol of the data connection: the logic exception "m_ptr" without a data
    // connection, a DataSourceException (type 4) when it is not open.
    RefCntPtr<IProtocol> GetConnectionProtocol() const;

private:
    RefCntPtr<const DataSource> m_dataSource;
    std::shared_ptr<const DataSourceInfoProvider> m_infoProvider;
    TString m_name;
    ConnectionType m_connectionType = ConnectionTypeUnknown;
    AttributeMap m_attributes;
    AttributeMap m_initialAttributes;
    std::set<TString> m_removableFailedAttributes;
    RefCntPtr<DataConnection> m_dataConnection;
    bool m_isConnected = false;
    bool m_isNewConnection = true;
    std::optional<TString> m_dataSourceCaption;
    RefCntPtr<DSConnectorParams> m_connectorParams;
};

// The logic exception the platform raises for a missing reference, naming the caller's file and
// line.
#define COR_CHECK_REFERENCE(reference)                                                                                 \
    do {                                                                                                               \
        if (!(reference))                                                                                              \
            ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_ptr"));                                     \
    } while (false)
