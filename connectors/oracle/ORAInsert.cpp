/*
 * Collects rows in per-column arrays and sends them to Oracle a batch at a time through one
 * prepared INSERT. The ORAInsert constructor prepares the statement and binds each column's arrays
 * once; the setters then write into the slot numbered m_rowsPending, and NextRow moves to the next
 * slot and executes when the batch is full. The arrays are bound by address, so they stay in place
 * and are refilled for the next batch. The caller has to end with Flush, because rows still
 * pending when the object goes are not sent.
 */
#include "connectors/oracle/ORAInsert.h"

#include "connectors/oracle/OCICheckError.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr ub4 kDefaultBatchSize = 100;
// The value m_descriptorType starts with; the destructor takes it to mean that the elements are
// plain values.
constexpr ub4 kNoDescriptors = ~ub4(0);

} // namespace

namespace OCIWrapper {

ORABindColumn::ORABindColumn(ub4 batchRows) : m_batchRows(batchRows)
{ }

// Frees the descriptors that the value array points to. Bind zeroes the array before it allocates
// them, so a slot that was not filled reads as null and is skipped.
ORABindColumn::~ORABindColumn()
{
    if (m_descriptorType != kNoDescriptors && m_values) {
        RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
        for (ub4 row = 0; row < m_batchRows; ++row) {
            void *descriptor;
            std::memcpy(&descriptor, Element(row), sizeof descriptor);
            if (descriptor)
                proxy->OCIDescriptorFree(descriptor, m_descriptorType);
        }
        m_descriptorType = kNoDescriptors;
    }
}

// Sets up the arrays first and binds them last, since the library keeps their addresses and reads
// them at execution. The environment and error handles are borrowed for the later setters, so the
// session must outlive the column; ORAInsert holds a reference to it.
void ORABindColumn::Bind(const ORAColumnInfo &column, OCIStmt *stmt, ORASession &session)
{
    m_column = column;
    m_env = session.GetEnvironment();
    m_err = session.GetErrorHandle();
    // Only external types with an array form bind; any other is the logic exception.
    m_elementSize = ElementSize(m_column);
    m_values = AllocateArray(m_elementSize, m_batchRows);
    std::memset(m_values.get(), 0, static_cast<std::size_t>(m_elementSize) * m_batchRows);
    m_indicators = AllocateArray(sizeof(sb2), m_batchRows);
    std::memset(m_indicators.get(), 0, sizeof(sb2) * static_cast<std::size_t>(m_batchRows));
    m_lengths = AllocateArray(sizeof(ub2), m_batchRows);
    // Fixed-size types keep this full length for good; for texts StoreText replaces it row by row.
    for (ub4 row = 0; row < m_batchRows; ++row)
        SetLength(row, static_cast<ub2>(m_elementSize));

    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    const ub4 descriptorType = DescriptorTypeOf(m_column.bindType);
    if (descriptorType != 0) {
        // Recorded before the allocations, so that the destructor frees the descriptors even when
        // a bind call below throws.
        m_descriptorType = descriptorType;
        for (ub4 row = 0; row < m_batchRows; ++row)
            proxy->OCIDescriptorAlloc(m_env, reinterpret_cast<void **>(Element(row)), descriptorType, 0, nullptr);
    }
    OCI_CHECK(m_err,
        proxy->OCIBindByPos(stmt, &m_bind, m_err, m_column.Index, m_values.get(), static_cast<sb4>(m_elementSize),
            m_column.bindType, m_indicators.get(), reinterpret_cast<ub2 *>(m_lengths.get()), nullptr, m_batchRows,
            nullptr, OCI_DEFAULT));
    // StoreText writes UTF-16 for numbers sent as text too, so the character set is declared for
    // both kinds.
    if (m_column.bindType == SQLT_STR) {
        ub2 charset = OCI_UTF16ID;
        OCI_CHECK(m_err, proxy->OCIAttrSet(m_bind, OCI_HTYPE_BIND, &charset, 0, OCI_ATTR_CHARSET_ID, m_err));
        // Room for the text after its conversion to the server's character set, which can need
        // more bytes than UTF-16: a 22-byte element for 10 characters allows 44.
        ub4 maxData = 2 * m_elementSize;
        OCI_CHECK(m_err, proxy->OCIAttrSet(m_bind, OCI_HTYPE_BIND, &maxData, 0, OCI_ATTR_MAXDATA_SIZE, m_err));
    }
    // Gives the library the distance from one row to the next in each array. The arrays are
    // packed, so the distance is the element size.
    OCI_CHECK(m_err, proxy->OCIBindArrayOfStruct(m_bind, m_err, m_elementSize, sizeof(sb2), sizeof(ub2), sizeof(ub2)));
}

// The row is widened before the multiplication, so that the offset of a large batch does not wrap
// at 32 bits. Row 3 of 22-byte elements starts at byte 66.
unsigned char *ORABindColumn::Element(ub4 row) const
{
    COR_CHECK(row < m_batchRows);
    return m_values.get() + static_cast<std::size_t>(row) * m_elementSize;
}

// Has no range check of its own: Bind loops within the batch, and StoreText has already passed the
// row through Element.
void ORABindColumn::SetLength(ub4 row, ub2 bytes)
{
    std::memcpy(m_lengths.get() + static_cast<std::size_t>(row) * sizeof(ub2), &bytes, sizeof bytes);
}

// 0 marks the value as present and -1 as null, which makes the library ignore the element.
void ORABindColumn::SetIndicator(ub4 row, sb2 indicator)
{
    COR_CHECK(row < m_batchRows);
    std::memcpy(m_indicators.get() + static_cast<std::size_t>(row) * sizeof(sb2), &indicator, sizeof indicator);
}

// The row in the message counts from 1 within the current batch, not within the whole insert: with
// batches of 100, the 205th row is reported as row 5.
void ORABindColumn::ThrowUnfit(ub4 row, const TString &reason, int type) const
{
    throw DataSourceException(
        TFormatString(u"The value for column \"%1\" in row %2 %3").arg(m_column.Name).arg(row + 1).arg(reason).str(),
        type);
}

void ORABindColumn::SetDateTime(ub4 row, sb2 year, ub1 month, ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction)
{
    if (m_column.bindType == SQLT_ODT) {
        // A DATE holds the time of day too: it is kept, not cut to midnight.
        OCIDate date{};
        date.OCIDateYYYY = year;
        date.OCIDateMM = month;
        date.OCIDateDD = day;
        date.OCIDateTime = {hour, minute, second};
        std::memcpy(Element(row), &date, sizeof date);
        SetIndicator(row, 0);
        return;
    }
    // From here on the element is a descriptor pointer, so another external type must be turned
    // away before its bytes are read as one.
    if (m_column.bindType != SQLT_TIMESTAMP && m_column.bindType != SQLT_TIMESTAMP_LTZ)
        ThrowTypeMismatch();
    OCIDateTime *descriptor;
    std::memcpy(&descriptor, Element(row), sizeof descriptor);
    // Writes through the pointer into the descriptor, while the pointer in the array stays the
    // same for later batches. No time zone text is given. The indicator follows after the check,
    // so a refused date does not mark the row present.
    OCI_CHECK(m_err,
        OCIProxy::GetSingleton()->OCIDateTimeConstruct(
            m_env, m_err, descriptor, year, month, day, hour, minute, second, fraction, nullptr, 0));
    SetIndicator(row, 0);
}

void ORABindColumn::SetDouble(ub4 row, double value)
{
    if (m_column.bindType == SQLT_BDOUBLE) {
        std::memcpy(Element(row), &value, sizeof value);
        SetIndicator(row, 0);
        return;
    }
    if (m_column.bindType != SQLT_STR)
        ThrowTypeMismatch();
    // The server reads the text as a number: NaN and the infinities have no text it takes.
    if (!std::isfinite(value))
        ThrowUnfit(row, u"is not a finite number, which the column cannot store.", DataSourceExceptionTypes::kGeneral);
    // 17 significant digits are enough to read the same double back: 0.1 goes out as
    // 0.10000000000000001.
    StoreText(row, TString::number(value, 'g', 17));
}

void ORABindColumn::SetInt(ub4 row, std::int64_t value)
{
    switch (m_column.bindType) {
    case SQLT_STR:
        // Exact decimal text: a double would change integers beyond 2^53.
        StoreText(row, TString::number(static_cast<long long>(value)));
        return;
    case SQLT_BDOUBLE:
        SetDouble(row, static_cast<double>(value));
        return;
    case SQLT_INT: {
        // Checked before the narrowing cast, which would otherwise store a different number.
        // 2147483648 is refused here but fits SQLT_UIN.
        if (value < std::numeric_limits<sb4>::min() || value > std::numeric_limits<sb4>::max())
            ThrowTypeMismatch();
        const sb4 stored = static_cast<sb4>(value);
        std::memcpy(Element(row), &stored, sizeof stored);
        SetIndicator(row, 0);
        return;
    }
    case SQLT_UIN: {
        if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<ub4>::max()))
            ThrowTypeMismatch();
        const ub4 stored = static_cast<ub4>(value);
        std::memcpy(Element(row), &stored, sizeof stored);
        SetIndicator(row, 0);
        return;
    }
    default:
        ThrowTypeMismatch();
    }
}

