// Comparisons of a date, a datetime and an integer column with literals and with each other, pushed
// to each leaf, equal the engine's evaluation in memory: a date beside a datetime compares as its
// midnight, the first and last dates, NULL dates and datetimes with fractions among the inputs.
// The classes with a date-to-datetime conversion push every one of them whole.
#include "platform/corcore/DateTime.h"
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/dialects/QueryCompilerLeaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace QueryCompilerReal;
using namespace LogicalQuery;

constexpr const char16_t *kDated = u"qc_dates";

// The rows sit on the edges of the comparisons. Keys 4 and 5 share a date, but only key 5's
// datetime is exactly its midnight; key 6's datetime falls one millisecond before its date; key 7
// has a date and no datetime. Changing a value changes which cases still tell a right answer from
// a wrong one.
std::vector<std::string> DatedTable(const Leaf &leaf)
{
    const bool mariadb = leaf.server == Server::MariaDb;
    // MariaDB's TIMESTAMP doesn't reach the years 1 and 9999, so DATETIME is used there. The three
    // digits keep the .999 of key 6 from being rounded or dropped.
    const std::string timestamp = mariadb ? "DATETIME(3)" : "TIMESTAMP(3)";
    return {"DROP TABLE IF EXISTS qc_dates",
        "CREATE TABLE qc_dates (k INTEGER NOT NULL, i BIGINT, d DATE, t " +
            (leaf.server == Server::Sqlite ? std::string("TIMESTAMP") : timestamp) + ")",
        "INSERT INTO qc_dates VALUES (1, NULL, NULL, NULL), (2, 0, '0001-01-01', '0001-01-01 00:00:00'), "
        "(3, 5, '9999-12-31', '9999-12-31 23:59:59'), (4, 7, '2024-02-29', '2024-02-29 00:00:00.500'), "
        "(5, 42, '2024-02-29', '2024-02-29 00:00:00'), (6, -3, '2000-03-01', '2000-02-29 23:59:59.999'), "
        "(7, 1, '1999-12-31', NULL)"};
}

// DT_DATE is named so that the literal is typed as a date; Datetime below gives no type to its
// value.
QueryExpressionRef Date(int year, int month, int day)
{
    return new LiteralQueryExpression(DataValue(DateTime(year, month, day), DT_DATE));
}

QueryExpressionRef Datetime(int year, int month, int day, int hour, int minute, int second, double fraction)
{
    return new LiteralQueryExpression(DataValue(DateTime(year, month, day, hour, minute, second, fraction)));
}

LogicalOpRef Where(QueryExpressionRef predicate)
{
    return std::make_shared<SelectLogicalOp>(Table(kDated), std::move(predicate));
}

struct DateCase
{
    const char *name;
    // Kept as a function so that the static table builds no query nodes at start-up, and each leaf
    // gets a fresh tree.
    std::function<LogicalOpRef()> query;
    // Whether a class without rows of dates beside datetimes writes it.
    bool mixed;
    // Whether it turns on a datetime's fractions, which SQLite's DATETIME() drops: the MarkLogic
    // rows, run on SQLite in its place, compare datetimes through it.
    bool fractions = false;
};

