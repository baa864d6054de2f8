// Whole queries pushed to each leaf equal the engine's evaluation of them in memory: selections
// with AND, OR and NOT over NULLs, aggregations with and without groups, orders with NULLs and ties
// and a top n, inner and left joins on NULL keys, a join across two connections; the statement log
// holds each pushed operator and the leaf reads no more rows than the pushed query answers.
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/dialects/QueryCompilerLeaves.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <tuple>

namespace {

using namespace QueryCompilerReal;
using namespace LogicalQuery;

constexpr const char16_t *kOrders = u"qc_q_orders";
constexpr const char16_t *kRegions = u"qc_q_regions";

std::vector<std::string> Tables(const Leaf &leaf)
{
    const Server server = leaf.server;
    const bool mariadb = server == Server::MariaDb;
    const std::string text = mariadb ? "VARCHAR(64) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin" : "TEXT";
    const std::string real = server == Server::Postgres ? "DOUBLE PRECISION" : mariadb ? "DOUBLE" : "REAL";
    // Only PostgreSQL stores NaN (MariaDB refuses it, SQLite stores NULL): there a NaN amount joins
    // the rows, which every case then compares and orders as the engine does.
    const std::string nanRow =
        server == Server::Postgres ? ", (9, 'Oslo', 'NaN', 3, '2024-03-02'), (10, NULL, 'NaN', NULL, NULL)" : "";
    return {"DROP TABLE IF EXISTS qc_q_orders", "DROP TABLE IF EXISTS qc_q_regions",
        "CREATE TABLE qc_q_orders (k INTEGER NOT NULL, region " + text + ", amount " + real +
            ", qty INTEGER, day DATE)",
        "INSERT INTO qc_q_orders VALUES (1, 'K\xC3\xB6ln', 12.5, 2, '2024-01-05'), (2, 'K\xC3\xB6ln', 3.25, NULL, "
        "'2024-01-06'), (3, '\xE6\x9D\xB1\xE4\xBA\xAC', 40, 1, NULL), (4, NULL, 7.75, 5, '2024-02-01'), (5, 'Oslo', "
        "NULL, 2, '2024-02-02'), (6, '\xE6\x9D\xB1\xE4\xBA\xAC', 0.5, 2, '2024-02-02'), (7, NULL, 99, 1, "
        "'2024-03-01'), (8, 'Oslo', 12.5, NULL, '2024-03-01')" +
            nanRow,
        "CREATE TABLE qc_q_regions (code " + text + ", label " + text + ")",
        "INSERT INTO qc_q_regions VALUES ('K\xC3\xB6ln', 'west'), ('\xE6\x9D\xB1\xE4\xBA\xAC', 'east'), "
        "('Nowhere', 'none'), (NULL, 'unknown')"};
}

LogicalOpRef Joined(QueryJoinType type)
{
    return std::make_shared<JoinLogicalOp>(Table(kOrders), Table(kRegions), type,
        std::vector<LogicalExpRef>{Call(u"=", {Field(u"region"), Field(u"code")})});
}

// How the rows of a case compare: as sets, in order, or in the order of a key with ties in any order
// (the column of the key; a top n's rows any of the tied ones).
enum class Order { None, Exact, ByKey, TopByKey };

struct QueryCase
{
    const char *name;
    std::function<LogicalOpRef()> query;
    Order order;
    size_t keyColumn;
    // What the pushed statement holds where the whole query is pushed.
    std::vector<std::string> operators;
};

// amount compared with a number: the NaN rows answer as PostgreSQL orders NaN, equal to itself and
// above every number. A NaN literal is not pushed: its case runs in memory on both sides.
QueryCase Compared(const char *name, const char16_t *comparison, double value = 12.5)
{
    return {name,
        [comparison, value] {
            return std::make_shared<SelectLogicalOp>(
                Table(kOrders), Call(comparison, {Field(u"amount"), Number(value)}));
        },
        Order::None, 0, {"WHERE"}};
}

const QueryCase kCases[] = {
    Compared("amount = 12.5", u"="),
    Compared("amount <> 12.5", u"<>"),
    Compared("amount < 12.5", u"<"),
    Compared("amount <= 12.5", u"<="),
    Compared("amount > 12.5", u">"),
    Compared("amount >= 12.5", u">="),
    Compared("amount = NaN", u"=", std::numeric_limits<double>::quiet_NaN()),
    Compared("amount > NaN", u">", std::numeric_limits<double>::quiet_NaN()),
    {"AND, OR and NOT over NULLs",
        [] {
            return std::make_shared<SelectLogicalOp>(Table(kOrders),
                Call(u"OR",
                    {Call(u"AND",
                         {Call(u"=", {Field(u"region"), Text(TString(u"K\u00F6ln"))}),
                             Call(u"NOT", {Call(u">", {Field(u"amount"), Number(5)})})}),
                        Call(u"NOT", {Call(u"=", {Field(u"region"), Text(TString(u"Oslo"))})})}));
        },
        Order::None, 0, {"WHERE", "NOT", " OR "}},
    {"aggregations without groups, COUNT of columns with NULLs",
        [] {
            return std::make_shared<AggregateLogicalOp>(Table(kOrders), QueryBindings{},
                QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"amount")})},
                    {Name(u"c"), Call(u"COUNT", {Field(u"region")})}, {Name(u"s"), Call(u"SUM", {Field(u"qty")})},
                    {Name(u"a"), Call(u"AVG", {Field(u"amount")})}, {Name(u"lo"), Call(u"MIN", {Field(u"region")})},
                    {Name(u"hi"), Call(u"MAX", {Field(u"day")})}});
        },
        Order::None, 0, {"COUNT(", "SUM(", "AVG(", "MIN(", "MAX("}},
    {"a group by with a NULL key, and HAVING",
        [] {
            auto grouped =
                std::make_shared<AggregateLogicalOp>(Table(kOrders), QueryBindings{{Name(u"region"), Field(u"region")}},
                    QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"k")})},
                        {Name(u"s"), Call(u"SUM", {Field(u"amount")})}, {Name(u"m"), Call(u"MAX", {Field(u"qty")})}});
            return std::make_shared<SelectLogicalOp>(
                grouped, Call(u"OR", {Call(u">", {Field(u"n"), Number(1)}), Call(u"ISNULL", {Field(u"region")})}));
        },
        Order::None, 0, {"GROUP BY", "HAVING"}},
    {"an order with NULLs and ties",
        [] {
            return std::make_shared<OrderLogicalOp>(Table(kOrders), QueryOrderBys{{Field(u"region"), true}});
        },
        Order::ByKey, 1, {"ORDER BY"}},
    {"a descending order with NULLs and ties",
        [] {
            return std::make_shared<OrderLogicalOp>(Table(kOrders), QueryOrderBys{{Field(u"qty"), false}});
        },
        Order::ByKey, 3, {"ORDER BY"}},
    {"a top n with ties",
        [] {
            return std::make_shared<TopNLogicalOp>(Table(kOrders), 3, QueryOrderBys{{Field(u"amount"), false}});
        },
        Order::TopByKey, 2, {"ORDER BY", "LIMIT 3"}},
    {"a top n of two keys",
        [] {
            return std::make_shared<TopNLogicalOp>(
                Table(kOrders), 4, QueryOrderBys{{Field(u"day"), true}, {Field(u"k"), false}});
        },
        Order::Exact, 0, {"ORDER BY", "LIMIT 4"}},
    {"an inner join on NULL keys", [] { return Joined(QueryJoinType::Inner); }, Order::None, 0, {"INNER JOIN"}},
    {"a left join on NULL keys", [] { return Joined(QueryJoinType::Left); }, Order::None, 0, {"LEFT OUTER JOIN"}},
    {"a filter and a group by over a join",
        [] {
            auto filtered = std::make_shared<SelectLogicalOp>(
                Joined(QueryJoinType::Left), Call(u"NOT", {Call(u"=", {Field(u"label"), Text(TString(u"none"))})}));
            return std::make_shared<AggregateLogicalOp>(filtered, QueryBindings{{Name(u"label"), Field(u"label")}},
                QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"k")})}});
        },
        Order::None, 0, {"LEFT OUTER JOIN", "WHERE", "GROUP BY"}},
};

