#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Tuple;
class TupleBlock;
class TupleBlockSource;
class TupleSource;
struct sqlite3;
struct sqlite3_stmt;

// Writes an extract: a SQLite database with one typed table per relation. Integers and booleans
// are INTEGER, reals REAL, text TEXT (so a decimal the driver gave as exact text stays that text,
// never a rounded number), dates and times their text. Names are double-quoted with inner quotes
// doubled. Each table is written in one transaction; the file is left incomplete on failure and
// is the caller's to delete. Rows go in many to an INSERT, as many as SQLite's limit of
// parameters allows up to kRowsPerInsert.
class ExtractWriter
{
public:
    static constexpr unsigned kRowsPerInsert = 64;
    // The driver's buffers of one block of a source that reads blocks, at most (but one row), and
    // of all of them: fewer blocks when they would pass it, three at least (one fetched into, one
    // queued, one being written).
    static constexpr std::size_t kBlockBytes = 512u << 10;
    static constexpr std::size_t kBlockBytesBound = 5 * kBlockBytes;
    // The text of a date or time stamp: seven fields of at most 11 characters and 6 separators.
    using DateTimeText = std::array<char, 96>;

    // How WriteAll reads the source.
    enum class RowPath {
        // The source's blocks when it offers them for every column, else its tuples.
        Fastest,
        Tuples,
    };
    // One thread of the last successful WriteAll: its CPU time and the time it waited for the other.
    struct ThreadFigures
    {
        double cpuSeconds = 0;
        double waitSeconds = 0;
    };
    struct WriteFigures
    {
        ThreadFigures fetching;
        ThreadFigures writing;
        // From the first fetch to the commit.
        double seconds = 0;
        // Some table was read in blocks; the rows of the last one's blocks.
        bool blocks = false;
        std::size_t blockRows = 0;

        WriteFigures &operator+=(const WriteFigures &other)
        {
            for (auto [total, part] : {std::pair(&fetching, &other.fetching), std::pair(&writing, &other.writing)}) {
                total->cpuSeconds += part->cpuSeconds;
                total->waitSeconds += part->waitSeconds;
            }
            seconds += other.seconds;
            blocks |= other.blocks;
            if (other.blocks)
                blockRows = other.blockRows;
            return *this;
        }
    };

    // Opens (or creates) the database file; it should be new and empty.
    explicit ExtractWriter(const TPath &path);
    ~ExtractWriter();
    ExtractWriter(const ExtractWriter &) = delete;
    ExtractWriter &operator=(const ExtractWriter &) = delete;

    // Turns SQLite's memory statistics off, which take a process-wide lock on every allocation.
    // It can only be done before SQLite starts in the process (later it changes nothing): programs
    // call it as they start, and the first writer calls it before it opens its file.
    static void PrepareProcess();

    // Creates the table with the source's columns. A column whose type the extract cannot hold,
    // or a name the file already has, is a DataSourceException naming it.
    void BeginTable(const TString &tableName, const TupleSource &source);
    void WriteRows(const std::vector<RefCntPtr<Tuple>> &rows);
    // Streams every row of the source into the table begun last and commits it; answers the row
    // count. This thread fetches blocks of blockRowCount rows while a writer thread stores them, at
    // most queuedBlocks blocks apart, so memory is bounded by the block size. A source that reads
    // its rows in blocks (TupleBlockSource) hands over the buffers the driver fetched into, which
    // go back to this thread to be fetched into again, of fewer rows and fewer of them when they
    // would pass kBlockBytes and kBlockBytesBound; any other gives tuples. The writer checks this
    // thread's cancel token per block (CorvaneCancelException); a failure on either side stops
    // both and is raised here, the source's first.
    std::int64_t WriteAll(
        TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks, RowPath path = RowPath::Fastest);
    // Whether WriteAll reads this source's blocks on the fastest path.
    static bool ReadsBlocks(const TupleSource &source);
    // The blocks of blockBytes each WriteAll keeps for queuedBlocks queued ones.
    static std::size_t BlocksKept(std::size_t blockBytes, std::size_t queuedBlocks);
    // Of the last WriteAll.
    const WriteFigures &GetLastFigures() const { return m_lastFigures; }
    // Commits the table; answers its row count.
    std::int64_t EndTable();
    // Closes the database; nothing is written after.
    void Close();

private:
    std::int64_t WriteTuples(TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks);
    std::int64_t WriteBlocks(TupleBlockSource &source, std::size_t blockRowCount, std::size_t queuedBlocks);
    void WriteBlock(const TupleBlockSource &source, const TupleBlock &block);
    void BindTuple(sqlite3_stmt *statement, unsigned firstParameter, const Tuple &row);
    // Inserts rows rows, bindRow(statement, firstParameter, rowIndex) binding each.
    template<class BindRow>
    void InsertRows(std::size_t rows, const BindRow &bindRow);
    std::string InsertText(unsigned rows) const;
    sqlite3_stmt *StatementOfRows(unsigned rows);
    void Insert(sqlite3_stmt *statement, unsigned rows);
    void FinalizeStatements();
    void Execute(const char *sql);
    void Prepare(const std::string &sql, sqlite3_stmt *&statement);
    [[noreturn]] void Fail(const TString &what) const;
    [[noreturn]] void FailWithDatabaseError() const;

    sqlite3 *m_database = nullptr;
    // The INSERT of m_rowsPerInsert rows, and that of the last rows of a block, fewer, prepared
    // for m_tailRows and kept while blocks end alike.
    std::string m_insertText;
    std::string m_rowText;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_insertTail = nullptr;
    unsigned m_rowsPerInsert = 1;
    unsigned m_tailRows = 0;
    TString m_tableName;
    unsigned m_columnCount = 0;
    std::int64_t m_rowCount = 0;
    std::vector<TString> m_tableNames;
    // One per parameter of the many-row INSERT, reused from statement to statement: text is bound
    // from them without a copy.
    std::vector<std::string> m_textBuffers;
    std::vector<DateTimeText> m_dateTimeTexts;
    WriteFigures m_lastFigures;
};
