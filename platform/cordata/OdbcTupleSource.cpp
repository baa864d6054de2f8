#include "platform/cordata/OdbcTupleSource.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcErrorMap.h"
#include "platform/cordata/OdbcStatement.h"
#include "platform/cordata/OdbcTypeMap.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

namespace {

// Columns reported longer than this are read with SQLGetData: their buffers would make blocks
// of few rows, and such sizes are often a driver's "no limit".
constexpr SQLULEN kMaxBoundCharacters = 4000;
constexpr SQLULEN kMaxBoundBytes = 8000;
constexpr SQLULEN kMaxBoundDecimalDigits = 1000;
// The buffers of one block; the block shrinks to fit.
constexpr std::size_t kMaxBlockBytes = 16u << 20;
// One value read with SQLGetData may not grow beyond this.
constexpr std::size_t kMaxValueBytes = 256u << 20;
constexpr std::size_t kGetDataChunkBytes = 64u << 10;
// Sign, leading zero, point and NUL around a decimal's digits, with room to spare.
constexpr SQLLEN kDecimalTextExtra = 8;
constexpr SQLLEN kMinDecimalTextBytes = 64;
// "13:45:07.123456789+05:30" and longer forms of a time of day.
constexpr SQLLEN kTimeTextUnits = 48;
// "false" and a terminator, with room to spare.
constexpr SQLLEN kBooleanTextUnits = 8;
// What a bound indicator holds until the driver writes it: a row whose value the driver did not
// deliver is an error, not a NULL.
constexpr SQLLEN kUnwritten = SQL_NULL_DATA - 1000;

constexpr int kDataTruncated = 8;
constexpr int kResultTooLarge = 12;

struct ColumnReader
{
    OdbcColumnDescription description;
    OdbcColumnType type;
    SQLSMALLINT cType = SQL_C_WCHAR;
    // Bytes of one value's buffer; 0 for columns read with SQLGetData.
    SQLLEN elementBytes = 0;
    // Bytes of the terminator the driver writes after text.
    SQLLEN terminatorBytes = 0;
    // Bytes of a fixed-size value; 0 for text and binary values.
    SQLLEN fixedBytes = 0;
    bool bound = false;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicators;
    std::int8_t precision = -1;
    std::int8_t scale = -1;
};

// Text, booleans and times come as UTF-16, or as UTF-8 from a driver that gives no UTF-16.
SQLSMALLINT CTypeOf(OdbcReadKind kind, bool narrowText)
{
    switch (kind) {
    case OdbcReadKind::Integer:
        return SQL_C_SBIGINT;
    case OdbcReadKind::Real:
        return SQL_C_DOUBLE;
    case OdbcReadKind::Decimal:
        return SQL_C_CHAR;
    case OdbcReadKind::Binary:
        return SQL_C_BINARY;
    case OdbcReadKind::Date:
        return SQL_C_TYPE_DATE;
    case OdbcReadKind::Timestamp:
        return SQL_C_TYPE_TIMESTAMP;
    case OdbcReadKind::Boolean:
    case OdbcReadKind::Text:
    case OdbcReadKind::Time:
        return narrowText ? SQL_C_CHAR : SQL_C_WCHAR;
    }
    return SQL_C_WCHAR;
}

SQLLEN TerminatorBytesOf(SQLSMALLINT cType)
{
    if (cType == SQL_C_WCHAR)
        return sizeof(SQLWCHAR);
    return cType == SQL_C_CHAR ? 1 : 0;
}

// The buffer of a fixed-size value; 0 for values of varying length.
SQLLEN FixedBytesOf(OdbcReadKind kind)
{
    switch (kind) {
    case OdbcReadKind::Integer:
        return sizeof(SQLBIGINT);
    case OdbcReadKind::Real:
        return sizeof(SQLDOUBLE);
    case OdbcReadKind::Date:
        return sizeof(SQL_DATE_STRUCT);
    case OdbcReadKind::Timestamp:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case OdbcReadKind::Boolean:
    case OdbcReadKind::Decimal:
    case OdbcReadKind::Binary:
    case OdbcReadKind::Text:
    case OdbcReadKind::Time:
        return 0;
    }
    return 0;
}

// The buffer of one bound value; 0 when the column is read with SQLGetData.
SQLLEN BoundBytesOf(const OdbcColumnDescription &column, const OdbcColumnType &type, SQLSMALLINT cType)
{
    if (type.isLong)
        return 0;
    const SQLULEN size = column.columnSize;
    const SQLLEN unitBytes = cType == SQL_C_CHAR ? 1 : static_cast<SQLLEN>(sizeof(SQLWCHAR));
    switch (type.readKind) {
    case OdbcReadKind::Boolean:
        return kBooleanTextUnits * unitBytes;
    case OdbcReadKind::Time:
        return kTimeTextUnits * unitBytes;
    case OdbcReadKind::Decimal:
        if (size == 0 || size > kMaxBoundDecimalDigits)
            return 0;
        return std::max<SQLLEN>(static_cast<SQLLEN>(size) + kDecimalTextExtra, kMinDecimalTextBytes);
    case OdbcReadKind::Binary:
        return size == 0 || size > kMaxBoundBytes ? 0 : static_cast<SQLLEN>(size);
    case OdbcReadKind::Text:
        // A character may take two UTF-16 code units, or four UTF-8 bytes.
        if (size == 0 || size > kMaxBoundCharacters)
            return 0;
        if (cType == SQL_C_CHAR)
            return static_cast<SQLLEN>(4 * size + 1);
        return static_cast<SQLLEN>(2 * size + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
    default:
        return FixedBytesOf(type.readKind);
    }
}

std::vector<MetadataRecord> RecordsOf(const std::vector<OdbcColumnDescription> &columns)
{
    std::vector<MetadataRecord> records;
    records.reserve(columns.size());
    std::int32_t ordinal = 0;
    for (const OdbcColumnDescription &column : columns)
        records.push_back(OdbcTypeMap::MakeRecord(column, ++ordinal));
    return records;
}

TString ColumnLabel(const ColumnReader &column, std::size_t columnIndex)
{
    return TString(u"column ") + TString::number(static_cast<unsigned long long>(columnIndex + 1)) + u" (\"" +
        column.description.name + u"\")";
}

TString AsciiText(const unsigned char *bytes, std::size_t length)
{
    return TString(reinterpret_cast<const char *>(bytes), length);
}

// One allocation and one copy from the bound buffer, which holds whole code units.
TString Utf16Text(const unsigned char *bytes, std::size_t length)
{
    return TString(reinterpret_cast<const char16_t *>(bytes), length / sizeof(char16_t));
}

// A text value as the column was read: UTF-8 (an invalid sequence becomes U+FFFD) or UTF-16.
TString ColumnText(const ColumnReader &column, const unsigned char *bytes, std::size_t length)
{
    if (column.cType == SQL_C_CHAR)
        return TString(reinterpret_cast<const char *>(bytes), length);
    return Utf16Text(bytes, length);
}

TString HexText(const unsigned char *bytes, std::size_t length)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    TString text;
    text.reserve(length * 2);
    for (std::size_t byteIndex = 0; byteIndex < length; ++byteIndex) {
        text.push_back(kDigits[bytes[byteIndex] >> 4]);
        text.push_back(kDigits[bytes[byteIndex] & 0x0f]);
    }
    return text;
}

[[noreturn]] void ThrowUnreadable(const ColumnReader &column, std::size_t columnIndex, const TString &text)
{
    throw DataSourceException(TString(u"The ODBC driver gave the value \"") + text + u"\" for " +
        ColumnLabel(column, columnIndex) + u", which its type cannot hold.");
}

bool IsBlankByte(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// A plain decimal text ("-1234.56") of at most 15 digits as the nearest double, as from_chars
// gives it: the digits make an integer below 2^53 and the power of ten of at most 22 fraction
// digits is exact, so one division rounds once. Anything else (more digits, an exponent, NaN and
// the infinities) is left to from_chars. A money column's decimal costs a tenth of from_chars.
bool TryExactDecimal(const char *begin, const char *end, double &value)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
        1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxExactDigits = 15;
    const bool negative = begin != end && *begin == '-';
    const char *at = begin + (negative ? 1 : 0);
    std::int64_t digits = 0;
    int digitCount = 0;
    int fractionDigits = -1;
    for (; at != end; ++at) {
        if (*at == '.' && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (*at < '0' || *at > '9' || ++digitCount > kMaxExactDigits)
            return false;
        digits = digits * 10 + (*at - '0');
        fractionDigits += fractionDigits >= 0 ? 1 : 0;
    }
    if (digitCount == 0)
        return false;
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fractionDigits < 0 ? 0 : fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The decimal text as the column's local type (the decimal rule of the type table), read from the
// bound bytes: a text is made only for a decimal kept as text and for the error.
template<typename Out>
typename Out::Result ReadDecimal(
    const ColumnReader &column, std::size_t columnIndex, const unsigned char *bytes, std::size_t length, Out &out)
{
    const char *begin = reinterpret_cast<const char *>(bytes);
    const char *end = begin + length;
    if (column.type.localType == DT_STRING)
        return out.NarrowText(begin, length);
    while (begin != end && IsBlankByte(*begin))
        ++begin;
    while (end != begin && IsBlankByte(end[-1]))
        --end;
    if (column.type.localType == DT_INTEGER) {
        std::int64_t value = 0;
        const auto [rest, error] = std::from_chars(begin, end, value);
        // A scale-0 decimal may still come with a zero fraction ("12.000").
        const bool zeroFraction =
            rest != end && *rest == '.' && std::all_of(rest + 1, end, [](char c) { return c == '0'; });
        if (error != std::errc() || (rest != end && !zeroFraction))
            ThrowUnreadable(column, columnIndex, AsciiText(bytes, length));
        return out.Integer(value);
    }
    double value = 0;
    if (begin != end && *begin == '+')
        ++begin;
    if (TryExactDecimal(begin, end, value))
        return out.Decimal(value, column.precision, column.scale);
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end)
        ThrowUnreadable(column, columnIndex, AsciiText(bytes, length));
    return out.Decimal(value, column.precision, column.scale);
}

// A driver's date fields as they came (a year before 1 among them), for an error. A date the
// extract's form cannot hold (years 1 to 9999) fails naming its column rather than become NULL or
// another date; only the all-zero date (MySQL's "no date") stays the error value, which is stored
// as NULL.
TString DateFieldsText(int first, int second, int third, char16_t separator = u'-')
{
    return TString::number(first) + separator + TString::number(second) + separator + TString::number(third);
}

// One value of the kinds that both tuples and blocks are read for, from its bytes (length is the
// driver's byte count without terminator): one set of rules, so that both give the same values
// and the same errors.
template<typename Out>
typename Out::Result ReadValue(
    const ColumnReader &column, std::size_t columnIndex, const unsigned char *bytes, std::size_t length, Out &out)
{
    switch (column.type.readKind) {
    case OdbcReadKind::Integer: {
        SQLBIGINT value = 0;
        std::memcpy(&value, bytes, sizeof(value));
        return out.Integer(static_cast<std::int64_t>(value));
    }
    case OdbcReadKind::Real: {
        SQLDOUBLE value = 0;
        std::memcpy(&value, bytes, sizeof(value));
        return out.Real(static_cast<double>(value));
    }
    case OdbcReadKind::Decimal:
        return ReadDecimal(column, columnIndex, bytes, length, out);
    case OdbcReadKind::Text:
        if (column.cType == SQL_C_CHAR)
            return out.NarrowText(reinterpret_cast<const char *>(bytes), length);
        return out.Utf16Text(reinterpret_cast<const char16_t *>(bytes), length / sizeof(char16_t));
    case OdbcReadKind::Date: {
        SQL_DATE_STRUCT date{};
        std::memcpy(&date, bytes, sizeof(date));
        if (!DateTime::IsValidDate(date.year, date.month, date.day)) {
            if (date.year == 0 && date.month == 0 && date.day == 0)
                return out.ZeroDate(DT_DATE);
            ThrowUnreadable(column, columnIndex, DateFieldsText(date.year, date.month, date.day));
        }
        return out.Date(DateTime::Fields{date.year, date.month, date.day, 0, 0, 0, 0});
    }
    case OdbcReadKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT stamp{};
        std::memcpy(&stamp, bytes, sizeof(stamp));
        // Nanoseconds to whole microseconds, the platform's resolution.
        const SQLUINTEGER microseconds = stamp.fraction / 1000;
        // The fields DateTime::TryFromFields takes.
        if (microseconds >= 1000000 || stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59 ||
            !DateTime::IsValidDate(stamp.year, stamp.month, stamp.day)) {
            if (stamp.year == 0 && stamp.month == 0 && stamp.day == 0 && stamp.hour == 0 && stamp.minute == 0 &&
                stamp.second == 0 && stamp.fraction == 0)
                return out.ZeroDate(DT_DATETIME);
            ThrowUnreadable(column, columnIndex,
                DateFieldsText(stamp.year, stamp.month, stamp.day) + u" " +
                    DateFieldsText(stamp.hour, stamp.minute, stamp.second, u':') + u"." +
                    TString::number(static_cast<unsigned long long>(stamp.fraction)));
        }
        return out.Timestamp(DateTime::Fields{stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
            stamp.second, static_cast<int>(microseconds)});
    }
    case OdbcReadKind::Boolean:
    case OdbcReadKind::Binary:
    case OdbcReadKind::Time:
        break;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"a kind read only as tuples"));
}