// A row's template under a top n: the engine has no UPPER, the probe reads the row's text for each
// value the engine's top n gives.
LogicalOpRef TopOfUpper(const QueryExpressionRef &region)
{
    auto upper = std::make_shared<ProjectLogicalOp>(
        Table(kOrders), QueryBindings{{Name(u"k"), Field(u"k")}, {Name(u"u"), region}});
    return std::make_shared<TopNLogicalOp>(upper, 3, QueryOrderBys{{Field(u"k"), false}});
}

using QueryCompilerRealQueries = LeafSuite<&Tables>;

void ExpectSameRows(const QueryCase &testCase, std::vector<std::vector<std::string>> read,
    std::vector<std::vector<std::string>> expected)
{
    const auto keys = [&testCase](const std::vector<std::vector<std::string>> &rows) {
        std::vector<std::string> column;
        for (const std::vector<std::string> &row : rows)
            column.push_back(row.at(testCase.keyColumn));
        return column;
    };
    switch (testCase.order) {
    case Order::Exact:
        EXPECT_EQ(read, expected);
        return;
    case Order::ByKey:
        EXPECT_EQ(keys(read), keys(expected));
        break;
    case Order::TopByKey:
        EXPECT_EQ(keys(read), keys(expected));
        // Which of the rows tied at the last key come is the server's choice.
        return;
    case Order::None:
        break;
    }
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
}

