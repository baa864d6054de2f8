#include "fuzz/FuzzTarget.h"

#include "dataserver/server/ExtendableProtocolTupleSource.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

constexpr size_t kInsertHeaderFixedBytes = 4 + 3 * 2 + 4 + 4;
constexpr uint32_t kInsertMaxColumns = 256;

uint32_t ReadColumnCount(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The temporary table's columns: those the block's own header names, so that its rows are reached.
std::vector<MetadataRecord> TableColumns(const uint8_t *data, size_t size)
{
    std::vector<MetadataRecord> columns;
    if (size < kInsertHeaderFixedBytes)
        return columns;
    const uint32_t count = ReadColumnCount(data + 14);
    for (uint32_t index = 0; index < count && index < kInsertMaxColumns && kInsertHeaderFixedBytes + index < size;
         ++index)
        columns.emplace_back(MetadataRecordClass::Column, TString(u"c") + TString::number(index),
            OLEDBType::DBTYPE_EMPTY, static_cast<DataType>(data[kInsertHeaderFixedBytes + index]));
    return columns;
}

bool SameRow(const Tuple &left, const Tuple &right)
{
    if (left.GetValueCount() != right.GetValueCount())
        return false;
    for (size_t index = 0; index < left.GetValueCount(); ++index) {
        if (left.GetDataValue(index) != right.GetDataValue(index))
            return false;
    }
    return true;
}

} // namespace

// A data inserter's buffer given one block of a client's "insertData.xml", twice: a block is taken
// whole or refused with a type-4 failure that leaves the buffer as it was, and the buffer hands its
// rows over in arrival order, each as the platform's reader decodes it.
COR_FUZZ_TARGET(inserted_blocks)
{
    const std::vector<MetadataRecord> columns = TableColumns(data, size);
    const std::vector<unsigned char> block(data, data + size);
    ExtendableProtocolTupleSource buffer(columns, TString(u"#fuzz"));
    std::vector<RefCntPtr<Tuple>> expected;
    for (int round = 0; round < 2; ++round) {
        const size_t before = buffer.GetBufferedCount();
        try {
            buffer.AppendData(block);
        } catch (const DataSourceException &error) {
            CorFuzz::Check(error.GetType() == DataSourceExceptionTypes::kGeneral, "a refused block is not type 4");
            CorFuzz::Check(buffer.GetBufferedCount() == before, "a refused block changed the buffer");
            CorFuzz::Check(round == 0, "a block taken once is refused the second time");
            return;
        }
        BinaryTupleReader(columns).ReadTuples(data, size, expected);
        CorFuzz::Check(buffer.GetBufferedCount() == expected.size(), "the buffer holds other rows than the block");
    }
    for (const RefCntPtr<Tuple> &row : expected) {
        CorFuzz::Check(buffer.HasMoreTuples(), "the buffer ran out before its rows");
        const RefCntPtr<Tuple> next = buffer.NextTuple();
        CorFuzz::Check(next && SameRow(*next, *row), "the buffer hands over another row or order");
    }
    CorFuzz::Check(!buffer.HasMoreTuples(), "the buffer hands over more rows than it took");
}