// Whether blocks cover a column: bound, and of a kind ReadValue reads.
bool IsBlockKind(const ColumnReader &column)
{
    switch (column.type.readKind) {
    case OdbcReadKind::Integer:
    case OdbcReadKind::Real:
    case OdbcReadKind::Decimal:
    case OdbcReadKind::Text:
    case OdbcReadKind::Date:
    case OdbcReadKind::Timestamp:
        return column.elementBytes > 0;
    case OdbcReadKind::Boolean:
    case OdbcReadKind::Binary:
    case OdbcReadKind::Time:
        return false;
    }
    return false;
}

// ReadValue's values set into a tuple's value: a text goes into the buffer of the text the value
// holds (the last row's, in a refilled tuple) when it fits, so that no heap block is made for it.
struct DataValueOut
{
    using Result = void;

    DataValue &value;

    void Integer(std::int64_t number) { value.SetInt(number); }
    void Real(double number) { value.SetReal(number); }
    void Decimal(double number, std::int8_t precision, std::int8_t scale)
    {
        value.SetDecimal(number, precision, scale);
    }
    void NarrowText(const char *text, std::size_t length) { value.AssignUtf8String(std::string_view(text, length)); }
    void Utf16Text(const char16_t *text, std::size_t units) { value.AssignString(std::u16string_view(text, units)); }
    void Date(const DateTime::Fields &fields) { SetDateTime(fields, DT_DATE); }
    void Timestamp(const DateTime::Fields &fields) { SetDateTime(fields, DT_DATETIME); }
    void ZeroDate(DataType type) { value.SetSpecial(DataValueTypes::SPECIAL_ERROR, type); }
    void SetDateTime(const DateTime::Fields &fields, DataType type)
    {
        DateTime dateTime;
        if (!DateTime::TryFromFields(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second,
                fields.microsecond, dateTime))
            return value.SetSpecial(DataValueTypes::SPECIAL_ERROR, type);
        if (type == DT_DATE)
            return value.SetDate(dateTime);
        value.SetDatetime(dateTime);
    }
};

