#pragma once

#include "connectors/oracle/OCIArray.h"
#include "connectors/oracle/ORAColumnInfo.h"
#include "connectors/oracle/ORASession.h"

#include <memory>
#include <vector>

namespace OCIWrapper {

// The define buffers of one fetched column: rows elements of values, indicators and lengths.
class ORAColumnBuffer
{
public:
    ORAColumnBuffer() = default;
    ~ORAColumnBuffer();
    ORAColumnBuffer(const ORAColumnBuffer &) = delete;
    ORAColumnBuffer &operator=(const ORAColumnBuffer &) = delete;

    // Sizes and allocates the arrays for rows elements and defines them at the column's position.
    void Define(const ORAColumnInfo &column, OCIStmt *stmt, ORASession &session, ub4 rows);

    const ORAColumnInfo &GetColumn() const { return m_column; }
    ub4 GetElementSize() const { return m_elementSize; }
    ub4 GetRows() const { return m_rows; }

    void *GetValuePtr(ub4 row) const;
    sb4 GetInt(ub4 row) const;
    ub4 GetUInt(ub4 row) const;
    double GetDouble(ub4 row) const;
    // The text in place, its trailing blanks removed when the column trims and the value filled
    // the element.
    const char16_t *GetString(ub4 row);
    OCIDateTime *GetDateTime(ub4 row) const;
    OCIInterval *GetInterval(ub4 row) const;
    bool IsNull(ub4 row) const;
    bool IsTruncated(ub4 row) const;
    sb2 GetIndicator(ub4 row) const;

private:
    void CheckRow(ub4 row) const;

    ORAColumnInfo m_column;
    OCIDefine *m_define = nullptr;
    ArrayPtr m_values;
    ub4 m_elementSize = 0;
    ArrayPtr m_indicators;
    ArrayPtr m_lengths;
    ub4 m_rows = 10000;
    ub4 m_descriptorType = 0;
};

// The rows of an executed query, fetched in chunks of m_numRowsChunk rows into buffers allocated
// once. Columns that cannot be fetched are left out.
class ORAResults : public RefCntObject
{
public:
    ORAResults(RefCntPtr<ORASession> session, RefCntPtr<ORAStmt> stmt);
    ~ORAResults() override;

    const std::vector<ORAColumnInfo> &GetColumns() const { return m_columns; }
    // The session the rows come from; its date and interval readers read their values.
    const RefCntPtr<ORASession> &GetSession() const { return m_session; }
    // Moves to the next row, fetching the next chunk when this one is used up; false at the end.
    bool Next();
    ub4 GetChunkSize() const { return m_numRowsChunk; }

    // The current row's value of a column (its place in GetColumns).
    void *GetValuePtr(std::size_t column) const;
    sb4 GetInt(std::size_t column) const;
    ub4 GetUInt(std::size_t column) const;
    double GetDouble(std::size_t column) const;
    const char16_t *GetString(std::size_t column);
    OCIDateTime *GetDateTime(std::size_t column) const;
    OCIInterval *GetInterval(std::size_t column) const;
    bool IsNull(std::size_t column) const;
    bool IsTruncated(std::size_t column) const;

private:
    void AllocateColumns();
    void FetchChunk();
    ORAColumnBuffer &Buffer(std::size_t column) const;

    RefCntPtr<ORASession> m_session;
    RefCntPtr<ORAStmt> m_stmt;
    std::vector<ORAColumnInfo> m_columns;
    bool m_endOfData = false;
    std::unique_ptr<ORAColumnBuffer[]> m_buffers;
    ub4 m_rowsInChunk = ~ub4(0);
    ub4 m_index = 0;
    ub4 m_numRowsChunk = 10000;
};

} // namespace OCIWrapper
