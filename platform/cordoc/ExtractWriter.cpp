#include "platform/cordoc/ExtractWriter.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ProducerConsumerQueue.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/TupleBlockSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TString.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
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

// Writes "YYYY-MM-DD", and for a time stamp " HH:MM:SS" and the microseconds when there are any,
// as DateTime::Format writes them; answers the length. Formatting through the pattern per value
// cost more than the rest of the row, and to_chars per field a tenth of the writer's time.
std::size_t FormatDateTime(const DateTime::Fields &fields, bool dateOnly, char *buffer)
{
    char *out = buffer;
    const auto inRange = [](int field, int last) { return field >= 0 && field <= last; };
    const bool fits = inRange(fields.year, 9999) && inRange(fields.month, 99) && inRange(fields.day, 99) &&
        inRange(fields.hour, 99) && inRange(fields.minute, 99) && inRange(fields.second, 99) &&
        inRange(fields.microsecond, 999999);
    static constexpr std::array<char, 200> kDigitPairs = [] {
        std::array<char, 200> pairs{};
        for (int value = 0; value < 100; ++value) {
            pairs[2 * value] = static_cast<char>('0' + value / 10);
            pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
        }
        return pairs;
    }();
    const auto pair = [&out](unsigned value) {
        std::memcpy(out, &kDigitPairs[2 * value], 2);
        out += 2;
    };
    // Fields that fit their widths, as those of every valid date-time do, two digits at a time.
    const auto number = [&](int field, int width) {
        if (fits) {
            const auto value = static_cast<unsigned>(field);
            if (width == 6)
                pair(value / 10000);
            if (width >= 4)
                pair(value / 100 % 100);
            pair(value % 100);
            return;
        }
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, field < 0 ? -field : field);
        if (field < 0)
            *out++ = '-';
        for (auto length = result.ptr - digits; length < width; ++length)
            *out++ = '0';
        out = std::copy(digits, result.ptr, out);
    };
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

// Writes the UTF-8 form into buffer, which it grows as needed; answers the length. ASCII, which
// most text is, is narrowed into room kept from value to value four units at a time, tested by one
// mask a word; from the first unit that is not ASCII on, the rest goes as TextCodec writes it.
std::size_t WriteUtf8(std::string &buffer, std::u16string_view text)
{
    if (buffer.size() < text.size())
        buffer.resize(text.size());
    char *out = buffer.data();
    constexpr std::uint64_t kNotAscii = 0xFF80FF80FF80FF80u;
    std::size_t index = 0;
    for (; index + 4 <= text.size(); index += 4) {
        std::uint64_t units = 0;
        std::memcpy(&units, text.data() + index, sizeof units);
        if ((units & kNotAscii) != 0)
            break;
        for (std::size_t unit = 0; unit < 4; ++unit)
            out[index + unit] = static_cast<char>(text[index + unit]);
    }
    for (; index < text.size(); ++index) {
        if (text[index] >= 0x80) {
            buffer.resize(index);
            TextCodec::AppendUtf8(buffer, text.substr(index));
            return buffer.size();
        }
        out[index] = static_cast<char>(text[index]);
    }
    return text.size();
}

