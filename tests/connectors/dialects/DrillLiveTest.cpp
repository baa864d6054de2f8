// The Drill dialect's texts that other servers read as Drill does (no Drill server runs here): its
// {d} and {ts} escapes through psqlodbc, which rewrites them for PostgreSQL 15, and on MariaDB, whose
// server reads them itself; its backquoted names, a doubled backquote among them, and its select
// statements and joins on MariaDB, the canary kept. Java patterns, typed NULLs and the function rows
// are checked against the texts only.
#include "connectors/drill/DrillDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

namespace DrillLiveTests {

using DialectCalls::IntegerOf;

const DrillDialect &Drill()
{
    return *DrillDialect::Singleton();
}

struct Server
{
    const char *name;
    SqlProbe (*open)();
};

const Server kServers[] = {
    {"PostgreSQL through psqlodbc", [] { return SqlProbe::Postgres(Drill()); }},
    {"MariaDB", [] { return SqlProbe::MariaDb(Drill(), false); }},
};

TEST(DrillLive, DateAndTimestampEscapesReadBackAsTheirValues)
{
    const DataValue values[] = {DataValue(DateTime(2017, 2, 23), DT_DATE), DataValue(DateTime(1900, 1, 1), DT_DATE),
        DataValue(DateTime(2024, 2, 29, 13, 45, 7)), DataValue(DateTime(2024, 2, 29, 23, 59, 59, 0.001)),
        DataValue(DateTime(1999, 12, 31, 0, 0, 0, 0.25))};
    for (const Server &server : kServers) {
        SqlProbe probe = server.open();
        for (const DataValue &value : values) {
            const TString literal = Drill().FormatDataValue(value);
            SCOPED_TRACE(std::string(server.name) + ": " + literal.toUtf8());
            ASSERT_TRUE(literal.startsWith(u"{")) << literal.toUtf8();
            EXPECT_EQ(probe.Select(literal).GetDatetime().Format(), value.GetDatetime().Format());
        }
    }
}

// The name tries to end its backquotes and drop the canary table.
constexpr const char16_t *kCanaryName = u"x`; DROP TABLE canary; --";

TEST(DrillLive, BackquotedNamesStatementsAndJoinsRunOnMariaDb)
{
    SqlProbe probe = SqlProbe::MariaDb(Drill(), false);
    const TString database = Drill().QuoteIdentifier(TString(u"cortest_drill_names"));
    const TString table = Drill().QuoteIdentifier(TString(kCanaryName));
    const TString column = Drill().QuoteIdentifier(TString(u"a``b`"));
    probe.RunStatements({u"DROP DATABASE IF EXISTS " + database, u"CREATE DATABASE " + database, u"USE " + database,
        TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)"),
        u"CREATE TABLE " + table + u" (" + column + u" INTEGER)"});
    for (int row = 1; row <= 12; ++row)
        probe.RunStatement(u"INSERT INTO " + table + u" VALUES (" + TString::number(row) + u")");

    const std::vector<TString> limited = Drill().FormatSelectInto(
        column.c_str(), {}, table.c_str(), nullptr, nullptr, nullptr, nullptr, 10, ST_RECORDS, nullptr);
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited.front(), u"SELECT " + column + u"\nFROM " + table + u"\nLIMIT 10 ");
    EXPECT_EQ(probe.Query(limited.front()).size(), 10u);

    const TString where = column + u" > 9";
    const std::vector<TString> filtered = Drill().FormatSelectInto(
        column.c_str(), {}, table.c_str(), where.c_str(), nullptr, nullptr, nullptr, -1, ST_RECORDS, nullptr);
    const std::vector<std::vector<DataValue>> rows = probe.Query(filtered.front());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(IntegerOf(rows.front().front()) + IntegerOf(rows[1].front()) + IntegerOf(rows[2].front()), 33);

    const TString join = Drill().FormatJoin(table + u" l", TString(u"canary"), JT_INNER, TString());
    EXPECT_EQ(IntegerOf(probe.Select(u"(SELECT COUNT(*) FROM " + join + u")")), 12);
    EXPECT_EQ(IntegerOf(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1);
    probe.RunStatement(u"DROP DATABASE " + database);
}

} // namespace DrillLiveTests
