/*
 * Decodes one block of the binary tuple stream into tuples. A bounds-checked cursor walks the
 * bytes from front to back and is passed by reference through the header, tuple and value readers,
 * so each picks up where the last one stopped. The header has to be read first, because its flags
 * decide how strings and reals are laid out and whether tuples start with a marker. Values carry
 * no type of their own; the reader's column list supplies it. Malformed input ends in an exception
 * that gives the byte position.
 */
#include "platform/cordata/BinaryTupleReader.h"

#include "platform/cordata/Message.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <cstring>

namespace {

using WireColumn = BinaryTupleWriter::Column;

// Exclusive upper bound for a time of day: 86,400,000,000, which does not fit in 32 bits.
constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;

// A cursor over the block; every read checks the bytes that remain first.
class BlockCursor
{
public:
    // Borrows the bytes: the buffer must outlive the cursor and the pointers that Take returns.
    BlockCursor(const unsigned char *data, size_t size) : m_data(data), m_size(size) { }

    size_t Offset() const { return m_offset; }
    // Cannot wrap below zero, because Take moves m_offset only after Need has found enough bytes.
    size_t Remaining() const { return m_size - m_offset; }
    bool AtEnd() const { return m_offset == m_size; }

    // Reports where the cursor stands now. For a failed Need that is the start of the item; for a
    // check made after a read it is just past the item, so a wrong magic is reported at byte 4.
    // Being noreturn, it lets callers end a branch without a return value.
    [[noreturn]] void Fail(const TString &what) const
    {
        throw DataSourceException(TFormatString(u"Malformed binary tuple block at byte %1: %2")
                                      .arg(static_cast<unsigned long long>(m_offset))
                                      .arg(what));
    }

    void Need(size_t count, const char16_t *what) const
    {
        // Compares with what is left instead of adding count to the offset, since that sum could
        // overflow for a huge count.
        if (count > Remaining())
            Fail(TFormatString(u"the block ends inside %1").arg(what));
    }

    const unsigned char *Take(size_t count, const char16_t *what)
    {
        Need(count, what);
        const unsigned char *bytes = m_data + m_offset;
        m_offset += count;
        return bytes;
    }

    uint8_t U8(const char16_t *what) { return *Take(1, what); }

    // Builds the number lowest byte first, so the result depends on neither the host's byte order
    // nor the alignment of the data: bytes 34 12 read as uint16_t give 0x1234.
    template<typename Unsigned>
    Unsigned LittleEndian(const char16_t *what)
    {
        const unsigned char *bytes = Take(sizeof(Unsigned), what);
        Unsigned value = 0;
        for (size_t byteIndex = 0; byteIndex < sizeof(Unsigned); ++byteIndex)
            value |= static_cast<Unsigned>(bytes[byteIndex]) << (8 * byteIndex);
        return value;
    }

    int64_t I64(const char16_t *what) { return static_cast<int64_t>(LittleEndian<uint64_t>(what)); }

