/*
 * Inserts rows in batches through one prepared statement whose parameters are bound as arrays.
 * AddTuple gathers rows and makes their texts at once; RunBatch converts the other values, binds
 * an array per column, executes and checks each row's status. A batch ends when it reaches its row
 * count or when its buffers would pass the byte bound. Finish must follow the last AddTuple,
 * because it sends the rows still gathered. Row numbers in messages count from 1 over the whole
 * insert, not within a batch.
 */
#include "platform/cordata/OdbcInserter.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcErrorMap.h"
#include "platform/cordata/OdbcStatement.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>
#include <cstring>

namespace {

// The parameter buffers of one batch stay within the bytes of one fetch block: without a bound a
// long value among short ones is copied rows-in-batch times.
constexpr std::size_t kMaxBatchBytes = 16u << 20;

// A time of day or a decimal goes as text: their C structures would drop the fraction or digits.
enum class ParameterKind { Integer, Real, Boolean, Text, Decimal, Date, Timestamp, Time };

// One parameter's binding and its storage. The driver is given the addresses of data and
// indicators and reads them during Execute, so neither may be resized between binding and
// executing.
struct ParameterColumn
{
    ParameterKind kind = ParameterKind::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    // The distance in bytes from one row's value to the next in data; it stays 0 for text until
    // FillParameter knows the longest value.
    SQLLEN elementBytes = 0;
    std::vector<unsigned char> data;
    // For each row, the value's length in bytes, or SQL_NULL_DATA.
    std::vector<SQLLEN> indicators;
    // The values as text, for text-bound kinds.
    std::vector<TString> texts;
};

// Text-bound kinds go as UTF-16, or as UTF-8 to a driver that takes no UTF-16.
ParameterColumn ParameterOf(const MetadataRecord &column, bool narrowText)
{
    const SQLSMALLINT textType = narrowText ? SQL_C_CHAR : SQL_C_WCHAR;
    ParameterColumn parameter;
    const auto set = [&parameter](ParameterKind kind, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                         SQLSMALLINT digits, SQLLEN bytes) {
        parameter.kind = kind;
        parameter.cType = cType;
        parameter.sqlType = sqlType;
        parameter.columnSize = size;
        parameter.decimalDigits = digits;
        parameter.elementBytes = bytes;
    };
    // The remote type is asked first, because a decimal or a time must take its text form whatever
    // the local type says.
    const int32_t remote = column.GetRemoteType();
    if (remote == OLEDBType::DBTYPE_NUMERIC || remote == OLEDBType::DBTYPE_DECIMAL) {
        set(ParameterKind::Decimal, textType, SQL_NUMERIC, static_cast<SQLULEN>(std::max(column.GetPrecision(), 1)),
            static_cast<SQLSMALLINT>(std::max(column.GetScale(), 0)), 0);
        return parameter;
    }
    // Fifteen characters hold HH:MM:SS.ffffff: eight for the time, one for the point and six for
    // the fraction. The timestamp below needs 26, with ten for the date and one separator more.
    if (remote == OLEDBType::DBTYPE_DBTIME) {
        set(ParameterKind::Time, textType, SQL_TYPE_TIME, 15, 6, 0);
        return parameter;
    }
    switch (column.GetLocalType()) {
    case DT_INTEGER:
        set(ParameterKind::Integer, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, sizeof(SQLBIGINT));
        break;
    case DT_REAL:
        set(ParameterKind::Real, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, sizeof(SQLDOUBLE));
        break;
    case DT_BOOLEAN:
        set(ParameterKind::Boolean, SQL_C_BIT, SQL_BIT, 1, 0, sizeof(SQLCHAR));
        break;
    case DT_DATE:
        set(ParameterKind::Date, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, sizeof(SQL_DATE_STRUCT));
        break;
    case DT_DATETIME:
        set(ParameterKind::Timestamp, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, sizeof(SQL_TIMESTAMP_STRUCT));
        break;
    case DT_STRING:
    case DT_UNKNOWN:
        set(ParameterKind::Text, textType, narrowText ? SQL_VARCHAR : SQL_WVARCHAR, 0, 0, 0);
        break;
    }
    return parameter;
}

// Goes by the C type, not the kind, since decimals and times are bound as text too.
bool IsTextBound(const ParameterColumn &column)
{
    return column.cType == SQL_C_WCHAR || column.cType == SQL_C_CHAR;
}

// The bytes of a text of that many UTF-16 units as bound: a unit takes at most three UTF-8 bytes.
std::size_t BoundTextBytes(const ParameterColumn &column, std::size_t units)
{
    // Ten units need 30 bytes as UTF-8 and 20 as UTF-16. A surrogate pair stays within the bound,
    // as its two units become four bytes, not six.
    return column.cType == SQL_C_CHAR ? units * 3 : units * sizeof(SQLWCHAR);
}

bool IsNumber(const DataValue &value)
{
    const DataType type = value.GetDataType();
    return type == DT_INTEGER || type == DT_REAL || type == DT_BOOLEAN;
}

// Strings are parsed, dates are taken as they are, and a value of another type gives false; out
// may be used only after true.
bool ParseDateTimeValue(const DataValue &value, DateTime &out)
{
    if (value.GetDataType() == DT_DATE || value.GetDataType() == DT_DATETIME) {
        out = value.GetDatetime();
        return true;
    }
    return value.GetDataType() == DT_STRING && DateTime::ParseDateTimeTryAllFormats(value.GetString(), out);
}

TString DecimalText(const DataValue &value)
{
    // A real holds at most 15 significant digits of a decimal exactly.
    if (value.GetDataType() == DT_REAL)
        return TString::number(value.GetReal(), 'g', 15);
    return value.GetString().trimmed();
}

TString RowLabel(std::uint64_t row)
{
    return TString(u"row ") + TString::number(static_cast<unsigned long long>(row));
}

// From ParameterText this is thrown while the row is being added. From WriteValue it comes only
// when the batch runs, before Execute, so the row named may be older than the one just added and
// no row of that batch has been sent.
[[noreturn]] void Refuse(const MetadataRecord &record, std::uint64_t row, const DataValue &value)
{
    throw DataSourceException(TString(u"The value \"") + value.GetString() + u"\" of " + RowLabel(row) +
        u" does not fit column \"" + record.GetRemoteName() + u"\".");
}

// The text of a value bound as text, by the parameter's kind.
TString ParameterText(
    const ParameterColumn &column, const MetadataRecord &record, std::uint64_t row, const DataValue &value)
{
    switch (column.kind) {
    case ParameterKind::Decimal:
        if (!IsNumber(value) && value.GetDataType() != DT_STRING)
            Refuse(record, row, value);
        return DecimalText(value);
    case ParameterKind::Time: {
        DateTime time;
        if (!ParseDateTimeValue(value, time))
            Refuse(record, row, value);
        // Only the time of day is written, so the date part of a date-time value is dropped.
        return time.Format(u"%H:%M:%S.%f");
    }
    default:
        return value.GetString();
    }
}

// Writes one value into its slot of the parameter array and returns its indicator.
SQLLEN WriteValue(const ParameterColumn &column, const MetadataRecord &record, std::uint64_t row,
    const DataValue &value, const TString &text, unsigned char *slot)
{
    switch (column.kind) {
    case ParameterKind::Integer: {
        bool ok = IsNumber(value);
        const SQLBIGINT number = ok ? value.GetInt() : value.GetString().toLongLong(&ok);
        // A real must survive the trip through the integer: 2.0 is stored as 2, while 2.5 differs
        // from its integer form and is refused.
        if (!ok || (value.GetDataType() == DT_REAL && static_cast<double>(number) != value.GetReal()))
            Refuse(record, row, value);
        // The slot is a plain place in a byte array, so the value is copied as bytes instead of
        // being assigned through a typed pointer.
        std::memcpy(slot, &number, sizeof(number));
        return sizeof(number);
    }
    case ParameterKind::Real: {
        bool ok = IsNumber(value);
        const SQLDOUBLE number = ok ? value.GetReal() : value.GetString().toDouble(&ok);
        if (!ok)
            Refuse(record, row, value);
        std::memcpy(slot, &number, sizeof(number));
        return sizeof(number);
    }
    case ParameterKind::Boolean:
        // Strings are refused here, even "true" or "1"; numbers go through GetBool.
        if (!IsNumber(value))
            Refuse(record, row, value);
        *slot = value.GetBool() ? 1 : 0;
        return 1;
    case ParameterKind::Date: {
        DateTime time;
        // A time without a date is refused. A date with a time of day passes and loses the time,
        // as the structure has no place for it.
        if (!ParseDateTimeValue(value, time) || !time.HasDate())
            Refuse(record, row, value);
        const SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(time.GetYear()), static_cast<SQLUSMALLINT>(time.GetMonth()),
            static_cast<SQLUSMALLINT>(time.GetDay())};
        std::memcpy(slot, &date, sizeof(date));
        return sizeof(date);
    }
    case ParameterKind::Timestamp: {
        DateTime time;
        if (!ParseDateTimeValue(value, time) || !time.HasDate())
            Refuse(record, row, value);
        // ODBC counts the fraction in nanoseconds: 250000 microseconds become 250000000.
        const SQL_TIMESTAMP_STRUCT stamp{static_cast<SQLSMALLINT>(time.GetYear()),
            static_cast<SQLUSMALLINT>(time.GetMonth()), static_cast<SQLUSMALLINT>(time.GetDay()),
            static_cast<SQLUSMALLINT>(time.GetHour()), static_cast<SQLUSMALLINT>(time.GetMinute()),
            static_cast<SQLUSMALLINT>(time.GetSecond()), static_cast<SQLUINTEGER>(time.GetMicroseconds()) * 1000};
        std::memcpy(slot, &stamp, sizeof(stamp));
        return sizeof(stamp);
    }
    case ParameterKind::Text:
    case ParameterKind::Decimal:
    case ParameterKind::Time:
        // The text is encoded only here; it fits the slot because ElementBytes reserved three
        // bytes for each unit. The length returned is the real byte count, without a terminator.
        if (column.cType == SQL_C_CHAR) {
            const std::string bytes = text.toUtf8();
            std::memcpy(slot, bytes.data(), bytes.size());
            return static_cast<SQLLEN>(bytes.size());
        }
        std::memcpy(slot, text.data(), text.size() * sizeof(SQLWCHAR));
        return static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
    }
    // Each kind returns within the switch, so this serves only a value outside the enum.
    return SQL_NULL_DATA;
}

