#pragma once

#include "platform/corcore/CorvaneCS.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/SQLConnection.h"

#include <list>
#include <memory>
#include <set>
#include <vector>

class BaseDialect;
class DOMElement;
class FederatedSQLDialect;
class IProtocol;
class LayeredProtocol;
namespace Expression {
class Context;
} // namespace Expression

// The connection of the layered class: it reaches a published data source through the layered
// protocol, never a database itself. Its dialect is always a proxy (SQLProxyDialect) over the
// dialect the far side reports, narrowed to what the far side evaluates; the connection keeps
// every dialect its pointers reach alive through shared references, which copies share. Queries
// leave it as documents, temporary tables and rows go to the protocol. Used by one thread at a
// time; its lock guards only the replacement of the dialects.
class SQLLayeredConnection : public SQLConnection
{
public:
    using DialectRef = std::shared_ptr<const BaseDialect>;
    using DialectRefs = std::vector<DialectRef>;

    // Disconnected, on the proxy over the platform's data-engine dialect.
    explicit SQLLayeredConnection(const AttributeMap &attributes);
    // Shares the dialect references; the query version starts again at 0.0.0 until the copy
    // connects; the variables and the federated dialect are copied.
    SQLLayeredConnection(const SQLLayeredConnection &other);
    ~SQLLayeredConnection() override;

    // In the order of the platform's table.
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    // Known once the published data source's record said when its data was last updated.
    bool HasDataUpdateTime() const override;
    DateTime GetDataUpdateTime() const override;
    // Refused (type 5): the update time is the published source's.
    void SetDataUpdateTime(const DateTime &time) override;
    const Expression::FunctionSet &GetFunctionSet() const override;
    bool SupportsFunction(
        const TString &name, const std::function<bool(const Expression::Function &)> &test) const override;
    void SetVariables(DBVariablesRef variables) override;
    // Asks the far side (an extended query) for the values of one variable.
    void EnumerateVariableSelectionValues(DBVariableRef &variable) override;
    void LoadPersistedMetadata() override;
    void LoadMetadata(std::list<MetadataRecord> &records) override;
    void SetAllowableCustomizations() override;
    void DropTable(const QualifiedName &name) override;
    // A query document (and an expression in its XML form) for the far side's engine.
    TString FormatQueryExpression(
        RefCntPtr<const QueryExpression> expression, bool forDisplay, RefCntPtr<ProtocolState> state) const override;
    void FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function, const QueryTableSpace &tableSpace,
        RefCntPtr<ProtocolState> state, const QualifiedName &name) const override;
    // The far side's NOW() through a query function (the argument is not used); the platform's
    // server time when the dialect has no NOW or the answer holds no date-time.
    DataValue ComputeServerTime(const char16_t *sql) const override;
    void CreateTableImpl(
        const QualifiedName &name, const LiteralQuery &query, const std::vector<MetadataRecord> &columns) override;
    // Refused (type 5): a layered temporary table needs its defining query.
    void CreateTableImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns) override;
    // The attributes are not used.
    void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &attributes) override;

    // Through the model interface.
    const DBVariablesRef &GetVariables() const override;
    const std::set<int> &GetSupportedAggTypes() const override;
    bool IsLayered() const override { return true; }
    const VersionNumber &GetQueryVersion() const override { return m_queryVersion; }

    // Installs the proxy over primary (which must not be null), the proxies over the secondary
    // dialects (protocol-1.3 feature only) and then refs, all made for the two versions, in place
    // of everything installed before.
    virtual void SetDialectDelegatesAndRefs(const SQLDialect *primaryDelegate,
        const std::set<const BaseDialect *> *secondaryDelegates, DialectRefs dialectRefs,
        const VersionNumber &serverVersion, const VersionNumber &docVersion);

    // For tests and diagnostics: the references that keep the dialects alive, proxy first.
    const DialectRefs &GetDialectRefs() const { return m_dialectRefs; }
    // Null unless the protocol-1.3 feature is on.
    const FederatedSQLDialect *GetFederatedDialect() const { return m_federatedDialect.get(); }
    bool GetFastGetServerTime() const { return m_fastGetServerTime; }

    // The class's keychain extractor: the generic secrets and, unless the connection reads a
    // definition file, the server user id and federated keychain; the directory and port go.
    static AttributeMap ExtractKeychainAttributes(AttributeMap &attributes);
    // The connection reaches a definition file (channel "file").
    static bool IsFileChannel(const AttributeMap &attributes);
    // The connection reaches the local data server: never for the file and web channels;
    // otherwise when SQLLayeredConstants::attrLocalDataServer is "true".
    static bool UsesLocalDataServer(const AttributeMap &attributes);

protected:
    // Connects the layered protocol and takes the far side's dialects, versions and query version.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    // Whether the query reads a field the context answers yes for (the table space is not used).
    bool QueryUsesContextField(
        const QueryTableSpace &tableSpace, Expression::Context &context, RefCntPtr<QueryFunction> function) const;
    void ProcessLayeredMetadata(std::list<MetadataRecord> &records);
    void ApplyDataSourceRecord(const MetadataRecord &record);

    DataValue m_dataUpdateTime;
    bool m_fastGetServerTime = false;
    VersionNumber m_queryVersion;
    // Filled from the connection attribute on the first read.
    mutable DBVariablesRef m_variables;
    DialectRefs m_dialectRefs;
    std::unique_ptr<FederatedSQLDialect> m_federatedDialect;
    CorvaneCS m_cs;
};

// The layered protocol behind the protocol (unwrapping a synchronized one); null for any other.
LayeredProtocol *AsLayeredProtocol(IProtocol *protocol);

// A new empty variables collection holding one reference.
DBVariablesRef MakeNewVariablesCollection();
// Appends deep copies of the source's children to the target, after the target's own.
void CopyElementChildren(DOMElement &target, const DOMElement &source);