void ORABindColumn::SetString(ub4 row, std::u16string_view text)
{
    if (m_column.bindType != SQLT_STR)
        ThrowTypeMismatch();
    StoreText(row, text);
}

// Makes its checks before the first write, so a refused text leaves the row's old content, length
// and indicator alone. Capacity is the element less its terminator: 22 bytes hold 10 characters.
void ORABindColumn::StoreText(ub4 row, const std::u16string_view &text)
{
    if (m_column.bindType != SQLT_STR)
        ThrowTypeMismatch();
    // A longer text is refused rather than cut: a cut value would be stored as if it were whole.
    const std::size_t capacity = m_elementSize / 2 - 1;
    if (text.size() > capacity)
        ThrowUnfit(row,
            TFormatString(u"has %1 characters, more than the %2 the column holds.")
                .arg(static_cast<unsigned long long>(text.size()))
                .arg(static_cast<unsigned long long>(capacity))
                .str(),
            DataSourceExceptionTypes::kDataTruncated);
    // SQLT_STR ends at the first NUL, so the rest of such a text would be lost silently.
    if (text.find(u'\0') != std::u16string_view::npos)
        ThrowUnfit(
            row, u"holds a NUL character, which the column cannot store.", DataSourceExceptionTypes::kDataTruncated);
    char16_t *target = reinterpret_cast<char16_t *>(Element(row));
    std::memcpy(target, text.data(), text.size() * sizeof(char16_t));
    target[text.size()] = u'\0';
    // The length counts the terminator: "abc" gives 8 bytes and an empty text 2.
    SetLength(row, static_cast<ub2>((text.size() + 1) * sizeof(char16_t)));
    SetIndicator(row, 0);
}

