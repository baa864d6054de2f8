/*
 * Reads an Oracle result set forward in chunks of rows. The ORAResults constructor describes the
 * columns, drops those that cannot be fetched and defines one ORAColumnBuffer for each of the
 * others, retrying with fewer rows when memory runs out. Next steps m_index through the current
 * chunk and calls FetchChunk when it is used up, which overwrites the same arrays. The getters
 * read the buffers at m_index, so they are meaningful after Next has returned true, and the
 * pointers they return hold until the next chunk is fetched.
 */
#include "connectors/oracle/ORAResults.h"

#include "connectors/oracle/OCICheckError.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <cstring>
#include <new>

namespace {

constexpr const char16_t *kConstructorName = u"OCIWrapper::ORAResults::ORAResults";
// ORA-01406, a fetched column value was truncated.
constexpr ub4 kOraTruncated = 1406;
// ORA-29275, a partial multibyte character.
constexpr ub4 kOraPartialMultibyte = 29275;
constexpr std::uint32_t kInvalidCharactersId = 1588031164;
constexpr std::uint32_t kTruncatedColumnId = 350643723;
// Differs from 0, the count of an empty chunk, so that Next can tell the first call from the end
// of the data.
constexpr ub4 kNoChunkYet = ~ub4(0);
// The chunk sizes after the setting's: the default, then smaller ones for a machine short of memory.
constexpr ub4 kChunkSizes[] = {10000, 100, 1};

} // namespace

namespace OCIWrapper {

// m_descriptorType is set after the array allocation has returned, so a buffer whose Define
// stopped earlier frees no descriptors. One call releases the whole array of them.
ORAColumnBuffer::~ORAColumnBuffer()
{
    if (m_descriptorType != 0 && m_values)
        OCIProxy::GetSingleton()->OCIArrayDescriptorFree(reinterpret_cast<void **>(m_values.get()), m_descriptorType);
}

// Allocates the arrays and registers their addresses with the statement; each later fetch writes
// into them, so they must stay where they are as long as the statement fetches.
void ORAColumnBuffer::Define(const ORAColumnInfo &column, OCIStmt *stmt, ORASession &session, ub4 rows)
{
    m_column = column;
    m_rows = rows;
    m_elementSize = ElementSize(m_column);
    m_values = AllocateArray(m_elementSize, rows);
    m_lengths = AllocateArray(sizeof(ub2), rows);
    m_indicators = AllocateArray(sizeof(sb2), rows);
    // Zeroed, so that the truncation report after a failed fetch reads only what the library wrote.
    std::memset(m_indicators.get(), 0, sizeof(sb2) * static_cast<std::size_t>(rows));
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    const ub4 descriptorType = DescriptorTypeOf(m_column.bindType);
    if (descriptorType != 0) {
        // A single call fills all the elements with descriptor pointers, which must be there
        // before a fetch writes through them.
        proxy->OCIArrayDescriptorAlloc(
            session.GetEnvironment(), reinterpret_cast<void **>(m_values.get()), descriptorType, rows, 0, nullptr);
        m_descriptorType = descriptorType;
    }
    OCIError *error = session.GetErrorHandle();
    ub4 oraNumber = 0;
    try {
        OCI_CHECK_NUMBER(error,
            proxy->OCIDefineByPos(stmt, &m_define, error, m_column.Index, m_values.get(),
                static_cast<sb4>(m_elementSize), m_column.bindType, m_indicators.get(),
                reinterpret_cast<ub2 *>(m_lengths.get()), nullptr, OCI_DEFAULT),
            &oraNumber);
        // Real texts are asked for in UTF-16, which GetString reads; numbers fetched as text keep
        // the defaults of the define.
        if (m_column.bindType == SQLT_STR && !IsNumberRawType(m_column.rawType)) {
            ub2 charset = OCI_UTF16ID;
            OCI_CHECK_NUMBER(error,
                proxy->OCIAttrSet(m_define, OCI_HTYPE_DEFINE, &charset, 0, OCI_ATTR_CHARSET_ID, error), &oraNumber);
            ub1 form = SQLCS_NCHAR;
            OCI_CHECK_NUMBER(error,
                proxy->OCIAttrSet(m_define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, error), &oraNumber);
        }
    } catch (const DataSourceException &exception) {
        if (exception.GetType() == DataSourceExceptionTypes::kDataTruncated && oraNumber == kOraTruncated) {
            LogMessage(u"Original column meta data:");
            LogColumnInfo(column);
            LogMessage(u"Column meta data modified for binding:");
            LogColumnInfo(m_column);
        }
        throw;
    }
}

// Guards the memory of the arrays, not the presence of data: with 20 rows fetched into a chunk of
// 100, row 50 still passes. The result of Next tells whether a row exists.
void ORAColumnBuffer::CheckRow(ub4 row) const
{
    if (!(row < m_rows))
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"index < m_numRowsChunk"));
}