TEST_F(QueryCompilerRealQueries, EachQueryGivesTheEnginesAnswerAndItsOperatorsReachTheServer)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const std::vector<FederatedTable> pushed{leaf->Table(kOrders, true), leaf->Table(kRegions, true)};
        const std::vector<FederatedTable> inMemory{leaf->Table(kOrders, false), leaf->Table(kRegions, false)};
        size_t whole = 0;
        for (const QueryCase &testCase : kCases) {
            SCOPED_TRACE(testCase.name);
            const LogicalOpRef query = testCase.query();
            RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*query);
            const std::vector<std::vector<std::string>> expected = CanonicalRows(*evaluated);
            const std::optional<PushedQuery> compiled = QueryCompiler(pushed).Compile(*query);
            std::vector<std::vector<std::string>> read;
            const std::string log = leaf->LogDuring([&] {
                leaf->protocol->Reset();
                RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
                read = CanonicalRows(*rows);
            });
            ExpectSameRows(testCase, read, expected);
            if (!compiled)
                continue;
            // Pushed whole: one statement holding each operator, and only its answer read.
            ++whole;
            EXPECT_EQ(leaf->protocol->Statements().size(), 1u);
            EXPECT_EQ(leaf->protocol->RowsRead(), read.size());
            for (const std::string &part : testCase.operators)
                EXPECT_NE(log.find(part), std::string::npos) << part << " in\n" << log;
        }
        // Only the filters on a NaN literal, and the orders of a key that may hold NULL where the
        // dialect puts NULLs last ascending, stay in memory.
        const size_t nanLiterals = 2;
        const size_t ordersOfNullableKeys = 4;
        EXPECT_GE(whole,
            std::size(kCases) - nanLiterals - (leaf->dialect->OrderByPutsNullsFirst() ? 0 : ordersOfNullableKeys));
        std::cout << leaf->name << ": " << whole << " of " << std::size(kCases) << " queries pushed whole\n";
    }
}

// The classes whose literal of non-ASCII text is not the column's text on the MariaDB fixture's
// Unicode connection, by design: there the probe's UPPER of the literal differs from the server's
// UPPER of the column, which is the engine's.
const std::pair<const char *, const char *> kLiteralDisagreements[] = {
    {"MariaDB 4.0", "an 8-bit driver's text: each UTF-8 byte written as one character"},
};