// The bytes one row takes in each parameter array, once texts are as long as the longest.
SQLLEN ElementBytes(const ParameterColumn &column, std::size_t longest)
{
    if (!IsTextBound(column))
        return column.elementBytes;
    // One unit more than the longest text leaves room for a terminator: a longest text of 10 units
    // gives 22 bytes as UTF-16 and 33 as UTF-8.
    return static_cast<SQLLEN>(BoundTextBytes(column, longest + 1));
}

// The parameter array of one column for the rows of a batch, from the texts gathered with them;
// text buffers fit the longest value. Every special value, not only NULL, goes as NULL.
void FillParameter(ParameterColumn &column, const MetadataRecord &record, const std::vector<RefCntPtr<Tuple>> &rows,
    std::size_t columnIndex, std::uint64_t firstRow, std::size_t longest)
{
    const std::size_t rowCount = rows.size();
    // Each row starts as NULL, so the special values skipped below need no write of their own.
    column.indicators.assign(rowCount, SQL_NULL_DATA);
    if (IsTextBound(column)) {
        // Only plain text takes its column size from the batch; decimals and times keep the size
        // ParameterOf declared. For a longest text of 10 units the size is 10 characters wide or
        // 30 bytes narrow, and it is never below 1.
        if (column.kind == ParameterKind::Text)
            column.columnSize = column.cType == SQL_C_CHAR ? BoundTextBytes(column, std::max<std::size_t>(longest, 1))
                                                           : std::max<std::size_t>(longest, 1);
        column.elementBytes = ElementBytes(column, std::max<std::size_t>(longest, 1));
    }
    // This may move the array, so the column must be bound again after each fill. The zeros also
    // terminate each text that is shorter than its slot.
    column.data.assign(rowCount * static_cast<std::size_t>(column.elementBytes), 0);
    const TString noText;
    for (std::size_t rowIndex = 0; rowIndex < rowCount; ++rowIndex) {
        const DataValue &value = rows[rowIndex]->GetDataValue(columnIndex);
        if (value.IsSpecial())
            continue;
        // The texts list is empty for a column not bound as text; otherwise it has one entry per
        // row, in row order.
        column.indicators[rowIndex] = WriteValue(column, record, firstRow + rowIndex, value,
            column.texts.empty() ? noText : column.texts[rowIndex],
            column.data.data() + rowIndex * static_cast<std::size_t>(column.elementBytes));
    }
}

} // namespace

