/*
 * Sends a block of tuples through the reader and the writer twice. The columns are taken from the
 * input's own header, the rows read with them are written, and that block is read and written
 * again. A refusal of the input ends the run quietly, but once the input was accepted a
 * DataSourceException is a failure.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/Message.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

// 18 bytes: the version's parts are read at 4, 6 and 8, the flags at 10 and the column count at
// 14; one type byte per column follows.
constexpr size_t kHeaderFixedBytes = 4 + 3 * 2 + 4 + 4;
constexpr uint32_t kMaxColumns = 256;

uint32_t ReadU16(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t *bytes)
{
    // Each byte is widened to unsigned before its shift; as an int, a high byte of 128 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

std::vector<unsigned char> Write(const VersionNumber &version, uint32_t flags,
    const std::vector<BinaryTupleWriter::Column> &columns, const std::vector<RefCntPtr<Tuple>> &rows)
{
    BinaryTupleWriter writer(version, columns);
    writer.SetFlags(flags);
    Message message;
    writer.WriteHeader(message);
    for (const RefCntPtr<Tuple> &row : rows)
        writer.WriteTuple(message, row);
    return message.bytes();
}

} // namespace

// A block read for the columns its own header names (so that the tuples are reached), then written
// again in the same version and flags: what is written reads back to rows that write the same bytes.
COR_FUZZ_TARGET(binary_tuples)
{
    std::vector<BinaryTupleWriter::Column> columns;
    if (size >= kHeaderFixedBytes) {
        const uint32_t count = ReadU32(data + 14);
        // The count comes from the input and may be huge, so the loop also ends at 256 columns and
        // at the last byte: 20 bytes that claim 5 columns give 2.
        for (uint32_t columnIndex = 0;
             columnIndex < count && columnIndex < kMaxColumns && kHeaderFixedBytes + columnIndex < size;
             ++columnIndex) {
            BinaryTupleWriter::Column column;
            column.type = static_cast<DataType>(data[kHeaderFixedBytes + columnIndex]);
            columns.push_back(column);
        }
    }
    std::vector<RefCntPtr<Tuple>> rows;
    try {
        BinaryTupleReader(columns).ReadTuples(data, size, rows);
    } catch (const DataSourceException &) {
        // Rows read before the bad one must not stay behind in the vector.
        CorFuzz::Check(rows.empty(), "a refused block yielded rows");
        return;
    }
    // These reads have no size check of their own; they count on the reader having accepted a
    // whole header.
    const VersionNumber version(
        static_cast<int>(ReadU16(data + 4)), static_cast<int>(ReadU16(data + 6)), static_cast<int>(ReadU16(data + 8)));
    const uint32_t flags = ReadU32(data + 10);
    std::vector<unsigned char> written;
    try {
        written = Write(version, flags, columns, rows);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail(std::string("rows that were read cannot be written: ") + error.what());
    }
    std::vector<RefCntPtr<Tuple>> reread;
    try {
        BinaryTupleReader(columns).ReadTuples(written.data(), written.size(), reread);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail(std::string("the written block does not read back: ") + error.what());
    }
    CorFuzz::Check(reread.size() == rows.size(), "the written block reads back another number of rows");
    // Compared with the first written block, not with the input, whose bytes may differ from the
    // writer's form.
    CorFuzz::Check(Write(version, flags, columns, reread) == written, "the rows read back write other bytes");
}
