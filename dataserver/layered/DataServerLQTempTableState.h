#pragma once

#include "dataserver/layered/TempTableStore.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corsys/RefCntObject.h"

// A temporary table's definition as a logical tuples operator.
struct LQTempTableDefinitions
{
    using Definition = std::shared_ptr<const LogicalQuery::TuplesLogicalOp>;
    // Every operator kind is taken; a temporary table is referred to as a relation.
    static std::set<QualifiedName> FindTables(const Definition &definition);
    static Definition Clone(const Definition &definition);
    static RemoteSetCacheKey MakeCacheKey(const Definition &definition);

private:
    // Each query model has its own finder of the tables a definition names.
    class TableFinder;
};

// The temporary tables that data-server sessions defined as logical queries, the twin of the
// query-function state: one per process, definitions held (not materialised) and shared between
// sessions on the same terms.
class DataServerLQTempTableState : public RefCntObject, public TempTableStore<LQTempTableDefinitions>
{
public:
    static DataServerLQTempTableState *GetInstance();

    DataServerLQTempTableState() = default;
};