TEST_F(QueryCompilerRealQueries, ARowsTemplateUnderATopNIsTheProbesText)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const std::vector<FederatedTable> pushed{leaf->Table(kOrders, true)};
        const std::vector<FederatedTable> inMemory{leaf->Table(kOrders, false)};
        RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*TopOfUpper(Field(u"region")));
        std::vector<std::vector<std::string>> expected = CanonicalRows(*evaluated);
        const Expression::FunctionRef upper =
            leaf->dialect->ResolveDependentFunction({u"UPPER", {Expression::Type::Str}}, true);
        ASSERT_TRUE(upper);
        const auto differs = std::find_if(std::begin(kLiteralDisagreements), std::end(kLiteralDisagreements),
            [&leaf](const auto &known) { return leaf->name == known.first; });
        // The probe's text of a value as a leaf's dialect writes it.
        const auto probed = [&upper](const Leaf &by, const std::string &value) {
            const std::unique_ptr<BaseDialect::DataValueFormatter> formatter(by.dialect->MakeDataValueFormatter());
            DataValue(GetUnknownCollation(), TString::fromUtf8(value)).Accept(*formatter);
            return Canonical(
                by.probe->Select(upper->Format({Expression::FormatArgument(formatter->GetResult())}, false)),
                DT_STRING);
        };
        const auto unicode = std::find_if(s_leaves.begin(), s_leaves.end(),
            [](const std::unique_ptr<Leaf> &other) { return other->name == "MariaDB 4.1 Unicode driver"; });
        for (std::vector<std::string> &row : expected) {
            if (row[1] == "<null>")
                continue;
            const bool ascii = std::all_of(row[1].begin(), row[1].end(), [](char byte) { return byte >= 0; });
            const std::string value = row[1];
            row[1] = probed(*leaf, value);
            if (differs != std::end(kLiteralDisagreements) && !ascii) {
                ASSERT_NE(unicode, s_leaves.end());
                // The Unicode driver's literal is the text itself.
                row[1] = probed(**unicode, value);
                EXPECT_NE(probed(*leaf, value), row[1]) << "now agrees: " << differs->second;
            }
        }
        const LogicalOpRef query = TopOfUpper(Call(u"UPPER", {Field(u"region")}));
        ASSERT_TRUE(QueryCompiler(pushed).Compile(*query));
        std::vector<std::vector<std::string>> read;
        const std::string log = leaf->LogDuring([&] {
            leaf->protocol->Reset();
            RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
            read = CanonicalRows(*rows);
        });
        EXPECT_EQ(read, expected);
        EXPECT_EQ(leaf->protocol->RowsRead(), 3u);
        for (const char *part : {"UPPER(", "ORDER BY", "LIMIT 3"})
            EXPECT_NE(log.find(part), std::string::npos) << part << " in\n" << log;
    }
}

// The orders on the leaf's link and the regions on a second one, as two connections of a federated
// source read them: that link, and the tables pushed and read whole.
std::tuple<RefCntPtr<CountingProtocol>, std::vector<FederatedTable>, std::vector<FederatedTable>> OverTwoLinks(
    const Leaf &leaf)
{
    RefCntPtr<CountingProtocol> other = leaf.OpenLink();
    std::vector<FederatedTable> pushed{leaf.Table(kOrders, true), leaf.Table(kRegions, true, other)};
    std::vector<FederatedTable> inMemory{leaf.Table(kOrders, false), leaf.Table(kRegions, false, other)};
    return {std::move(other), std::move(pushed), std::move(inMemory)};
}

