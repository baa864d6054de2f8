#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DatabaseVariables.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A protocol and a connection for servers that do not exist here (cubes, HANA, Splunk, Composite,
// Snowflake, ...): a test scripts what the server answers, the failures it raises, and reads what
// it was asked. The protocols and connections of one script share it, clones and reconnects too.
namespace CorTest {

enum class ScriptedCall {
    Connect,
    EnumerateDatabases,
    EnumerateSchemas,
    EnumerateTables,
    ExtendedQuery,
    EnumerateVariables,
    CountSchemas
};

class ProtocolScript : public RefCntObject
{
public:
    // One row of an extended query's answer; an empty one is a step that gives no tuple.
    using Row = std::optional<std::vector<DataValue>>;

    // EnumerateDatabases appends these to the caller's list; EnumerateSchemas answers these.
    void SetDatabases(std::vector<TString> databases);
    void SetSchemas(std::vector<TString> schemas);
    // EnumerateTables' rows (catalog, schema, table, type), each table of type "TABLE".
    void SetTables(std::vector<QualifiedName> tables);
    // ExtendedQuery's rows, one text column each, for the arguments' query type
    // (ProtocolQueryAttributes::attrQueryType); without rows for the type it gives no tuple source.
    void SetExtendedQueryRows(const TString &queryType, std::vector<Row> rows);
    // What ScriptedConnection::EnumerateVariables answers for the table (null when not set).
    void SetVariables(const QualifiedName &table, DBVariablesRef variables);
    // Every later call raises a copy of the failure, until cleared.
    void Fail(ScriptedCall call, const CorvaneException &failure);
    void ClearFailure(ScriptedCall call);

    int Calls(ScriptedCall call) const;
    // The attributes (for EnumerateVariables: the table's full name under "table") of the last call.
    AttributeMap LastAttributes(ScriptedCall call) const;

    // The protocol's and connection's side: records the call, raises its failure, then answers.
    void Record(ScriptedCall call, const AttributeMap &attributes);
    std::vector<TString> Databases() const;
    std::vector<TString> Schemas() const;
    std::vector<QualifiedName> Tables() const;
    // Null without rows for the type.
    RefCntPtr<TupleSource> ExtendedQueryRows(const TString &queryType) const;
    DBVariablesRef Variables(const QualifiedName &table) const;

private:
    mutable std::mutex m_mutex;
    std::vector<TString> m_databases;
    std::vector<TString> m_schemas;
    std::vector<QualifiedName> m_tables;
    std::map<TString, std::vector<Row>> m_extendedQueryRows;
    std::map<QualifiedName, DBVariablesRef> m_variables;
    std::map<ScriptedCall, std::shared_ptr<const CorvaneException>> m_failures;
    std::map<ScriptedCall, int> m_calls;
    std::map<ScriptedCall, AttributeMap> m_lastAttributes;
};

class ScriptedProtocol : public Protocol
{
public:
    ScriptedProtocol(RefCntPtr<ProtocolScript> script, const AttributeMap &attributes);

    const RefCntPtr<ProtocolScript> &GetScript() const { return m_script; }

    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    // The number of scripted schemas.
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;

    // Connections of the class, of any connection class, then connect to protocols of the script
    // through the platform's protocol registry (a Connect failure of the script raised there).
    static void Install(const TString &className, RefCntPtr<ProtocolScript> script);
    static void Uninstall(const TString &className);

private:
    RefCntPtr<ProtocolScript> m_script;
};

// A connection of the class Base whose connect makes a scripted protocol of its script without the
// registries (raising the script's Connect failure). Base's constructor takes the arguments after
// the script.
template<typename Base = SQLConnection>
class ScriptedConnection : public Base
{
public:
    template<typename... Arguments>
    explicit ScriptedConnection(RefCntPtr<ProtocolScript> script, Arguments &&...arguments)
        : Base(std::forward<Arguments>(arguments)...), m_script(std::move(script))
    { }

    const RefCntPtr<ProtocolScript> &GetScript() const { return m_script; }

    RefCntPtr<const Database_VariablesCollection_DataModel> EnumerateVariables(
        const QualifiedName &table, const TString &) override
    {
        m_script->Record(ScriptedCall::EnumerateVariables, AttributeMap{{u"table", table.GetFullValue()}});
        return m_script->Variables(table);
    }

protected:
    ProtocolRef ConnectImpl(bool reconnect) override
    {
        if (!reconnect && this->IsConnected())
            return ProtocolRef(this->GetProtocol().Get());
        m_script->Record(ScriptedCall::Connect, this->GetConnectionAttributes());
        return ProtocolRef(RefCntPtr<IProtocol>(new ScriptedProtocol(m_script, this->GetConnectionAttributes())));
    }
    RefCntPtr<DataConnection> CloneImpl() const override { return new ScriptedConnection(*this); }

private:
    RefCntPtr<ProtocolScript> m_script;
};

// An SQL connection of the attributes over the script.
inline RefCntPtr<DataConnection> MakeScriptedSQLConnection(
    RefCntPtr<ProtocolScript> script, const AttributeMap &attributes)
{
    return new ScriptedConnection<SQLConnection>(std::move(script), attributes, nullptr, false);
}

} // namespace CorTest
