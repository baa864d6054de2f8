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

SQLSMALLINT CTypeOf(OdbcReadKind kind)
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
        return SQL_C_WCHAR;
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
SQLLEN BoundBytesOf(const OdbcColumnDescription &column, const OdbcColumnType &type)
{
    if (type.isLong)
        return 0;
    const SQLULEN size = column.columnSize;
    switch (type.readKind) {
    case OdbcReadKind::Boolean:
        return kBooleanTextUnits * sizeof(SQLWCHAR);
    case OdbcReadKind::Time:
        return kTimeTextUnits * sizeof(SQLWCHAR);
    case OdbcReadKind::Decimal:
        if (size == 0 || size > kMaxBoundDecimalDigits)
            return 0;
        return std::max<SQLLEN>(static_cast<SQLLEN>(size) + kDecimalTextExtra, kMinDecimalTextBytes);
    case OdbcReadKind::Binary:
        return size == 0 || size > kMaxBoundBytes ? 0 : static_cast<SQLLEN>(size);
    case OdbcReadKind::Text:
        // A character may take two UTF-16 code units.
        if (size == 0 || size > kMaxBoundCharacters)
            return 0;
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

bool IsBlank(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// The decimal text as the column's local type (the decimal rule of the type table), read from the
// bound bytes: a text is made only for a decimal kept as text and for the error.
DataValue DecimalValue(
    const ColumnReader &column, std::size_t columnIndex, const unsigned char *bytes, std::size_t length)
{
    const char *begin = reinterpret_cast<const char *>(bytes);
    const char *end = begin + length;
    if (column.type.localType == DT_STRING)
        return DataValue(GetUnknownCollation(), AsciiText(bytes, length));
    while (begin != end && IsBlank(*begin))
        ++begin;
    while (end != begin && IsBlank(end[-1]))
        --end;
    if (column.type.localType == DT_INTEGER) {
        std::int64_t value = 0;
        const auto [rest, error] = std::from_chars(begin, end, value);
        // A scale-0 decimal may still come with a zero fraction ("12.000").
        const bool zeroFraction =
            rest != end && *rest == '.' && std::all_of(rest + 1, end, [](char c) { return c == '0'; });
        if (error != std::errc() || (rest != end && !zeroFraction))
            ThrowUnreadable(column, columnIndex, AsciiText(bytes, length));
        return DataValue(value);
    }
    double value = 0;
    if (begin != end && *begin == '+')
        ++begin;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end)
        ThrowUnreadable(column, columnIndex, AsciiText(bytes, length));
    DataValue decimal;
    decimal.SetDecimal(value, column.precision, column.scale);
    return decimal;
}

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
DataValue MakeValue(const ColumnReader &column, std::size_t columnIndex, const unsigned char *bytes, std::size_t length)
{
    switch (column.type.readKind) {
    case OdbcReadKind::Integer: {
        SQLBIGINT value = 0;
        std::memcpy(&value, bytes, sizeof(value));
        return DataValue(static_cast<std::int64_t>(value));
    }
    case OdbcReadKind::Real: {
        SQLDOUBLE value = 0;
        std::memcpy(&value, bytes, sizeof(value));
        return DataValue(static_cast<double>(value));
    }
    case OdbcReadKind::Boolean:
        return BooleanValue(column, columnIndex, Utf16Text(bytes, length));
    case OdbcReadKind::Decimal:
        return DecimalValue(column, columnIndex, bytes, length);
    case OdbcReadKind::Text:
        return DataValue(GetUnknownCollation(), Utf16Text(bytes, length));
    case OdbcReadKind::Binary:
        return DataValue(GetUnknownCollation(), HexText(bytes, length));
    case OdbcReadKind::Time:
        return TimeValue(Utf16Text(bytes, length));
    case OdbcReadKind::Date: {
        SQL_DATE_STRUCT date{};
        std::memcpy(&date, bytes, sizeof(date));
        DateTime day;
        if (!DateTime::TryFromFields(date.year, date.month, date.day, 0, 0, 0, 0, day))
            return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATE);
        return DataValue(day, DT_DATE);
    }
    case OdbcReadKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT stamp{};
        std::memcpy(&stamp, bytes, sizeof(stamp));
        // Nanoseconds to whole microseconds, the platform's resolution.
        const SQLUINTEGER microseconds = stamp.fraction / 1000;
        DateTime time;
        if (microseconds >= 1000000 ||
            !DateTime::TryFromFields(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second,
                static_cast<int>(microseconds), time))
            return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME);
        return DataValue(time, DT_DATETIME);
    }
    }
    return DataValue();
}

} // namespace

class OdbcTupleSource::Fetcher
{
public:
    Fetcher(
        std::unique_ptr<OdbcStatement> statement, std::vector<OdbcColumnDescription> columns, std::size_t blockRows);

    bool HasMore();
    RefCntPtr<Tuple> Next();
    void Shutdown() noexcept;

    std::uint64_t rowsFetched = 0;
    std::size_t blockRows = 1;

private:
    void Bind(std::size_t requestedRows);
    bool FetchBlock();
    DataValue BoundValue(std::size_t columnIndex, std::size_t row) const;
    DataValue ReadWithGetData(std::size_t columnIndex);
    void Finish() noexcept;

