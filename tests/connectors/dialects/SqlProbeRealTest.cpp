// What the platform's dialects write, run on the fixtures' PostgreSQL 15 and MariaDB servers
// through their ODBC drivers: expressions and literals read back typed, bulk inserts of awkward
// rows into tables with hostile names, and the date reference against what PostgreSQL computes.
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/connectors/dialects/ToyDialects.h"
#include "tests/support/TempDir.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using DialectCases::Column;
using DialectCases::kHostileBackQuoteName;
using DialectCases::kHostileName;

using ToyDialects::Sql;

// Sends literals, table definitions and bulk inserts written by one toy dialect to real database
// servers and compares what comes back with what went in. A table of servers drives the tests that
// hold for each engine: a test opens its own probe per entry and traces the entry's name, so a
// failure tells which server gave it. The bulk insert test first sets up a place with a small
// canary table and reads that table again at the end. The last test turns the direction round and
// checks the date reference itself against PostgreSQL's own arithmetic.
struct Server
{
    const char *name;
    // A function rather than a probe, so that the connection is made when a test asks for it and
    // not while the static table is built.
    SqlProbe (*open)();
    // Whether a backslash in a literal stands for itself (MariaDB escapes with it by default).
    bool plainBackslash;
};

// The same dialect serves all three entries, so its literals have to be readable by each of these
// sessions. The lambdas capture nothing, which lets them convert to the plain function pointer.
const Server kServers[] = {
    {"PostgreSQL", [] { return SqlProbe::Postgres(Sql()); }, true},
    {"MariaDB", [] { return SqlProbe::MariaDb(Sql(), false); }, false},
    {"MariaDB in ANSI mode", [] { return SqlProbe::MariaDb(Sql(), true); }, true},
};

TEST(SqlProbe, EveryServerAnswersOnePlusOne)
{
    for (const Server &server : kServers) {
        SCOPED_TRACE(server.name);
        SqlProbe probe = server.open();
        EXPECT_EQ(probe.Select(TString(u"1+1")).GetInt(), 2);
    }
}

// PostgreSQL types "0.1E0" numeric, which its driver hands over as text: the value is what counts.
double RealOf(const DataValue &value)
{
    // std::stod throws on text that does not start with a number, so such an answer ends the test
    // instead of passing as zero.
    if (const TString *text = value.GetStringIfText())
        return std::stod(text->toUtf8());
    return value.GetReal();
}

// The fixture's SQLite driver serves the dialects that read SQLite files.
TEST(SqlProbe, AnSQLiteFileAnswersThroughItsDriver)
{
    // Declared before the probe and therefore destroyed after it: the connection goes first, while
    // the folder of its file is still there.
    const CorTest::TempDir folder;
    SqlProbe probe = SqlProbe::Sqlite(Sql(), folder / "probe.sqlite");
    EXPECT_EQ(probe.Select(TString(u"1+1")).GetInt(), 2);
    const TString text(kHostileName);
    EXPECT_EQ(probe.Select(Sql().QuoteStringLiteral(text)).GetString(), text);
    probe.RunStatements({TString(u"CREATE TABLE t (id INTEGER)"), TString(u"INSERT INTO t VALUES (7)")});
    // Select writes an expression without a FROM, so a table is read through a scalar subquery in
    // parentheses.
    EXPECT_EQ(probe.Select(TString(u"(SELECT id FROM t)")).GetInt(), 7);
}

TEST(SqlProbe, LiteralsOfEveryKindReadBackAsTheValueTheyWrite)
{
    DataValue decimal;
    decimal.SetDecimal(12.5, 10, 2);
    // A leap day with a fraction of a second; 0.25 is exact in binary, so the comparison needs no
    // tolerance.
    const DateTime stamp(2024, 2, 29, 13, 14, 15, 0.25);
    for (const Server &server : kServers) {
        SCOPED_TRACE(server.name);
        SqlProbe probe = server.open();
        // The round trip of the test: the dialect writes the value as a literal, the server
        // evaluates it and the driver returns it typed.
        auto select = [&](const DataValue &value) { return probe.Select(Sql().FormatDataValue(value)); };
        EXPECT_EQ(select(DataValue(std::numeric_limits<int64_t>::max())).GetInt(), std::numeric_limits<int64_t>::max());
        // This is -9223372036854775807, one above the lowest int64, which is not covered here.
        EXPECT_EQ(
            select(DataValue(-std::numeric_limits<int64_t>::max())).GetInt(), -std::numeric_limits<int64_t>::max());
        // Exact equality: the literal must carry enough digits for the server to arrive at the
        // same double.
        EXPECT_EQ(RealOf(select(DataValue(0.1))), 0.1);
        EXPECT_EQ(RealOf(select(DataValue(1e300))), 1e300);
        EXPECT_EQ(RealOf(select(DataValue(-2.5e-300))), -2.5e-300);
        EXPECT_EQ(RealOf(select(decimal)), 12.5);
        // NaN and infinity are expected to be written as NULL, so they do not survive the round
        // trip as numbers.
        EXPECT_TRUE(select(DataValue(std::nan(""))).IsNull());
        EXPECT_TRUE(select(DataValue(std::numeric_limits<double>::infinity())).IsNull());
        EXPECT_EQ(select(DataValue(DateTime(2024, 2, 29), DT_DATE)).GetDatetime(), DateTime(2024, 2, 29));
        EXPECT_EQ(select(DataValue(stamp)).GetDatetime(), stamp);
        // The emoji lies outside the basic plane and takes two UTF-16 units, so a driver or
        // literal that handles single units would break it. The percent signs check that the text
        // is not taken for a template.
        const TString texts[] = {TString(u"it's 'quoted' %1 %"), TString(), TString(u"\u00e9\U0001F600"),
            TString(kHostileName), TString(kHostileBackQuoteName)};
        for (const TString &text : texts)
            EXPECT_EQ(select(DataValue(Collation(), text)).GetString(), text) << text.toUtf8();
        if (server.plainBackslash) {
            const TString backslashes(u"a\\'b\\");
            EXPECT_EQ(select(DataValue(Collation(), backslashes)).GetString(), backslashes);
        }
        EXPECT_TRUE(select(DataValue(true)).GetBool());
        EXPECT_FALSE(select(DataValue(false)).GetBool());
        EXPECT_TRUE(select(DataValue::MakeNull(DT_STRING)).IsNull());
    }
}

