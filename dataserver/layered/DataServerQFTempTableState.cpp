#include "dataserver/layered/DataServerQFTempTableState.h"

#include "platform/corcore/InitOnce.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/QueryTuples.h"
#include "platform/corsys/CorvaneException.h"

#include <boost/any.hpp>

namespace {

// The tables a definition refers to. Kinds whose rows cannot be described by a top-0 query over
// tables are refused, so that nothing is stored that the expander could not rewrite.
class TableFinder final : public QueryFunctionVisitor
{
public:
    std::set<QualifiedName> FindTables(const QueryFunctionRef &query)
    {
        m_tables.clear();
        query->Accept(*this);
        return m_tables;
    }

    void VisitTable(const TableQueryFunction &function) override { m_tables.insert(function.GetTableName()); }
    void VisitTuples(const TuplesQueryFunction &function) override
    {
        if (function.HasTop0Query())
            function.GetTop0Query()->Accept(*this);
    }
    void VisitRelation(const RelationQueryFunction &) override { Refuse(u"Relation"); }
    void VisitSelect(const SelectQueryFunction &function) override { VisitInput(function); }
    void VisitProject(const ProjectQueryFunction &function) override { VisitInput(function); }
    void VisitPivot(const PivotQueryFunction &) override { Refuse(u"Pivot"); }
    void VisitAggregate(const AggregateQueryFunction &function) override { VisitInput(function); }
    void VisitOrder(const OrderQueryFunction &function) override { VisitInput(function); }
    void VisitTopN(const TopNQueryFunction &function) override { VisitInput(function); }
    void VisitOver(const OverQueryFunction &) override { Refuse(u"Over"); }
    void VisitRestrict(const RestrictQueryFunction &function) override { VisitInput(function); }
    void VisitJoin(const JoinQueryFunction &function) override
    {
        function.GetRightQuery()->Accept(*this);
        function.GetLeftQuery()->Accept(*this);
    }
    void VisitRemote(const RemoteQueryFunction &) override { Refuse(u"Remote"); }
    void VisitUnion(const UnionQueryFunction &) override { Refuse(u"Union"); }
    void VisitWith(const WithQueryFunction &) override { Refuse(u"With"); }
    void VisitRunQuery(const RunQueryQueryFunction &) override { Refuse(u"RunQuery"); }

private:
    void VisitInput(const UnaryQueryFunction &function) { function.GetInput()->Accept(*this); }
    [[noreturn]] static void Refuse(const char16_t *kind)
    {
        DataSourceException refused(
            TString(u"TableFinder: unsupported query function, cannot be compiled (") + kind + u")",
            DataSourceExceptionTypes::kGeneral);
        refused.SetType(DataSourceExceptionTypes::kQueryCompile);
        throw refused;
    }

    std::set<QualifiedName> m_tables;
};

void *g_state = nullptr;

boost::any *CreateState(void *)
{
    return new boost::any(RefCntPtr<DataServerQFTempTableState>(new DataServerQFTempTableState()));
}

void *ExtractState(boost::any *holder)
{
    return boost::any_cast<RefCntPtr<DataServerQFTempTableState>>(*holder).get();
}

} // namespace

DataServerQFTempTableState *DataServerQFTempTableState::GetInstance()
{
    if (void *state = InitOnceLoad(&g_state))
        return static_cast<DataServerQFTempTableState *>(state);
    InitOnce(&g_state, &CreateState, nullptr, &ExtractState);
    return static_cast<DataServerQFTempTableState *>(InitOnceLoad(&g_state));
}

QualifiedName DataServerQFTempTableState::MakeKey(const TString &sessionId, const QualifiedName &tableName)
{
    QualifiedName key = tableName;
    key.PushRoot(sessionId);
    return key;
}

RefCntPtr<TuplesQueryFunction> DataServerQFTempTableState::AddTempTable(
    RefCntPtr<TuplesQueryFunction> definition, const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::WriteLock lock(m_lock);
    // The finder runs before anything is stored: a refused definition leaves the state as it was,
    // where storing first left an entry without its table set.
    TableFinder().FindTables(definition);

    const QualifiedName key = MakeKey(sessionId, tableName);
    const bool isNew = m_entries.erase(key) == 0;
    m_tableRefMap.erase(key);

    RefCntPtr<TuplesQueryFunction> entry = FindEquivalentEntry(definition, sessionId);
    if (!entry) {
        QueryFunctionRef clone = QueryFunctionCloner()(*definition);
        entry = RefCntPtr<TuplesQueryFunction>(dynamic_cast<TuplesQueryFunction *>(clone.get()));
        COR_CHECK(entry.get());
    }
    m_entries[key] = entry;
    m_tableRefMap[key] = TableFinder().FindTables(entry);
    if (isNew)
        m_sessionTables[sessionId].insert(key);
    return entry;
}

RefCntPtr<TuplesQueryFunction> DataServerQFTempTableState::FindEquivalentEntry(
    const RefCntPtr<TuplesQueryFunction> &definition, const TString &sessionId)
{
    const RemoteSetCacheKey probe(definition->GetColumns(), definition->GetTuples());
    const QualifiedName defaultRelation =
        QualifiedName::ParseUnquoted(TString(RelationQueryFunction::defaultRelationName));
    std::unordered_set<const TuplesQueryFunction *> examined;
    for (const auto &[key, stored] : m_entries) {
        if (!examined.insert(stored.get()).second)
            continue;
        if (!probe.IsEqual(RemoteSetCacheKey(stored->GetColumns(), stored->GetTuples())))
            continue;
        const auto tableRef = m_tableRefMap.find(key);
        COR_CHECK(tableRef != m_tableRefMap.end());
        bool qualifies = true;
        for (const QualifiedName &name : tableRef->second) {
            if (name == defaultRelation)
                continue;
            if (m_entries.count(MakeKey(sessionId, name)) == 0) {
                qualifies = false;
                break;
            }
        }
        if (qualifies)
            return stored;
    }
    return RefCntPtr<TuplesQueryFunction>();
}

RefCntPtr<TuplesQueryFunction> DataServerQFTempTableState::GetTempTable(
    const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::ReadLock lock(m_lock);
    const auto found = m_entries.find(MakeKey(sessionId, tableName));
    return found == m_entries.end() ? RefCntPtr<TuplesQueryFunction>() : found->second;
}

void DataServerQFTempTableState::RemoveTempTable(const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::WriteLock lock(m_lock);
    const QualifiedName key = MakeKey(sessionId, tableName);
    m_entries.erase(key);
    m_tableRefMap.erase(key);
    const auto session = m_sessionTables.find(sessionId);
    if (session == m_sessionTables.end())
        return;
    session->second.erase(key);
    if (session->second.empty())
        m_sessionTables.erase(session);
}

void DataServerQFTempTableState::RemoveSession(const TString &sessionId)
{
    TReadWriteLock::WriteLock lock(m_lock);
    const auto session = m_sessionTables.find(sessionId);
    if (session == m_sessionTables.end())
        return;
    for (const QualifiedName &key : session->second) {
        m_entries.erase(key);
        m_tableRefMap.erase(key);
    }
    m_sessionTables.erase(session);
}

std::size_t DataServerQFTempTableState::GetSessionTableCount(const TString &sessionId)
{
    TReadWriteLock::ReadLock lock(m_lock);
    const auto session = m_sessionTables.find(sessionId);
    return session == m_sessionTables.end() ? 0 : session->second.size();
}

bool DataServerQFTempTableState::HasSession(const TString &sessionId)
{
    TReadWriteLock::ReadLock lock(m_lock);
    return m_sessionTables.count(sessionId) != 0;
}