// Each side of a join across two connections is pushed with its own filter; the join runs in memory.
TEST_F(QueryCompilerRealQueries, AJoinAcrossConnectionsPushesEachSideWithItsFilter)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        if (leaf->server == Server::Sqlite)
            continue;
        SCOPED_TRACE(leaf->name);
        const auto [other, pushed, inMemory] = OverTwoLinks(*leaf);
        auto orders = std::make_shared<SelectLogicalOp>(Table(kOrders), Call(u">", {Field(u"amount"), Number(1)}));
        auto regions = std::make_shared<SelectLogicalOp>(
            Table(kRegions), Call(u"NOT", {Call(u"=", {Field(u"label"), Text(TString(u"none"))})}));
        const auto query = std::make_shared<JoinLogicalOp>(orders, regions, QueryJoinType::Left,
            std::vector<LogicalExpRef>{Call(u"=", {Field(u"region"), Field(u"code")})});
        EXPECT_FALSE(QueryCompiler(pushed).Compile(*query));
        RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*query);
        std::vector<std::vector<std::string>> expected = CanonicalRows(*evaluated);
        std::vector<std::vector<std::string>> read;
        const std::string log = leaf->LogDuring([&] {
            leaf->protocol->Reset();
            other->Reset();
            RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
            read = CanonicalRows(*rows);
        });
        ExpectSameRows({"", nullptr, Order::None, 0, {}}, read, expected);
        ASSERT_EQ(leaf->protocol->Statements().size(), 1u);
        ASSERT_EQ(other->Statements().size(), 1u);
        EXPECT_NE(leaf->protocol->Statements().front().toUtf8().find("WHERE"), std::string::npos);
        EXPECT_NE(other->Statements().front().toUtf8().find("WHERE"), std::string::npos);
        EXPECT_EQ(other->RowsRead(), 3u);
        if (leaf->IsPostgres()) {
            EXPECT_NE(log.find("'none'"), std::string::npos) << log;
        }
    }
}

// Above a join across two connections, each input's own conjuncts are read with it; what memory
// cannot compute over the join is refused before either connection reads a row.
TEST_F(QueryCompilerRealQueries, AboveAJoinAcrossConnectionsEachSideKeepsItsFilterAndTheRestIsPlannedFirst)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        if (leaf->server == Server::Sqlite)
            continue;
        SCOPED_TRACE(leaf->name);
        const auto [other, pushed, inMemory] = OverTwoLinks(*leaf);
        const auto joined = std::make_shared<JoinLogicalOp>(Table(kOrders), Table(kRegions), QueryJoinType::Inner,
            std::vector<LogicalExpRef>{Call(u"=", {Field(u"region"), Field(u"code")})});
        const auto filtered = std::make_shared<SelectLogicalOp>(joined,
            Call(u"AND",
                {Call(u">", {Field(u"amount"), Number(1)}),
                    Call(u"NOT", {Call(u"=", {Field(u"label"), Text(TString(u"none"))})}),
                    Call(u"OR",
                        {Call(u"=", {Field(u"label"), Text(TString(u"west"))}),
                            Call(u">", {Call(u"*", {Field(u"amount"), Field(u"qty")}), Number(30)})})}));
        RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*filtered);
        const std::vector<std::vector<std::string>> expected = CanonicalRows(*evaluated);
        EXPECT_FALSE(expected.empty());
        leaf->protocol->Reset();
        other->Reset();
        RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*filtered);
        ExpectSameRows({"", nullptr, Order::None, 0, {}}, CanonicalRows(*rows), expected);
        ASSERT_EQ(leaf->protocol->Statements().size(), 1u);
        ASSERT_EQ(other->Statements().size(), 1u);
        EXPECT_NE(leaf->protocol->Statements().front().toUtf8().find("WHERE"), std::string::npos);
        EXPECT_NE(other->Statements().front().toUtf8().find("WHERE"), std::string::npos);
        // Of eight orders six have an amount above 1, and PostgreSQL's two NaN amounts stand above
        // every number; of four regions three are not "none".
        EXPECT_EQ(leaf->protocol->RowsRead(), leaf->server == Server::Postgres ? 8u : 6u);
        EXPECT_EQ(other->RowsRead(), 3u);

        const auto upper = std::make_shared<ProjectLogicalOp>(
            joined, QueryBindings{{Name(u"k"), Field(u"k")}, {Name(u"u"), Call(u"UPPER", {Field(u"label")})}});
        leaf->protocol->Reset();
        other->Reset();
        try {
            FederationEngine(pushed).Eval(*upper);
            ADD_FAILURE() << "UPPER was computed over the join";
        } catch (const DataSourceException &refused) {
            EXPECT_EQ(refused.GetType(), 14);
            EXPECT_NE(refused.GetMessage().toUtf8().find("UPPER"), std::string::npos) << refused.GetMessage().toUtf8();
        }
        EXPECT_TRUE(leaf->protocol->Statements().empty());
        EXPECT_TRUE(other->Statements().empty());
        EXPECT_EQ(leaf->protocol->RowsRead() + other->RowsRead(), 0u);
    }
}

