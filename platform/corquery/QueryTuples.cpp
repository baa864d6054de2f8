/*
 * Checks inline rows against their columns, and compares two sets of such rows value by value.
 * CheckRows throws at the first fault it finds, while IsEqual reports a difference as false.
 */
#include "platform/corquery/QueryTuples.h"

#include "platform/cordatamodel/DataSourceException.h"

namespace QueryTuples {

void CheckRows(const QueryColumns &columns, const QueryRows &rows)
{
    for (size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const TupleRef &row = rows[rowIndex];
        const TString rowText = TString(u"Row ") + TString::number(static_cast<unsigned long long>(rowIndex + 1));
        if (!row)
            throw DataSourceException(rowText + u" of the tuples is missing.", 14);
        // Must come before the loop below, which indexes the row by column position.
        if (row->GetValueCount() != columns.size())
            throw DataSourceException(rowText + u" of the tuples has " +
                    TString::number(static_cast<unsigned long long>(row->GetValueCount())) + u" values for " +
                    TString::number(static_cast<unsigned long long>(columns.size())) + u" columns.",
                14);
        for (size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex) {
            if (row->GetDataValue(columnIndex).GetDataType() != columns[columnIndex].GetLocalType())
                throw DataSourceException(rowText + u" of the tuples holds a value of another type than its column " +
                        columns[columnIndex].GetLocalName().GetFullValue() + u".",
                    14);
        }
    }
}

} // namespace QueryTuples

bool RemoteSetCacheKey::IsEqual(const RemoteSetCacheKey &other) const
{
    // The row counts are compared first because the loop uses one index for both sets. Order
    // counts: the same rows in another sequence make another key.
    if (m_columns != other.m_columns || m_rows.size() != other.m_rows.size())
        return false;
    for (size_t rowIndex = 0; rowIndex < m_rows.size(); ++rowIndex) {
        // Rows are dereferenced unchecked, so a key must be built from rows that are not null, as
        // CheckRows demands.
        const Tuple &row = *m_rows[rowIndex];
        const Tuple &otherRow = *other.m_rows[rowIndex];
        if (row.GetValueCount() != otherRow.GetValueCount())
            return false;
        for (size_t columnIndex = 0; columnIndex < row.GetValueCount(); ++columnIndex) {
            if (row.GetDataValue(columnIndex) != otherRow.GetDataValue(columnIndex))
                return false;
        }
    }
    return true;
}