// ReadValue's values handed to a block reader's sink.
struct SinkOut
{
    using Result = void;

    TupleValueSink &sink;
    unsigned column;

    void Integer(std::int64_t number) { sink.Integer(column, number); }
    void Real(double number) { sink.Real(column, number); }
    void Decimal(double number, std::int8_t, std::int8_t) { sink.Real(column, number); }
    // A decimal's text, or text of a driver that gives no UTF-16.
    void NarrowText(const char *text, std::size_t length)
    {
        // ASCII goes as it is; anything else takes the tuples' way through UTF-16, which makes an
        // invalid sequence U+FFFD.
        if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return sink.Utf8Text(column, text, length);
        const TString decoded(text, length);
        sink.Utf16Text(column, decoded.data(), decoded.size());
    }
    void Utf16Text(const char16_t *text, std::size_t units) { sink.Utf16Text(column, text, units); }
    void Date(const DateTime::Fields &fields) { sink.Date(column, fields); }
    void Timestamp(const DateTime::Fields &fields) { sink.Timestamp(column, fields); }
    // As a tuple's error value is stored: NULL.
    void ZeroDate(DataType) { sink.Null(column); }
};

DataValue BooleanValue(const ColumnReader &column, std::size_t columnIndex, const TString &text)
{
    // MariaDB gives a BIT(1) as the bit itself: U+0001, or an empty text (its U+0000 ends it).
    if (text.empty() || (text.size() == 1 && (text[0] == u'\0' || text[0] == u'\1')))
        return DataValue(!text.empty() && text[0] == u'\1');
    const TString word = text.trimmed().toLower();
    for (const char16_t *yes : {u"1", u"t", u"true", u"y", u"yes"}) {
        if (word == yes)
            return DataValue(true);
    }
    for (const char16_t *no : {u"0", u"f", u"false", u"n", u"no"}) {
        if (word == no)
            return DataValue(false);
    }
    ThrowUnreadable(column, columnIndex, text);
}

