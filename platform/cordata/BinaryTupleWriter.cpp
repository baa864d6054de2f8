/*
 * Encodes tuples into a message as a block that BinaryTupleReader can decode. The caller writes
 * the header once and then each tuple; both are built in a local buffer and appended in one go.
 * The header states the flags and column types, and the tuples that follow must be written with
 * the same flags, since they do not repeat them. The static checks for wire versions and special
 * kinds are shared with the reader, so both sides accept the same set.
 */
#include "platform/cordata/BinaryTupleWriter.h"

#include "platform/cordata/Message.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <cstring>

namespace {

void PutU8(std::vector<unsigned char> &out, uint8_t value)
{
    out.push_back(value);
}

// The argument's type fixes the width on the wire, so callers cast to the exact size. 0x1234 as
// uint16_t is written as 34 12.
template<typename Unsigned>
void PutLittleEndian(std::vector<unsigned char> &out, Unsigned value)
{
    for (size_t byteIndex = 0; byteIndex < sizeof(Unsigned); ++byteIndex)
        out.push_back(static_cast<unsigned char>((value >> (8 * byteIndex)) & 0xFF));
}

// The unsigned cast keeps the two's complement bits, so -1 becomes eight FF bytes and reads back
// as -1.
void PutI64(std::vector<unsigned char> &out, int64_t value)
{
    PutLittleEndian(out, static_cast<uint64_t>(value));
}

void PutF64(std::vector<unsigned char> &out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutLittleEndian(out, bits);
}

void PutBytesWithLength(std::vector<unsigned char> &out, const void *bytes, size_t count)
{
    // The length field is a u32; without this check a larger count would be cut off by the cast
    // and the reader would lose its place.
    if (count > UINT32_MAX)
        throw DataSourceException(u"A string is too long for the binary tuple stream");
    PutLittleEndian(out, static_cast<uint32_t>(count));
    const auto *begin = static_cast<const unsigned char *>(bytes);
    out.insert(out.end(), begin, begin + count);
}

TString WrittenTypeText(DataType type)
{
    return TString::number(static_cast<int>(type));
}

// Writes only the payload: WriteTuple has already put the tag, handled special values and matched
// the type to the column.
void PutValue(std::vector<unsigned char> &out, const DataValue &value, uint32_t flags)
{
    switch (value.GetDataType()) {
    case DT_INTEGER:
        PutI64(out, value.GetInt());
        return;
    case DT_REAL:
        PutF64(out, value.GetReal());
        if (flags & BinaryTupleWriter::FLAG_REAL_PRECISION) {
            PutU8(out, static_cast<uint8_t>(value.GetPrecision()));
            PutU8(out, static_cast<uint8_t>(value.GetScale()));
        }
        return;
    case DT_STRING: {
        const TString text = value.GetString();
        if (flags & BinaryTupleWriter::FLAG_UTF16_STRINGS) {
            // Encoded apart because the byte length goes before the text; 3 units give a length of
            // 6.
            std::vector<unsigned char> utf16;
            utf16.reserve(text.size() * 2);
            for (char16_t unit : text)
                PutLittleEndian(utf16, static_cast<uint16_t>(unit));
            PutBytesWithLength(out, utf16.data(), utf16.size());
        } else {
            const std::string utf8 = TextCodec::Utf16ToUtf8(text);
            PutBytesWithLength(out, utf8.data(), utf8.size());
        }
        return;
    }
    case DT_DATETIME:
        PutI64(out, value.GetDatetime().GetMicrosecondsSinceEpoch());
        // Tells apart two values that may share a number: 0 microseconds is midnight as a time of
        // day, but 1970-01-01 00:00 as an instant.
        PutU8(out, value.GetDatetime().HasDate() ? 1 : 0);
        return;
    case DT_BOOLEAN:
        PutU8(out, value.GetBool() ? 1 : 0);
        return;
    case DT_DATE:
        PutI64(out, value.GetDate().GetMicrosecondsSinceEpoch());
        return;
    default:
        throw DataSourceException(TFormatString(u"A value of type %1 cannot be written to the binary tuple stream")
                                      .arg(WrittenTypeText(value.GetDataType())));
    }
}

} // namespace

// Keeps just the local type and the collation. The reader uses the same conversion, so equal
// records give matching columns on both sides.
std::vector<BinaryTupleWriter::Column> BinaryTupleWriter::ColumnsOf(const std::vector<MetadataRecord> &records)
{
    std::vector<Column> columns;
    columns.reserve(records.size());
    for (const MetadataRecord &record : records)
        columns.push_back({record.GetLocalType(), record.GetCollation()});
    return columns;
}

// Matches whole versions, not ranges: 2.1.0 is refused although 2.0.0 and 3.0.0 are accepted.
bool BinaryTupleWriter::IsSupportedWireFormat(const VersionNumber &wireFormat)
{
    return wireFormat == VersionNumber(1, 0, 0) || wireFormat == VersionNumber(2, 0, 0) ||
        wireFormat == VersionNumber(3, 0, 0);
}