// The state of the batch being gathered. The driver keeps the addresses of processed and status
// from the constructor on, so this object must stay in place as long as the statement can execute.
class OdbcInserter::Batch
{
public:
    std::vector<ParameterColumn> columns;
    std::vector<RefCntPtr<Tuple>> rows;
    // Per column, the longest text of the rows gathered (text-bound columns only).
    std::vector<std::size_t> longest;
    // Sized once in the constructor and afterwards only refilled, because the driver holds its
    // address.
    std::vector<SQLUSMALLINT> status;
    SQLULEN processed = 0;

    // The bytes of every parameter array once the rows are bound, with texts this long.
    std::size_t BytesFor(std::size_t rowCount, const std::vector<std::size_t> &longestTexts) const
    {
        // An integer column takes 8 bytes and a UTF-16 text column with a longest text of 100
        // units takes 202, so a row needs 210 bytes and 1000 rows need 210000.
        std::size_t rowBytes = 0;
        for (std::size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex)
            rowBytes += static_cast<std::size_t>(ElementBytes(columns[columnIndex], longestTexts[columnIndex]));
        return rowBytes * rowCount;
    }

    void Clear()
    {
        // Rows and texts are emptied together, since FillParameter pairs them by index. The
        // longest lengths return to 1, the value the constructor gave them.
        rows.clear();
        std::fill(longest.begin(), longest.end(), 1);
        for (ParameterColumn &column : columns)
            column.texts.clear();
    }
};

