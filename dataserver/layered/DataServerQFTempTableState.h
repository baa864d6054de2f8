#pragma once

#include "dataserver/layered/TempTableStore.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corsys/RefCntObject.h"

// A temporary table's definition as a query function.
struct QFTempTableDefinitions
{
    using Definition = RefCntPtr<TuplesQueryFunction>;
    // Refuses (type 14) the kinds whose rows a top-0 query over tables cannot describe.
    static std::set<QualifiedName> FindTables(const Definition &definition);
    static Definition Clone(const Definition &definition);
    static RemoteSetCacheKey MakeCacheKey(const Definition &definition);

private:
    // Each query model has its own finder of the tables a definition names.
    class TableFinder;
};

// The temporary tables that data-server sessions defined as query functions: each is held as its
// tuples definition (the rows, and the top-0 query that says how they would be computed) rather
// than materialised. One per process, shared by every session; equal definitions are shared
// between sessions when every temporary table they refer to is defined alike in both.
class DataServerQFTempTableState : public RefCntObject, public TempTableStore<QFTempTableDefinitions>
{
public:
    static DataServerQFTempTableState *GetInstance();

    DataServerQFTempTableState() = default;
};