// Changes the indicator alone. With false, the row is marked present with whatever its element
// already holds, so a value setter should have filled it.
void ORABindColumn::SetNull(ub4 row, bool isNull)
{
    SetIndicator(row, isNull ? -1 : 0);
}

ORAInsert::ORAInsert(
    const std::vector<ORAColumnInfo> &columns, const TString &insertStatement, RefCntPtr<ORASession> session)
    : m_session(std::move(session))
{
    m_stmt = new ORAStmt(m_session);
    m_columns.resize(columns.size());
    const unsigned setting =
        TSettings::GetUintValue(SettingsGroup::kConnectors, OracleConstants::exportRowChunkSize, 0);
    // A setting of 0 means not set. The size is fixed from here on, because the columns allocate
    // and bind their arrays by it.
    m_batchSize = setting != 0 ? setting : kDefaultBatchSize;
    OCIError *error = m_session->GetErrorHandle();
    OCI_CHECK(error,
        OCIProxy::GetSingleton()->OCIStmtPrepare(m_stmt->GetHandle(), error,
            reinterpret_cast<const OraText *>(insertStatement.c_str()),
            static_cast<ub4>(insertStatement.lengthInBytes()), OCI_NTV_SYNTAX, OCI_DEFAULT));
    // The statement must be prepared before anything binds to it. The setters address a column by
    // its place in this vector, counted from 0, while the bind position comes from the column's
    // own Index, counted from 1.
    for (std::size_t index = 0; index < columns.size(); ++index) {
        RefCntPtr<ORABindColumn> column(new ORABindColumn(m_batchSize));
        column->Bind(columns[index], m_stmt->GetHandle(), *m_session);
        m_columns[index] = column;
    }
}

ORABindColumn &ORAInsert::Column(std::size_t column) const
{
    COR_CHECK(column < m_columns.size());
    return *m_columns[column];
}

// Stores the day at midnight.
void ORAInsert::SetDate(std::size_t column, sb2 year, ub1 month, ub1 day)
{
    Column(column).SetDateTime(m_rowsPending, year, month, day, 0, 0, 0, 0);
}

void ORAInsert::SetDateTime(
    std::size_t column, sb2 year, ub1 month, ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction)
{
    Column(column).SetDateTime(m_rowsPending, year, month, day, hour, minute, second, fraction);
}

void ORAInsert::SetDouble(std::size_t column, double value)
{
    Column(column).SetDouble(m_rowsPending, value);
}

void ORAInsert::SetInt(std::size_t column, std::int64_t value)
{
    Column(column).SetInt(m_rowsPending, value);
}

void ORAInsert::SetString(std::size_t column, std::u16string_view text)
{
    Column(column).SetString(m_rowsPending, text);
}

void ORAInsert::SetNull(std::size_t column, bool isNull)
{
    Column(column).SetNull(m_rowsPending, isNull);
}

// The arrays are not cleared between batches, so a column left unset in a row would send what an
// earlier batch put in that slot. Set each column, to null if need be, before closing the row.
// With a batch size of 100, the hundredth call executes.
void ORAInsert::NextRow()
{
    ++m_rowsPending;
    if (m_rowsPending == m_batchSize)
        Execute();
}

// An INSERT has to be executed for at least one row, so an empty batch is skipped.
void ORAInsert::Flush()
{
    if (m_rowsPending != 0)
        Execute();
}

void ORAInsert::Execute()
{
    const ub4 rows = m_rowsPending;
    // Reset before the call, so a batch that fails is dropped rather than sent again, and the next
    // row starts at slot 0.
    m_rowsPending = 0;
    OCIError *error = m_session->GetErrorHandle();
    // The row count is the number of iterations, which take the bound arrays from element 0.
    // OCI_DEFAULT does not commit, so the transaction stays open.
    const sword status = OCIProxy::GetSingleton()->OCIStmtExecute(
        m_session->GetServiceContext(), m_stmt->GetHandle(), error, rows, 0, nullptr, nullptr, OCI_DEFAULT);
    if (status != OCI_SUCCESS && status != OCI_NEED_DATA)
        OCI_CHECK(error, status);
}

} // namespace OCIWrapper
