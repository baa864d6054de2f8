#include "platform/cordoc/ExtractWriter.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ProducerConsumerQueue.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TString.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// SQLite's identifier quote, doubled inside.
std::string Quoted(const TString &name)
{
    std::string quoted = "\"";
    for (char character : name.toUtf8()) {
        if (character == '"')
            quoted.push_back('"');
        quoted.push_back(character);
    }
    quoted.push_back('"');
    return quoted;
}

const char *DeclaredType(DataType type)
{
    switch (type) {
    case DT_INTEGER:
        return "INTEGER";
    case DT_BOOLEAN:
        return "BOOLEAN";
    case DT_REAL:
        return "REAL";
    case DT_STRING:
        return "TEXT";
    case DT_DATE:
        return "DATE";
    case DT_DATETIME:
        return "DATETIME";
    default:
        return nullptr;
    }
}

using Block = std::shared_ptr<std::vector<RefCntPtr<Tuple>>>;

// Writes "YYYY-MM-DD", and for a time stamp " HH:MM:SS" and the microseconds when there are any,
// as DateTime::Format writes them; answers the length. Formatting through the pattern per value
// cost more than the rest of the row.
std::size_t FormatDateTime(const DateTime &value, bool dateOnly, char (&buffer)[48])
{
    char *out = buffer;
    const auto number = [&out](int field, int width) {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, field < 0 ? -field : field);
        if (field < 0)
            *out++ = '-';
        for (auto length = result.ptr - digits; length < width; ++length)
            *out++ = '0';
        out = std::copy(digits, result.ptr, out);
    };
    const DateTime::Fields fields = value.GetFields();
    number(fields.year, 4);
    *out++ = '-';
    number(fields.month, 2);
    *out++ = '-';
    number(fields.day, 2);
    if (!dateOnly) {
        *out++ = ' ';
        number(fields.hour, 2);
        *out++ = ':';
        number(fields.minute, 2);
        *out++ = ':';
        number(fields.second, 2);
        if (fields.microsecond != 0) {
            *out++ = '.';
            number(fields.microsecond, 6);
        }
    }
    return static_cast<std::size_t>(out - buffer);
}

} // namespace

ExtractWriter::ExtractWriter(const TPath &path)
{
    const std::string name = path.StdPath().string();
    // No mutex on the connection: the fetching thread and the writer thread use it in turn, never
    // at once (WriteAll joins the writer before the table is committed), and the lock taken on
    // every call showed among the writer's largest costs.
    if (sqlite3_open_v2(name.c_str(), &m_database,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK) {
        const TString message = TString::fromUtf8(m_database ? sqlite3_errmsg(m_database) : "out of memory");
        sqlite3_close(m_database);
        m_database = nullptr;
        throw DataSourceException(
            TFormatString(u"The extract %1 cannot be created: %2").arg(path.String()).arg(message));
    }
    // The file is written once and thrown away on failure: no journal is worth its cost.
    Execute("PRAGMA journal_mode=OFF");
    Execute("PRAGMA synchronous=OFF");
}

ExtractWriter::~ExtractWriter()
{
    Close();
}

void ExtractWriter::Close()
{
    if (m_insert)
        sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_database)
        sqlite3_close(m_database);
    m_database = nullptr;
}

void ExtractWriter::Execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_database, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return;
    const TString message = TString::fromUtf8(error ? error : "unknown error");
    sqlite3_free(error);
    Fail(message);
}

void ExtractWriter::Fail(const TString &what) const
{
    throw DataSourceException(TFormatString(u"The extract table %1 cannot be written: %2").arg(m_tableName).arg(what));
}