DataValue TimeValue(const TString &text)
{
    DateTime time;
    if (!DateTime::ParseDateTimeTryAllFormats(text, time))
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME);
    return DataValue(time, DT_DATETIME);
}

// One value from its bytes: length is the driver's byte count without terminator.
void SetValue(DataValue &value, const ColumnReader &column, std::size_t columnIndex, const unsigned char *bytes,
    std::size_t length)
{
    switch (column.type.readKind) {
    case OdbcReadKind::Boolean:
        value = BooleanValue(column, columnIndex, ColumnText(column, bytes, length));
        return;
    case OdbcReadKind::Binary:
        value = DataValue(GetUnknownCollation(), HexText(bytes, length));
        return;
    case OdbcReadKind::Time:
        value = TimeValue(ColumnText(column, bytes, length));
        return;
    default:
        break;
    }
    DataValueOut out{value};
    ReadValue(column, columnIndex, bytes, length, out);
}

[[noreturn]] void ThrowUnexpectedIndicator(const ColumnReader &column, std::size_t columnIndex, SQLLEN indicator)
{
    if (indicator == kUnwritten)
        throw DataSourceException(
            TString(u"The ODBC driver gave no value for ") + ColumnLabel(column, columnIndex) + u" in a fetched row.");
    throw DataSourceException(TString(u"The ODBC driver reported ") + ColumnLabel(column, columnIndex) +
            u" as at most " + TString::number(static_cast<unsigned long long>(column.description.columnSize)) +
            u" long, but returned a longer value; it was not cut.",
        kDataTruncated);
}

// The byte count of a bound value from its indicator; false for NULL. An indicator the driver
// should not have given is an error: no value written, or one longer than the buffer.
inline bool BoundLength(const ColumnReader &column, std::size_t columnIndex, SQLLEN indicator, std::size_t &length)
{
    if (indicator == SQL_NULL_DATA)
        return false;
    if (indicator == kUnwritten)
        ThrowUnexpectedIndicator(column, columnIndex, indicator);
    if (column.fixedBytes != 0) {
        length = static_cast<std::size_t>(column.elementBytes);
        return true;
    }
    if (indicator == SQL_NO_TOTAL || indicator > column.elementBytes - column.terminatorBytes || indicator < 0)
        ThrowUnexpectedIndicator(column, columnIndex, indicator);
    length = static_cast<std::size_t>(indicator);
    return true;
}

std::size_t BoundRowBytes(const std::vector<ColumnReader> &columns, std::size_t boundColumns)
{
    std::size_t rowBytes = 0;
    for (std::size_t columnIndex = 0; columnIndex < boundColumns; ++columnIndex)
        rowBytes += static_cast<std::size_t>(columns[columnIndex].elementBytes) + sizeof(SQLLEN);
    return rowBytes;
}

bool IsResultRow(SQLUSMALLINT status)
{
    return status != SQL_ROW_NOROW && status != SQL_ROW_DELETED && status != SQL_ROW_ERROR;
}

// The buffers of one block fetch, laid out as the driver is bound to them: each column's
// indicators and values in one array, all in one heap block.
class FetchedBlock final : public TupleBlock
{
public:
    FetchedBlock(const std::vector<ColumnReader> &columns, std::size_t rows) : status(rows, SQL_ROW_NOROW)
    {
        // Every array starts on an 8-byte boundary, as the drivers' integers and doubles want.
        const auto aligned = [](std::size_t offset) { return (offset + 7) & ~std::size_t{7}; };
        std::vector<std::size_t> offsets;
        std::size_t size = 0;
        for (const ColumnReader &column : columns) {
            offsets.push_back(size);
            size = aligned(size + rows * sizeof(SQLLEN));
            offsets.push_back(size);
            size = aligned(size + rows * static_cast<std::size_t>(column.elementBytes));
        }
        m_storage = std::make_unique<unsigned char[]>(size);
        m_rowCapacity = rows;
        m_byteCount = size + rows * sizeof(SQLUSMALLINT);
        for (std::size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex) {
            indicators.push_back(reinterpret_cast<SQLLEN *>(m_storage.get() + offsets[2 * columnIndex]));
            data.push_back(m_storage.get() + offsets[2 * columnIndex + 1]);
        }
    }