    double F64(const char16_t *what)
    {
        const uint64_t bits = LittleEndian<uint64_t>(what);
        double value = 0.0;
        // Copies the bit pattern; a plain conversion from bits would turn the integer's numeric
        // value into a double instead.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const unsigned char *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

TString TypeText(DataType type)
{
    return TString::number(static_cast<int>(type));
}

// Returns the flags because the tuples cannot be decoded without them. Afterwards the cursor
// stands on the first tuple, or at the end if there is none.
uint32_t ReadHeader(BlockCursor &cursor, const std::vector<WireColumn> &columns)
{
    const unsigned char *magic = cursor.Take(sizeof BinaryTupleWriter::kMagic, u"the header");
    if (std::memcmp(magic, BinaryTupleWriter::kMagic, sizeof BinaryTupleWriter::kMagic) != 0)
        cursor.Fail(u"not a binary tuple block (wrong magic)");
    const uint16_t major = cursor.LittleEndian<uint16_t>(u"the header");
    const uint16_t minor = cursor.LittleEndian<uint16_t>(u"the header");
    const uint16_t patch = cursor.LittleEndian<uint16_t>(u"the header");
    const VersionNumber version(major, minor, patch);
    if (!BinaryTupleWriter::IsSupportedWireFormat(version))
        cursor.Fail(TFormatString(u"unsupported wire version %1").arg(version.GetAsString()));
    const uint32_t flags = cursor.LittleEndian<uint32_t>(u"the header");
    if ((flags & ~BinaryTupleWriter::kKnownFlags) != 0)
        cursor.Fail(TFormatString(u"unknown flags %1").arg(static_cast<unsigned long long>(flags), 0, 16));
    const uint32_t columnCount = cursor.LittleEndian<uint32_t>(u"the header");
    // Has to precede the type bytes: once the counts agree, one index is valid for both types and
    // columns in the loop below.
    if (columnCount != columns.size())
        cursor.Fail(TFormatString(u"the block has %1 columns where %2 are expected")
                        .arg(static_cast<unsigned long long>(columnCount))
                        .arg(static_cast<unsigned long long>(columns.size())));
    const unsigned char *types = cursor.Take(columnCount, u"the header");
    for (size_t columnIndex = 0; columnIndex < columnCount; ++columnIndex) {
        if (types[columnIndex] != columns[columnIndex].type)
            cursor.Fail(TFormatString(u"column %1 has type %2 where %3 is expected")
                            .arg(static_cast<unsigned long long>(columnIndex))
                            .arg(static_cast<int>(types[columnIndex]))
                            .arg(TypeText(columns[columnIndex].type)));
    }
    return flags;
}

TString ReadString(BlockCursor &cursor, uint32_t flags)
{
    // Counts bytes, not characters, in both encodings.
    const uint32_t byteCount = cursor.LittleEndian<uint32_t>(u"a string length");
    // Checked before anything is allocated: the length comes from outside.
    const unsigned char *bytes = cursor.Take(byteCount, u"a string");
    if (!(flags & BinaryTupleWriter::FLAG_UTF16_STRINGS))
        return TString(TextCodec::Utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(bytes), byteCount)));
    // With 5 bytes the division below would give 2 units and silently drop the last byte.
    if (byteCount % 2 != 0)
        cursor.Fail(u"a UTF-16 string of an odd number of bytes");
    TString text;
    text.resize(byteCount / 2);
    // Surrogates are not checked for pairing, so an unpaired one passes through; bytes 3D D8
    // become 0xD83D.
    for (size_t unitIndex = 0; unitIndex < text.size(); ++unitIndex)
        text[unitIndex] = static_cast<char16_t>(bytes[2 * unitIndex] | (bytes[2 * unitIndex + 1] << 8));
    return text;
}

// Turns the exception for an out-of-range instant into the cursor's error, which adds the byte
// position. Negative micros are instants before 1970.
DateTime ReadInstant(BlockCursor &cursor, int64_t micros)
{
    try {
        return DateTime::FromMicroseconds(micros);
    } catch (const CorvaneException &) {
        cursor.Fail(u"a date outside the years 1 to 9999");
    }
}

// Expects the cursor just past the value tag. The order of reads in each case must mirror PutValue
// in the writer.
DataValue ReadValue(BlockCursor &cursor, const WireColumn &column, uint32_t flags)
{
    switch (column.type) {
    case DT_INTEGER:
        return DataValue(cursor.I64(u"an integer"));
    case DT_REAL: {
        DataValue value;
        const double real = cursor.F64(u"a real");
        int8_t precision = -1;
        int8_t scale = -1;
        if (flags & BinaryTupleWriter::FLAG_REAL_PRECISION) {
            // The cast restores the sign: a byte of 0xFF becomes -1, the same value that is used
            // when the block carries no precision.
            precision = static_cast<int8_t>(cursor.U8(u"a real"));
            scale = static_cast<int8_t>(cursor.U8(u"a real"));
        }
        value.SetDecimal(real, precision, scale);
        return value;
    }
    case DT_STRING:
        // The collation is not in the block; it comes from the reader's own column.
        return DataValue(column.collation, ReadString(cursor, flags));
    case DT_DATETIME: {
        const int64_t micros = cursor.I64(u"a date-time");
        const uint8_t hasDate = cursor.U8(u"a date-time");
        if (hasDate == 1)
            return DataValue(ReadInstant(cursor, micros), DT_DATETIME);
        // Anything but 0 or 1 in the marker byte also ends here, as do times outside 0 to one
        // microsecond before midnight.
        if (hasDate != 0 || micros < 0 || micros >= kMicrosPerDay)
            cursor.Fail(u"a malformed time of day");
        // For 3,661,000,005 micros this gives 3661 seconds, hence 1 hour, 1 minute, 1 second and 5
        // microseconds.
        const int64_t seconds = micros / 1000000;
        return DataValue(DateTime::FromTimeOfDay(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                             static_cast<int>(seconds % 60), static_cast<int>(micros % 1000000)),
            DT_DATETIME);
    }
    case DT_BOOLEAN: {
        const uint8_t byte = cursor.U8(u"a boolean");
        if (byte > 1)
            cursor.Fail(u"a boolean other than 0 or 1");
        return DataValue(byte == 1);
    }
    case DT_DATE: {
        const DateTime date = ReadInstant(cursor, cursor.I64(u"a date"));
        if (date.GetDatePart() != date)
            cursor.Fail(u"a date that is not at midnight");
        return DataValue(date, DT_DATE);
    }
    // Reached when a plain value is tagged in a column whose type has no case above, such as
    // DT_UNKNOWN.
    default:
        cursor.Fail(
            TFormatString(u"a value in column of type %1, which holds special values only").arg(TypeText(column.type)));
    }
}

RefCntPtr<Tuple> ReadTuple(BlockCursor &cursor, const std::vector<WireColumn> &columns, uint32_t flags)
{
    if (flags & BinaryTupleWriter::FLAG_ROW_MARKERS) {
        if (cursor.U8(u"a tuple") != BinaryTupleWriter::kRowMarker)
            cursor.Fail(u"a tuple without its row marker");
    }
    std::vector<DataValue> values;
    values.reserve(columns.size());
    for (const WireColumn &column : columns) {
        const uint8_t tag = cursor.U8(u"a tuple");
        if (tag == BinaryTupleWriter::kTagSpecial) {
            const uint8_t kind = cursor.U8(u"a tuple");
            if (!BinaryTupleWriter::IsDefinedSpecialKind(kind))
                cursor.Fail(TFormatString(u"a special value of kind %1, which the platform does not define")
                                .arg(static_cast<unsigned long long>(kind)));
            // A special value has no payload after its kind, so it takes its type from the column.
            values.push_back(DataValue::MakeSpecial(kind, column.type));
            continue;
        }
        if (tag != BinaryTupleWriter::kTagValue)
            cursor.Fail(TFormatString(u"an unknown value tag %1").arg(static_cast<int>(tag)));
        values.push_back(ReadValue(cursor, column, flags));
    }
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

} // namespace

BinaryTupleReader::BinaryTupleReader(const std::vector<MetadataRecord> &columns)
    : m_columns(BinaryTupleWriter::ColumnsOf(columns))
{ }

BinaryTupleReader::BinaryTupleReader(std::vector<BinaryTupleWriter::Column> columns) : m_columns(std::move(columns))
{ }

void BinaryTupleReader::ReadTuples(const Message &message, std::vector<RefCntPtr<Tuple>> &rows) const
{
    ReadTuples(message.data(), message.size(), rows);
}

void BinaryTupleReader::ReadTuples(const unsigned char *data, size_t size, std::vector<RefCntPtr<Tuple>> &rows) const
{
    BlockCursor cursor(data, size);
    const uint32_t flags = ReadHeader(cursor, m_columns);
    // Without this check the loop below would never end: such a tuple takes no bytes, so the
    // cursor would not advance. In other blocks each tuple takes at least a marker or a tag byte.
    if (m_columns.empty() && !(flags & BinaryTupleWriter::FLAG_ROW_MARKERS) && !cursor.AtEnd())
        cursor.Fail(u"bytes after the header of a block without columns or row markers");
    // Collected apart, so that an exception in a late tuple leaves the caller's rows untouched.
    std::vector<RefCntPtr<Tuple>> decoded;
    while (!cursor.AtEnd())
        decoded.push_back(ReadTuple(cursor, m_columns, flags));
    rows.insert(rows.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
}