OdbcInserter::OdbcInserter(RefCntPtr<OdbcConnection> connection, const TString &insertStatement,
    std::vector<MetadataRecord> columns, std::size_t batchRows)
    : m_connection(std::move(connection))
    , m_columns(std::move(columns))
    , m_batchRows(std::max<std::size_t>(batchRows, 1))
    , m_statement(std::make_unique<OdbcStatement>(m_connection, true))
    , m_batch(std::make_unique<Batch>())
{
    m_statement->Prepare(insertStatement);
    for (const MetadataRecord &column : m_columns)
        m_batch->columns.push_back(ParameterOf(column, false));
    // The driver is asked only when a value goes as text.
    if (std::any_of(m_batch->columns.begin(), m_batch->columns.end(), IsTextBound) && m_connection->UsesNarrowText()) {
        // Each column is described afresh as narrow, which loses nothing because no row has been
        // gathered yet.
        for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex)
            m_batch->columns[columnIndex] = ParameterOf(m_columns[columnIndex], true);
    }
    m_batch->longest.assign(m_columns.size(), 1);
    // Each parameter has an array of its own, with elementBytes as the step between rows.
    m_statement->SetAttribute(SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, u"column-wise parameters");
    // A driver that refuses parameter arrays gets one row per execution instead of an error. This
    // must be settled before the status array is sized by m_batchRows below.
    if (m_batchRows > 1 && !m_statement->TrySetAttribute(SQL_ATTR_PARAMSET_SIZE, m_batchRows))
        m_batchRows = 1;
    m_batch->status.assign(m_batchRows, SQL_PARAM_UNUSED);
    m_batch->rows.reserve(m_batchRows);
    m_statement->SetPointerAttribute(SQL_ATTR_PARAMS_PROCESSED_PTR, &m_batch->processed, u"parameters processed");
    m_statement->SetPointerAttribute(SQL_ATTR_PARAM_STATUS_PTR, m_batch->status.data(), u"parameter status");
}