    // Before a fetch: no row, and every indicator unwritten.
    void Clear(std::size_t rows)
    {
        m_rowCount = 0;
        rowsFetched = 0;
        positions.clear();
        errorIndex = SIZE_MAX;
        rowError = nullptr;
        std::fill(status.begin(), status.end(), SQL_ROW_NOROW);
        for (SQLLEN *columnIndicators : indicators)
            std::fill(columnIndicators, columnIndicators + rows, kUnwritten);
    }
    void SetRowCount(std::size_t rowCount) { m_rowCount = rowCount; }
    // The row of ReadRow's index.
    std::size_t Position(std::size_t index) const { return positions.empty() ? index : positions[index]; }

    std::vector<SQLLEN *> indicators;
    std::vector<unsigned char *> data;
    std::vector<SQLUSMALLINT> status;
    SQLULEN rowsFetched = 0;
    // The rows that are results, when the driver marked others as none or deleted; empty when
    // every fetched row is one.
    std::vector<std::size_t> positions;
    // The index whose row the driver could not read, and the error a tuple of it raises.
    std::size_t errorIndex = SIZE_MAX;
    std::exception_ptr rowError;

private:
    std::unique_ptr<unsigned char[]> m_storage;
};

} // namespace

class OdbcTupleSource::Fetcher
{
public:
    Fetcher(std::unique_ptr<OdbcStatement> statement, std::vector<OdbcColumnDescription> columns, std::size_t blockRows,
        std::unique_ptr<OdbcResultBatches> batches);
    ~Fetcher();

    bool HasMore();
    RefCntPtr<Tuple> Next();
    void Shutdown() noexcept;

    bool CanReadBlocks() const;
    TupleBlock &MakeBlock(std::size_t rowsPerBlock, std::size_t maxBytes);
    bool FetchInto(FetchedBlock &block);
    void ReadRow(const FetchedBlock &block, std::size_t index, TupleValueSink &sink) const;

    std::uint64_t rowsFetched = 0;
    std::size_t blockRows = 1;

private:
    void Setup(std::vector<OdbcColumnDescription> columns, std::size_t requestedRows);
    void Bind(std::size_t requestedRows);
    bool FetchBlock();
    void BindBlock(FetchedBlock &block);
    [[noreturn]] void ThrowRowError(std::uint64_t rowNumber) const;
    void SetBoundValue(DataValue &value, std::size_t columnIndex, std::size_t row) const;
    DataValue ReadWithGetData(std::size_t columnIndex);
    // SQLFetch, through the batches' ends: SQL_NO_DATA after the last row of the last batch.
    SQLRETURN Fetch();
    void Finish() noexcept;

    std::vector<ColumnReader> m_columns;
    // Columns from here on are read with SQLGetData after each one-row fetch.
    std::size_t m_firstUnbound = 0;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_rowsInBlock = 0;
    std::size_t m_rowInBlock = 0;
    std::vector<DataValue> m_unboundValues;
    std::vector<unsigned char> m_getDataBuffer;
    // The last tuple made, refilled for the next row once its reader has let it go.
    RefCntPtr<Tuple> m_lastTuple;
    bool m_done = false;
    // Blocks made for block readers, the rows of each, and the one the statement is bound to.
    std::vector<std::unique_ptr<FetchedBlock>> m_blocks;
    std::size_t m_rowsPerBlock = 0;
    FetchedBlock *m_boundBlock = nullptr;
    std::unique_ptr<OdbcResultBatches> m_batches;
    std::size_t m_rowsInBatch = 0;
    // Last, so that the statement goes before the buffers it was bound to.
    std::unique_ptr<OdbcStatement> m_statement;
};

OdbcTupleSource::Fetcher::Fetcher(std::unique_ptr<OdbcStatement> statement, std::vector<OdbcColumnDescription> columns,
    std::size_t requestedRows, std::unique_ptr<OdbcResultBatches> batches)
    : m_batches(std::move(batches)), m_statement(std::move(statement))
{
    try {
        Setup(std::move(columns), requestedRows);
    } catch (...) {
        Finish();
        throw;
    }
}

void OdbcTupleSource::Fetcher::Setup(std::vector<OdbcColumnDescription> columns, std::size_t requestedRows)
{
    m_columns.reserve(columns.size());
    std::optional<bool> narrowText;
    for (OdbcColumnDescription &description : columns) {
        ColumnReader column;
        column.type = OdbcTypeMap::Map(description);
        const OdbcReadKind kind = column.type.readKind;
        if (!narrowText && (kind == OdbcReadKind::Text || kind == OdbcReadKind::Boolean || kind == OdbcReadKind::Time))
            narrowText = m_statement->Connection().UsesNarrowText();
        column.cType = CTypeOf(kind, narrowText.value_or(false));
        column.terminatorBytes = TerminatorBytesOf(column.cType);
        column.elementBytes = BoundBytesOf(description, column.type, column.cType);
        column.fixedBytes = FixedBytesOf(column.type.readKind);
        if (description.columnSize > 0 && description.columnSize < 128)
            column.precision = static_cast<std::int8_t>(description.columnSize);
        if (description.decimalDigits >= -127 && description.decimalDigits < 128)
            column.scale = static_cast<std::int8_t>(description.decimalDigits);
        column.description = std::move(description);
        m_columns.push_back(std::move(column));
    }
    m_firstUnbound = m_columns.size();
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        if (m_columns[columnIndex].elementBytes == 0) {
            m_firstUnbound = columnIndex;
            break;
        }
    }
    Bind(std::max<std::size_t>(requestedRows, 1));
}

