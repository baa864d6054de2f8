#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/ClassRegistry.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corsys/RefCntObject.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class BaseDialect;
class DataConnection;
class MetadataRecord;
namespace Expression {
class FunctionSet;
class Function;
} // namespace Expression

// How a connection class's dialect and connect dialog are found.
using ConnectionFactory = RefCntPtr<DataConnection> (*)(const AttributeMap &attributes);
using SimpleDialectFunc = const BaseDialect *(*)(const VersionNumber &serverVersion);
using FullDialectFunc = const BaseDialect *(*)(const AttributeMap &attributes, const VersionNumber &serverVersion,
    const VersionNumber *driverVersion);

// Which fields a class's connect dialog shows.
struct ConnectDialogConfig
{
    bool showServer = true;
    bool showPort = true;
    bool showDatabase = true;
    bool showAuthentication = true;
};

// One connection of a data source: its attributes, its capabilities and customisations, its
// dialect and, while connected, its protocol (borrowed from the session's protocol pool, or its
// own when the session has no pool). Used by one thread at a time.
//
// Capabilities are numbered (DataSourceCapability). A capability in the customisable set may be
// overridden by a customisation of the data source; the allowable names are the customisations a
// class accepts. HasCapability answers the customisation where there is one.
class DataConnection : public RefCntObject, public IDataConnectionModel
{
public:
    explicit DataConnection(const AttributeMap &attributes);
    // Attributes, capabilities and customisations; not the protocol.
    DataConnection(const DataConnection &other);
    DataConnection &operator=(const DataConnection &) = delete;
    ~DataConnection() override;

    RefCntPtr<DataConnection> Clone() const { return CloneImpl(); }

    const AttributeMap &GetConnectionAttributes() const override { return m_attributes; }
    TString GetConnectionAttribute(const TString &name) const override;
    TString GetClass() const override;
    TString GetName() const override;
    // A copy of the attributes (with includeSecrets false, secret values masked).
    AttributeMap GetConnectionInfo(bool includeSecrets = true) const override;
    void SetConnectionAttribute(const TString &name, const TString &value);
    // Replaces every attribute (a validation's result); an open protocol stays until reconnecting.
    void UpdateConnectionInfo(const AttributeMap &attributes);
    void RemoveConnectionAttribute(const TString &name);

    void SetCapability(int capability, bool on);
    bool HasCapability(int capability) const;
    // The capabilities set on the connection (customisations aside).
    const std::map<int, bool> &GetCapabilities() const { return m_capabilities; }
    // Whether any, or every, connection that holds the data has the capability: the connection
    // itself, or the leaves of a federated one.
    virtual bool AnyHaveCapability(int capability) const { return HasCapability(capability); }
    virtual bool AllHaveCapability(int capability) const { return HasCapability(capability); }
    // The customisation of a customisable capability, applied by HasCapability.
    void SetCapabilityCustomization(int capability, bool on);
    bool IsCapabilityCustomized(int capability) const;
    const std::set<int> &GetCustomizableCapabilities() const { return m_customizableCapabilities; }
    void AddCustomizableCapability(int capability) { m_customizableCapabilities.insert(capability); }
    const std::set<TString> &GetAllowableCustomizationNames() const { return m_allowableCustomizationNames; }
    void AddAllowableCustomizationName(const TString &name) { m_allowableCustomizationNames.insert(name); }
    DataConnectionCustomization::Customizations &GetCustomizations() { return m_customizations; }
    const DataConnectionCustomization::Customizations &GetCustomizations() const { return m_customizations; }

    // Opens (or, with reconnect, replaces) the protocol through ConnectImpl.
    void Connect(bool reconnect);
    // Connect for a connection whose relations are checked later (a leaf while its data source is
    // validated): no relation is read here.
    void ConnectWithoutSchemaValidation(bool reconnect);
    // Hands the protocol back to its pool.
    virtual void Disconnect();
    virtual bool IsConnected() const;
    // While connected.
    bool HasUsableSchema() const override { return IsConnected(); }
    // The protocol while connected; an empty reference otherwise.
    const ProtocolRef &GetProtocol() const { return m_protocol; }
    IProtocol *GetProtocolIfAvailable() const { return m_protocol.GetPtr(); }