const DateCase kDateCases[] = {
    {"a date from a literal on",
        [] {
            return Where(Call(u">=", {Field(u"d"), Date(2000, 1, 1)}));
        },
        false},
    {"a range of dates",
        [] {
            return Where(Call(
                u"AND", {Call(u">=", {Field(u"d"), Date(1999, 12, 31)}), Call(u"<", {Field(u"d"), Date(2024, 3, 1)})}));
        },
        false},
    {"the first date",
        [] {
            return Where(Call(u"=", {Field(u"d"), Date(1, 1, 1)}));
        },
        false},
    {"up to the last date",
        [] {
            return Where(Call(u"<=", {Field(u"d"), Date(9999, 12, 31)}));
        },
        false},
    {"a NULL date",
        [] {
            // A comparison with NULL is true for no row, so the right answer is empty, even for
            // the rows that have a date.
            return Where(Call(u"<>", {Field(u"d"), new LiteralQueryExpression(DataValue::MakeNull(DT_DATE))}));
        },
        false},
    {"a date before a datetime column",
        [] {
            // Keys 3 and 4 qualify. Key 4 does so only by its half second, and would be lost if
            // the fraction were dropped.
            return Where(Call(u"<", {Field(u"d"), Field(u"t")}));
        },
        true, true},
    {"a date equal to a datetime column",
        [] {
            return Where(Call(u"=", {Field(u"t"), Field(u"d")}));
        },
        true, true},
    {"a datetime column from a date literal on",
        [] {
            // Not marked for fractions: key 4 at 00:00:00.500 is on or after midnight with or
            // without its half second.
            return Where(Call(u">=", {Field(u"t"), Date(2024, 2, 29)}));
        },
        true},
    {"a date column after a datetime with fractions",
        [] {
            return Where(Call(u">", {Field(u"d"), Datetime(2000, 2, 29, 23, 59, 59, 0.5)}));
        },
        true},
    {"a datetime with fractions equal to a date",
        [] {
            // No row matches, since a date stands for its midnight. With the quarter second
            // dropped, keys 4 and 5 would match.
            return Where(Call(u"=", {Datetime(2024, 2, 29, 0, 0, 0, 0.25), Field(u"d")}));
        },
        true, true},
    {"an integer and a number",
        [] {
            return Where(Call(u">", {Field(u"i"), Number(4.5)}));
        },
        false},
    {"an integer and the key",
        [] {
            return Where(Call(u">=", {Field(u"i"), Field(u"k")}));
        },
        false},
};

// The classes whose tables have a date-to-datetime conversion.
bool ConvertsDates(const Leaf &leaf)
{
    // rfind with position 0 tests for a prefix, so every PostgreSQL or MariaDB leaf counts except
    // the generic one of each. Any other name, SQLite's included, gives false.
    return leaf.name.rfind("PostgreSQL", 0) == 0 ? leaf.name != "PostgreSQL generic"
                                                 : leaf.name.rfind("MariaDB", 0) == 0 && leaf.name != "MariaDB generic";
}

// The queries ask for no order, so the rows from a server and from memory are sorted before they
// are compared.
std::vector<std::vector<std::string>> SortedDateRows(std::vector<std::vector<std::string>> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

using QueryCompilerRealDates = LeafSuite<&DatedTable>;

TEST_F(QueryCompilerRealDates, DateComparisonsGiveTheEnginesAnswerAndThePostgreSQLAndMySQLClassesPushThem)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const std::vector<FederatedTable> pushed{leaf->Table(kDated, true)};
        // The same table with pushing turned off, so the engine computes the expected answer
        // itself from the same data.
        const std::vector<FederatedTable> inMemory{leaf->Table(kDated, false)};
        for (const DateCase &testCase : kDateCases) {
            SCOPED_TRACE(testCase.name);
            const LogicalOpRef query = testCase.query();
            RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*query);
            const std::vector<std::vector<std::string>> expected = SortedDateRows(CanonicalRows(*evaluated));
            TString reason;
            // Compiled separately because Eval gives rows either way: a right answer alone would
            // not show whether the query was pushed. The reason is kept for the failure message
            // below.
            const bool compiled = QueryCompiler(pushed).Compile(*query, &reason).has_value();
            std::vector<std::vector<std::string>> read;
            const std::string log = leaf->LogDuring([&] {
                // The count of rows read must start from zero here, or the check against
                // read.size() would include earlier queries.
                leaf->protocol->Reset();
                RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
                read = SortedDateRows(CanonicalRows(*rows));
            });
            if (!(testCase.fractions && leaf->name == "SQLite MarkLogic")) {
                EXPECT_EQ(read, expected);
            }
            // A class without the conversion may leave a mixed comparison to the engine; its
            // answer has still been checked above.
            if (ConvertsDates(*leaf) || !testCase.mixed) {
                EXPECT_TRUE(compiled) << reason.toUtf8();
            }
            if (!compiled)
                continue;
            EXPECT_NE(log.find("WHERE"), std::string::npos) << log;
            // When the filter ran on the server, no more rows arrive than the result holds.
            // Filtering in memory would have read all seven.
            EXPECT_EQ(leaf->protocol->RowsRead(), read.size());
        }
    }
}