// A schema (PostgreSQL) or database (MariaDB) of the test's own with a canary table "t", which the
// hostile names would drop if their quoting broke. It is current, so an unqualified "t" is it.
void PrepareCanary(SqlProbe &probe, bool postgres, const TString &place)
{
    const TString quoted = probe.GetDialect().QuoteIdentifier(place);
    if (postgres) {
        // CASCADE also removes the tables that an interrupted run left in the schema. The search
        // path is set last, once the schema exists.
        probe.RunStatements({u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted,
            u"SET search_path TO " + quoted});
    } else {
        // utf8mb4 stores characters of four bytes, which the emoji in the inserted rows needs.
        probe.RunStatements({u"DROP DATABASE IF EXISTS " + quoted,
            u"CREATE DATABASE " + quoted + u" CHARACTER SET utf8mb4", u"USE " + quoted});
    }
    // Has to follow the switch to the new place, or the unqualified "t" would be created in the
    // fixture's default one.
    probe.RunStatements({TString(u"CREATE TABLE t (id INTEGER)"), TString(u"INSERT INTO t VALUES (7)")});
}

TEST(SqlProbe, BulkInsertsOfAwkwardRowsArriveWholeAndTheCanarySurvives)
{
    // Plain VARCHAR: MariaDB's national character set cannot hold the emoji, the database's utf8mb4 can.
    const std::vector<SQL::ColumnDefinition> columns{Column(kHostileBackQuoteName, DT_INTEGER, 20),
        Column(u"r", DT_REAL, 5), Column(kHostileName, DT_STRING, 129), Column(u"d", DT_DATE, 133)};
    std::vector<RefCntPtr<Tuple>> tuples;
    const TString texts[] = {TString(u"it's"), TString(u"\U0001F600 \u00e9"), TString(kHostileName), TString()};
    // The remainders put the awkward values in different rows: NaN in 1, 6, 11 and so on, NULL
    // text in 2, 9, 16 and so on. Row 2 has a NULL text and row 3 an empty one, so the two stand
    // side by side and must stay apart.
    for (int64_t row = 0; row < 40; ++row) {
        tuples.push_back(new Tuple({DataValue(row == 0 ? std::numeric_limits<int64_t>::max() : row),
            row % 5 == 1 ? DataValue(std::nan("")) : DataValue(row / 3.0),
            row % 7 == 2 ? DataValue::MakeNull(DT_STRING) : DataValue(Collation(), texts[row % 4]),
            DataValue(DateTime(2000 + static_cast<int>(row), 2, 28), DT_DATE)}));
    }
    struct Target
    {
        const char *name;
        SqlProbe (*open)();
        bool postgres;
    };
    // Both sessions read double quotes as identifier quotes; MariaDB in its default mode would
    // read them as text.
    const Target targets[] = {{"PostgreSQL", [] { return SqlProbe::Postgres(Sql()); }, true},
        {"MariaDB in ANSI mode", [] { return SqlProbe::MariaDb(Sql(), true); }, false}};
    for (const Target &target : targets) {
        SCOPED_TRACE(target.name);
        SqlProbe probe = target.open();
        const TString place(u"cortest_probe_bulk");
        // Creates the schema or database that the qualified table name below refers to, so it must
        // come first.
        PrepareCanary(probe, target.postgres, place);
        const QualifiedName table({place, TString(kHostileName)});
        probe.RunStatements(Sql().FormatCreateTable(table, false, false, columns));
        const std::vector<TString> statements =
            Sql().FormatBulkInsert(Sql().QuoteQualifiedName(table), columns, tuples, 400);
        // At least four statements for the 40 rows, which proves that the insert was split and
        // that the rows on either side of a split are covered.
        EXPECT_GT(statements.size(), 3u);
        probe.RunStatements(statements);

        const std::vector<std::vector<DataValue>> rows =
            probe.Query(Sql().FormatSelect(u"*", Sql().QuoteQualifiedName(table).c_str(), nullptr, nullptr, nullptr,
                (Sql().QuoteIdentifier(TString(kHostileBackQuoteName)) + u" DESC").c_str(), -1.0, ST_RECORDS));
        // Stops the test on a wrong count, because the loop uses the index of a row to find its
        // tuple.
        ASSERT_EQ(rows.size(), tuples.size());
        // Descending: the largest integer first, then 39 down to 1.
        for (size_t index = 0; index < rows.size(); ++index) {
            // Index 0 is tuple 0, which holds the int64 maximum; index 1 is tuple 40 - 1 = 39 and
            // index 39 is tuple 1.
            const Tuple::Values expected = tuples[index == 0 ? 0 : tuples.size() - index]->GetValues();
            const std::vector<DataValue> &row = rows[index];
            EXPECT_EQ(row[0].GetInt(), expected[0].GetInt());
            // A NaN goes in and a NULL comes back. The other reals are thirds such as 1.333,
            // compared within a few units in the last place.
            if (std::isnan(expected[1].GetReal()))
                EXPECT_TRUE(row[1].IsNull()) << index;
            else
                EXPECT_DOUBLE_EQ(row[1].GetReal(), expected[1].GetReal()) << index;
            // Checked apart from the text, so that a NULL that arrives as an empty text, or the
            // reverse, is noticed.
            EXPECT_EQ(row[2].IsNull(), expected[2].IsNull()) << index;
            EXPECT_EQ(row[2].GetString(), expected[2].GetString()) << index;
            EXPECT_EQ(row[3].GetDatetime(), expected[3].GetDatetime()) << index;
        }
        EXPECT_EQ(probe.Select(TString(u"(SELECT COUNT(*) FROM t)")).GetInt(), 1);
        // The drop statement carries the awkward names as well, so the canary is read once more
        // after it.
        probe.RunStatements(Sql().FormatDropTable(Sql().QuoteQualifiedName(table)));
        EXPECT_EQ(probe.Select(TString(u"(SELECT id FROM t)")).GetInt(), 7);
    }
}

