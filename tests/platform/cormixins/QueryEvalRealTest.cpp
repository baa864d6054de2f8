// The federation engine over a real PostgreSQL table: each query's rows equal what psql gives
// for the same question, and names from a query document never reach the server.
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using namespace OdbcProtocolTesting;
using namespace LogicalQuery;
using CorTest::PsqlRows;
using CorTest::Rows;

// The statements in kSetup and the expected SQL spell this table name out instead of using the
// constant, which serves the remote name in SetUp. A rename has to change all of those texts
// together, as well as kReadOfOrders.
constexpr const char *kTable = "query_eval_orders";

// Run in order before each test of the fixture, so a test starts from the same seven rows even if
// an earlier run left the table behind. The NULLs are placed on purpose for the cases: regions of
// rows 4 and 7 form a NULL group, row 5 is the sole Oslo row and has no amount, row 4 has no big.
// Non-ASCII text is given as UTF-8 bytes here and as UTF-16 in the queries, and the two spellings
// must stay the same words.
const char *const kSetup[] = {
    "DROP TABLE IF EXISTS query_eval_orders",
    "CREATE TABLE query_eval_orders (id integer, region text, amount numeric(10,2), big numeric(30,10))",
    "INSERT INTO query_eval_orders VALUES (1, 'K\xC3\xB6ln', 12.50, 1.5), (2, 'K\xC3\xB6ln', 3.25, 2),"
    " (3, '\xE6\x9D\xB1\xE4\xBA\xAC', 40.00, 3), (4, NULL, 7.75, NULL), (5, 'Oslo', NULL, 5),"
    " (6, '\xE6\x9D\xB1\xE4\xBA\xAC', 0.50, 6), (7, NULL, 99.00, 7)",
};

// The metadata carries just a name and a data type; the OLE DB type stays DBTYPE_EMPTY. Remote
// tables pass DT_UNKNOWN, while the inline tuples of Regions state DT_STRING.
MetadataRecord Column(const char16_t *name, DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_EMPTY, type);
}

// Reads a column of the operator below. The returned reference takes the new node, so callers pass
// the result straight into a call or binding.
QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

// The function name is not checked here. A tree with an unknown or hostile function builds without
// complaint, and the refusal comes when the query is evaluated, which the hostile name test relies
// on.
QueryExpressionRef Call(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

// The literal is a double, so bounds compared for equality should have an exact binary form, as
// 3.25 and 40 do. NaN is accepted too and is used below for a filter that has no SQL form.
QueryExpressionRef Number(double value)
{
    return new LiteralQueryExpression(DataValue(value));
}

QueryExpressionRef Text(const char16_t *text)
{
    return new LiteralQueryExpression(DataValue(GetUnknownCollation(), TString(text)));
}

// Names the output side of a binding, where Field is the expression that is read: in
// {Name(u"total"), Call(u"SUM", ...)} the operators above refer to the sum as total.
FieldName Name(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// Holds just the name, which is looked up at evaluation. The same tree therefore runs against the
// hand-built table of QueryEval and against the relation named orders in QueryEvalDefinition, and
// both must keep that name.
LogicalOpRef Orders()
{
    return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"orders")));
}

// Inline rows to join with Orders, with unmatched rows on both sides: Nowhere is no region of the
// table, and Oslo and the NULL regions have no code here. The expected SQL of the join cases
// repeats these three rows in a VALUES list, so an edit here must be made there as well.
LogicalOpRef Regions()
{
    auto columns =
        std::make_shared<QueryColumns>(QueryColumns{Column(u"code", DT_STRING), Column(u"label", DT_STRING)});
    auto text = [](const char16_t *value) { return DataValue(GetUnknownCollation(), TString(value)); };
    // Values are matched to the columns by position: code first, then label.
    auto rows = std::make_shared<QueryRows>(QueryRows{new Tuple({text(u"K\u00F6ln"), text(u"west")}),
        new Tuple({text(u"\u6771\u4EAC"), text(u"east")}), new Tuple({text(u"Nowhere"), text(u"none")})});
    return std::make_shared<TuplesLogicalOp>(columns, rows, nullptr, TString());
}