void *ORAColumnBuffer::GetValuePtr(ub4 row) const
{
    CheckRow(row);
    return m_values.get() + static_cast<std::size_t>(row) * m_elementSize;
}

// The value is copied out of raw bytes without a check of the external type, so the caller has to
// pick the getter by the column's bindType. The same holds for the other typed getters.
sb4 ORAColumnBuffer::GetInt(ub4 row) const
{
    sb4 value;
    std::memcpy(&value, GetValuePtr(row), sizeof value);
    return value;
}

ub4 ORAColumnBuffer::GetUInt(ub4 row) const
{
    ub4 value;
    std::memcpy(&value, GetValuePtr(row), sizeof value);
    return value;
}

double ORAColumnBuffer::GetDouble(ub4 row) const
{
    double value;
    std::memcpy(&value, GetValuePtr(row), sizeof value);
    return value;
}

// Returns a pointer into the chunk's array and trims there, in place. Calling it again for the
// same row gives the same text, because the blanks left beyond the new terminator do not change
// what comes before it.
const char16_t *ORAColumnBuffer::GetString(ub4 row)
{
    char16_t *text = static_cast<char16_t *>(GetValuePtr(row));
    ub2 length;
    std::memcpy(&length, m_lengths.get() + static_cast<std::size_t>(row) * sizeof(ub2), sizeof length);
    // A value is trimmed when it fills the column's full width. With 22-byte elements that is a
    // length of 20: "ab" and eight blanks become "ab", and ten blanks become the empty text, while
    // a shorter value keeps its trailing blanks. The test for 2 keeps the unsigned subtraction
    // from wrapping.
    if (m_column.trim && m_elementSize >= 2 && length == m_elementSize - 2) {
        std::size_t units = length / 2;
        while (units > 0 && text[units - 1] == u' ')
            --units;
        text[units] = u'\0';
    }
    return text;
}

// The element is a pointer to a descriptor that this buffer owns. The caller must not free it, and
// the next chunk overwrites what it points to.
OCIDateTime *ORAColumnBuffer::GetDateTime(ub4 row) const
{
    OCIDateTime *value;
    std::memcpy(&value, GetValuePtr(row), sizeof value);
    return value;
}

OCIInterval *ORAColumnBuffer::GetInterval(ub4 row) const
{
    OCIInterval *value;
    std::memcpy(&value, GetValuePtr(row), sizeof value);
    return value;
}

sb2 ORAColumnBuffer::GetIndicator(ub4 row) const
{
    CheckRow(row);
    sb2 indicator;
    std::memcpy(&indicator, m_indicators.get() + static_cast<std::size_t>(row) * sizeof(sb2), sizeof indicator);
    return indicator;
}

bool ORAColumnBuffer::IsNull(ub4 row) const
{
    return GetIndicator(row) == -1;
}

// A positive indicator is the value's length before it was cut, and -2 means that this length does
// not fit the indicator. 0 is a whole value and -1 a null, so neither counts as cut.
bool ORAColumnBuffer::IsTruncated(ub4 row) const
{
    const sb2 indicator = GetIndicator(row);
    return indicator > 0 || indicator == -2;
}