    // A class's tuning of a number the query compiler asks for (QueryCompilationMagicNumber); 0
    // leaves the compiler's own.
    virtual int GetMagicNumber(int magicNumber) const;
    virtual VersionNumber GetServerVersion() const;
    // The server's own version text; empty when not connected.
    TString GetServerVersionString() const override;
    // The server the connection names (server attribute), else its database or file.
    TString GetServerName() const override;
    TString GetCatalogName() const override;
    bool IsASQLConnection() const override { return false; }

    const BaseDialect *GetBaseDialect() const { return m_baseDialect; }

    // The server's default collation, asked once through LoadDefaultCollation; the unknown collation
    // until then.
    void EnsureDefaultCollation();
    Collation GetDefaultCollation() const { return m_defaultCollation.value_or(GetUnknownCollation()); }

    // The connection's database variables (prompts and input parameters); null when it has none.
    const DBVariablesRef &GetVariables() const override { return m_variables; }
    void SetBaseDialect(const BaseDialect *dialect) { m_baseDialect = dialect; }
    const std::set<int> &GetSupportedAggTypes() const override;
    bool IsLayered() const override { return false; }
    bool IsAFederatedSQLConnection() const override { return false; }
    const VersionNumber &GetQueryVersion() const override;

    // When the data the connection reads was last brought up to date; known only to connections
    // whose class records it (an extract's), none otherwise.
    virtual bool HasDataUpdateTime() const { return m_dataUpdateTime.has_value(); }
    virtual DateTime GetDataUpdateTime() const { return m_dataUpdateTime.value_or(DateTime()); }
    virtual void SetDataUpdateTime(const DateTime &time) { m_dataUpdateTime = time; }
    // The functions of the connection's base dialect (none without one).
    virtual const Expression::FunctionSet &GetFunctionSet() const;
    // Whether an overload of the base dialect's function passes the test.
    virtual bool SupportsFunction(
        const TString &name, const std::function<bool(const Expression::Function &)> &test) const;
    virtual void SetVariables(DBVariablesRef variables) { m_variables = std::move(variables); }
    // The variables (input parameters) of one table of the server; null for a class whose tables
    // have none.
    virtual RefCntPtr<const Database_VariablesCollection_DataModel> EnumerateVariables(
        const QualifiedName &table, const TString &context);
    // Fills the values a user may choose for the variable (EnumerateVariableSelectionValues of
    // NamespaceUtils by default).
    virtual void EnumerateVariableSelectionValues(DBVariableRef &variable);
    // Called when the connection's saved metadata is restored; nothing to do by default.
    virtual void LoadPersistedMetadata() { }
    // The server's current time: the platform's clock (UTC) unless a class asks its server.
    virtual DataValue GetServerTime() const;
    // A variable of the server (a setting such as its collation) as a value of the type; what
    // GetServerVariableImpl reads.
    DataValue GetServerVariable(const TString &name, DataType type) const;
    // A connection whose variables hold a prompt not answered yet is refused (DataSourceException,
    // type 4), unless the definition defers the check (attrDeferConnectPromptValidation).
    void ValidateConnectPrompt() const;

    // Called while a CorvaneException is handled: throws a copy of it, of its own type, with the
    // message stacked first and the connection named. Outside a handler it throws a
    // DataSourceException (type 3) with the message. Secret attribute values never reach it.
    [[noreturn]] void RethrowConnectException(const TString &message) const;

    // Throws the failure of a connection class that does not support the server: a
    // DataSourceException (type 2) naming the class and the oldest server version it supports.
    [[noreturn]] static void ThrowUnsupported(const TString &className, const VersionNumber &minimumVersion);

    // Facts every connection and protocol opened with the same attributes shares (probe results,
    // server settings), kept for the life of the process. The group is the attribute map as the
    // class's normaliser leaves it (Protocol::NormalizeConnectionAttributes), empty values
    // counting as absent and secret values left out: connections that differ only in a password
    // reach one server as one user. A value is a capability (by number, through a protocol's
    // attributes) or a DataValue under a text key; thread-safe, the last write stands. Callers
    // store a value only once they have read it: a failed read stores nothing.
    static bool IsProtocolGroupCapabilityDefined(const IProtocol &protocol, int capability);
    static bool HasProtocolGroupCapability(const IProtocol &protocol, int capability);
    static void SetProtocolGroupCapability(const IProtocol &protocol, int capability, bool on);
    static bool IsProtocolGroupCapabilityDefined(const AttributeMap &attributes, const TString &key);
    // True when the key holds a true boolean or a non-zero number.
    static bool HasProtocolGroupCapability(const AttributeMap &attributes, const TString &key);
    // A NULL string value when the key is not defined.
    static DataValue GetProtocolGroupCapability(const AttributeMap &attributes, const TString &key);
    static void SetProtocolGroupCapability(const AttributeMap &attributes, const TString &key, const DataValue &value);
    // Only for a test that starts with no protocol groups.
    static void ForgetProtocolGroupsForTesting();