using TupleBlockOfRows = std::shared_ptr<std::vector<RefCntPtr<Tuple>>>;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs a queue call that may wait and adds the time it took to waited.
template<typename Call>
bool Waiting(double &waited, Call call)
{
    const auto started = std::chrono::steady_clock::now();
    const bool result = call();
    waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// Notes the calling thread's CPU time from construction to destruction.
class ThreadCpuClock
{
public:
    explicit ThreadCpuClock(ExtractWriter::ThreadFigures &figures) : m_figures(figures), m_started(ThreadCpuSeconds())
    { }
    ~ThreadCpuClock() { m_figures.cpuSeconds = ThreadCpuSeconds() - m_started; }
    ThreadCpuClock(const ThreadCpuClock &) = delete;
    ThreadCpuClock &operator=(const ThreadCpuClock &) = delete;

private:
    ExtractWriter::ThreadFigures &m_figures;
    double m_started;
};

// A block source's failure on the writer thread, told from the writer's own.
struct SourceFailure
{
    std::exception_ptr error;
};

struct WriterFailures
{
    std::exception_ptr source;
    std::exception_ptr writer;
};

// The writer's thread: writes each element of the queue until its end, with the calling thread's
// cancel token checked before each. A failure is kept in failures and closes the queues.
template<typename Element, typename Write, typename CloseQueues>
std::thread StartWriterThread(ProducerConsumerQueue<Element> &queue, ExtractWriter::ThreadFigures &figures,
    WriterFailures &failures, Write write, CloseQueues closeQueues)
{
    return std::thread([&queue, &figures, &failures, write, closeQueues, cancelEvent = CancelMgr::GetCancelEvent()] {
        CancelEventScope cancelScope(cancelEvent);
        ThreadCpuClock clock(figures);
        try {
            for (;;) {
                Element element{};
                bool timedOut = false;
                const bool more =
                    Waiting(figures.waitSeconds, [&] { return queue.Get(element, INT64_MAX, true, timedOut); });
                if (element) {
                    CancelMgr::ThrowIfCancelled();
                    write(element);
                }
                if (!more)
                    break;
            }
        } catch (const SourceFailure &failure) {
            failures.source = failure.error;
            closeQueues();
        } catch (...) {
            failures.writer = std::current_exception();
            closeQueues();
        }
    });
}

// Binds the values a block source reads into the parameters of one row of an INSERT. A failed
// bind is noted and raised after the row, so that nothing the writer raises passes through the
// source.
class ParameterSink final : public TupleValueSink
{
public:
    ParameterSink(std::vector<std::string> &texts, std::vector<ExtractWriter::DateTimeText> &dateTimes)
        : m_texts(texts), m_dateTimes(dateTimes)
    { }

    void Aim(sqlite3_stmt *statement, unsigned firstParameter)
    {
        m_statement = statement;
        m_firstParameter = firstParameter;
    }
    bool Failed() const { return m_failed; }

    void Null(unsigned column) override { Note(sqlite3_bind_null(m_statement, Index(column))); }
    void Integer(unsigned column, std::int64_t value) override
    {
        Note(sqlite3_bind_int64(m_statement, Index(column), value));
    }
    void Real(unsigned column, double value) override { Note(sqlite3_bind_double(m_statement, Index(column), value)); }
    // The block's own bytes, which stay as they are until the row is inserted.
    void Utf8Text(unsigned column, const char *text, std::size_t length) override { Bind(column, text, length); }
    // Made UTF-8 here, as a tuple's text is (see BindTuple).
    void Utf16Text(unsigned column, const char16_t *text, std::size_t length) override
    {
        std::string &buffer = m_texts[m_firstParameter + column];
        const std::size_t written = WriteUtf8(buffer, std::u16string_view(text, length));
        Bind(column, buffer.data(), written);
    }
    void Date(unsigned column, const DateTime::Fields &fields) override { BindDateTime(column, fields, true); }
    void Timestamp(unsigned column, const DateTime::Fields &fields) override { BindDateTime(column, fields, false); }

private:
    int Index(unsigned column) const { return static_cast<int>(m_firstParameter + column) + 1; }
    void Bind(unsigned column, const char *text, std::size_t length)
    {
        Note(sqlite3_bind_text64(m_statement, Index(column), text, length, SQLITE_STATIC, SQLITE_UTF8));
    }
    void BindDateTime(unsigned column, const DateTime::Fields &fields, bool dateOnly)
    {
        char *text = m_dateTimes[m_firstParameter + column].data();
        Bind(column, text, FormatDateTime(fields, dateOnly, text));
    }
    void Note(int result) { m_failed |= result != SQLITE_OK; }

    std::vector<std::string> &m_texts;
    std::vector<ExtractWriter::DateTimeText> &m_dateTimes;
    sqlite3_stmt *m_statement = nullptr;
    unsigned m_firstParameter = 0;
    bool m_failed = false;
};

} // namespace

void ExtractWriter::PrepareProcess()
{
    // Refused (SQLITE_MISUSE) once SQLite has started, by us or by a driver loaded before.
    static const int result = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)result;
}

ExtractWriter::ExtractWriter(const TPath &path)
{
    PrepareProcess();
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
    // Rows are appended: the pages on the table's right edge are all the cache holds again, and a
    // full cache writes a page out as the default 2 MB would, once.
    Execute("PRAGMA cache_size=-256");
}

