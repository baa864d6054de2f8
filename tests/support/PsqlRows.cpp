/*
 * Runs SQL through the database command-line clients and returns the rows as text, and turns our
 * own tuples into the same text for comparison. Each client function writes the statement to a
 * file in a temporary folder, builds a shell command and hands it to CommandLines. That call
 * returns only when the client has ended, so the local folder object outlives the client's use of
 * the file.
 */
#include "tests/support/PsqlRows.h"

#include "platform/corcore/DataValueFormatter.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace CorTest {

namespace {

// The lines a command prints, each without its line break; the command must succeed.
std::vector<std::string> CommandLines(const std::string &command)
{
    // The command goes through the shell, so characters such as '|' and '<null>' must be quoted by
    // the caller.
    FILE *pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::string> rows;
    char buffer[4096];
    std::string line;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        // fgets returns at most 4095 characters, so a longer line arrives in pieces and is
        // gathered until its line break comes.
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            rows.push_back(line);
            line.clear();
        }
    }
    // A failed popen counts as -1. The expectation does not stop the test, so the rows read are
    // still returned.
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
    return rows;
}

} // namespace

std::vector<std::string> PsqlRows(const std::string &sql)
{
    const PostgresFixture postgres = PostgresFixture::Load();
    TempDir folder;
    const std::filesystem::path file = folder / "query.sql";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // client opens it.
    std::ofstream(file) << "SET extra_float_digits = 1;\n" << sql << ";\n";
    ::setenv("PGPASSWORD", postgres.password.c_str(), 1);
    ::setenv("PGCLIENTENCODING", "UTF8", 1);
    // -X skips the user's start-up file, and -q keeps the command tag of the SET statement out of
    // the rows.
    return CommandLines(postgres.psql + " -X -q -A -t -F '|' -P null='<null>' -h " + postgres.host + " -p " +
        std::to_string(postgres.port) + " -U " + postgres.user + " -d " + postgres.database + " -f " + file.string());
}

std::vector<std::string> MariaDbRows(const std::string &sql)
{
    const MariaDbFixture maria = MariaDbFixture::Load();
    TempDir folder;
    const std::filesystem::path file = folder / "query.sql";
    std::ofstream(file) << sql << ";\n";
    ::setenv("MYSQL_PWD", maria.password.c_str(), 1);
    std::vector<std::string> rows = CommandLines("mariadb --no-defaults --protocol=tcp -h " + maria.host + " -P " +
        std::to_string(maria.port) + " -u " + maria.user + " -D " + maria.database +
        " --default-character-set=utf8mb4 --batch --raw --skip-column-names < '" + file.string() + "'");
    for (std::string &row : rows) {
        std::string joined;
        size_t start = 0;
        // Works through one row: "a", tab, "NULL", tab and an empty last value become "a|<null>|".
        for (;;) {
            const size_t tab = row.find('\t', start);
            const std::string value = row.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            joined += value == "NULL" ? std::string("<null>") : value;
            if (tab == std::string::npos)
                break;
            joined += '|';
            start = tab + 1;
        }
        row = joined;
    }
    return rows;
}

std::vector<std::string> SqliteRows(const std::filesystem::path &database, const std::string &sql)
{
    TempDir folder;
    const std::filesystem::path file = folder / "query.sql";
    std::ofstream(file) << sql << ";\n";
    // No start-up file of the user's: only the statements given run.
    return CommandLines("sqlite3 -init /dev/null -batch -bail -noheader -list -separator '|' -nullvalue '<null>' '" +
        database.string() + "' < '" + file.string() + "'");
}

std::string RowText(const Tuple &row)
{
    std::string line;
    for (size_t index = 0; index < row.GetValueCount(); ++index) {
        if (index)
            line += '|';
        const DataValue &value = row.GetDataValue(index);
        line += value.IsNull() ? std::string("<null>") : DataValueFormatter::Format(value).toUtf8();
    }
    return line;
}

// Uses the source up: it is left without tuples afterwards.
std::vector<std::string> Rows(TupleSource &source)
{
    std::vector<std::string> rows;
    while (source.HasMoreTuples())
        rows.push_back(RowText(*source.NextTuple()));
    return rows;
}

} // namespace CorTest