void OdbcTupleSource::Fetcher::Bind(std::size_t requestedRows)
{
    const std::size_t rowBytes = BoundRowBytes(m_columns, m_firstUnbound);
    blockRows = m_firstUnbound < m_columns.size() ? 1 : requestedRows;
    if (rowBytes > 0)
        blockRows = std::max<std::size_t>(1, std::min(blockRows, kMaxBlockBytes / rowBytes));

    m_statement->SetAttribute(SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, u"column-wise binding");
    if (!m_statement->TrySetAttribute(SQL_ATTR_ROW_ARRAY_SIZE, blockRows)) {
        blockRows = 1;
        m_statement->SetAttribute(SQL_ATTR_ROW_ARRAY_SIZE, 1, u"row array size");
    }
    m_rowStatus.assign(blockRows, SQL_ROW_NOROW);
    m_statement->SetPointerAttribute(SQL_ATTR_ROWS_FETCHED_PTR, &m_rowsInBlock, u"rows fetched");
    m_statement->SetPointerAttribute(SQL_ATTR_ROW_STATUS_PTR, m_rowStatus.data(), u"row status");

    for (std::size_t columnIndex = 0; columnIndex < m_firstUnbound; ++columnIndex) {
        ColumnReader &column = m_columns[columnIndex];
        column.bound = true;
        column.data.assign(blockRows * static_cast<std::size_t>(column.elementBytes), 0);
        column.indicators.assign(blockRows, kUnwritten);
        m_statement->Check(m_statement->Api().BindCol(m_statement->Handle(), static_cast<SQLUSMALLINT>(columnIndex + 1),
                               column.cType, column.data.data(), column.elementBytes, column.indicators.data()),
            TString(u"The ODBC driver could not bind ") + ColumnLabel(column, columnIndex) + u".");
    }
    m_unboundValues.resize(m_columns.size() - m_firstUnbound);
}

bool OdbcTupleSource::Fetcher::FetchBlock()
{
    m_statement->ThrowIfCancelled();
    m_rowsInBlock = 0;
    m_rowInBlock = 0;
    std::fill(m_rowStatus.begin(), m_rowStatus.end(), SQL_ROW_NOROW);
    for (std::size_t columnIndex = 0; columnIndex < m_firstUnbound; ++columnIndex)
        std::fill(m_columns[columnIndex].indicators.begin(), m_columns[columnIndex].indicators.end(), kUnwritten);
    if (Fetch() == SQL_NO_DATA) {
        Finish();
        return false;
    }
    // A driver that ignores the row-array size still fetched a row.
    m_rowsInBlock = std::min<SQLULEN>(m_rowsInBlock == 0 ? 1 : m_rowsInBlock, blockRows);
    rowsFetched += m_rowsInBlock;
    m_rowsInBatch += m_rowsInBlock;
    for (std::size_t columnIndex = m_firstUnbound; columnIndex < m_columns.size(); ++columnIndex)
        m_unboundValues[columnIndex - m_firstUnbound] = ReadWithGetData(columnIndex);
    return true;
}

void OdbcTupleSource::Fetcher::ThrowRowError(std::uint64_t rowNumber) const
{
    OdbcErrorMap::ThrowFromHandle(m_statement->Api(), SQL_HANDLE_STMT, m_statement->Handle(), OdbcCallPhase::Session,
        TString(u"The ODBC driver could not read row ") + TString::number(static_cast<unsigned long long>(rowNumber)) +
            u" of the result.",
        m_statement->Connection().GetSecrets());
}

bool OdbcTupleSource::Fetcher::HasMore()
{
    // Once blocks are read, the statement is bound to them rather than to the tuples' buffers.
    COR_CHECK(m_blocks.empty());
    for (;;) {
        if (m_done)
            return false;
        while (m_rowInBlock < m_rowsInBlock) {
            const SQLUSMALLINT status = m_rowStatus[m_rowInBlock];
            if (status == SQL_ROW_ERROR)
                ThrowRowError(rowsFetched - m_rowsInBlock + m_rowInBlock + 1);
            if (status != SQL_ROW_NOROW && status != SQL_ROW_DELETED)
                return true;
            ++m_rowInBlock;
        }
        if (!FetchBlock())
            return false;
    }
}

void OdbcTupleSource::Fetcher::SetBoundValue(DataValue &value, std::size_t columnIndex, std::size_t row) const
{
    const ColumnReader &column = m_columns[columnIndex];
    std::size_t length = 0;
    if (!BoundLength(column, columnIndex, column.indicators[row], length))
        return value.SetSpecial(DataValueTypes::SPECIAL_NULL, column.type.localType);
    SetValue(
        value, column, columnIndex, column.data.data() + row * static_cast<std::size_t>(column.elementBytes), length);
}

