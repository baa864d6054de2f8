#pragma once

#include "platform/corcore/DateTime.h"

#include <cstddef>
#include <cstdint>

// Takes one row's values in column order, as a block source reads them from a driver's buffers:
// a consumer that stores values (the extract writer) needs no tuple for them.
class TupleValueSink
{
public:
    virtual void Null(unsigned column) = 0;
    virtual void Integer(unsigned column, std::int64_t value) = 0;
    virtual void Real(unsigned column, double value) = 0;
    // Valid UTF-8; it lives as long as the block it was read from.
    virtual void Utf8Text(unsigned column, const char *text, std::size_t length) = 0;
    // UTF-16 code units as the driver gave them, lone surrogates included; valid during the call.
    virtual void Utf16Text(unsigned column, const char16_t *text, std::size_t length) = 0;
    // Fields a DateTime accepts (DateTime::TryFromFields); a date's time fields are zero.
    virtual void Date(unsigned column, const DateTime::Fields &fields) = 0;
    virtual void Timestamp(unsigned column, const DateTime::Fields &fields) = 0;

protected:
    ~TupleValueSink() = default;
};

// The buffers of one fetch: made by its source, lent back to it for each fetch.
class TupleBlock
{
public:
    virtual ~TupleBlock() = default;
    // Rows the last fetch into this block gave.
    std::size_t GetRowCount() const { return m_rowCount; }
    // Rows a fetch may give it, and the bytes its buffers take.
    std::size_t GetRowCapacity() const { return m_rowCapacity; }
    std::size_t GetByteCount() const { return m_byteCount; }

protected:
    std::size_t m_rowCount = 0;
    std::size_t m_rowCapacity = 0;
    std::size_t m_byteCount = 0;
};

// A tuple source that can also hand out its rows a block at a time, straight from the buffers the
// driver fetched into, with the same values and errors as its tuples. One thread fetches while
// others read the blocks it fetched before; once the first block is fetched, the source's tuples
// are not read.
class TupleBlockSource
{
public:
    // True when every column is of a kind ReadRow covers and no tuple has been fetched (or blocks
    // are read already).
    virtual bool CanReadBlocks() const = 0;
    // Buffers for up to rowsPerBlock rows, fewer (but one at least) when one block would pass
    // maxBytes or the source's own bound; the first block made sets the rows of every later one.
    // The source owns its blocks: they live as long as it does, and the caller lends each to
    // FetchBlock.
    virtual TupleBlock &MakeBlock(std::size_t rowsPerBlock, std::size_t maxBytes) = 0;
    // Fetches the next rows into the block; false, with the cursor closed, after the last row. A
    // failure of the fetch is thrown here; a failure of one row is thrown by ReadRow of that row.
    virtual bool FetchBlock(TupleBlock &block) = 0;
    // Gives the values of row rowIndex (below GetRowCount) to the sink, or throws the error the
    // tuple of that row would have raised. Any thread may read a block the fetching thread is not
    // filling.
    virtual void ReadRow(const TupleBlock &block, std::size_t rowIndex, TupleValueSink &sink) const = 0;

protected:
    ~TupleBlockSource() = default;
};