// A decimal of more digits than a double holds is summed by the server exactly, as psql sums it.
TEST_F(QueryCompilerRealQueries, TheSumOfDecimalsIsPsqlsExactSum)
{
    const std::unique_ptr<Leaf> &leaf = s_leaves.front();
    leaf->Run({"DROP TABLE IF EXISTS qc_q_exact", "CREATE TABLE qc_q_exact (g INTEGER, v NUMERIC(30,10))",
        "INSERT INTO qc_q_exact VALUES (1, 12345678901234567890.1234567891), (1, 0.0000000009), (1, NULL), "
        "(2, -5), (2, 99999999999999999999.9999999999)"});
    for (const std::unique_ptr<Leaf> &postgres : s_leaves) {
        if (!postgres->IsPostgres())
            continue;
        SCOPED_TRACE(postgres->name);
        const std::vector<FederatedTable> pushed{postgres->Table(u"qc_q_exact", true)};
        const auto sums = std::make_shared<OrderLogicalOp>(
            std::make_shared<AggregateLogicalOp>(Table(u"qc_q_exact"), QueryBindings{{Name(u"g"), Field(u"g")}},
                QueryBindings{{Name(u"s"), Call(u"SUM", {Field(u"v")})}, {Name(u"n"), Call(u"COUNT", {Field(u"v")})}}),
            QueryOrderBys{{Field(u"g"), true}});
        RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*sums);
        EXPECT_EQ(CorTest::Rows(*rows),
            CorTest::PsqlRows("SELECT g, SUM(v), COUNT(v) FROM qc_q_exact GROUP BY g ORDER BY g"));
    }
}

// Text under the column's own linguistic collation is pushed, and its order is the server's, where
// the engine would order by code point.
TEST_F(QueryCompilerRealQueries, AnOrderOfTextUnderALinguisticCollationIsTheServers)
{
    const std::unique_ptr<Leaf> &leaf = s_leaves.front();
    ASSERT_TRUE(leaf->IsPostgres());
    leaf->Run({"DROP TABLE IF EXISTS qc_q_words", "CREATE TABLE qc_q_words (word TEXT COLLATE \"en-x-icu\" NOT NULL)",
        "INSERT INTO qc_q_words VALUES ('b'), ('A'), ('\xC3\xA4'), ('Z'), ('a'), ('B')"});
    const std::vector<std::string> servers =
        CorTest::PsqlRows("SELECT word FROM qc_q_words ORDER BY word DESC LIMIT 5");
    // UTF-8 orders its bytes as the code points.
    std::vector<std::string> byCodePoint = CorTest::PsqlRows("SELECT word FROM qc_q_words");
    std::sort(byCodePoint.rbegin(), byCodePoint.rend());
    byCodePoint.resize(5);
    ASSERT_NE(byCodePoint, servers) << "the collation orders as the code points do";
    for (const std::unique_ptr<Leaf> &postgres : s_leaves) {
        if (!postgres->IsPostgres())
            continue;
        SCOPED_TRACE(postgres->name);
        const std::vector<FederatedTable> pushed{postgres->Table(u"qc_q_words", true)};
        const auto query =
            std::make_shared<TopNLogicalOp>(Table(u"qc_q_words"), 5, QueryOrderBys{{Field(u"word"), false}});
        ASSERT_TRUE(QueryCompiler(pushed).Compile(*query));
        RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
        EXPECT_EQ(CorTest::Rows(*rows), servers);
    }
}

} // namespace