ORAResults::ORAResults(RefCntPtr<ORASession> session, RefCntPtr<ORAStmt> stmt)
    : m_session(std::move(session)), m_stmt(std::move(stmt))
{
    DescribeColumns(m_session, m_stmt->GetHandle(), OCI_HTYPE_STMT, true, m_columns);
    std::vector<ORAColumnInfo> fetched;
    // The columns that stay keep their Index, so they are still defined at their own select-list
    // positions. If the second of three columns is a LOB, places 0 and 1 hold the columns with
    // Index 1 and 3.
    for (const ORAColumnInfo &column : m_columns) {
        if (column.bindType != kUnsupportedBindType)
            fetched.push_back(column);
    }
    m_columns = std::move(fetched);

    std::vector<ub4> sizes(std::begin(kChunkSizes), std::end(kChunkSizes));
    const unsigned setting = TSettings::GetUintValue(SettingsGroup::kConnectors, OracleConstants::fetchRowChunkSize, 0);
    // The configured size is tried first: 50000 gives the attempts 50000, 10000, 100 and 1. A
    // setting of 0 leaves the built-in sizes alone.
    if (setting != 0)
        sizes.insert(sizes.begin(), setting);
    OCIError *error = m_session->GetErrorHandle();
    for (std::size_t attempt = 0; attempt < sizes.size(); ++attempt) {
        try {
            m_numRowsChunk = sizes[attempt];
            AllocateColumns();
            // Prefetching as many rows as the arrays hold lets the library gather a chunk ahead of
            // the fetch that asks for it.
            OCI_CHECK(error,
                OCIProxy::GetSingleton()->OCIAttrSet(
                    m_stmt->GetHandle(), OCI_HTYPE_STMT, &m_numRowsChunk, 0, OCI_ATTR_PREFETCH_ROWS, error));
            LogMessage(TLog::Debug,
                TString(kConstructorName) + TFormatString(u" m_numRowsChunk: %1.").arg(m_numRowsChunk).str());
            // The first size that works ends the loop. Just std::bad_alloc leads to another
            // attempt; other exceptions leave the constructor.
            return;
        } catch (const std::bad_alloc &) {
            LogMessage(TLog::Warning,
                TFormatString(u"%1 Out of memory when allocating [%2] row(s).")
                    .arg(kConstructorName)
                    .arg(sizes[attempt])
                    .str());
            // With no smaller size left, the caller gets the original std::bad_alloc.
            if (attempt + 1 == sizes.size())
                throw;
            LogMessage(TLog::Warning,
                TFormatString(u"%1 Trying again with [%2] row(s).")
                    .arg(kConstructorName)
                    .arg(sizes[attempt + 1])
                    .str());
        }
    }
}

ORAResults::~ORAResults()
{
    // Done in the body, before the members are destroyed, so the descriptors and arrays go while
    // the statement and the session are still held.
    m_buffers.reset();
}

void ORAResults::AllocateColumns()
{
    // The old arrays are released before new ones are allocated, so both sets need not fit in
    // memory together. The new set is built aside: if a Define throws, the part already made is
    // freed and m_buffers stays empty.
    m_buffers.reset();
    std::unique_ptr<ORAColumnBuffer[]> buffers(new ORAColumnBuffer[m_columns.size()]);
    for (std::size_t column = 0; column < m_columns.size(); ++column)
        buffers[column].Define(m_columns[column], m_stmt->GetHandle(), *m_session, m_numRowsChunk);
    m_buffers = std::move(buffers);
}

// With chunks of 100 and 250 rows, calls 1, 101 and 201 fetch and call 251 returns false. Further
// calls keep returning false, because FetchChunk resets the counts and returns at once after the
// end.
bool ORAResults::Next()
{
    // Before the first chunk there is no current row to step past, so the index is left for
    // FetchChunk to set.
    if (m_rowsInChunk != kNoChunkYet) {
        ++m_index;
        if (m_index < m_rowsInChunk)
            return true;
    }
    FetchChunk();
    return m_rowsInChunk > 0;
}

