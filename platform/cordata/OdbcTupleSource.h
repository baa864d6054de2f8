#pragma once

#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/cordata/TupleBlockSource.h"

#include <cstdint>
#include <memory>

class OdbcStatement;

// A result read a batch at a time through a server cursor the session declared itself: once one
// batch's rows are fetched, the next batch's statement runs on the same statement handle, whose
// columns and bindings stay.
class OdbcResultBatches
{
public:
    virtual ~OdbcResultBatches() = default;
    // The rows of a whole batch: one with fewer was the last.
    virtual std::size_t BatchRows() const = 0;
    // Runs the statement of the next batch; a failure throws.
    virtual void RunNext(OdbcStatement &statement) = 0;
    // The rows are done with: read to the end, shut down, or failed. Never throws.
    virtual void End(OdbcStatement &statement) noexcept = 0;
};

// The rows of a result set, fetched in blocks: column-wise bound row arrays of
// SQL_ATTR_ROW_ARRAY_SIZE rows, with SQLFetch repeated while rows come. Columns that may hold
// values of any length (long types, an unknown or very large size) are read with SQLGetData, one
// row per fetch, from the first such column on. Column records come from the ODBC type table.
//
// A bound value longer than its reported size (a driver that under-reports) is a
// DataSourceException of type 8 naming the column, never a cut value. A cancel of the link, of
// the creating thread's token or of the fetching thread's ends the rows with a
// QueryCancelledException at the next fetch. Errors of the driver are DataSourceExceptions typed
// by the ODBC error table. The cursor is closed when the last row has been fetched, on Shutdown
// and on destruction.
//
// A result whose columns are all bound and are integers, reals, decimals, text, dates or time
// stamps can also be read in blocks (TupleBlockSource), from the buffers each fetch fills, with
// the values and errors of its tuples.
class OdbcTupleSource : public ProtocolTupleSource, public TupleBlockSource
{
public:
    // Takes a statement positioned on a result set with columns, the first batch of the batches
    // when given.
    OdbcTupleSource(std::unique_ptr<OdbcStatement> statement, std::size_t blockRows,
        std::unique_ptr<OdbcResultBatches> batches = nullptr);
    ~OdbcTupleSource() override;

    void Shutdown() override;
    // May fetch the next block; a failure of that fetch is thrown here.
    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

    // Rows fetched from the driver so far.
    std::uint64_t GetRowsFetched() const;
    // The rows of one fetch: 1 when columns are read with SQLGetData.
    std::size_t GetBlockRows() const;

    bool CanReadBlocks() const override;
    TupleBlock &MakeBlock(std::size_t rowsPerBlock, std::size_t maxBytes) override;
    bool FetchBlock(TupleBlock &block) override;
    void ReadRow(const TupleBlock &block, std::size_t rowIndex, TupleValueSink &sink) const override;

private:
    class Fetcher;
    std::unique_ptr<Fetcher> m_fetcher;
};