bool BinaryTupleWriter::IsDefinedSpecialKind(uint8_t kind)
{
    return kind == DataValueTypes::SPECIAL_NULL || kind == DataValueTypes::SPECIAL_ERROR;
}

BinaryTupleWriter::BinaryTupleWriter(const VersionNumber &wireFormat, const std::vector<MetadataRecord> &columns)
    : BinaryTupleWriter(wireFormat, ColumnsOf(columns))
{ }

// Keeps the three parts that WriteHeader puts on the wire.
BinaryTupleWriter::BinaryTupleWriter(const VersionNumber &wireFormat, std::vector<Column> columns)
    : m_wireFormat(wireFormat.Truncate(3)), m_columns(std::move(columns))
{
    if (!IsSupportedWireFormat(wireFormat))
        throw DataSourceException(
            TFormatString(u"Unsupported binary tuple wire format %1").arg(wireFormat.GetAsString()));
}

// Call it before WriteHeader, not between a header and its tuples: WriteTuple takes the current
// flags, and the reader decodes by those in the header.
void BinaryTupleWriter::SetFlags(uint32_t flags)
{
    COR_CHECK((flags & ~kKnownFlags) == 0);
    m_flags = flags;
}

// Both the header and the tuples must use this instead of m_flags, or they would disagree on
// markers. Without columns, FLAG_UTF16_STRINGS (2) becomes 3, while GetFlags still returns 2.
uint32_t BinaryTupleWriter::EffectiveFlags() const
{
    // A tuple of no columns would take no bytes and could not be counted: mark every row.
    return m_columns.empty() ? (m_flags | FLAG_ROW_MARKERS) : m_flags;
}

void BinaryTupleWriter::WriteHeader(Message &message) const
{
    std::vector<unsigned char> header;
    // The 14 bytes are 6 for the version, 4 for the flags and 4 for the column count; with 3
    // columns the header takes 21 bytes.
    header.reserve(sizeof kMagic + 14 + m_columns.size());
    header.insert(header.end(), std::begin(kMagic), std::end(kMagic));
    for (size_t part = 0; part < 3; ++part)
        PutLittleEndian(header, static_cast<uint16_t>(m_wireFormat.GetNumber(part)));
    PutLittleEndian(header, EffectiveFlags());
    PutLittleEndian(header, static_cast<uint32_t>(m_columns.size()));
    for (const Column &column : m_columns)
        PutU8(header, static_cast<uint8_t>(column.type));
    message.append(header);
}

void BinaryTupleWriter::WriteTuple(Message &message, const Tuple &tuple) const
{
    const Tuple::Values values = tuple.GetValues();
    if (values.size() != m_columns.size())
        throw DataSourceException(TFormatString(u"A tuple of %1 values does not fit %2 columns")
                                      .arg(static_cast<unsigned long long>(values.size()))
                                      .arg(static_cast<unsigned long long>(m_columns.size())));
    // Encoded apart first, so that a refused value leaves no half tuple in the message.
    std::vector<unsigned char> encoded;
    const uint32_t flags = EffectiveFlags();
    if (flags & FLAG_ROW_MARKERS)
        PutU8(encoded, kRowMarker);
    for (size_t columnIndex = 0; columnIndex < values.size(); ++columnIndex) {
        const DataValue &value = values[columnIndex];
        // Tested before the type comparison, so a special value fits a column of any type. A NULL
        // is written as 01 01, its tag and its kind.
        if (value.IsSpecial()) {
            if (!IsDefinedSpecialKind(value.GetSpecial()))
                throw DataSourceException(TFormatString(u"A special value of kind %1 in column %2 has no meaning here")
                                              .arg(static_cast<unsigned long long>(value.GetSpecial()))
                                              .arg(static_cast<unsigned long long>(columnIndex)));
            PutU8(encoded, kTagSpecial);
            PutU8(encoded, value.GetSpecial());
            continue;
        }
        // No conversion is tried, not even from integer to real: the reader decodes by the
        // header's column type, so another payload would be misread.
        if (value.GetDataType() != m_columns[columnIndex].type)
            throw DataSourceException(TFormatString(u"A value of type %1 does not fit column %2 of type %3")
                                          .arg(WrittenTypeText(value.GetDataType()))
                                          .arg(static_cast<unsigned long long>(columnIndex))
                                          .arg(WrittenTypeText(m_columns[columnIndex].type)));
        // The integer 5 takes nine bytes in all: this tag, then 05 and seven zero bytes.
        PutU8(encoded, kTagValue);
        PutValue(encoded, value, flags);
    }
    message.append(encoded);
}

// Dereferences the pointer at once, so it must hold a tuple.
void BinaryTupleWriter::WriteTuple(Message &message, const RefCntPtr<Tuple> &tuple) const
{
    WriteTuple(message, *tuple);
}