TEST_F(QueryCompilerRealDates, ADateComparedWithATextIsAnErrorOfTheQuery)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const LogicalOpRef query = Where(Call(u">=", {Field(u"d"), Text(TString(u"2024-01-01"))}));
        for (const bool pushed : {false, true}) {
            const std::vector<FederatedTable> tables{leaf->Table(kDated, pushed)};
            // Only queries left to the engine are checked for the error; a set of tables for which
            // the query compiles is passed over.
            if (QueryCompiler(tables).Compile(*query))
                continue;
            try {
                FederationEngine(tables).Eval(*query);
                // ADD_FAILURE records the failure without throwing, so the handler below can't
                // swallow it.
                ADD_FAILURE() << "a date was compared with a text";
            } catch (const DataSourceException &refused) {
                EXPECT_EQ(refused.GetType(), 14) << refused.GetMessage().toUtf8();
            }
        }
    }
}

// The scalar functions the engine computes over rows give what each leaf's rows give for them.
TEST_F(QueryCompilerRealDates, TheEnginesScalarFunctionsGiveTheServersAnswer)
{
    // Each binding becomes a query of its own, so one that a class can't push doesn't hide the
    // others. For pick, key 2 has i = 0 and gives its k, 2, while key 3 has i = 5 and gives 5.
    const QueryBindings bindings{{Name(u"k"), Field(u"k")}, {Name(u"twice"), Call(u"*", {Field(u"i"), Int(2)})},
        {Name(u"sum"), Call(u"+", {Field(u"i"), Field(u"k")})}, {Name(u"less"), Call(u"-", {Field(u"k"), Field(u"i")})},
        {Name(u"ratio"), Call(u"/", {Field(u"i"), Field(u"k")})},
        {Name(u"pick"), Call(u"IIF", {Call(u">", {Field(u"i"), Int(3)}), Field(u"i"), Field(u"k")})},
        {Name(u"year"), Call(u"YEAR", {Field(u"d")})}, {Name(u"month"), Call(u"MONTH", {Field(u"t")})},
        {Name(u"quarter"), Call(u"DATEPART", {Text(TString(u"quarter")), Field(u"d")})},
        {Name(u"weekday"), Call(u"DATEPART", {Text(TString(u"weekday")), Field(u"d")})},
        {Name(u"hour"), Call(u"DATEPART", {Text(TString(u"hour")), Field(u"t")})}};
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        for (const QueryBinding &binding : bindings) {
            SCOPED_TRACE(binding.first.GetFullValue().toUtf8());
            // The key goes first in each row, so a value that ends up beside the wrong row shows
            // after sorting.
            const LogicalOpRef query =
                std::make_shared<ProjectLogicalOp>(Table(kDated), QueryBindings{{Name(u"key"), Field(u"k")}, binding});
            const std::vector<FederatedTable> pushed{leaf->Table(kDated, true)};
            if (!QueryCompiler(pushed).Compile(*query)) {
                // Only the PostgreSQL classes with the conversion must push every binding; the
                // others may decline and are skipped.
                EXPECT_FALSE(ConvertsDates(*leaf) && leaf->IsPostgres());
                continue;
            }
            // The MySQL tables convert an integer to a real as a decimal of four more digits.
            if (binding.first == Name(u"ratio") && ConvertsDates(*leaf) && !leaf->IsPostgres())
                continue;
            // Evaluated outside the try block, so an error of the engine itself fails the test
            // instead of passing for one of the server's.
            RefCntPtr<TupleSource> evaluated = FederationEngine({leaf->Table(kDated, false)}).Eval(*query);
            std::vector<std::vector<std::string>> read;
            try {
                RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
                read = SortedDateRows(CanonicalRows(*rows));
            } catch (const DataSourceException &failed) {
                // A row the generic class takes from the driver's report that the server lacks
                // (SQLite's YEAR) has no answer to compare with.
                EXPECT_FALSE(leaf->IsPostgres()) << failed.GetMessage().toUtf8();
                continue;
            }
            EXPECT_EQ(read, SortedDateRows(CanonicalRows(*evaluated)));
        }
    }
}

} // namespace