void ORAResults::FetchChunk()
{
    // Cleared before the fetch, so that an exception leaves an empty chunk and not the count of
    // the previous one over overwritten arrays.
    m_rowsInChunk = 0;
    m_index = 0;
    if (m_endOfData)
        return;
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIError *error = m_session->GetErrorHandle();
    const sword status = proxy->OCIStmtFetch2(m_stmt->GetHandle(), error, m_numRowsChunk, OCI_DEFAULT, 0, OCI_DEFAULT);
    ub4 oraNumber = 0;
    if (status != OCI_SUCCESS) {
        try {
            OCI_CHECK_NUMBER(error, status, &oraNumber);
        } catch (DataSourceException &exception) {
            if (oraNumber == kOraPartialMultibyte && !m_columns.empty()) {
                LogMessage(TLog::Error,
                    u"A column in the data source contains invalid multi-byte characters that may "
                    u"not be in the UTF-8 coding that the data source assumed.");
                exception.StackMessage(LookupTStr(kInvalidCharactersId));
            } else if (exception.GetType() == DataSourceExceptionTypes::kDataTruncated && oraNumber == kOraTruncated) {
                // The chunk's own count is 0 after a failed fetch: the library's count of the rows it
                // wrote bounds the rows examined, else the whole chunk.
                ub4 written = m_numRowsChunk;
                // Falls back to the whole chunk both when the count cannot be read and when it is
                // larger than the arrays.
                if (proxy->OCIAttrGet(m_stmt->GetHandle(), OCI_HTYPE_STMT, &written, nullptr, OCI_ATTR_ROWS_FETCHED,
                        error) != OCI_SUCCESS ||
                    written > m_numRowsChunk)
                    written = m_numRowsChunk;
                for (std::size_t column = 0; column < m_columns.size(); ++column) {
                    const ORAColumnBuffer &buffer = m_buffers[column];
                    for (ub4 row = 0; row < written; ++row) {
                        // Reports each column once, at its first cut row; the break below then
                        // moves on to the next column.
                        if (!buffer.IsTruncated(row))
                            continue;
                        const ORAColumnInfo &info = buffer.GetColumn();
                        const sb2 indicator = buffer.GetIndicator(row);
                        const TString truncated =
                            TFormatString(u"Column \"%1\" data was truncated.\nColumn native type is %2 and local "
                                          u"type is %3")
                                .arg(info.Name)
                                .arg(info.rawType)
                                .arg(info.bindType)
                                .str();
                        LogMessage(TLog::Error, truncated);
                        LogMessage(TLog::Error,
                            indicator == -2
                                ? TString(u"Binding expected size is greater than 32k")
                                : TFormatString(u"Binding expected size is %1").arg(static_cast<int>(indicator)).str());
                        // This row counts from 0 within the chunk, not from the start of the
                        // result.
                        LogMessage(TLog::Error,
                            TFormatString(u"Column \"%1\" is first truncated in row %2 of the chunk.")
                                .arg(info.Name)
                                .arg(row)
                                .str());
                        exception.StackMessage(LookupTFmtStr(kTruncatedColumnId)
                                                   .arg(info.Name)
                                                   .arg(info.rawType)
                                                   .arg(info.bindType)
                                                   .str());
                        break;
                    }
                }
            }
            throw;
        }
    }
    ub4 rows = 0;
    proxy->OCIAttrGet(m_stmt->GetHandle(), OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, error);
    // More rows than the arrays hold would send every reader past them.
    if (rows > m_numRowsChunk) {
        // A later Next then returns false and does not fetch again with a count that cannot be
        // relied on.
        m_endOfData = true;
        throw DataSourceException(TFormatString(u"The Oracle client library reported %1 rows fetched into a chunk "
                                                u"of %2 rows.")
                                      .arg(rows)
                                      .arg(m_numRowsChunk)
                                      .str(),
            DataSourceExceptionTypes::kGeneral);
    }
    m_rowsInChunk = rows;
    // OCI_NO_DATA can arrive together with the last rows: a fetch of 100 that finds 50 reports
    // both. So the rows are kept and the flag stops the fetch after them.
    if (status == OCI_NO_DATA)
        m_endOfData = true;
}

// The column is the place among the fetched columns, counted from 0, and not the column's Index.
// m_columns and m_buffers have the same length, so checking against one guards the other.
ORAColumnBuffer &ORAResults::Buffer(std::size_t column) const
{
    if (!(m_index < m_numRowsChunk))
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_index < m_numRowsChunk"));
    COR_CHECK(column < m_columns.size());
    return m_buffers[column];
}

void *ORAResults::GetValuePtr(std::size_t column) const
{
    return Buffer(column).GetValuePtr(m_index);
}

sb4 ORAResults::GetInt(std::size_t column) const
{
    return Buffer(column).GetInt(m_index);
}

ub4 ORAResults::GetUInt(std::size_t column) const
{
    return Buffer(column).GetUInt(m_index);
}

double ORAResults::GetDouble(std::size_t column) const
{
    return Buffer(column).GetDouble(m_index);
}

// Not const like the other getters, because the buffer may cut trailing blanks in its own array.
const char16_t *ORAResults::GetString(std::size_t column)
{
    return Buffer(column).GetString(m_index);
}

OCIDateTime *ORAResults::GetDateTime(std::size_t column) const
{
    return Buffer(column).GetDateTime(m_index);
}

OCIInterval *ORAResults::GetInterval(std::size_t column) const
{
    return Buffer(column).GetInterval(m_index);
}

bool ORAResults::IsNull(std::size_t column) const
{
    return Buffer(column).IsNull(m_index);
}

// Says whether the current row's value was cut although the fetch as a whole went through; a fetch
// that raises an exception is reported in FetchChunk instead.
bool ORAResults::IsTruncated(std::size_t column) const
{
    return Buffer(column).IsTruncated(m_index);
}

} // namespace OCIWrapper