bool OdbcTupleSource::Fetcher::CanReadBlocks() const
{
    if (!m_blocks.empty())
        return true;
    // Rows fetched as tuples, or a source shut down before its first fetch, stay tuples.
    if (m_done || rowsFetched > 0)
        return false;
    return std::all_of(m_columns.begin(), m_columns.end(), IsBlockKind);
}

TupleBlock &OdbcTupleSource::Fetcher::MakeBlock(std::size_t rowsPerBlock, std::size_t maxBytes)
{
    if (m_blocks.empty()) {
        COR_CHECK(CanReadBlocks());
        // With each row's status.
        const std::size_t rowBytes = BoundRowBytes(m_columns, m_columns.size()) + sizeof(SQLUSMALLINT);
        const std::size_t bound = std::min(maxBytes, kMaxBlockBytes);
        m_rowsPerBlock = std::max<std::size_t>(1, std::min(rowsPerBlock, bound / rowBytes));
        if (!m_statement->TrySetAttribute(SQL_ATTR_ROW_ARRAY_SIZE, m_rowsPerBlock)) {
            m_rowsPerBlock = 1;
            m_statement->SetAttribute(SQL_ATTR_ROW_ARRAY_SIZE, 1, u"row array size");
        }
    }
    m_blocks.push_back(std::make_unique<FetchedBlock>(m_columns, m_rowsPerBlock));
    return *m_blocks.back();
}

void OdbcTupleSource::Fetcher::BindBlock(FetchedBlock &block)
{
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        ColumnReader &column = m_columns[columnIndex];
        m_statement->Check(
            m_statement->Api().BindCol(m_statement->Handle(), static_cast<SQLUSMALLINT>(columnIndex + 1), column.cType,
                block.data[columnIndex], column.elementBytes, block.indicators[columnIndex]),
            TString(u"The ODBC driver could not bind ") + ColumnLabel(column, columnIndex) + u".");
    }
    m_statement->SetPointerAttribute(SQL_ATTR_ROWS_FETCHED_PTR, &block.rowsFetched, u"rows fetched");
    m_statement->SetPointerAttribute(SQL_ATTR_ROW_STATUS_PTR, block.status.data(), u"row status");
    if (!m_boundBlock) {
        // The tuples' buffers are bound no more.
        for (ColumnReader &column : m_columns) {
            std::vector<unsigned char>().swap(column.data);
            std::vector<SQLLEN>().swap(column.indicators);
        }
    }
    m_boundBlock = &block;
}

bool OdbcTupleSource::Fetcher::FetchInto(FetchedBlock &block)
{
    block.Clear(m_rowsPerBlock);
    if (m_done)
        return false;
    m_statement->ThrowIfCancelled();
    if (m_boundBlock != &block)
        BindBlock(block);
    if (Fetch() == SQL_NO_DATA) {
        Finish();
        return false;
    }
    // A driver that ignores the row-array size still fetched a row.
    const std::size_t rows = std::min<std::size_t>(block.rowsFetched == 0 ? 1 : block.rowsFetched, m_rowsPerBlock);
    rowsFetched += rows;
    m_rowsInBatch += rows;
    if (std::all_of(block.status.begin(), block.status.begin() + static_cast<std::ptrdiff_t>(rows), IsResultRow)) {
        block.SetRowCount(rows);
        return true;
    }
    // The rows that are results, up to one the driver could not read: its error is taken now,
    // while the statement's diagnostics are those of this fetch, and raised where a tuple of that
    // row would raise it.
    for (std::size_t row = 0; row < rows; ++row) {
        const SQLUSMALLINT status = block.status[row];
        if (status == SQL_ROW_ERROR) {
            block.errorIndex = block.positions.size();
            block.positions.push_back(row);
            try {
                ThrowRowError(rowsFetched - rows + row + 1);
            } catch (...) {
                block.rowError = std::current_exception();
            }
            break;
        }
        if (IsResultRow(status))
            block.positions.push_back(row);
    }
    block.SetRowCount(block.positions.size());
    return true;
}

void OdbcTupleSource::Fetcher::ReadRow(const FetchedBlock &block, std::size_t index, TupleValueSink &sink) const
{
    COR_CHECK(index < block.GetRowCount());
    if (index == block.errorIndex)
        std::rethrow_exception(block.rowError);
    const std::size_t row = block.Position(index);
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        const ColumnReader &column = m_columns[columnIndex];
        const unsigned sinkColumn = static_cast<unsigned>(columnIndex);
        std::size_t length = 0;
        if (!BoundLength(column, columnIndex, block.indicators[columnIndex][row], length)) {
            sink.Null(sinkColumn);
            continue;
        }
        SinkOut out{sink, sinkColumn};
        ReadValue(column, columnIndex, block.data[columnIndex] + row * static_cast<std::size_t>(column.elementBytes),
            length, out);
    }
}

