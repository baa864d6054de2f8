#pragma once

#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/corsys/TString.h"

#include <deque>
#include <vector>

class BinaryTupleReader;
class Tuple;

// The row buffer of one data inserter: blocks of the binary tuple stream that a client sends for a
// temporary table are decoded for the table's columns and kept, in arrival order, until the commit
// hands them to the protocol's own inserter as a tuple source.
class ExtendableProtocolTupleSource : public ProtocolTupleSource
{
public:
    ExtendableProtocolTupleSource(const std::vector<MetadataRecord> &columns, const TString &tableName);
    ~ExtendableProtocolTupleSource() override;

    // Decodes every row of one block (header first) and buffers them after the earlier ones. A
    // block that is not ours, has other columns or is cut short raises DataSourceException (type 4)
    // and adds nothing.
    void AppendData(std::vector<unsigned char> data);

    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

    const TString &GetTableName() const { return m_tableName; }
    std::size_t GetBufferedCount() const { return m_tuples.size(); }

private:
    TString m_tableName;
    std::deque<RefCntPtr<Tuple>> m_tuples;
    RefCntPtr<BinaryTupleReader> m_reader;
    std::vector<MetadataRecord> m_columns;
};