// Rows still gathered are dropped, not sent. The definition stands here because destroying the
// batch needs the complete Batch type.
OdbcInserter::~OdbcInserter() = default;

void OdbcInserter::AddTuple(RefCntPtr<Tuple> tuple)
{
    COR_CHECK(!m_finished);
    COR_CHECK(tuple);
    Batch &batch = *m_batch;
    // With 200 rows inserted and 5 gathered, the new one is row 206.
    const std::uint64_t row = m_rowsInserted + batch.rows.size() + 1;
    // Checked before the batch is touched, so a row of the wrong width leaves the gathered rows as
    // they were.
    if (tuple->GetValueCount() != m_columns.size())
        throw DataSourceException(TString(u"Row ") + TString::number(static_cast<unsigned long long>(row)) + u" has " +
            TString::number(static_cast<unsigned long long>(tuple->GetValueCount())) + u" values for " +
            TString::number(static_cast<unsigned long long>(m_columns.size())) + u" columns.");
    // The row's texts are made now, so that the batch ends before its buffers would pass the bound;
    // a row above the bound on its own goes alone.
    std::vector<TString> texts(m_columns.size());
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        const ParameterColumn &column = batch.columns[columnIndex];
        const DataValue &value = tuple->GetDataValue(columnIndex);
        if (IsTextBound(column) && !value.IsSpecial())
            texts[columnIndex] = ParameterText(column, m_columns[columnIndex], row, value);
    }
    // Gives the longest lengths as they would be with this row added, without changing the batch;
    // a refused or postponed row must not widen it.
    const auto longestWithRow = [&batch, &texts] {
        std::vector<std::size_t> longest = batch.longest;
        for (std::size_t columnIndex = 0; columnIndex < texts.size(); ++columnIndex)
            longest[columnIndex] = std::max(longest[columnIndex], texts[columnIndex].size());
        return longest;
    };
    std::vector<std::size_t> longest = longestWithRow();
    // One long value widens the slot of every row. With 999 short texts gathered, a UTF-16 text of
    // 10000 units would need 1000 times 20002 bytes, about 20 million and above the bound of
    // 16777216, so the gathered rows go first.
    if (!batch.rows.empty() && batch.BytesFor(batch.rows.size() + 1, longest) > kMaxBatchBytes) {
        RunBatch();
        // RunBatch has reset the longest lengths, so the earlier result, which still covered the
        // rows just sent, is stale.
        longest = longestWithRow();
    }
    // A special value adds its empty text as well, which keeps texts in step with rows.
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        if (IsTextBound(batch.columns[columnIndex]))
            batch.columns[columnIndex].texts.push_back(std::move(texts[columnIndex]));
    }
    batch.longest = std::move(longest);
    batch.rows.push_back(std::move(tuple));
    // The byte test can hold only for a row that is alone, since a fuller batch was already sent
    // above; such a row goes at once.
    if (batch.rows.size() >= m_batchRows || batch.BytesFor(batch.rows.size(), batch.longest) > kMaxBatchBytes)
        RunBatch();
}

// May be called once, and no tuple may be added afterwards. If the last batch throws, the inserter
// does not count as finished.
void OdbcInserter::Finish()
{
    COR_CHECK(!m_finished);
    if (!m_batch->rows.empty())
        RunBatch();
    m_finished = true;
    m_statement->Close();
}

