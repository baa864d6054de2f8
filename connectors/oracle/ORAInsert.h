#pragma once

#include "connectors/oracle/OCIArray.h"
#include "connectors/oracle/ORAColumnInfo.h"
#include "connectors/oracle/ORASession.h"

#include <string_view>
#include <vector>

namespace OCIWrapper {

// The bound arrays of one inserted column: batch rows elements of values, indicators and lengths.
class ORABindColumn : public RefCntObject
{
public:
    explicit ORABindColumn(ub4 batchRows);
    ~ORABindColumn() override;

    void Bind(const ORAColumnInfo &column, OCIStmt *stmt, ORASession &session);

    // Each setter fills one row and marks it present; a value the column's external type does not
    // take raises the type mismatch, a value it cannot hold a DataSourceException naming the column
    // and the row, and in both cases the row stays as it was.
    void SetDateTime(ub4 row, sb2 year, ub1 month, ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction);
    void SetDouble(ub4 row, double value);
    void SetInt(ub4 row, std::int64_t value);
    // The whole text, NUL characters included (a NUL inside it is refused).
    void SetString(ub4 row, std::u16string_view text);
    void SetNull(ub4 row, bool isNull);

    const ORAColumnInfo &GetColumn() const { return m_column; }
    ub4 GetElementSize() const { return m_elementSize; }

private:
    unsigned char *Element(ub4 row) const;
    void SetLength(ub4 row, ub2 bytes);
    void SetIndicator(ub4 row, sb2 indicator);
    void StoreText(ub4 row, const std::u16string_view &text);
    [[noreturn]] void ThrowUnfit(ub4 row, const TString &reason, int type) const;

    ub4 m_batchRows;
    OCIEnv *m_env = nullptr;
    OCIError *m_err = nullptr;
    OCIBind *m_bind = nullptr;
    ORAColumnInfo m_column;
    ub4 m_elementSize = 0;
    ub4 m_descriptorType = ~ub4(0);
    ArrayPtr m_values;
    ArrayPtr m_indicators;
    ArrayPtr m_lengths;
};

// Inserts rows in batches: one prepared INSERT whose bind variables follow the columns, one bound
// array per column, one execution per batch of m_batchSize rows.
class ORAInsert : public RefCntObject
{
public:
    ORAInsert(const std::vector<ORAColumnInfo> &columns, const TString &insertStatement, RefCntPtr<ORASession> session);

    // Setters of the current row, by the column's place in the description.
    void SetDate(std::size_t column, sb2 year, ub1 month, ub1 day);
    void SetDateTime(std::size_t column, sb2 year, ub1 month, ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction);
    void SetDouble(std::size_t column, double value);
    void SetInt(std::size_t column, std::int64_t value);
    void SetString(std::size_t column, std::u16string_view text);
    // A NUL-terminated text; null is the empty text.
    void SetString(std::size_t column, const char16_t *text)
    {
        SetString(column, text ? std::u16string_view(text) : std::u16string_view());
    }
    void SetNull(std::size_t column, bool isNull);

    // Closes the row; a full batch is executed.
    void NextRow();
    // Executes the rows still pending.
    void Flush();
    void Execute();

    ub4 GetBatchSize() const { return m_batchSize; }
    ub4 GetRowsPending() const { return m_rowsPending; }

private:
    ORABindColumn &Column(std::size_t column) const;

    RefCntPtr<ORASession> m_session;
    RefCntPtr<ORAStmt> m_stmt;
    std::vector<RefCntPtr<ORABindColumn>> m_columns;
    ub4 m_rowsPending = 0;
    ub4 m_batchSize = 100;
};

} // namespace OCIWrapper
