/*
 * Plays a data server from a script that the test fills. Install files the script under a class
 * name and registers a factory; the factory finds the script again by the class in the
 * connection's attributes and hands it to a new ScriptedProtocol. Each protocol call first goes
 * through Record, which notes the call and may throw, and only then fetches its answer. One mutex
 * guards the table of installed scripts and each script has its own for its data; the two are not
 * held together.
 */
#include "tests/support/ScriptedProtocol.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"

namespace CorTest {

namespace {

std::mutex s_installedMutex;
std::map<TString, RefCntPtr<ProtocolScript>> s_installed;

// The factory given to the protocol registry. It takes its own reference to the script under the
// lock, so an Uninstall on another thread cannot free the script while the protocol is being
// built.
RefCntPtr<IProtocol> ConstructInstalled(const AttributeMap &attributes)
{
    RefCntPtr<ProtocolScript> script;
    {
        std::lock_guard<std::mutex> lock(s_installedMutex);
        const auto found = s_installed.find(LookupString(attributes, DataConnectionAttrs::attrClass));
        COR_CHECK(found != s_installed.end());
        script = found->second;
    }
    // Runs before the protocol is created and outside the table's lock, since a scripted Connect
    // failure is thrown from here.
    script->Record(ScriptedCall::Connect, attributes);
    return new ScriptedProtocol(script, attributes);
}

} // namespace

void ProtocolScript::SetDatabases(std::vector<TString> databases)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_databases = std::move(databases);
}

void ProtocolScript::SetSchemas(std::vector<TString> schemas)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_schemas = std::move(schemas);
}

void ProtocolScript::SetTables(std::vector<QualifiedName> tables)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tables = std::move(tables);
}

// Replaces earlier rows of the type. An empty vector still counts as set: the query then gives a
// tuple source without rows, not null.
void ProtocolScript::SetExtendedQueryRows(const TString &queryType, std::vector<Row> rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extendedQueryRows[queryType] = std::move(rows);
}

void ProtocolScript::SetVariables(const QualifiedName &table, DBVariablesRef variables)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_variables[table] = std::move(variables);
}

// Keeps a clone, so the caller's exception need not outlive this call. A second failure for the
// same call replaces the first.
void ProtocolScript::Fail(ScriptedCall call, const CorvaneException &failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures[call] = std::shared_ptr<const CorvaneException>(failure.Clone());
}

void ProtocolScript::ClearFailure(ScriptedCall call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.erase(call);
}

// Counts failed calls too, because Record increments before it throws.
int ProtocolScript::Calls(ScriptedCall call) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_calls.find(call);
    return found == m_calls.end() ? 0 : found->second;
}

// An empty map can mean no call or a call without attributes; Calls tells them apart.
AttributeMap ProtocolScript::LastAttributes(ScriptedCall call) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_lastAttributes.find(call);
    return found == m_lastAttributes.end() ? AttributeMap() : found->second;
}

void ProtocolScript::Record(ScriptedCall call, const AttributeMap &attributes)
{
    std::shared_ptr<const CorvaneException> failure;
    {
        // The count and attributes are stored before the failure is looked up, so a test can
        // inspect a call that failed.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls[call];
        m_lastAttributes[call] = attributes;
        const auto found = m_failures.find(call);
        if (found != m_failures.end())
            failure = found->second;
    }
    // Thrown after the lock is released. The shared pointer keeps the exception alive even if
    // ClearFailure removes it meanwhile.
    if (failure)
        failure->Throw();
}

std::vector<TString> ProtocolScript::Databases() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_databases;
}

std::vector<TString> ProtocolScript::Schemas() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_schemas;
}

std::vector<QualifiedName> ProtocolScript::Tables() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tables;
}

RefCntPtr<TupleSource> ProtocolScript::ExtendedQueryRows(const TString &queryType) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_extendedQueryRows.find(queryType);
    if (found == m_extendedQueryRows.end())
        return nullptr;
    MetadataRecord column(MetadataRecordClass::Column, TString(u"value"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    MemoryTupleSource::Rows rows;
    // Tuples are built anew for each query, so the script can answer repeatedly. Rows {a}, empty,
    // {b} give three entries, the middle one a null tuple.
    for (const Row &row : found->second)
        rows.push_back(row ? RefCntPtr<Tuple>(new Tuple(*row)) : RefCntPtr<Tuple>());
    return new MemoryTupleSource({column}, std::move(rows));
}

DBVariablesRef ProtocolScript::Variables(const QualifiedName &table) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_variables.find(table);
    return found == m_variables.end() ? DBVariablesRef() : found->second;
}

ScriptedProtocol::ScriptedProtocol(RefCntPtr<ProtocolScript> script, const AttributeMap &attributes)
    : Protocol(attributes), m_script(std::move(script))
{ }

void ScriptedProtocol::EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names)
{
    m_script->Record(ScriptedCall::EnumerateDatabases, attributes);
    // Appends, unlike EnumerateSchemas: with x already in the list and a, b scripted, the caller
    // gets x, a, b here but only a, b there.
    for (const TString &database : m_script->Databases())
        names.push_back(database);
}

void ScriptedProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    m_script->Record(ScriptedCall::EnumerateSchemas, attributes);
    names = m_script->Schemas();
}

// Recorded under its own call, so a failure scripted for EnumerateSchemas does not affect
// counting.
std::int64_t ScriptedProtocol::CountSchemas(const AttributeMap &attributes)
{
    m_script->Record(ScriptedCall::CountSchemas, attributes);
    return static_cast<std::int64_t>(m_script->Schemas().size());
}

RefCntPtr<TupleSource> ScriptedProtocol::EnumerateTables(const AttributeMap &attributes)
{
    m_script->Record(ScriptedCall::EnumerateTables, attributes);
    return MakeEnumerateTablesTupleSource(m_script->Tables());
}

RefCntPtr<TupleSource> ScriptedProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    m_script->Record(ScriptedCall::ExtendedQuery, arguments);
    return m_script->ExtendedQueryRows(LookupString(arguments, ProtocolQueryAttributes::attrQueryType));
}

// The script is stored before the class is registered, so a connection made right after
// registration finds it. Installing again under the same name affects new protocols only; existing
// ones keep their script.
void ScriptedProtocol::Install(const TString &className, RefCntPtr<ProtocolScript> script)
{
    {
        std::lock_guard<std::mutex> lock(s_installedMutex);
        s_installed[className] = std::move(script);
    }
    RegisterProtocol(className, &ConstructInstalled, nullptr, nullptr, nullptr);
}

// Reverses Install: the class is forgotten first, so the factory is not left registered without
// its script.
void ScriptedProtocol::Uninstall(const TString &className)
{
    ForgetClassForTesting(className);
    std::lock_guard<std::mutex> lock(s_installedMutex);
    s_installed.erase(className);
}

} // namespace CorTest