    // Fills the capability and name sets of customisations this class allows.
    virtual void SetAllowableCustomizations() { }
    virtual void GetAllowableProtocolCustomizations(std::set<TString> &names) const;

    // Known connection classes.
    static void AddKnownDataConnection(const TString &className);
    static bool DataConnectionRegistered(const TString &className);
    // Only for a test that starts a class's registration over.
    static void ForgetKnownDataConnectionForTesting(const TString &className);
    // Connect dialogs by class; DialogConfig is the default.
    static ClassRegistry<ConnectDialogConfig> sDataConnectionDialogConfigs;
    static ConnectDialogConfig DialogConfig() { return ConnectDialogConfig(); }
    // A connection without a server: a file, or the local machine.
    static bool IsLocalConnection(const AttributeMap &attributes);
    // A protocol for the attributes from the calling thread's session pool, else a new one of their
    // class. protocolId: 0 or the id of the caller's last protocol; set to the id handed out.
    static ProtocolRef BorrowProtocol(const AttributeMap &attributes, std::uint32_t &protocolId);

    // Calculated fields of the data the connection reads that its server computes (their formulas
    // by the field's local name), as the far side of a layered link publishes them.
    void ClearMaterialisedCalcs() { m_materialisedCalcs.clear(); }
    void AddMaterialisedCalc(const FieldName &field, const TString &formula) { m_materialisedCalcs[field] = formula; }
    bool HasMaterialisedCalc(const FieldName &field) const { return m_materialisedCalcs.count(field) != 0; }
    // Empty when the field is not a materialised calculation.
    TString GetMaterialisedCalc(const FieldName &field) const;

    // The metadata the connection last loaded or had restored (a saved workbook's), shared with
    // whoever read it; null before. Server metadata came from the server rather than a saved copy.
    using MetadataList = std::vector<MetadataRecord>;
    const std::shared_ptr<const MetadataList> &GetConnectionMetadata() const { return m_connectionMetadata; }
    void SetConnectionMetadata(std::shared_ptr<const MetadataList> metadata, bool isServerMetadata);
    bool IsServerConnectionMetadata() const { return m_serverConnectionMetadata; }

protected:
    // The protocol to use: the current one unless reconnecting, else one from the session's pool
    // for the attributes, else a new one from the class's registered protocol constructor.
    virtual ProtocolRef ConnectImpl(bool reconnect);
    // The server variable; a NULL of the type for a class that reads none.
    virtual DataValue GetServerVariableImpl(const TString &name, DataType type) const;
    virtual RefCntPtr<DataConnection> CloneImpl() const;
    // The server's default collation, read through the open protocol (its GetCollation by default);
    // the output stays as it is when the class finds none.
    virtual void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation);
    // Drops the current protocol so that the next ConnectImpl opens another: a reconnect closes it
    // in the session's pool too, where nobody may borrow it again.
    void DropProtocol();
    // For a class's ConnectImpl that runs steps on the protocol it has just opened: the protocol
    // is the connection's open one until ReleaseProtocol hands it back for Connect to keep.
    void HoldProtocol(ProtocolRef protocol) { m_protocol = std::move(protocol); }
    ProtocolRef ReleaseProtocol() { return std::move(m_protocol); }

private:
    AttributeMap m_attributes;
    std::map<int, bool> m_capabilities;
    std::map<int, bool> m_capabilityCustomizations;
    std::set<int> m_customizableCapabilities;
    std::set<TString> m_allowableCustomizationNames;
    DataConnectionCustomization::Customizations m_customizations;
    const BaseDialect *m_baseDialect = nullptr;
    ProtocolRef m_protocol;
    std::uint32_t m_protocolId = 0;
    std::optional<Collation> m_defaultCollation;
    DBVariablesRef m_variables;
    std::optional<DateTime> m_dataUpdateTime;
    std::map<FieldName, TString> m_materialisedCalcs;
    std::shared_ptr<const MetadataList> m_connectionMetadata;
    bool m_serverConnectionMetadata = false;
};