// Gives the form 2024-02-29 that a DATE literal takes; the time of day is dropped.
std::string IsoDate(const DateReference::Moment &moment)
{
    return boost::gregorian::to_iso_extended_string(moment.date());
}

// What PostgreSQL computes itself for the parts it has: its day of week counts from Sunday, its
// weeks start on Monday (start of week 1).
TEST(SqlProbe, TheDateReferenceAgreesWithPostgreSQL)
{
    SqlProbe probe = SqlProbe::Postgres(Sql());
    const DateReference::Moment first = DateReference::Dates().front();
    for (const DateReference::Moment &moment : DateReference::Dates()) {
        const std::string day = "DATE '" + IsoDate(moment) + "'";
        SCOPED_TRACE(day);
        // The columns are read by position below, so their order matters. EXTRACT does not return
        // an integer, hence the casts. DOW is 0 for Sunday to 6 for Saturday, and the added 1
        // gives the reference's 1 to 7. One date minus another is a whole number of days in
        // PostgreSQL.
        const std::vector<std::vector<DataValue>> rows = probe.Query(
            TString::fromUtf8("SELECT CAST(EXTRACT(DOY FROM " + day + ") AS INTEGER), CAST(EXTRACT(QUARTER FROM " +
                day + ") AS INTEGER), CAST(EXTRACT(DOW FROM " + day + ") AS INTEGER) + 1, CAST(DATE_TRUNC('week', " +
                day + ") AS DATE), " + day + " - DATE '" + IsoDate(first) + "'"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].GetInt(), DateReference::DatePart(Expression::DP_DAYOFYEAR, moment, 0));
        EXPECT_EQ(rows[0][1].GetInt(), DateReference::DatePart(Expression::DP_QUARTER, moment, 0));
        EXPECT_EQ(rows[0][2].GetInt(), DateReference::DatePart(Expression::DP_WEEKDAY, moment, 0));
        // Start of week 1 is Monday, as in DATE_TRUNC: Thursday 2024-02-29 goes back to Monday
        // 2024-02-26.
        const DateReference::Moment monday = *DateReference::DateTrunc(Expression::DP_WEEK, moment, 1);
        EXPECT_EQ(rows[0][3].GetDatetime(), DateTime(monday.date().year(), monday.date().month(), monday.date().day()));
        EXPECT_EQ(rows[0][4].GetInt(), DateReference::DateDiff(Expression::DP_DAY, first, moment, 0));
    }
}

} // namespace
