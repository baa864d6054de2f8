/*
 * Does for query functions what the store needs from a definition type: finding the tables it
 * names, copying it and making its cache key. The finder walks from the tuples function through
 * its top-0 query down to table functions, and throws as soon as it meets a kind it does not take.
 * A caller of FindTables must therefore expect a compile failure as well as a result.
 */
#include "dataserver/layered/DataServerQFTempTableState.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

void *g_qfState = nullptr;

} // namespace

// The tables a definition refers to. Kinds whose rows cannot be described by a top-0 query over
// tables are refused, so that nothing is stored that the expander could not rewrite.
class QFTempTableDefinitions::TableFinder final : public QueryFunctionVisitor
{
public:
    std::set<QualifiedName> FindTables(const QueryFunctionRef &query)
    {
        // A refusal can leave a half-filled set behind, so the search starts from an empty one.
        m_tables.clear();
        query->Accept(*this);
        return m_tables;
    }

    void VisitTable(const TableQueryFunction &function) override { m_tables.insert(function.GetTableName()); }
    // Without a top-0 query there is nothing to follow, and the definition counts as naming no
    // tables.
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
    // The order of the two sides does not alter the set, but it decides which refusal is reported
    // when both hold a refused kind: the right side's.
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
    // The kind goes into the message, so a pivot ends in "(Pivot)". The exception is built as a
    // general one and then retyped, so callers see a query-compile failure.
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

std::set<QualifiedName> QFTempTableDefinitions::FindTables(const Definition &definition)
{
    return TableFinder().FindTables(definition);
}

QFTempTableDefinitions::Definition QFTempTableDefinitions::Clone(const Definition &definition)
{
    QueryFunctionRef clone = QueryFunctionCloner()(*definition);
    // The cast pointer gets its own counted reference while clone still holds the object, so the
    // copy survives when clone goes out of scope. A copy of another kind would be null and is
    // stopped by the check.
    Definition entry(dynamic_cast<TuplesQueryFunction *>(clone.get()));
    COR_CHECK(entry.get());
    return entry;
}

RemoteSetCacheKey QFTempTableDefinitions::MakeCacheKey(const Definition &definition)
{
    // The top-0 query takes no part in the key; just the columns and tuples do.
    return RemoteSetCacheKey(definition->GetColumns(), definition->GetTuples());
}

DataServerQFTempTableState *DataServerQFTempTableState::GetInstance()
{
    return GetProcessWideState<DataServerQFTempTableState>(&g_qfState);
}