void OdbcInserter::RunBatch()
{
    Batch &batch = *m_batch;
    const std::size_t rowCount = batch.rows.size();
    const std::uint64_t firstRow = m_rowsInserted + 1;
    for (std::size_t columnIndex = 0; columnIndex < batch.columns.size(); ++columnIndex) {
        ParameterColumn &column = batch.columns[columnIndex];
        // Filling comes before binding, because it settles the array's address and the element
        // size that the driver is told.
        FillParameter(column, m_columns[columnIndex], batch.rows, columnIndex, firstRow, batch.longest[columnIndex]);
        m_statement->Check(
            m_statement->Api().BindParameter(m_statement->Handle(), static_cast<SQLUSMALLINT>(columnIndex + 1),
                SQL_PARAM_INPUT, column.cType, column.sqlType, column.columnSize, column.decimalDigits,
                column.data.data(), column.elementBytes, column.indicators.data()),
            TString(u"The ODBC driver could not bind the values of column \"") +
                m_columns[columnIndex].GetRemoteName() + u"\".");
    }

    // Counts the value arrays only, not the indicators, to match what BytesFor measures.
    std::size_t batchBytes = 0;
    for (const ParameterColumn &column : batch.columns)
        batchBytes += column.data.size();
    m_largestBatchBytes = std::max(m_largestBatchBytes, batchBytes);

    // The number of rows can change with each batch: 2500 rows in batches of 1000 run as 1000,
    // 1000 and 500. With single rows the attribute is left alone, as the driver may have refused
    // it.
    if (m_batchRows > 1)
        m_statement->SetAttribute(SQL_ATTR_PARAMSET_SIZE, rowCount, u"parameter rows");
    batch.processed = 0;
    // An entry the driver does not write would otherwise still show the previous batch's result.
    std::fill(batch.status.begin(), batch.status.end(), SQL_PARAM_UNUSED);
    m_statement->Execute(TString(u"Inserting rows ") + TString::number(static_cast<unsigned long long>(firstRow)) +
        u" to " + TString::number(static_cast<unsigned long long>(firstRow + rowCount - 1)) + u" failed.");
    // ODBC can report success with information when only some rows of an array failed, so each
    // row's status is read too. The first row in error is named and ends the insert.
    for (std::size_t rowIndex = 0; rowIndex < rowCount && rowIndex < batch.status.size(); ++rowIndex) {
        if (batch.status[rowIndex] == SQL_PARAM_ERROR)
            OdbcErrorMap::ThrowFromHandle(m_statement->Api(), SQL_HANDLE_STMT, m_statement->Handle(),
                OdbcCallPhase::Session, TString(u"Inserting ") + RowLabel(firstRow + rowIndex) + u" failed.",
                m_connection->GetSecrets());
    }
    // Reached only when no row reported an error; after a throw the count still excludes the whole
    // batch.
    m_rowsInserted += rowCount;
    batch.Clear();
}

TString OdbcInserter::FormatInsert(
    const QualifiedName &table, const std::vector<MetadataRecord> &columns, const TString &identifierQuote)
{
    // ODBC drivers that quote no identifiers report a blank as their quote character; trimming
    // turns it into the empty quote tested below.
    const TString quote = identifierQuote.trimmed();
    std::vector<TString> names;
    for (const MetadataRecord &column : columns)
        names.push_back(column.GetRemoteName());
    // Without a quote character only plain names are safe to write into the statement.
    const auto checkPlain = [&quote](const TString &name) {
        // Without a quote, order_id passes while "order id" and an empty name are refused; with
        // one, every name passes this check.
        const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t character) {
            return character == u'_' || (character >= u'0' && character <= u'9') ||
                (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
        });
        if (quote.empty() && !plain)
            throw DataSourceException(
                TString(u"The name \"") + name + u"\" needs quoting, but the ODBC driver quotes no identifiers.");
    };
    // Each part of the table name is checked on its own, so the dots between the parts do not
    // count against it.
    std::for_each(table.GetComponents().begin(), table.GetComponents().end(), checkPlain);
    std::for_each(names.begin(), names.end(), checkPlain);
    const SQLDialect quoting(TString(), VersionNumber(), quote, quote);
    // One marker per column, in column order, which is the order in which RunBatch numbers its
    // parameters from 1.
    return quoting.FormatParameterInsert(table, names, std::vector<TString>(names.size(), TString(u"?")));
}
