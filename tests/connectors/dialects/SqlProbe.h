#pragma once

// Runs what a dialect writes on a real server through its ODBC driver (SQLODBCProtocol), so that a
// dialect's text is checked by the engine that reads it:
//
//     SqlProbe probe = SqlProbe::Postgres(*PostgreSQLDialect::Singleton());
//     EXPECT_EQ(probe.Select(dialect.FormatTrueFalse(true)).GetBool(), true);
//     probe.RunStatements(dialect.FormatCreateTable(name, false, false, columns));
//
// Each probe has a connection of its own. Where an engine disagrees with what a dialect is to write
// or with the date reference, the test records it and leaves the dialect as it is described.
#include "platform/cordata/BaseDialect.h"
#include "platform/corsys/RefCntObject.h"

#include <filesystem>
#include <vector>

class IProtocol;

class SqlProbe
{
public:
    // The PostgreSQL 15 fixture's test database.
    static SqlProbe Postgres(const SQLDialect &dialect);
    // The MariaDB fixture's test database; ansi: the session reads double quotes as identifier quotes
    // and backslashes as plain characters (sql_mode ANSI_QUOTES and NO_BACKSLASH_ESCAPES).
    static SqlProbe MariaDb(const SQLDialect &dialect, bool ansi);
    // An SQLite file through the fixture's SQLite driver.
    static SqlProbe Sqlite(const SQLDialect &dialect, const std::filesystem::path &file);

    SqlProbe(SqlProbe &&other) noexcept;
    ~SqlProbe();

    // The one value of "SELECT <expression>" as the dialect writes it (FormatSelect), typed as the
    // driver reports it. Anything but one row of one column fails the test.
    DataValue Select(const TString &expression);
    // Every row of the query as written.
    std::vector<std::vector<DataValue>> Query(const TString &query);
    // Each statement on its own, in order (DDL and DML).
    void RunStatements(const std::vector<TString> &statements);
    void RunStatement(const TString &statement);

    const SQLDialect &GetDialect() const { return *m_dialect; }
    IProtocol &GetProtocol() { return *m_protocol; }

private:
    SqlProbe(RefCntPtr<IProtocol> protocol, const SQLDialect &dialect);

    RefCntPtr<IProtocol> m_protocol;
    const SQLDialect *m_dialect;
};