// Evaluates logical queries with an engine whose table space is a single hand-written table,
// orders, over a live PostgreSQL connection. No data source definition is involved; the derived
// fixture adds that.
class QueryEval : public ::testing::Test
{
protected:
    // Creates the table through the same protocol the engine then reads with, so the rows exist
    // before the engine is built. The local name orders differs from the remote
    // public.query_eval_orders, which shows in the generated SQL.
    void SetUp() override
    {
        m_protocol = TestOdbcProtocol::Create(PostgresAttributes());
        for (const char *statement : kSetup)
            m_protocol->RunQuery(RawQuery(TString::fromUtf8(statement), true, false, false, true), {});
        FederatedTable table;
        table.name = QualifiedName::ParseUnquoted(TString(u"orders"));
        table.remoteName = QualifiedName({u"public", TString::fromUtf8(kTable)});
        table.protocol = m_protocol;
        // A plain pointer to the fixture's member, so the dialect has to outlive the engine that
        // is given this table.
        table.dialect = &m_dialect;
        // The types are left as DT_UNKNOWN, so the definition here says nothing of amount and big
        // being decimals of different precision.
        for (const char16_t *name : {u"id", u"region", u"amount", u"big"})
            table.columns.push_back(Column(name, DT_UNKNOWN));
        m_engine = std::make_unique<FederationEngine>(std::vector<FederatedTable>{table});
    }

    // Reads the source to its end while it is still held, and gives the rows as strings in the
    // form PsqlRows uses, so the two lists can be compared directly.
    std::vector<std::string> Eval(const LogicalOp &query)
    {
        RefCntPtr<TupleSource> rows = m_engine->Eval(query);
        return Rows(*rows);
    }

    // Declared before m_engine because members are destroyed in reverse order: the engine goes
    // first, then the protocol, then the dialect that the table points to.
    SQLDialect m_dialect{TString(u"cortest-odbc"), VersionNumber(15, 0)};
    RefCntPtr<IProtocol> m_protocol;
    std::unique_ptr<FederationEngine> m_engine;
};

// One question asked twice, as a logical query and as SQL for psql. Results are compared as
// ordered lists, so a case that can return several rows needs an order without ties on both sides.
// Amounts are cast to float8 in the SQL because psql would print the numeric as 40.00 where the
// double is 40.
struct EvalCase
{
    const char *name;
    // A factory, not a finished tree: the nodes are built when a test asks for them, not during
    // static initialization, and each call gives a fresh tree.
    std::function<LogicalOpRef()> query;
    const char *sql;
};