void ExtractWriter::BeginTable(const TString &tableName, const TupleSource &source)
{
    COR_CHECK(m_database && !m_insert);
    m_tableName = tableName;
    if (std::find(m_tableNames.begin(), m_tableNames.end(), tableName) != m_tableNames.end())
        Fail(TString(u"the extract already has a table of that name"));
    m_columnCount = source.GetColumnCount();
    if (m_columnCount == 0)
        Fail(TString(u"the relation has no columns"));
    m_textBuffers.assign(m_columnCount, std::string());
    std::string create = "CREATE TABLE " + Quoted(tableName) + " (";
    std::string insert = "INSERT INTO " + Quoted(tableName) + " VALUES (";
    for (unsigned column = 0; column < m_columnCount; ++column) {
        const TString columnName = source.GetColumnKey(column).GetLeafValue();
        const char *type = DeclaredType(source.GetColumnDataType(column));
        if (!type) {
            throw DataSourceException(TFormatString(u"The column %1 of %2 has a type the extract cannot hold.")
                                          .arg(columnName)
                                          .arg(tableName));
        }
        create += (column ? ", " : "") + Quoted(columnName) + " " + type;
        insert += column ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    Execute(create.c_str());
    if (sqlite3_prepare_v2(m_database, insert.c_str(), -1, &m_insert, nullptr) != SQLITE_OK)
        Fail(TString::fromUtf8(sqlite3_errmsg(m_database)));
    Execute("BEGIN");
    m_tableNames.push_back(tableName);
    m_rowCount = 0;
}

void ExtractWriter::WriteRows(const std::vector<RefCntPtr<Tuple>> &rows)
{
    COR_CHECK(m_insert);
    for (const RefCntPtr<Tuple> &row : rows) {
        const Tuple::Values values = row->GetValues();
        if (values.size() != m_columnCount)
            Fail(TString(u"a row has another number of values than the table has columns"));
        for (unsigned column = 0; column < m_columnCount; ++column) {
            const DataValue &value = values[column];
            const int index = static_cast<int>(column) + 1;
            // Text is bound from the column's own buffer, which stays as it is until the row is
            // inserted, so SQLite need not copy it.
            std::string &text = m_textBuffers[column];
            text.clear();
            int result = SQLITE_OK;
            if (value.IsSpecial()) {
                result = sqlite3_bind_null(m_insert, index);
            } else {
                switch (value.GetDataType()) {
                case DT_INTEGER:
                    result = sqlite3_bind_int64(m_insert, index, value.GetInt());
                    break;
                case DT_BOOLEAN:
                    result = sqlite3_bind_int(m_insert, index, value.GetBool() ? 1 : 0);
                    break;
                case DT_REAL:
                    result = sqlite3_bind_double(m_insert, index, value.GetReal());
                    break;
                case DT_DATE:
                case DT_DATETIME: {
                    const DateTime &dateTime = value.GetDatetime();
                    if (!dateTime.HasDate()) {
                        text = dateTime.Format().toUtf8();
                    } else {
                        char formatted[48];
                        text.assign(formatted, FormatDateTime(dateTime, value.GetDataType() == DT_DATE, formatted));
                    }
                    result = sqlite3_bind_text64(m_insert, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
                default:
                    // Made UTF-8 here, never handed to SQLite as UTF-16: SQLite takes a leading
                    // U+FEFF or U+FFFE of UTF-16 for a byte order mark, dropping it or reading the
                    // rest of the value in the other byte order.
                    if (const TString *stringValue = value.GetStringIfText())
                        TextCodec::AppendUtf8(text, *stringValue);
                    else
                        text = value.GetString().toUtf8();
                    result = sqlite3_bind_text64(m_insert, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
            }
            if (result != SQLITE_OK)
                Fail(TString::fromUtf8(sqlite3_errmsg(m_database)));
        }
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            Fail(TString::fromUtf8(sqlite3_errmsg(m_database)));
        sqlite3_reset(m_insert);
        ++m_rowCount;
    }
}

std::int64_t ExtractWriter::EndTable()
{
    COR_CHECK(m_insert);
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    Execute("COMMIT");
    return m_rowCount;
}

std::int64_t ExtractWriter::WriteAll(TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks)
{
    RefCntPtr<ProducerConsumerQueue<Block>> queue(new ProducerConsumerQueue<Block>(queuedBlocks, true));
    // Written blocks go back to this thread to be freed: rows freed by the thread that did not
    // allocate them made both threads wait on the allocator's lock, and fetch and write then took
    // as long as one after the other.
    std::mutex writtenMutex;
    std::vector<Block> written;
    RefCntPtr<TCancelEvent> cancelEvent = CancelMgr::GetCancelEvent();
    std::exception_ptr writerFailure;
    std::thread writerThread([&] {
        CancelEventScope cancelScope(cancelEvent);
        try {
            Block block;
            bool timedOut = false;
            while (queue->Get(block, INT64_MAX, true, timedOut)) {
                CancelMgr::ThrowIfCancelled();
                WriteRows(*block);
                std::lock_guard<std::mutex> lock(writtenMutex);
                written.push_back(std::move(block));
            }
            if (block && !block->empty()) {
                CancelMgr::ThrowIfCancelled();
                WriteRows(*block);
                std::lock_guard<std::mutex> lock(writtenMutex);
                written.push_back(std::move(block));
            }
        } catch (...) {
            writerFailure = std::current_exception();
            queue->Close();
        }
    });
    std::exception_ptr fetchFailure;
    try {
        for (;;) {
            std::vector<Block> toFree;
            {
                std::lock_guard<std::mutex> lock(writtenMutex);
                toFree.swap(written);
            }
            toFree.clear();
            auto block = std::make_shared<std::vector<RefCntPtr<Tuple>>>();
            block->reserve(blockRowCount);
            while (block->size() < blockRowCount && source.HasMoreTuples())
                block->push_back(source.NextTuple());
            const bool atEnd = !source.HasMoreTuples();
            if (!queue->Push(std::move(block), 1, atEnd, INT64_MAX) || atEnd)
                break;
        }
    } catch (...) {
        fetchFailure = std::current_exception();
        queue->Close();
    }
    writerThread.join();
    written.clear();
    if (fetchFailure)
        std::rethrow_exception(fetchFailure);
    if (writerFailure)
        std::rethrow_exception(writerFailure);
    return EndTable();
}
