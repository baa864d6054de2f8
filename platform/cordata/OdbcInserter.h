#pragma once

#include "platform/cordatamodel/TupleSink.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

class OdbcConnection;
class OdbcStatement;
class QualifiedName;

// Inserts rows with one prepared statement: rows gather into column-wise parameter arrays
// (SQL_ATTR_PARAMSET_SIZE) and each full batch runs with one SQLExecute; Finish runs the rest.
// A batch also ends before its parameter arrays would pass 16 MiB (text arrays are as wide as
// their longest value), and a row larger than that goes alone. Parameters are typed by the
// columns' local types; each value is converted to its column's type, and every special value
// (NULL, an error value, any other kind) goes as NULL. A driver without parameter arrays gets
// batches of one row.
//
// A row the driver refuses, or a value that does not fit its column's type, is a
// DataSourceException naming the row; rows of earlier batches stay inserted (the caller's
// transaction decides what is kept).
class OdbcInserter : public TupleSink
{
public:
    // Prepares the statement: one '?' per column, in column order.
    OdbcInserter(RefCntPtr<OdbcConnection> connection, const TString &insertStatement,
        std::vector<MetadataRecord> columns, std::size_t batchRows = 1000);
    ~OdbcInserter() override;

    void AddTuple(RefCntPtr<Tuple> tuple) override;
    void Finish() override;

    std::uint64_t GetRowsInserted() const { return m_rowsInserted; }
    std::size_t GetBatchRows() const { return m_batchRows; }
    // The most bytes the parameter arrays of one batch have taken.
    std::size_t GetLargestBatchBytes() const { return m_largestBatchBytes; }

    // "INSERT INTO <table> (<columns>) VALUES (?, …)" with every name part quoted by the quote
    // (doubled inside a name), as the driver's identifier quote asks; the columns' remote names.
    static TString FormatInsert(
        const QualifiedName &table, const std::vector<MetadataRecord> &columns, const TString &identifierQuote);

private:
    class Batch;

    void RunBatch();

    RefCntPtr<OdbcConnection> m_connection;
    std::vector<MetadataRecord> m_columns;
    std::size_t m_batchRows;
    std::unique_ptr<OdbcStatement> m_statement;
    std::unique_ptr<Batch> m_batch;
    std::uint64_t m_rowsInserted = 0;
    std::size_t m_largestBatchBytes = 0;
    bool m_finished = false;
};