const EvalCase kCases[] = {
    {"restrict, project, aggregate and top n with a NULL group",
        [] {
            auto select = std::make_shared<SelectLogicalOp>(Orders(), Call(u">", {Field(u"amount"), Number(1)}));
            auto project = std::make_shared<ProjectLogicalOp>(
                select, QueryBindings{{Name(u"region"), Field(u"region")}, {Name(u"amount"), Field(u"amount")}});
            auto aggregate =
                std::make_shared<AggregateLogicalOp>(project, QueryBindings{{Name(u"region"), Field(u"region")}},
                    QueryBindings{{Name(u"total"), Call(u"SUM", {Field(u"amount")})},
                        {Name(u"n"), Call(u"COUNT", {Field(u"amount")})}});
            // The flag in each order entry is true for ascending. Ascending order here puts NULL
            // first, while PostgreSQL puts it last by default, hence NULLS FIRST in the expected
            // SQL.
            return std::make_shared<TopNLogicalOp>(
                aggregate, 2, QueryOrderBys{{Field(u"total"), false}, {Field(u"region"), true}});
        },
        "SELECT region, SUM(amount)::float8, COUNT(amount) FROM query_eval_orders WHERE amount > 1 "
        "GROUP BY region ORDER BY 2 DESC, region NULLS FIRST LIMIT 2"},
    {"no rows: one row of NULL and 0",
        [] {
            // No amount exceeds 1000, so the aggregate gets no input. Without group bindings it
            // must still give one row: NULL for SUM and MIN, 0 for COUNT.
            auto select = std::make_shared<SelectLogicalOp>(Orders(), Call(u">", {Field(u"amount"), Number(1000)}));
            return std::make_shared<AggregateLogicalOp>(select, QueryBindings{},
                QueryBindings{{Name(u"total"), Call(u"SUM", {Field(u"amount")})},
                    {Name(u"n"), Call(u"COUNT", {Field(u"id")})}, {Name(u"low"), Call(u"MIN", {Field(u"region")})}});
        },
        "SELECT SUM(amount)::float8, COUNT(id), MIN(region) FROM query_eval_orders WHERE amount > 1000"},
    {"non-ASCII text compared",
        [] {
            // Rows 3 and 6 match. The literal is UTF-16 here and UTF-8 bytes in the SQL, so a
            // wrong conversion on the way to the server would leave the result empty.
            auto select =
                std::make_shared<SelectLogicalOp>(Orders(), Call(u"=", {Field(u"region"), Text(u"\u6771\u4EAC")}));
            auto project = std::make_shared<ProjectLogicalOp>(
                select, QueryBindings{{Name(u"id"), Field(u"id")}, {Name(u"amount"), Field(u"amount")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT id, amount::float8 FROM query_eval_orders WHERE region = '\xE6\x9D\xB1\xE4\xBA\xAC' ORDER BY id"},
    {"IS NULL, NOT and OR with NULL amounts",
        [] {
            // Rows 4 and 7 pass by their NULL region, rows 2, 4 and 6 by an amount below 10. For
            // row 5 the OR is false or NULL, which is NULL, so the row is dropped and the result
            // is 7, 6, 4, 2.
            auto select = std::make_shared<SelectLogicalOp>(Orders(),
                Call(u"OR",
                    {Call(u"ISNULL", {Field(u"region")}),
                        Call(u"NOT", {Call(u">=", {Field(u"amount"), Number(10)})})}));
            auto project = std::make_shared<ProjectLogicalOp>(select, QueryBindings{{Name(u"id"), Field(u"id")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), false}});
        },
        "SELECT id FROM query_eval_orders WHERE region IS NULL OR NOT (amount >= 10) ORDER BY id DESC"},
    // Three-valued logic: an AND whose other operand is true is NULL, not false, when one operand
    // is NULL, and so is an OR whose other operand is false; NOT keeps NULL. Two-valued, both NOTs
    // would take row 5.
    {"NOT above an AND with a NULL operand and the other true",
        [] {
            // Gives 1, 2 and 6: the first two fail id > 2, and row 6 fails amount > 5. Row 5 is
            // true AND NULL, and its negation stays NULL.
            auto select = std::make_shared<SelectLogicalOp>(Orders(),
                Call(u"NOT",
                    {Call(
                        u"AND", {Call(u">", {Field(u"id"), Number(2)}), Call(u">", {Field(u"amount"), Number(5)})})}));
            auto project = std::make_shared<ProjectLogicalOp>(select, QueryBindings{{Name(u"id"), Field(u"id")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT id FROM query_eval_orders WHERE NOT (id > 2 AND amount > 5) ORDER BY id"},
    {"NOT above an OR with a NULL operand and the other false",
        [] {
            // Gives 1, 2, 3, 4 and 6. Row 7 makes the OR true, and row 5 is false OR NULL, so
            // neither is taken.
            auto select = std::make_shared<SelectLogicalOp>(Orders(),
                Call(u"NOT",
                    {Call(
                        u"OR", {Call(u">", {Field(u"id"), Number(6)}), Call(u">", {Field(u"amount"), Number(50)})})}));
            auto project = std::make_shared<ProjectLogicalOp>(select, QueryBindings{{Name(u"id"), Field(u"id")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT id FROM query_eval_orders WHERE NOT (id > 6 OR amount > 50) ORDER BY id"},
    // Each bound is a value of the table, so that <= read as < (or >= as >) loses a row.
    {"<= and >= at values of the table",
        [] {
            // Rows 2 and 3 sit exactly on the bounds 3.25 and 40; rows 6 and 7 lie beyond them.
            // The result is 2, 3, 6, 7, and a strict comparison would lose 2 or 3.
            auto select = std::make_shared<SelectLogicalOp>(Orders(),
                Call(u"OR",
                    {Call(u"<=", {Field(u"amount"), Number(3.25)}), Call(u">=", {Field(u"amount"), Number(40)})}));
            auto project = std::make_shared<ProjectLogicalOp>(select, QueryBindings{{Name(u"id"), Field(u"id")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT id FROM query_eval_orders WHERE amount <= 3.25 OR amount >= 40 ORDER BY id"},
    {"MIN, MAX and AVG of numeric(10,2) per group",
        [] {
            // The Oslo group has one row with a NULL amount, so its three aggregates are NULL, yet
            // the group itself must appear. The NULL region forms a group of its own: low 7.75,
            // high 99, mean 53.375.
            auto aggregate =
                std::make_shared<AggregateLogicalOp>(Orders(), QueryBindings{{Name(u"region"), Field(u"region")}},
                    QueryBindings{{Name(u"low"), Call(u"MIN", {Field(u"amount")})},
                        {Name(u"high"), Call(u"MAX", {Field(u"amount")})},
                        {Name(u"mean"), Call(u"AVG", {Field(u"amount")})}});
            return std::make_shared<OrderLogicalOp>(aggregate, QueryOrderBys{{Field(u"region"), true}});
        },
        "SELECT region, MIN(amount)::float8, MAX(amount)::float8, AVG(amount)::float8 FROM query_eval_orders "
        "GROUP BY region ORDER BY region NULLS FIRST"},
    {"inner join of the table and inline tuples",
        [] {
            // Rows 1 and 2 get west, rows 3 and 6 get east. A NULL region equals no code, so rows
            // 4 and 7 drop out along with Oslo, and Nowhere adds nothing.
            auto join = std::make_shared<JoinLogicalOp>(Orders(), Regions(), QueryJoinType::Inner,
                std::vector<LogicalExpRef>{Call(u"=", {Field(u"region"), Field(u"code")})});
            auto project = std::make_shared<ProjectLogicalOp>(
                join, QueryBindings{{Name(u"id"), Field(u"id")}, {Name(u"label"), Field(u"label")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT o.id, t.label FROM query_eval_orders o JOIN (VALUES ('K\xC3\xB6ln', 'west'), "
        "('\xE6\x9D\xB1\xE4\xBA\xAC', 'east'), ('Nowhere', 'none')) t(code, label) ON o.region = t.code ORDER BY o.id"},
    {"left join keeps the rows without a match",
        [] {
            // All seven orders stay, and rows 4, 5 and 7 have a NULL label. The condition names
            // the right side's column first, unlike the inner join above, so the sides must be
            // told apart by column and not by operand position.
            auto join = std::make_shared<JoinLogicalOp>(Orders(), Regions(), QueryJoinType::Left,
                std::vector<LogicalExpRef>{Call(u"=", {Field(u"code"), Field(u"region")})});
            auto project = std::make_shared<ProjectLogicalOp>(
                join, QueryBindings{{Name(u"id"), Field(u"id")}, {Name(u"label"), Field(u"label")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), true}});
        },
        "SELECT o.id, t.label FROM query_eval_orders o LEFT JOIN (VALUES ('K\xC3\xB6ln', 'west'), "
        "('\xE6\x9D\xB1\xE4\xBA\xAC', 'east'), ('Nowhere', 'none')) t(code, label) ON o.region = t.code ORDER BY o.id"},
};

// Each case is evaluated twice, first as built and then after being written to XML and parsed
// back. If just the second comparison fails, look at the formatter or the parser and not at the
// engine.
TEST_F(QueryEval, RowsEqualWhatPsqlGives)
{
    for (const EvalCase &testCase : kCases) {
        SCOPED_TRACE(testCase.name);
        const LogicalOpRef query = testCase.query();
        const std::vector<std::string> expected = PsqlRows(testCase.sql);
        // Guards against a comparison of two empty lists, which would pass without testing
        // anything. Even the aggregate over no rows yields one row, so this holds for every case.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Eval(*query), expected);
        // The same query read from its document gives the same rows.
        XMLStringFormatter formatter;
        QueryFormatter(formatter).Format(::LogicalQuery::LogicalQuery(query));
        EXPECT_EQ(Eval(*QueryParser::ParseText(formatter.GetOutput()).GetQuery()), expected);
    }
}

// Under a binary collation the server orders text by code point. Memory used to order it by UTF-16
// code unit, which puts a character above U+FFFF (its surrogates) before U+E000 to U+FFFF: the
// emoji came before the half-width katakana in orders, ranges, MIN and MAX.
TEST_F(QueryEval, TextUnderABinaryCollationIsOrderedRangedAndAggregatedByCodePoint)
{
    // Dropped first, because a table left by an earlier run would make the CREATE below fail.
    m_protocol->RunQuery(RawQuery(TString(u"DROP TABLE IF EXISTS query_eval_words"), true, false, false, true), {});
    m_protocol->RunQuery(
        RawQuery(TString::fromUtf8("CREATE TABLE query_eval_words (word text COLLATE \"C\"); INSERT INTO "
                                   "query_eval_words VALUES ('\xF0\x9F\x98\x80'), ('\xEF\xBD\xB1'), "
                                   "('a'), ('\xEE\x80\x80'), ('\xEF\xBD\xB1\xF0\x9F\x98\x80')"),
            true, false, false, true),
        {});
    // A second table space with this one table, built locally because the fixture's engine knows
    // just orders. It borrows the fixture's protocol and dialect, which outlive it.
    FederatedTable table;
    table.name = QualifiedName::ParseUnquoted(TString(u"words"));
    table.remoteName = QualifiedName({u"public", u"query_eval_words"});
    table.protocol = m_protocol;
    table.dialect = &m_dialect;
    table.columns.push_back(Column(u"word", DT_UNKNOWN));
    const FederationEngine engine({table});
    const auto words = [] {
        return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"words")));
    };
    // By code point the words run a, U+E000, U+FF71, U+FF71 U+1F600, U+1F600. The range from
    // U+FF71 thus holds three words, the lone emoji among them, and MAX is that emoji. By UTF-16
    // code unit the emoji starts with D83D, which would drop it from the range and make U+FF71
    // U+1F600 the maximum.
    const struct
    {
        const char *name;
        LogicalOpRef query;
        const char *sql;
    } cases[] = {
        {"ordered", std::make_shared<OrderLogicalOp>(words(), QueryOrderBys{{Field(u"word"), true}}),
            "SELECT word FROM query_eval_words ORDER BY word"},
        {"ranged",
            std::make_shared<OrderLogicalOp>(
                std::make_shared<SelectLogicalOp>(words(), Call(u">=", {Field(u"word"), Text(u"\uFF71")})),
                QueryOrderBys{{Field(u"word"), false}}),
            "SELECT word FROM query_eval_words WHERE word >= '\xEF\xBD\xB1' ORDER BY word DESC"},
        {"MIN and MAX",
            std::make_shared<AggregateLogicalOp>(words(), QueryBindings{},
                QueryBindings{
                    {Name(u"low"), Call(u"MIN", {Field(u"word")})}, {Name(u"high"), Call(u"MAX", {Field(u"word")})}}),
            "SELECT MIN(word), MAX(word) FROM query_eval_words"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::vector<std::string> expected = PsqlRows(testCase.sql);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Rows(*engine.Eval(*testCase.query)), expected);
    }
}

// Fixes the error code at 14 for the refusals tested in this file, so callers give just the action
// and the part of the message that identifies the culprit, such as a column, an operator or the
// rejected name.
void ExpectQueryCompileError(const std::function<void()> &run, const char16_t *textPart)
{
    ExpectDataSourceError(run, 14, textPart);
}

// The read of the whole table, as the query compiler writes it.
const char *const kReadOfOrders = "SELECT \"t0\".\"id\", \"t0\".\"region\", \"t0\".\"amount\", \"t0\".\"big\"\n\t"
                                  "FROM \"public\".\"query_eval_orders\" \"t0\"";

// Each time the text is in the log, it is inside the quoted literal.
void ExpectOnlyQuoted(const std::string &log, const std::string &text, const std::string &quoted)
{
    // Both searches resume one character after a hit. The quoted form contains the text once, so
    // each quoted literal adds one to both counts and a bare occurrence adds to the first alone:
    // one of each gives 2 against 1. A log without the text gives 0 and 0 and passes, so callers
    // must check separately that the log was written.
    size_t texts = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++texts;
    size_t literals = 0;
    for (size_t at = log.find(quoted); at != std::string::npos; at = log.find(quoted, at + 1))
        ++literals;
    EXPECT_EQ(texts, literals) << log;
}

// The column big is numeric(30,10), more digits than a double can hold. SUM and AVG over it must
// end in an error that names the column, not in a rounded number.
TEST_F(QueryEval, SumOfADecimalKeptAsExactTextIsRefusedNamingTheColumn)
{
    for (const char16_t *aggregation : {u"SUM", u"AVG"}) {
        auto aggregate = std::make_shared<AggregateLogicalOp>(
            Orders(), QueryBindings{}, QueryBindings{{Name(u"total"), Call(aggregation, {Field(u"big")})}});
        ExpectQueryCompileError([&] { Eval(*aggregate); }, u"[big]");
    }
    // Counting needs no arithmetic on the values, so it stays allowed on the same column. The
    // answer is 6, as row 4 has no big.
    auto count = std::make_shared<AggregateLogicalOp>(
        Orders(), QueryBindings{}, QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"big")})}});
    EXPECT_EQ(Eval(*count), PsqlRows("SELECT COUNT(big) FROM query_eval_orders"));
}

// Puts the hostile text in turn in the place of a table, a column and a function name, and adds an
// unpivot, which is refused by its operator name. Each must fail with an error, and the server's
// statement log must show no trace of the text.
TEST_F(QueryEval, AHostileNameIsRefusedAndNoStatementCarriesIt)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // The log is read from this offset on, so statements from before the test do not count.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    // Every test running at once writes to the one statement log: the name is this suite's own.
    const TString hostile(u"x\"; DROP TABLE query_eval_victim; --");
    ExpectQueryCompileError([&] { Eval(RelationLogicalOp(QualifiedName::ParseUnquoted(hostile))); }, u"DROP TABLE query_eval_victim");
    auto project = std::make_shared<ProjectLogicalOp>(Orders(), QueryBindings{{Name(u"a"), Field(hostile.c_str())}});
    ExpectQueryCompileError([&] { Eval(*project); }, u"DROP TABLE query_eval_victim");
    auto call = std::make_shared<SelectLogicalOp>(Orders(), Call(hostile.c_str(), {Field(u"id")}));
    ExpectQueryCompileError([&] { Eval(*call); }, u"DROP TABLE query_eval_victim");
    auto unpivot = std::make_shared<UnpivotLogicalOp>(Orders());
    ExpectQueryCompileError([&] { Eval(*unpivot); }, u"unpivot");
    EXPECT_EQ(postgres.ReadStatementLog(logStart).find("DROP TABLE query_eval_victim;"), std::string::npos);

    // Shows that the log does record this engine's statements. Without a read that is found there,
    // the missing hostile text above would prove nothing.
    const std::uintmax_t selectStart = postgres.StatementLogSize();
    Eval(*Orders());
    const std::string log = postgres.ReadStatementLog(selectStart);
    EXPECT_NE(log.find(kReadOfOrders), std::string::npos) << log;
}

// The same queries over a data source definition: the table space and the columns come from the
// definition's relation (ReadMetadata), the plan is federated and resolved to the leaf that reads
// it, for a generic ODBC connection of its own and for a federated one over it.
class QueryEvalDefinition : public QueryEval
{
protected:
    // The base SetUp must come first, since it creates the table that the relation refers to, and
    // the data sources must be registered before the factory is asked for a connection. The name
    // pg given in the attributes is the one the federated relation refers to. The federated
    // connection gets a leaf of its own from a second factory call and does not share m_plain.
    void SetUp() override
    {
        QueryEval::SetUp();
        CorTest::RegisterDesktopDataSourcesOnce();
        AttributeMap attributes = GenericOdbcAttributes(PostgresAttributes());
        attributes[DataConnectionAttrs::attrName] = TString(u"pg");
        m_plain = DataConnectionFactory(attributes);
        static_cast<SQLConnection &>(*m_plain).SetRelation(Relation(""));
        m_federated = new FederatedSQLConnection({DataConnectionFactory(attributes)});
        m_federated->SetRelation(Relation(" connection='pg'"));
        m_plain->Connect(false);
        m_federated->Connect(false);
    }

    // Orders, and a query of the definition's own SQL.
    static RefCntPtr<SQLRelation> Relation(const std::string &connection)
    {
        // The connection argument is pasted into both relation tags right after a quoted
        // attribute, so it must be empty or start with a space, as " connection='pg'" does.
        DOM dom;
        EXPECT_TRUE(dom.SetFromXMLBytes("<relation type='join' join='inner'><relation type='table' name='orders'" +
            connection + " table='[public].[query_eval_orders]'/><relation type='text' name='recent'" + connection +
            ">SELECT id, amount FROM query_eval_orders WHERE id &gt; 4</relation></relation>"));
        return SQLRelationParser().BuildRelation(*dom.GetDocumentElement());
    }

    // Plain pointers for looping over both kinds of connection; the fixture keeps ownership. The
    // cast is needed because m_plain is held as the more general DataConnection.
    std::vector<const SQLConnection *> Connections() const
    {
        return {static_cast<const SQLConnection *>(m_plain.get()), m_federated.get()};
    }

    // Uses the engine's static steps and not m_engine, so names are resolved from the connection's
    // own relation. Federate makes the plan from the run state, ResolveInternalConnections
    // consumes it and returns the one to run, and Eval gets no name bindings, so the columns keep
    // the query's names.
    static std::vector<std::string> EvalOver(const SQLConnection &connection, const LogicalOpRef &query)
    {
        const RunQueryState state(connection, new ProtocolState());
        FederationPlan plan = FederationEngine::Federate(::LogicalQuery::LogicalQuery(query), state);
        plan = FederationEngine::ResolveInternalConnections(std::move(plan), connection);
        RefCntPtr<TupleSource> rows = FederationEngine::Eval(plan, {});
        return Rows(*rows);
    }

    RefCntPtr<DataConnection> m_plain;
    RefCntPtr<FederatedSQLConnection> m_federated;
};

// Takes the shared cases and adds one that needs the relation recent, which the base fixture's
// engine does not have.
TEST_F(QueryEvalDefinition, RowsEqualWhatPsqlGives)
{
    std::vector<EvalCase> cases(std::begin(kCases), std::end(kCases));
    cases.push_back({"a query of the definition's own SQL",
        [] {
            // Both relations have id and amount, so the columns of the second are addressed with
            // its name in parentheses. The filter id > 4 leaves rows 7, 6 and 5 in descending
            // order, with amounts 99, 0.5 and NULL.
            auto project = std::make_shared<ProjectLogicalOp>(
                std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"recent"))),
                QueryBindings{{Name(u"id"), Field(u"id (recent)")}, {Name(u"cost"), Field(u"amount (recent)")}});
            return std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{Field(u"id"), false}});
        },
        "SELECT id, amount::float8 FROM query_eval_orders WHERE id > 4 ORDER BY id DESC"});
    for (const SQLConnection *connection : Connections()) {
        SCOPED_TRACE(connection->GetClass().toUtf8());
        for (const EvalCase &testCase : cases) {
            SCOPED_TRACE(testCase.name);
            EXPECT_EQ(EvalOver(*connection, testCase.query()), PsqlRows(testCase.sql));
        }
    }
}

TEST_F(QueryEvalDefinition, SumOfAnExactTextDecimalNamesTheColumnAndOtherKindsTheOperator)
{
    // Goes in step with texts below: entry n must be refused with text n. The loop takes its bound
    // from this array, so a new entry here needs its text at the same position.
    const std::function<LogicalOpRef()> refused[] = {
        // A filter the dialect cannot write (NaN has no literal) keeps the sum above it in memory.
        [] {
            auto unwritable = std::make_shared<SelectLogicalOp>(
                Orders(), Call(u"<>", {Field(u"amount"), Number(std::numeric_limits<double>::quiet_NaN())}));
            return std::make_shared<AggregateLogicalOp>(
                unwritable, QueryBindings{}, QueryBindings{{Name(u"total"), Call(u"AVG", {Field(u"big")})}});
        },
        [] { return std::make_shared<DomainLogicalOp>(Orders()); },
        [] { return std::make_shared<DensifyLogicalOp>(Orders()); },
        [] { return std::make_shared<UnpivotLogicalOp>(Orders()); },
    };
    const char16_t *const texts[] = {u"[big]", u"domain", u"densify", u"unpivot"};
    for (const SQLConnection *connection : Connections()) {
        for (size_t caseIndex = 0; caseIndex < std::size(refused); ++caseIndex) {
            SCOPED_TRACE(caseIndex);
            ExpectQueryCompileError([&] { EvalOver(*connection, refused[caseIndex]()); }, texts[caseIndex]);
        }
        // Pushed, the server sums the decimal exactly.
        auto sum = std::make_shared<AggregateLogicalOp>(
            Orders(), QueryBindings{}, QueryBindings{{Name(u"total"), Call(u"SUM", {Field(u"big")})}});
        // The same sum is refused over the hand-built table in QueryEval, where it is not left to
        // the server. Here it is 1.5 + 2 + 3 + 5 + 6 + 7 = 24.5, and the SQL has no float8 cast
        // because the exact decimal is what is compared.
        EXPECT_EQ(EvalOver(*connection, sum), PsqlRows("SELECT SUM(big) FROM query_eval_orders"));
    }
}

// A hostile table or column name must be refused, while the same text as a compared value is
// legitimate: it must run, match no region and appear in the log purely as a quoted literal.
TEST_F(QueryEvalDefinition, AHostileNameIsRefusedAndNoStatementCarriesIt)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const TString hostile(u"x\"; DROP TABLE query_eval_victim; --");
    const std::function<LogicalOpRef()> queries[] = {
        [&] { return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(hostile)); },
        [&] {
            return std::make_shared<ProjectLogicalOp>(Orders(), QueryBindings{{Name(u"a"), Field(hostile.c_str())}});
        },
        [&] {
            return std::make_shared<SelectLogicalOp>(Orders(),
                Call(u"=", {Field(u"region"), new LiteralQueryExpression(DataValue(GetUnknownCollation(), hostile))}));
        },
    };
    for (const SQLConnection *connection : Connections()) {
        // Taken anew for each connection, so the counts below cover just the statements of the
        // connection under test and a failure points to the right one.
        const std::uintmax_t logStart = postgres.StatementLogSize();
        ExpectQueryCompileError([&] { EvalOver(*connection, queries[0]()); }, u"DROP TABLE query_eval_victim");
        ExpectQueryCompileError([&] { EvalOver(*connection, queries[1]()); }, u"DROP TABLE query_eval_victim");
        // A literal reaches the server only as a quoted literal.
        EXPECT_TRUE(EvalOver(*connection, queries[2]()).empty());
        EvalOver(*connection, Orders());
        const std::string log = postgres.ReadStatementLog(logStart);
        // The quoted form includes the comparison sign before the literal and the parenthesis
        // after it, so it depends on how the dialect writes a filter. A change in that layout
        // fails this check even if the quoting is still right.
        ExpectOnlyQuoted(log, "DROP TABLE query_eval_victim;", "= 'x\"; DROP TABLE query_eval_victim; --')");
        EXPECT_NE(log.find(kReadOfOrders), std::string::npos) << log;
    }
}

// With one leaf connection, the federated dialect has that leaf's detected dialect as its primary
// and no secondary ones. Quoting doubles an embedded quote, so a"b becomes "a""b".
TEST_F(QueryEvalDefinition, TheFederatedConnectionChecksFunctionsAgainstItsLeafsDialect)
{
    const auto *dialect = dynamic_cast<const FederatedSQLDialect *>(m_federated->GetDialectForFunctionChecks());
    // Fatal, unlike the checks after it, because they dereference the pointer.
    ASSERT_NE(dialect, nullptr);
    EXPECT_NE(dynamic_cast<const GenericODBCDetectedDialect *>(dialect->GetPrimaryDialect()), nullptr);
    EXPECT_TRUE(dialect->GetSecondaryDialects().empty());
    EXPECT_EQ(dialect->QuoteIdentifier(TString(u"a\"b")), TString(u"\"a\"\"b\""));
    const DataValue modified = m_federated->GetLastModifiedDateTime();
    EXPECT_EQ(modified.GetDataType(), DT_DATETIME);
    EXPECT_FALSE(modified.IsSpecial());
    // Comes last because it changes the state under test: the modification time is a real date
    // while connected and NULL afterwards.
    m_federated->Disconnect();
    EXPECT_TRUE(m_federated->GetLastModifiedDateTime().IsNull());
}

// Needs no server or fixture, since the plan reads just the inline tuples. The binding is keyed by
// the query's column name and changes the alias of label at index 1; code at index 0 has no
// binding and keeps its own name, and the three rows are unaffected.
TEST(QueryEvalPlan, NameBindingsGiveTheResultColumnsTheirBoundNames)
{
    const FederationPlan plan{Regions(), {}};
    RefCntPtr<TupleSource> rows =
        FederationEngine::Eval(plan, RawQuery::NameBindings{{Name(u"label"), TString(u"Label \u00FC")}});
    EXPECT_EQ(rows->GetColumnMetadata(1).GetRemoteAlias(), TString(u"Label \u00FC"));
    EXPECT_EQ(rows->GetColumnMetadata(0).GetRemoteAlias(), TString(u"code"));
    EXPECT_EQ(Rows(*rows).size(), 3u);
}

} // namespace