    std::vector<ColumnReader> m_columns;
    // Columns from here on are read with SQLGetData after each one-row fetch.
    std::size_t m_firstUnbound = 0;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_rowsInBlock = 0;
    std::size_t m_rowInBlock = 0;
    std::vector<DataValue> m_unboundValues;
    std::vector<unsigned char> m_getDataBuffer;
    bool m_done = false;
    // Last, so that the statement goes before the buffers it was bound to.
    std::unique_ptr<OdbcStatement> m_statement;
};

OdbcTupleSource::Fetcher::Fetcher(
    std::unique_ptr<OdbcStatement> statement, std::vector<OdbcColumnDescription> columns, std::size_t requestedRows)
    : m_statement(std::move(statement))
{
    m_columns.reserve(columns.size());
    for (OdbcColumnDescription &description : columns) {
        ColumnReader column;
        column.type = OdbcTypeMap::Map(description);
        column.cType = CTypeOf(column.type.readKind);
        column.terminatorBytes = TerminatorBytesOf(column.cType);
        column.elementBytes = BoundBytesOf(description, column.type);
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
    std::size_t rowBytes = 0;
    for (std::size_t columnIndex = 0; columnIndex < m_firstUnbound; ++columnIndex)
        rowBytes += static_cast<std::size_t>(m_columns[columnIndex].elementBytes) + sizeof(SQLLEN);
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
    const SQLRETURN result =
        m_statement->Check(m_statement->Api().Fetch(m_statement->Handle()), u"Fetching rows through ODBC failed.");
    if (result == SQL_NO_DATA) {
        Finish();
        return false;
    }
    // A driver that ignores the row-array size still fetched a row.
    m_rowsInBlock = std::min<SQLULEN>(m_rowsInBlock == 0 ? 1 : m_rowsInBlock, blockRows);
    rowsFetched += m_rowsInBlock;
    for (std::size_t columnIndex = m_firstUnbound; columnIndex < m_columns.size(); ++columnIndex)
        m_unboundValues[columnIndex - m_firstUnbound] = ReadWithGetData(columnIndex);
    return true;
}

bool OdbcTupleSource::Fetcher::HasMore()
{
    for (;;) {
        if (m_done)
            return false;
        while (m_rowInBlock < m_rowsInBlock) {
            const SQLUSMALLINT status = m_rowStatus[m_rowInBlock];
            if (status == SQL_ROW_ERROR)
                OdbcErrorMap::ThrowFromHandle(m_statement->Api(), SQL_HANDLE_STMT, m_statement->Handle(),
                    OdbcCallPhase::Session,
                    TString(u"The ODBC driver could not read row ") +
                        TString::number(
                            static_cast<unsigned long long>(rowsFetched - m_rowsInBlock + m_rowInBlock + 1)) +
                        u" of the result.",
                    m_statement->Connection().GetSecrets());
            if (status != SQL_ROW_NOROW && status != SQL_ROW_DELETED)
                return true;
            ++m_rowInBlock;
        }
        if (!FetchBlock())
            return false;
    }
}

DataValue OdbcTupleSource::Fetcher::BoundValue(std::size_t columnIndex, std::size_t row) const
{
    const ColumnReader &column = m_columns[columnIndex];
    const SQLLEN indicator = column.indicators[row];
    if (indicator == SQL_NULL_DATA)
        return DataValue::MakeNull(column.type.localType);
    if (indicator == kUnwritten)
        throw DataSourceException(
            TString(u"The ODBC driver gave no value for ") + ColumnLabel(column, columnIndex) + u" in a fetched row.");
    const SQLLEN capacity = column.elementBytes - column.terminatorBytes;
    const bool variable = column.fixedBytes == 0;
    if (variable && (indicator == SQL_NO_TOTAL || indicator > capacity || indicator < 0))
        throw DataSourceException(TString(u"The ODBC driver reported ") + ColumnLabel(column, columnIndex) +
                u" as at most " + TString::number(static_cast<unsigned long long>(column.description.columnSize)) +
                u" long, but returned a longer value; it was not cut.",
            kDataTruncated);
    const std::size_t length =
        variable ? static_cast<std::size_t>(indicator) : static_cast<std::size_t>(column.elementBytes);
    return MakeValue(
        column, columnIndex, column.data.data() + row * static_cast<std::size_t>(column.elementBytes), length);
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
    return MakeValue(column, columnIndex, m_getDataBuffer.data(), length);
}

RefCntPtr<Tuple> OdbcTupleSource::Fetcher::Next()
{
    COR_CHECK(HasMore());
    TupleBuilder tuple(m_columns.size());
    for (std::size_t columnIndex = 0; columnIndex < m_firstUnbound; ++columnIndex)
        tuple.EmplaceResult([&] { return BoundValue(columnIndex, m_rowInBlock); });
    // A fetch of unbound columns gives one row, so each of their values goes to one tuple.
    for (DataValue &value : m_unboundValues)
        tuple.Emplace(std::move(value));
    ++m_rowInBlock;
    return tuple.Finish();
}

void OdbcTupleSource::Fetcher::Finish() noexcept
{
    m_done = true;
    m_rowsInBlock = 0;
    m_rowInBlock = 0;
    m_statement->Close();
}

void OdbcTupleSource::Fetcher::Shutdown() noexcept
{
    Finish();
}

OdbcTupleSource::OdbcTupleSource(std::unique_ptr<OdbcStatement> statement, std::size_t blockRows)
    : ProtocolTupleSource({})
{
    std::vector<OdbcColumnDescription> columns = statement->DescribeResult();
    m_columns = RecordsOf(columns);
    m_fetcher = std::make_unique<Fetcher>(std::move(statement), std::move(columns), blockRows);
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
