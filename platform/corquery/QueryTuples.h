#pragma once

#include "platform/corcore/Tuple.h"
#include "platform/corquery/MetadataRecord.h"

#include <vector>

using QueryColumns = std::vector<MetadataRecord>;
using QueryRows = std::vector<TupleRef>;

namespace QueryTuples {
// Rows given inline must fit their columns: as many values as columns, each of its column's local
// type (a special value of that type included). Anything else cannot be compiled
// (DataSourceException, type 14, naming the row and the column).
void CheckRows(const QueryColumns &columns, const QueryRows &rows);
} // namespace QueryTuples

// The identity of a set of rows given inline, by value: two keys are equal when their columns and
// every value of every row are.
class RemoteSetCacheKey
{
public:
    RemoteSetCacheKey(QueryColumns columns, QueryRows rows) : m_columns(std::move(columns)), m_rows(std::move(rows)) { }

    bool IsEqual(const RemoteSetCacheKey &other) const;

private:
    QueryColumns m_columns;
    QueryRows m_rows;
};
