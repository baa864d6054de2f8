#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Tuple;
class TupleSource;
struct sqlite3;
struct sqlite3_stmt;

// Writes an extract: a SQLite database with one typed table per relation. Integers and booleans
// are INTEGER, reals REAL, text TEXT (so a decimal the driver gave as exact text stays that text,
// never a rounded number), dates and times their text. Names are double-quoted with inner quotes
// doubled. Each table is written in one transaction; the file is left incomplete on failure and
// is the caller's to delete.
class ExtractWriter
{
public:
    // Opens (or creates) the database file; it should be new and empty.
    explicit ExtractWriter(const TPath &path);
    ~ExtractWriter();
    ExtractWriter(const ExtractWriter &) = delete;
    ExtractWriter &operator=(const ExtractWriter &) = delete;

    // Creates the table with the source's columns. A column whose type the extract cannot hold,
    // or a name the file already has, is a DataSourceException naming it.
    void BeginTable(const TString &tableName, const TupleSource &source);
    void WriteRows(const std::vector<RefCntPtr<Tuple>> &rows);
    // Streams every row of the source into the table begun last and commits it; answers the row
    // count. This thread fetches blocks of blockRowCount rows while a writer thread stores them, at
    // most queuedBlocks blocks apart, so memory is bounded by the block size. The writer checks this
    // thread's cancel token per block (CorvaneCancelException); a failure on either side stops both
    // and is raised here.
    std::int64_t WriteAll(TupleSource &source, std::size_t blockRowCount, std::size_t queuedBlocks);
    // Commits the table; answers its row count.
    std::int64_t EndTable();
    // Closes the database; nothing is written after.
    void Close();

private:
    void Execute(const char *sql);
    [[noreturn]] void Fail(const TString &what) const;

    sqlite3 *m_database = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    TString m_tableName;
    unsigned m_columnCount = 0;
    std::int64_t m_rowCount = 0;
    std::vector<TString> m_tableNames;
    std::vector<std::string> m_textBuffers; // one per column, reused from row to row
};
