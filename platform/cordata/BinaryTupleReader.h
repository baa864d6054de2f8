#pragma once

#include "platform/cordata/BinaryTupleWriter.h"

#include <vector>

// Reads blocks of the binary tuple stream (the format is described at BinaryTupleWriter) for a
// known list of columns. Reading is a pure function of the bytes and the columns.
//
// A block must carry our magic, a wire version of 1.0.0, 2.0.0 or 3.0.0, known flags and exactly
// the reader's columns and types. A block that ends inside its header or inside a tuple, or holds
// anything malformed, raises DataSourceException (type 4) and yields no rows at all: handing back
// the rows before the cut would let an insert drop rows and still report success. A block that
// ends exactly after a tuple is whole. Lengths are checked against the bytes that remain before
// anything is allocated for them.
class BinaryTupleReader : public RefCntObject
{
public:
    explicit BinaryTupleReader(const std::vector<MetadataRecord> &columns);
    explicit BinaryTupleReader(std::vector<BinaryTupleWriter::Column> columns);

    // Appends every tuple of the block to rows, in order; on failure rows is left as it was.
    void ReadTuples(const Message &message, std::vector<RefCntPtr<Tuple>> &rows) const;
    void ReadTuples(const unsigned char *data, size_t size, std::vector<RefCntPtr<Tuple>> &rows) const;

    const std::vector<BinaryTupleWriter::Column> &GetColumns() const { return m_columns; }

private:
    std::vector<BinaryTupleWriter::Column> m_columns;
};