ExtractWriter::~ExtractWriter()
{
    Close();
}

void ExtractWriter::FinalizeStatements()
{
    for (sqlite3_stmt *&statement : {std::ref(m_insert), std::ref(m_insertTail)}) {
        if (statement)
            sqlite3_finalize(statement);
        statement = nullptr;
    }
    m_tailRows = 0;
}

void ExtractWriter::Close()
{
    FinalizeStatements();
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

void ExtractWriter::Prepare(const std::string &sql, sqlite3_stmt *&statement)
{
    if (sqlite3_prepare_v2(m_database, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        FailWithDatabaseError();
}

void ExtractWriter::Fail(const TString &what) const
{
    throw DataSourceException(TFormatString(u"The extract table %1 cannot be written: %2").arg(m_tableName).arg(what));
}

void ExtractWriter::FailWithDatabaseError() const
{
    Fail(TString::fromUtf8(sqlite3_errmsg(m_database)));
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
    std::string create = "CREATE TABLE " + Quoted(tableName) + " (";
    std::string row = "(";
    for (unsigned column = 0; column < m_columnCount; ++column) {
        const TString columnName = source.GetColumnKey(column).GetLeafValue();
        const char *type = DeclaredType(source.GetColumnDataType(column));
        if (!type) {
            throw DataSourceException(TFormatString(u"The column %1 of %2 has a type the extract cannot hold.")
                                          .arg(columnName)
                                          .arg(tableName));
        }
        create += (column ? ", " : "") + Quoted(columnName) + " " + type;
        row += column ? ", ?" : "?";
    }
    create += ")";
    row += ")";
    // As many rows as the build's limit of parameters allows, read here since builds differ.
    const int parameterLimit = sqlite3_limit(m_database, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    m_rowsPerInsert =
        std::clamp<unsigned>(static_cast<unsigned>(std::max(parameterLimit, 0)) / m_columnCount, 1, kRowsPerInsert);
    Execute(create.c_str());
    m_insertText = "INSERT INTO " + Quoted(tableName) + " VALUES ";
    m_rowText = row;
    Prepare(InsertText(m_rowsPerInsert), m_insert);
    m_textBuffers.assign(static_cast<std::size_t>(m_rowsPerInsert) * m_columnCount, std::string());
    m_dateTimeTexts.resize(m_textBuffers.size());
    Execute("BEGIN");
    m_tableNames.push_back(tableName);
    m_rowCount = 0;
}

void ExtractWriter::BindTuple(sqlite3_stmt *statement, unsigned firstParameter, const Tuple &row)
{
    const Tuple::Values values = row.GetValues();
    if (values.size() != m_columnCount)
        Fail(TString(u"a row has another number of values than the table has columns"));
    for (unsigned column = 0; column < m_columnCount; ++column) {
        const DataValue &value = values[column];
        const int index = static_cast<int>(firstParameter + column) + 1;
        // Text is bound from the parameter's own buffer, which stays as it is until the row is
        // inserted, so SQLite need not copy it.
        std::string &text = m_textBuffers[firstParameter + column];
        int result = SQLITE_OK;
        if (value.IsSpecial()) {
            result = sqlite3_bind_null(statement, index);
        } else {
            switch (value.GetDataType()) {
            case DT_INTEGER:
                result = sqlite3_bind_int64(statement, index, value.GetInt());
                break;
            case DT_BOOLEAN:
                result = sqlite3_bind_int(statement, index, value.GetBool() ? 1 : 0);
                break;
            case DT_REAL:
                result = sqlite3_bind_double(statement, index, value.GetReal());
                break;
            case DT_DATE:
            case DT_DATETIME: {
                const DateTime &dateTime = value.GetDatetime();
                if (!dateTime.HasDate()) {
                    text = dateTime.Format().toUtf8();
                    result =
                        sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                }
                char *formatted = m_dateTimeTexts[firstParameter + column].data();
                result = sqlite3_bind_text64(statement, index, formatted,
                    FormatDateTime(dateTime.GetFields(), value.GetDataType() == DT_DATE, formatted), SQLITE_STATIC,
                    SQLITE_UTF8);
                break;
            }
            default:
                // Made UTF-8 here, never handed to SQLite as UTF-16: SQLite takes a leading
                // U+FEFF or U+FFFE of UTF-16 for a byte order mark, dropping it or reading the
                // rest of the value in the other byte order.
                std::size_t length = 0;
                if (const TString *stringValue = value.GetStringIfText()) {
                    length = WriteUtf8(text, *stringValue);
                } else {
                    text = value.GetString().toUtf8();
                    length = text.size();
                }
                result = sqlite3_bind_text64(statement, index, text.data(), length, SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
        }
        if (result != SQLITE_OK)
            FailWithDatabaseError();
    }
}

std::string ExtractWriter::InsertText(unsigned rows) const
{
    std::string sql = m_insertText + m_rowText;
    for (unsigned rowIndex = 1; rowIndex < rows; ++rowIndex)
        sql += ", " + m_rowText;
    return sql;
}

// The INSERT of rows rows: the full one, or the tail's, prepared anew when its rows change.
sqlite3_stmt *ExtractWriter::StatementOfRows(unsigned rows)
{
    if (rows == m_rowsPerInsert)
        return m_insert;
    if (rows != m_tailRows) {
        if (m_insertTail)
            sqlite3_finalize(m_insertTail);
        m_insertTail = nullptr;
        m_tailRows = 0;
        Prepare(InsertText(rows), m_insertTail);
        m_tailRows = rows;
    }
    return m_insertTail;
}

template<class BindRow>
void ExtractWriter::InsertRows(std::size_t rows, const BindRow &bindRow)
{
    COR_CHECK(m_insert);
    for (std::size_t rowIndex = 0; rowIndex < rows; rowIndex += m_rowsPerInsert) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(m_rowsPerInsert, rows - rowIndex));
        sqlite3_stmt *statement = StatementOfRows(count);
        for (unsigned slot = 0; slot < count; ++slot)
            bindRow(statement, slot * m_columnCount, rowIndex + slot);
        Insert(statement, count);
    }
}

void ExtractWriter::Insert(sqlite3_stmt *statement, unsigned rows)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        FailWithDatabaseError();
    sqlite3_reset(statement);
    m_rowCount += rows;
}

void ExtractWriter::WriteRows(const std::vector<RefCntPtr<Tuple>> &rows)
{
    InsertRows(rows.size(), [&](sqlite3_stmt *statement, unsigned firstParameter, std::size_t rowIndex) {
        BindTuple(statement, firstParameter, *rows[rowIndex]);
    });
}

void ExtractWriter::WriteBlock(const TupleBlockSource &source, const TupleBlock &block)
{
    ParameterSink sink(m_textBuffers, m_dateTimeTexts);
    const auto readRow = [&](sqlite3_stmt *statement, unsigned firstParameter, std::size_t rowIndex) {
        sink.Aim(statement, firstParameter);
        try {
            source.ReadRow(block, rowIndex, sink);
        } catch (...) {
            throw SourceFailure{std::current_exception()};
        }
        if (sink.Failed())
            FailWithDatabaseError();
    };
    InsertRows(block.GetRowCount(), readRow);
}

std::int64_t ExtractWriter::EndTable()
{
    COR_CHECK(m_insert);
    FinalizeStatements();
    Execute("COMMIT");
    return m_rowCount;
}

std::size_t ExtractWriter::BlocksKept(std::size_t blockBytes, std::size_t queuedBlocks)
{
    // One being fetched into and one being written beside the queued ones.
    const std::size_t fitting = kBlockBytesBound / std::max<std::size_t>(1, blockBytes);
    return std::min(queuedBlocks + 2, std::max<std::size_t>(fitting, 3));
}

bool ExtractWriter::ReadsBlocks(const TupleSource &source)
{
    const auto *blocks = dynamic_cast<const TupleBlockSource *>(&source);
    return blocks && blocks->CanReadBlocks();
}

std::int64_t ExtractWriter::WriteAll(
    TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks, RowPath path)
{
    m_lastFigures = WriteFigures();
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t rows = path == RowPath::Fastest && ReadsBlocks(source)
        ? WriteBlocks(dynamic_cast<TupleBlockSource &>(source), blockRowCount, queuedBlocks)
        : WriteTuples(source, blockRowCount, queuedBlocks);
    m_lastFigures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return rows;
}

std::int64_t ExtractWriter::WriteTuples(TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks)
{
    RefCntPtr<ProducerConsumerQueue<TupleBlockOfRows>> queue(
        new ProducerConsumerQueue<TupleBlockOfRows>(queuedBlocks, true));
    // Written blocks go back to this thread to be freed: rows freed by the thread that did not
    // allocate them made both threads wait on the allocator's lock, and fetch and write then took
    // as long as one after the other.
    std::mutex writtenMutex;
    std::vector<TupleBlockOfRows> written;
    WriterFailures failures;
    std::thread writerThread = StartWriterThread(
        *queue, m_lastFigures.writing, failures,
        [&](TupleBlockOfRows &block) {
            WriteRows(*block);
            std::lock_guard<std::mutex> lock(writtenMutex);
            written.push_back(std::move(block));
        },
        [&] { queue->Close(); });
    std::exception_ptr fetchFailure;
    {
        ThreadCpuClock clock(m_lastFigures.fetching);
        try {
            for (;;) {
                std::vector<TupleBlockOfRows> toFree;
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
                if (!Waiting(m_lastFigures.fetching.waitSeconds,
                        [&] { return queue->Push(std::move(block), 1, atEnd, INT64_MAX); }) ||
                    atEnd)
                    break;
            }
        } catch (...) {
            fetchFailure = std::current_exception();
            queue->Close();
        }
    }
    writerThread.join();
    written.clear();
    for (const std::exception_ptr &failure : {fetchFailure, failures.writer}) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return EndTable();
}

// The driver's buffers travel: this thread fetches into a free block and queues it, the writer
// stores its rows straight from the buffers and hands it back, and nothing is allocated per row.
// A failure of the fetch is queued after the blocks fetched before it, so that the error of the
// earliest row is the one raised, as the tuples raise it.
std::int64_t ExtractWriter::WriteBlocks(TupleBlockSource &source, std::size_t blockRowCount, std::size_t queuedBlocks)
{
    m_lastFigures.blocks = true;
    // Fewer than queued ones and two when they would pass the bound, once the first tells its size.
    std::size_t blockCount = queuedBlocks + 2;
    using BlockQueue = ProducerConsumerQueue<TupleBlock *>;
    RefCntPtr<BlockQueue> fetched(new BlockQueue(queuedBlocks, true));
    RefCntPtr<BlockQueue> freed(new BlockQueue(blockCount, true));
    WriterFailures failures;
    std::thread writerThread = StartWriterThread(
        *fetched, m_lastFigures.writing, failures,
        [&](TupleBlock *block) {
            WriteBlock(source, *block);
            freed->Push(block, 1, false, INT64_MAX);
        },
        [&] {
            fetched->Close();
            freed->Close();
        });
    std::exception_ptr fetchFailure;
    {
        ThreadCpuClock clock(m_lastFigures.fetching);
        std::size_t blocksMade = 0;
        try {
            for (;;) {
                // A freed block if there is one; a new one while fewer than blockCount exist.
                TupleBlock *block = nullptr;
                bool timedOut = false;
                const std::int64_t wait = blocksMade < blockCount ? 0 : INT64_MAX;
                if (!Waiting(
                        m_lastFigures.fetching.waitSeconds, [&] { return freed->Get(block, wait, true, timedOut); })) {
                    if (!timedOut)
                        break;
                    block = &source.MakeBlock(blockRowCount, kBlockBytes);
                    if (blocksMade++ == 0) {
                        m_lastFigures.blockRows = block->GetRowCapacity();
                        blockCount = BlocksKept(block->GetByteCount(), queuedBlocks);
                    }
                }
                if (!source.FetchBlock(*block)) {
                    fetched->Push(nullptr, 1, true, INT64_MAX);
                    break;
                }
                if (!Waiting(
                        m_lastFigures.fetching.waitSeconds, [&] { return fetched->Push(block, 1, false, INT64_MAX); }))
                    break;
            }
        } catch (...) {
            fetchFailure = std::current_exception();
            fetched->Push(nullptr, 1, true, INT64_MAX);
        }
    }
    writerThread.join();
    for (const std::exception_ptr &failure : {failures.source, fetchFailure, failures.writer}) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return EndTable();
}