DataValue OdbcTupleSource::Fetcher::ReadWithGetData(std::size_t columnIndex)
{
    const ColumnReader &column = m_columns[columnIndex];
    const bool variable = column.fixedBytes == 0;
    const std::size_t fixedBytes = static_cast<std::size_t>(column.fixedBytes);
    const TString context = TString(u"Reading ") + ColumnLabel(column, columnIndex) + u" through ODBC failed.";
    std::size_t length = 0;
    m_getDataBuffer.resize(std::max(fixedBytes, kGetDataChunkBytes));
    for (;;) {
        // Each call writes after what the earlier calls gave; text ends with a terminator.
        const std::size_t room = m_getDataBuffer.size() - length;
        SQLLEN indicator = 0;
        const SQLRETURN result = m_statement->Check(
            m_statement->Api().GetData(m_statement->Handle(), static_cast<SQLUSMALLINT>(columnIndex + 1), column.cType,
                m_getDataBuffer.data() + length, static_cast<SQLLEN>(room), &indicator),
            context);
        if (result == SQL_NO_DATA)
            break;
        if (indicator == SQL_NULL_DATA)
            return DataValue::MakeNull(column.type.localType);
        if (!variable) {
            length = fixedBytes;
            break;
        }
        const std::size_t usable = room - static_cast<std::size_t>(column.terminatorBytes);
        const bool more = result == SQL_SUCCESS_WITH_INFO &&
            (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > usable);
        if (!more) {
            length += std::min(static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0)), usable);
            break;
        }
        length += usable;
        // The rest of the value: its announced length, or another chunk when the driver cannot say.
        const std::size_t rest =
            indicator == SQL_NO_TOTAL ? kGetDataChunkBytes : static_cast<std::size_t>(indicator) - usable;
        if (length + rest > kMaxValueBytes)
            throw DataSourceException(ColumnLabel(column, columnIndex) + u" holds a value of more than " +
                    TString::number(static_cast<unsigned long long>(kMaxValueBytes >> 20)) + u" MiB.",
                kResultTooLarge);
        m_getDataBuffer.resize(length + rest + static_cast<std::size_t>(column.terminatorBytes));
    }
    DataValue value;
    SetValue(value, column, columnIndex, m_getDataBuffer.data(), length);
    return value;
}

RefCntPtr<Tuple> OdbcTupleSource::Fetcher::Next()
{
    COR_CHECK(HasMore());
    TupleBuilder tuple(std::move(m_lastTuple), m_columns.size());
    for (std::size_t columnIndex = 0; columnIndex < m_firstUnbound; ++columnIndex)
        SetBoundValue(tuple.Next(), columnIndex, m_rowInBlock);
    // A fetch of unbound columns gives one row, so each of their values goes to one tuple.
    for (DataValue &value : m_unboundValues)
        tuple.Next() = std::move(value);
    ++m_rowInBlock;
    m_lastTuple = tuple.Finish();
    return m_lastTuple;
}

SQLRETURN OdbcTupleSource::Fetcher::Fetch()
{
    for (;;) {
        const SQLRETURN result =
            m_statement->Check(m_statement->Api().Fetch(m_statement->Handle()), u"Fetching rows through ODBC failed.");
        // A batch with fewer rows than a whole one was the last: no statement asks for more.
        if (result != SQL_NO_DATA || !m_batches || m_rowsInBatch < m_batches->BatchRows())
            return result;
        m_rowsInBatch = 0;
        m_statement->CloseCursor();
        m_batches->RunNext(*m_statement);
    }
}

void OdbcTupleSource::Fetcher::Finish() noexcept
{
    m_done = true;
    m_lastTuple.reset();
    m_boundBlock = nullptr;
    m_rowsInBlock = 0;
    m_rowInBlock = 0;
    m_statement->Close();
    if (m_batches) {
        m_batches->End(*m_statement);
        m_batches.reset();
    }
}

OdbcTupleSource::Fetcher::~Fetcher()
{
    if (m_batches)
        Finish();
}

void OdbcTupleSource::Fetcher::Shutdown() noexcept
{
    Finish();
}

OdbcTupleSource::OdbcTupleSource(
    std::unique_ptr<OdbcStatement> statement, std::size_t blockRows, std::unique_ptr<OdbcResultBatches> batches)
    : ProtocolTupleSource({})
{
    std::vector<OdbcColumnDescription> columns;
    try {
        columns = statement->DescribeResult();
        m_columns = RecordsOf(columns);
    } catch (...) {
        statement->Close();
        if (batches)
            batches->End(*statement);
        throw;
    }
    m_fetcher = std::make_unique<Fetcher>(std::move(statement), std::move(columns), blockRows, std::move(batches));
}

OdbcTupleSource::~OdbcTupleSource() = default;

void OdbcTupleSource::Shutdown()
{
    m_fetcher->Shutdown();
}

bool OdbcTupleSource::HasMoreTuples() const
{
    return m_fetcher->HasMore();
}

RefCntPtr<Tuple> OdbcTupleSource::NextTuple()
{
    return m_fetcher->Next();
}

std::uint64_t OdbcTupleSource::GetRowsFetched() const
{
    return m_fetcher->rowsFetched;
}

std::size_t OdbcTupleSource::GetBlockRows() const
{
    return m_fetcher->blockRows;
}

bool OdbcTupleSource::CanReadBlocks() const
{
    return m_fetcher->CanReadBlocks();
}

TupleBlock &OdbcTupleSource::MakeBlock(std::size_t rowsPerBlock, std::size_t maxBytes)
{
    return m_fetcher->MakeBlock(rowsPerBlock, maxBytes);
}

bool OdbcTupleSource::FetchBlock(TupleBlock &block)
{
    return m_fetcher->FetchInto(static_cast<FetchedBlock &>(block));
}

void OdbcTupleSource::ReadRow(const TupleBlock &block, std::size_t rowIndex, TupleValueSink &sink) const
{
    m_fetcher->ReadRow(static_cast<const FetchedBlock &>(block), rowIndex, sink);
}
