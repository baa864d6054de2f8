// The query compiler writes each pushed operator through the leaf's dialect, and keeps in memory
// what the dialect cannot write.
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/QueryCompilerTestSupport.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace QueryCompilerTesting;

// The parameter type picks the kind of literal: Int(3) holds an int64_t and is written as 3, while
// Real(2.5) holds a double and is written as 2.5E0.
QueryExpressionRef Int(int64_t value)
{
    return Literal(DataValue(value));
}

QueryExpressionRef Real(double value)
{
    return Literal(DataValue(value));
}

QueryExpressionRef Equal(QueryExpressionRef left, QueryExpressionRef right)
{
    return Call(u"=", {std::move(left), std::move(right)});
}

LogicalOpRef Filter(LogicalOpRef input, QueryExpressionRef predicate)
{
    return std::make_shared<SelectLogicalOp>(std::move(input), std::move(predicate));
}

LogicalOpRef Project(LogicalOpRef input, QueryBindings bindings)
{
    return std::make_shared<ProjectLogicalOp>(std::move(input), std::move(bindings));
}

// Either list may be empty: without group keys all rows form one group, and without measures only
// the keys are left.
LogicalOpRef Aggregate(LogicalOpRef input, QueryBindings groupBys, QueryBindings measures)
{
    return std::make_shared<AggregateLogicalOp>(std::move(input), std::move(groupBys), std::move(measures));
}

// The count is 64 bits wide so that the cases can ask for more rows than a dialect takes, and the
// sorts may be empty.
LogicalOpRef Top(LogicalOpRef input, uint64_t count, QueryOrderBys sorts)
{
    return std::make_shared<TopNLogicalOp>(std::move(input), count, std::move(sorts));
}

// The operator takes a list of conditions; the helper passes its one condition as a list of one.
LogicalOpRef Join(LogicalOpRef left, LogicalOpRef right, QueryJoinType type, QueryExpressionRef condition)
{
    return std::make_shared<JoinLogicalOp>(
        std::move(left), std::move(right), type, std::vector<LogicalExpRef>{std::move(condition)});
}

// The select list of a whole read of orders, in the column order of the table. A statement that
// keeps the table's columns starts with it, and the joins append the columns of their right side
// to it.
const char16_t *const kAllOfOrders =
    u"SELECT \"t0\".\"id\", \"t0\".\"region\", \"t0\".\"amount\", \"t0\".\"big\", \"t0\".\"day\", \"t0\".\"paid\"";

// The query is a function, so its tree is built only when its case runs, under that case's trace.
// The sql is the whole expected statement and not a fragment of it.
struct StatementCase
{
    const char *name;
    std::function<LogicalOpRef()> query;
    TString sql;
};

// Puts a line feed between the lines and none at either end: the separator is left out as long as
// the text is still empty, so {a, b} becomes a, line feed, b. For the same reason an empty first
// line would leave no trace.
TString Lines(std::initializer_list<TString> lines)
{
    TString text;
    for (const TString &line : lines)
        text += (text.empty() ? TString() : TString(u"\n")) + line;
    return text;
}

// Each operator over PostgreSQL as its generic ODBC driver reports it.
TEST(QueryCompilerStatement, EachPushedOperatorIsWrittenThroughTheDialect)
{
    // The dialect comes out of the detection over what a driver reports, so the expected texts
    // depend on that detection as well as on the compiler.
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    const TString from(u"FROM \"public\".\"orders\" \"t0\"");
    const StatementCase cases[] = {
        {"a table", [] { return Table(u"orders"); }, Lines({kAllOfOrders, from})},
        {"a filter with AND, OR, NOT and NULL tests",
            [] {
                // An AND of three arguments nests to the left, as ((a AND b) AND c). A NOT
                // directly over ISNULL becomes IS NOT NULL, while a NOT over a comparison stays a
                // NOT around it.
                return Filter(Table(u"orders"),
                    Call(u"AND",
                        {Equal(Field(u"id"), Int(3)),
                            Call(u"OR",
                                {Call(u"NOT", {Call(u"ISNULL", {Field(u"region")})}),
                                    Call(u"ISNULL", {Field(u"amount")})}),
                            Call(u"NOT", {Call(u">", {Field(u"amount"), Real(2.5)})})}));
            },
            Lines({kAllOfOrders, from,
                u"WHERE (((\"t0\".\"id\" = 3) AND ((\"t0\".\"region\" IS NOT NULL) OR (\"t0\".\"amount\" IS NULL))) "
                u"AND (NOT (\"t0\".\"amount\" > 2.5E0)))"})},
        {"a row's template and an integer a row of reals takes",
            [] {
                // Rows are chosen by argument types. ABS takes the integer id as it is, but the
                // addition of id and amount uses the row for two reals, so id is cast first. The
                // names u, a and s do not reach the text: the outermost select list has no
                // aliases.
                return Project(Table(u"orders"),
                    QueryBindings{{Name(u"u"), Call(u"UPPER", {Field(u"region")})},
                        {Name(u"a"), Call(u"ABS", {Field(u"id")})},
                        {Name(u"s"), Call(u"+", {Field(u"id"), Field(u"amount")})}});
            },
            Lines({u"SELECT UPPER(\"t0\".\"region\"), ABS(\"t0\".\"id\"), (CAST(\"t0\".\"id\" AS DOUBLE PRECISION) + "
                   u"\"t0\".\"amount\")",
                from})},
        {"a condition as a value",
            [] {
                // A condition has three outcomes, so the CASE tests it twice: an id of 3 gives 1,
                // an id of 4 gives 0, and a NULL id matches neither WHEN and falls to ELSE NULL. A
                // plain ELSE 0 would turn unknown into false.
                return Project(Table(u"orders"), QueryBindings{{Name(u"three"), Equal(Field(u"id"), Int(3))}});
            },
            Lines({u"SELECT (CASE WHEN (\"t0\".\"id\" = 3) THEN 1 WHEN NOT (\"t0\".\"id\" = 3) THEN 0 ELSE NULL END)",
                from})},
        {"a group by with the aggregations",
            [] {
                // The group keys come first in the select list and the measures follow in their
                // given order. SUM over the exact decimal big is pushed here, unlike its MAX,
                // which the in-memory cases refuse.
                return Aggregate(Table(u"orders"), QueryBindings{{Name(u"region"), Field(u"region")}},
                    QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"amount")})},
                        {Name(u"s"), Call(u"SUM", {Field(u"amount")})}, {Name(u"v"), Call(u"AVG", {Field(u"id")})},
                        {Name(u"lo"), Call(u"MIN", {Field(u"day")})}, {Name(u"hi"), Call(u"MAX", {Field(u"region")})},
                        {Name(u"exact"), Call(u"SUM", {Field(u"big")})}});
            },
            Lines({u"SELECT \"t0\".\"region\", COUNT(\"t0\".\"amount\"), SUM(\"t0\".\"amount\"), AVG(\"t0\".\"id\"), "
                   u"MIN(\"t0\".\"day\"), MAX(\"t0\".\"region\"), SUM(\"t0\".\"big\")",
                from, u"GROUP BY \"t0\".\"region\""})},
        {"an aggregation without groups, and a filter on it",
            [] {
                // The filter names n, an output of the aggregation. The statement has no alias for
                // it, so the compiler puts the measure's own expression in its place and writes
                // HAVING, with no derived table.
                auto count =
                    Aggregate(Table(u"orders"), {}, QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"id")})}});
                return Filter(count, Call(u">", {Field(u"n"), Int(1)}));
            },
            Lines({u"SELECT COUNT(\"t0\".\"id\")", from, u"HAVING (COUNT(\"t0\".\"id\") > 1)"})},
        {"a top n, NULLs last descending",
            [] {
                // The flag of an order key means ascending, so false gives DESC. The engine sorts
                // NULL lowest and so wants it last here, while PostgreSQL by itself puts NULLs
                // first in a descending order, which is why the clause is spelled out.
                return Top(Table(u"orders"), 10, QueryOrderBys{{Field(u"amount"), false}});
            },
            Lines({kAllOfOrders, from, u"ORDER BY \"t0\".\"amount\" DESC NULLS LAST", u"LIMIT 10"})},
        {"an order over an order keeps the first one's ties, a constant key changes nothing",
            [] {
                // The outer order decides first and the inner one breaks its ties, so region
                // precedes id in the text. The constant key must be dropped and not written, since
                // SQL reads ORDER BY 1 as the first column of the select list.
                auto first = std::make_shared<OrderLogicalOp>(Table(u"orders"), QueryOrderBys{{Field(u"id"), true}});
                return std::make_shared<OrderLogicalOp>(first, QueryOrderBys{{Int(1), true}, {Field(u"region"), true}});
            },
            Lines({kAllOfOrders, from, u"ORDER BY \"t0\".\"region\" ASC NULLS FIRST, \"t0\".\"id\" ASC NULLS FIRST"})},
        {"a filter over a top n reads it as a derived table",
            [] {
                // The filter may not join the inner statement: WHERE runs before LIMIT, so it
                // would pick two rows among those with a NULL region, where the query wants the
                // NULL regions among the top two. The derived table names its columns by position,
                // c0 to c5, and carries the sort key once more as c6, so that the outer statement
                // can restore the order, which a derived table does not promise to keep. The outer
                // select list leaves c6 out.
                return Filter(Top(Table(u"orders"), 2, QueryOrderBys{{Field(u"id"), false}}),
                    Call(u"ISNULL", {Field(u"region")}));
            },
            Lines({u"SELECT \"t1\".\"c0\", \"t1\".\"c1\", \"t1\".\"c2\", \"t1\".\"c3\", \"t1\".\"c4\", \"t1\".\"c5\"",
                u"FROM (SELECT \"t0\".\"id\" AS \"c0\", \"t0\".\"region\" AS \"c1\", \"t0\".\"amount\" AS \"c2\", "
                u"\"t0\".\"big\" AS \"c3\", \"t0\".\"day\" AS \"c4\", \"t0\".\"paid\" AS \"c5\", \"t0\".\"id\" AS \"c6\"",
                from, u"ORDER BY \"t0\".\"id\" DESC NULLS LAST", u"LIMIT 2) \"t1\"", u"WHERE (\"t1\".\"c1\" IS NULL)",
                u"ORDER BY \"t1\".\"c6\" DESC NULLS LAST"})},
        {"an inner join",
            [] {
                return Join(
                    Table(u"orders"), Table(u"regions"), QueryJoinType::Inner, Equal(Field(u"region"), Field(u"code")));
            },
            Lines({TString(kAllOfOrders) + u", \"t1\".\"code\", \"t1\".\"label\"", from,
                u"  INNER JOIN \"public\".\"regions\" \"t1\" ON (\"t0\".\"region\" = \"t1\".\"code\")"})},
        {"a left join of a filtered side",
            [] {
                // The filter on the right side has to run before the join. In a WHERE over the
                // joined rows it would also drop the orders without a match, whose label is NULL,
                // and a left join keeps those. The inner table takes the alias t1 and the derived
                // table around it t2.
                auto east = Filter(Table(u"regions"), Equal(Field(u"label"), Text(TString(u"east"))));
                return Join(Table(u"orders"), east, QueryJoinType::Left, Equal(Field(u"region"), Field(u"code")));
            },
            Lines({TString(kAllOfOrders) + u", \"t2\".\"c0\", \"t2\".\"c1\"", from,
                u"  LEFT OUTER JOIN (SELECT \"t1\".\"code\" AS \"c0\", \"t1\".\"label\" AS \"c1\"",
                u"FROM \"public\".\"regions\" \"t1\"",
                u"WHERE (\"t1\".\"label\" = 'east')) \"t2\" ON "
                u"(\"t0\".\"region\" = \"t2\".\"c0\")"})},
    };
    for (const StatementCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TString reason;
        const std::optional<PushedQuery> pushed = leaves.Compile(*testCase.query(), &reason);
        // The lines below dereference the result, so a query that is not pushed ends the test
        // here, with the compiler's reason as the message.
        ASSERT_TRUE(pushed) << reason.toUtf8();
        EXPECT_EQ(pushed->sql.toUtf8(), testCase.sql.toUtf8());
        // The leaf is a pointer into the tables of the leaves and is compared by address. The
        // joins expect the first table too, although they read two.
        EXPECT_EQ(pushed->leaf, &leaves.Tables().front());
    }
}

// The generic dialect with no join of its own: it writes none.
class NoJoinDialect : public SQLDialectDecorator
{
public:
    // The base is initialised before the member, so get() still sees the pointer that the move
    // then takes out of the parameter. The parameter is therefore taken by value and moved only in
    // the second step.
    explicit NoJoinDialect(std::shared_ptr<const SQLDialect> wrapped)
        : SQLDialectDecorator(wrapped.get()), m_wrapped(std::move(wrapped))
    { }
    // An empty text tells the compiler that the dialect has no such join, and the query is then
    // refused with "no join of this type".
    TString FormatJoin(const TString &, const TString &, SQLJoinType, const TString &) const override
    {
        return TString();
    }

private:
    // The base is handed a raw pointer only, so this share keeps the wrapped dialect alive for as
    // long as the decorator exists.
    std::shared_ptr<const SQLDialect> m_wrapped;
};

// The reason is a fragment to look for in the compiler's message, so the rest of the wording may
// change without breaking a case.
struct InMemoryCase
{
    const char *name;
    std::function<LogicalOpRef()> query;
    const char *reason;
};

void ExpectInMemory(const ToyLeaves &leaves, const InMemoryCase &testCase)
{
    SCOPED_TRACE(testCase.name);
    TString reason;
    const std::optional<PushedQuery> pushed = leaves.Compile(*testCase.query(), &reason);
    // The streamed text is evaluated only when the expectation fails, which is just when there is
    // a pushed query to dereference.
    EXPECT_FALSE(pushed) << pushed->sql.toUtf8();
    EXPECT_NE(reason.toUtf8().find(testCase.reason), std::string::npos) << reason.toUtf8();
}

TEST(QueryCompilerInMemory, WhatTheDialectCannotWriteIsNotCompiledAndSaysWhy)
{
    // The same dialect as in the statement cases, so each refusal here comes from the query and
    // can be held against a similar query that is pushed there.
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The two cases on non-finite numbers capture the locals above by reference and run within
    // this test. The text with a NUL is given its length of 3, since a text read up to its
    // terminator would end after the a.
    const InMemoryCase cases[] = {
        {"a function without a row",
            [] {
                return Project(Table(u"orders"), QueryBindings{{Name(u"r"), Call(u"SQRT", {Field(u"amount")})}});
            },
            "no row for SQRT"},
        {"a row of other argument types",
            [] {
                // UPPER does have a row for text, which the statement cases use on region. Here
                // amount is a real, so the name alone is not enough to find a row.
                return Project(Table(u"orders"), QueryBindings{{Name(u"r"), Call(u"UPPER", {Field(u"amount")})}});
            },
            "no row for UPPER"},
        {"an aggregation without a row",
            [] {
                return Aggregate(
                    Table(u"orders"), {}, QueryBindings{{Name(u"m"), Call(u"MEDIAN", {Field(u"amount")})}});
            },
            "no row for MEDIAN"},
        {"NaN", [&] { return Filter(Table(u"orders"), Equal(Field(u"amount"), Real(nan))); }, "NaN and the infinities"},
        {"infinity",
            [&] {
                return Filter(Table(u"orders"), Call(u"<", {Field(u"amount"), Real(-infinity)}));
            },
            "NaN and the infinities"},
        {"a NUL in a text", [] { return Filter(Table(u"orders"), Equal(Field(u"region"), Text(TString(u"a\0b", 3)))); },
            "refuses the literal"},
        {"a top n above a 32-bit count",
            [] {
                // 2^32 is 4294967296, one more than the largest unsigned 32-bit number. The cast
                // comes before the shift because shifting a 32-bit int by 32 is undefined. The
                // cases after it go beyond 2^53, from where a double no longer holds each integer:
                // 2^53 + 1 would round to 2^53, and the limit would silently be one row short.
                return Top(Table(u"orders"), uint64_t(1) << 32, QueryOrderBys{{Field(u"id"), true}});
            },
            "row limit of 4294967296"},
        {"a top n above what a double holds",
            [] { return Top(Table(u"orders"), std::numeric_limits<uint64_t>::max(), {}); }, "above 2^53"},
        {"a top n one above 2^53", [] { return Top(Table(u"orders"), (uint64_t(1) << 53) + 1, {}); }, "above 2^53"},
        {"a join across connections",
            [] {
                // The condition compares two plain columns for equality, which would do for a
                // join, so the two connections are the only obstacle.
                return Join(
                    Table(u"orders"), Table(u"stock"), QueryJoinType::Inner, Equal(Field(u"id"), Field(u"sku")));
            },
            "across connections"},
        {"a join on another condition than equal columns",
            [] {
                // Both tables are on one connection here, so it is the comparison that is refused.
                return Join(Table(u"orders"), Table(u"regions"), QueryJoinType::Inner,
                    Call(u"<", {Field(u"region"), Field(u"code")}));
            },
            "equal columns"},
        {"a decimal kept as exact text, compared",
            [] {
                // The column is a decimal at the server and a text in the engine, and the two
                // order differently: 10 is above 2 as a number but below it as a text. A pushed
                // comparison could therefore choose other rows than the engine would.
                return Filter(Table(u"orders"), Call(u">", {Field(u"big"), Text(TString(u"2"))}));
            },
            "exact text"},
        {"a decimal kept as exact text, its maximum",
            [] {
                // A maximum depends on the order of the values just as a comparison does, so it is
                // refused for the same reason. A sum does not, and is pushed.
                return Aggregate(Table(u"orders"), {}, QueryBindings{{Name(u"m"), Call(u"MAX", {Field(u"big")})}});
            },
            "exact text"},
        {"a constant group key",
            [] {
                // Written as it stands, the key would give GROUP BY 1, which PostgreSQL reads as
                // the first column of the select list and not as a constant.
                return Aggregate(Table(u"orders"), QueryBindings{{Name(u"k"), Int(1)}}, {});
            },
            "constant group key"},
        {"an aggregation of an aggregation",
            [] {
                // The outer SUM is a measure, but its argument is not, so the reason names the
                // inner COUNT.
                return Aggregate(
                    Table(u"orders"), {}, QueryBindings{{Name(u"m"), Call(u"SUM", {Call(u"COUNT", {Field(u"id")})})}});
            },
            "COUNT is not pushed outside a measure"},
        {"an aggregation outside a measure",
            [] {
                // The filter calls COUNT itself, directly over the table. In the HAVING case of
                // the statement test the filter only names a measure which an aggregation below it
                // has computed.
                return Filter(Table(u"orders"), Call(u">", {Call(u"COUNT", {Field(u"id")}), Int(1)}));
            },
            "outside a measure"},
        {"a date part of another name",
            [] {
                // DATEPART takes the name of the part as a text literal, so a wrong name shows up
                // only when the query is compiled, not when its tree is built.
                return Project(Table(u"orders"),
                    QueryBindings{{Name(u"y"), Call(u"DATEPART", {Text(TString(u"fortnight")), Field(u"day")})}});
            },
            "date part"},
        {"rows of the query",
            [] {
                // The projection binds nothing, so the refusal can only come from the union below
                // it.
                return Project(
                    std::make_shared<UnionLogicalOp>(std::vector<LogicalOpRef>{Table(u"orders"), Table(u"orders")}),
                    {});
            },
            "union is not pushed"},
    };
    for (const InMemoryCase &testCase : cases)
        ExpectInMemory(leaves, testCase);
}

TEST(QueryCompilerInMemory, AColumnOfAnUnknownTypeOrAnotherCollationStaysInMemory)
{
    ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    MetadataRecord german = Column(u"name", DT_STRING);
    german.SetCollation(Collation(u"de_DE"));
    // The table is put on the same protocol as orders, so that its column types and collations are
    // all that can keep a query in memory.
    leaves.Add(
        u"odd", {u"odd"}, RefCntPtr<RecordingProtocol>(&leaves.Protocol()), {Column(u"blob", DT_UNKNOWN), german});
    // The blob column is wrapped in UPPER because a NULL test on the bare column is pushed, as the
    // end of this test shows. The second case compares a column under de_DE with a literal under
    // the binary collation, and one comparison cannot follow both.
    const InMemoryCase cases[] = {
        {"a column of an unknown type",
            [] { return Filter(Table(u"odd"), Call(u"ISNULL", {Call(u"UPPER", {Field(u"blob")})})); }, "no known type"},
        {"a text under another collation",
            [] {
                return Filter(
                    Table(u"odd"), Equal(Field(u"name"), Literal(DataValue(GetBinaryCollation(), TString(u"a")))));
            },
            "two collations"},
    };
    for (const InMemoryCase &testCase : cases)
        ExpectInMemory(leaves, testCase);
    // Under the column's own collation, and tested for NULL whatever its type, it is pushed.
    EXPECT_TRUE(leaves.Compile(*Filter(Table(u"odd"), Equal(Field(u"name"), Text(TString(u"a"))))));
    EXPECT_TRUE(leaves.Compile(*Filter(Table(u"odd"), Call(u"ISNULL", {Field(u"blob")}))));
}

TEST(QueryCompilerInMemory, WhatADialectLacksStaysInMemory)
{
    // A DBMS the detection does not know: no row limit, no aggregation declared, NULLs sorted high.
    GenericODBC::DialectProperties unknown = Reported(u"Toy DB");
    // With NULLs sorted high an ascending order puts them last, while the engine wants them first.
    // The third case below depends on this.
    unknown.nullCollation = 0;
    const ToyLeaves toy(DetectedDialect(unknown));
    const InMemoryCase cases[] = {
        {"an undeclared aggregation",
            [] {
                return Aggregate(Table(u"orders"), {}, QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"id")})}});
            },
            "does not declare the aggregation COUNT"},
        {"a top n without a row limit",
            [] {
                // The key is id, which holds no NULL, so the place of the NULLs cannot be the
                // reason, and only the missing row limit is left.
                return Top(Table(u"orders"), 3, QueryOrderBys{{Field(u"id"), true}});
            },
            "cannot write"},
        {"an order of a key that may hold NULL",
            [] {
                // This is an order without a limit, and amount may hold NULL, so here the place of
                // the NULLs is the one thing that cannot be written.
                return std::make_shared<OrderLogicalOp>(Table(u"orders"), QueryOrderBys{{Field(u"amount"), true}});
            },
            "NULLs first"},
    };
    for (const InMemoryCase &testCase : cases)
        ExpectInMemory(toy, testCase);
    // A key that holds no NULL is ordered there.
    const std::optional<PushedQuery> byId =
        toy.Compile(*std::make_shared<OrderLogicalOp>(Table(u"orders"), QueryOrderBys{{Field(u"id"), false}}));
    ASSERT_TRUE(byId);
    EXPECT_NE(byId->sql.toUtf8().find("ORDER BY \"t0\".\"id\" DESC"), std::string::npos);

    // Only the join differs from the PostgreSQL dialect, under which a left join on these two
    // tables compiles in the statement cases.
    const ToyLeaves noJoin(std::make_shared<NoJoinDialect>(DetectedDialect(Reported(u"PostgreSQL"))));
    ExpectInMemory(noJoin,
        {"a join the dialect writes as nothing",
            [] {
                return Join(
                    Table(u"orders"), Table(u"regions"), QueryJoinType::Left, Equal(Field(u"region"), Field(u"code")));
            },
            "no join of this type"});
}

TEST(QueryCompilerInMemory, SQLiteSortsNullsLowAndTakesNoNullsClause)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"SQLite")));
    const std::optional<PushedQuery> top =
        leaves.Compile(*Top(Table(u"orders"), 5, QueryOrderBys{{Field(u"amount"), false}}));
    ASSERT_TRUE(top);
    // SQLite takes NULL as the smallest value, so a descending order already puts it last, as the
    // engine wants. The text searched for runs from DESC over the line feed to LIMIT, so a NULLS
    // clause between them would make the search fail.
    EXPECT_NE(top->sql.toUtf8().find("ORDER BY \"t0\".\"amount\" DESC\nLIMIT 5"), std::string::npos)
        << top->sql.toUtf8();
}
// Names of the definition reach the text only through QuoteIdentifier, literals only through the
// dialect's formatter: neither changes the statement's shape.
TEST(QueryCompilerHostile, NamesAndLiteralsStayQuoted)
{
    ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    // The name tries to close the quoted identifier, end the statement and comment out the rest.
    // Inside double quotes only its own quote has to be doubled: x" becomes x"" and everything
    // after it stays part of the name.
    const TString drop(u"x\"; DROP TABLE t; --");
    // The quote characters of other dialects, ] and the backquote, stand as a schema and a column
    // name. They mean nothing between double quotes and must come through unchanged.
    leaves.Add(u"hostile", {u"]", drop}, RefCntPtr<RecordingProtocol>(&leaves.Protocol()),
        {Column(drop.c_str(), DT_STRING), Column(u"`", DT_STRING)});
    const std::optional<PushedQuery> read = leaves.Compile(*Table(u"hostile"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sql.toUtf8(),
        "SELECT \"t0\".\"x\"\"; DROP TABLE t; --\", \"t0\".\"`\"\n"
        "FROM \"]\".\"x\"\"; DROP TABLE t; --\" \"t0\"");

    const TString quote(u"it's");
    // The apostrophe is doubled, so it's becomes 'it''s'. The backslash is written once and
    // unchanged, since it is an ordinary character in a standard SQL string; the backquote dialect
    // below treats it differently.
    const std::optional<PushedQuery> filtered = leaves.Compile(*Filter(Table(u"orders"),
        Call(u"OR", {Equal(Field(u"region"), Text(quote)), Equal(Field(u"region"), Text(TString(u"a\\b")))})));
    ASSERT_TRUE(filtered);
    EXPECT_NE(filtered->sql.toUtf8().find("WHERE ((\"t0\".\"region\" = 'it''s') OR (\"t0\".\"region\" = 'a\\b'))"),
        std::string::npos)
        << filtered->sql.toUtf8();

    // An apostrophe, 1048576 letters and then the hostile name: the literal may be neither cut nor
    // split at that length. It opens with three apostrophes, one as the delimiter and two for the
    // one in the text, while the double quote near its end stays single, as it has no meaning
    // inside a string.
    const TString large = TString(u"'") + TString(1 << 20, u'x') + drop;
    const std::optional<PushedQuery> big =
        leaves.Compile(*Filter(Table(u"orders"), Equal(Field(u"region"), Text(large))));
    ASSERT_TRUE(big);
    EXPECT_NE(big->sql.find(u"= '''" + TString(1 << 20, u'x') + u"x\"; DROP TABLE t; --')"), TString::npos);
}

TEST(QueryCompilerHostile, ABackquoteDialectDoublesItsQuoteAndRefusesABackslash)
{
    ToyLeaves leaves(DetectedDialect(Reported(u"MariaDB", u"`")));
    leaves.Add(u"hostile", {u"`"}, RefCntPtr<RecordingProtocol>(&leaves.Protocol()), {Column(u"a`b", DT_STRING)});
    const std::optional<PushedQuery> read = leaves.Compile(*Table(u"hostile"));
    ASSERT_TRUE(read);
    // The table name is a single backquote, so it is written as four: one opening, two for the
    // doubled name and one closing. The path has one part, so no schema precedes it.
    EXPECT_EQ(read->sql.toUtf8(), "SELECT `t0`.`a``b`\nFROM ```` `t0`");
    // The server reads a backslash as an escape: that literal keeps its filter in memory.
    ExpectInMemory(leaves,
        {"a backslash",
            [] { return Filter(Table(u"hostile"), Equal(Field(u"a`b"), Text(TString(u"\\'; DROP TABLE t; --")))); },
            "backslash"});
}

TEST(QueryCompilerHostile, ANameTheDialectRefusesIsAnErrorAndNothingIsSent)
{
    // A driver without identifier quotes: a name that needs them cannot be written.
    ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL", u" ")));
    leaves.Add(u"hostile", {u"t"}, RefCntPtr<RecordingProtocol>(&leaves.Protocol()),
        {Column(u"x\"; DROP TABLE t; --", DT_STRING)});
    // A filter can fall back to memory, but the rows of a table can only come from its server, so
    // a name that cannot be written surfaces as an exception from Eval. ADD_FAILURE records the
    // failure without throwing, so the handler below does not hide it.
    try {
        FederationEngine(leaves.Tables()).Eval(*Table(u"hostile"));
        ADD_FAILURE() << "the name was written";
    } catch (const DataSourceException &refused) {
        EXPECT_NE(refused.GetMessage().toUtf8().find("DROP TABLE t"), std::string::npos)
            << refused.GetMessage().toUtf8();
    }
    EXPECT_TRUE(leaves.Protocol().Statements().empty());
}

// A text value for the rows a protocol answers with, where Text makes a literal expression for a
// query.
DataValue Str(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

TEST(QueryCompilerEngine, AQueryTheLeafAnswersWholeIsOneStatementAndItsRowsTakeTheEnginesTypes)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    // The driver's types: COUNT as a real, SUM of the decimal as its exact text, a condition as 1 or 0.
    leaves.Protocol().Answer(
        {Column(u"region", DT_STRING), Column(u"n", DT_REAL), ExactDecimal(u"s"), Column(u"c", DT_INTEGER)},
        {new Tuple({Str(u"K\u00F6ln"), DataValue(2.0), Str(u"12345678901234567890.5"), DataValue(int64_t(1))}),
            new Tuple({DataValue::MakeNull(DT_STRING), DataValue(0.0), DataValue::MakeNull(DT_STRING),
                DataValue::MakeNull(DT_INTEGER)})});
    auto grouped = Aggregate(Table(u"orders"), QueryBindings{{Name(u"region"), Field(u"region")}},
        QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"amount")})}, {Name(u"s"), Call(u"SUM", {Field(u"big")})}});
    // The projection names the outputs of the aggregation below it and adds a condition on one of
    // them, so both operators have to merge into one statement.
    auto flagged = Project(grouped,
        QueryBindings{{Name(u"region"), Field(u"region")}, {Name(u"n"), Field(u"n")}, {Name(u"s"), Field(u"s")},
            {Name(u"c"), Call(u">", {Field(u"n"), Int(1)})}});
    RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*flagged);
    ASSERT_EQ(rows->GetColumnCount(), 4u);
    // The types the engine gives these expressions, not those the driver reported: the count
    // arrives as a real and becomes an integer, and the condition arrives as an integer and
    // becomes a boolean.
    const DataType types[] = {DT_STRING, DT_INTEGER, DT_STRING, DT_BOOLEAN};
    for (unsigned column = 0; column < 4; ++column)
        EXPECT_EQ(rows->GetColumnMetadata(column).GetLocalType(), types[column]) << column;
    // In the first row 2.0 is read as 2 and 1 as true. The decimal stays a text, which keeps all
    // of its 21 digits, more than a double can hold. In the second row a count of 0.0 becomes 0,
    // and the NULLs stay NULL whatever type their column takes.
    EXPECT_EQ(CorTest::Rows(*rows),
        (std::vector<std::string>{"K\xC3\xB6ln|2|12345678901234567890.5|true", "<null>|0|<null>|<null>"}));
    const std::vector<TString> sent = leaves.Protocol().Statements();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].toUtf8().find("GROUP BY"), std::string::npos) << sent[0].toUtf8();
}

TEST(QueryCompilerEngine, TheConjunctsTheDialectWritesGoWithTheInput)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    // The rows are given in advance and not filtered by the statement, so both already have the id
    // 3 which the pushed conjunct asks for. They differ in amount, which is what the conjunct kept
    // in memory tests.
    leaves.Protocol().Answer({Column(u"id", DT_INTEGER), Column(u"region", DT_STRING), Column(u"amount", DT_REAL),
                                 ExactDecimal(u"big"), Column(u"day", DT_DATE), Column(u"paid", DT_BOOLEAN)},
        {new Tuple({DataValue(int64_t(3)), Str(u"a"), DataValue(1.0), Str(u"1"), DataValue::MakeNull(DT_DATE),
             DataValue(true)}),
            new Tuple({DataValue(int64_t(3)), Str(u"b"), DataValue(std::numeric_limits<double>::quiet_NaN()), Str(u"1"),
                DataValue::MakeNull(DT_DATE), DataValue(false)})});
    // NaN has no literal: that test runs in memory, over the rows the other one leaves.
    auto filter = Filter(Table(u"orders"),
        Call(u"AND",
            {Equal(Field(u"id"), Int(3)),
                Call(u"<>", {Field(u"amount"), Real(std::numeric_limits<double>::quiet_NaN())})}));
    RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*filter);
    const std::vector<std::string> read = CorTest::Rows(*rows);
    // The statements are taken after the rows have been read to the end, so one sent during the
    // reading would be counted too.
    const std::vector<TString> sent = leaves.Protocol().Statements();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].toUtf8().find("WHERE (\"t0\".\"id\" = 3)"), std::string::npos) << sent[0].toUtf8();
    EXPECT_EQ(sent[0].toUtf8().find("NaN"), std::string::npos);
    // One of the two rows is left. By the IEEE rule NaN differs from everything, itself included,
    // and both rows would have passed the <> test, so the engine's comparison does not follow that
    // rule here.
    EXPECT_EQ(read.size(), 1u);
}

// An operator kept in memory says why in one debug line naming it; the parts below it are pushed.
TEST(QueryCompilerEngine, AnOperatorKeptInMemoryLogsOneDebugLineNamingIt)
{
    // Declared first and therefore destroyed last, so the folder is still there while the log is
    // open and when it is read back.
    CorTest::TempDir folder;
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    leaves.Protocol().Answer({Column(u"id", DT_INTEGER), Column(u"region", DT_STRING), Column(u"amount", DT_REAL),
                                 ExactDecimal(u"big"), Column(u"day", DT_DATE), Column(u"paid", DT_BOOLEAN)},
        {new Tuple({DataValue(int64_t(3)), Str(u"a"), DataValue(1.0), Str(u"1"), DataValue::MakeNull(DT_DATE),
            DataValue(true)})});
    RefCntPtr<TupleSource> rows =
        FederationEngine(leaves.Tables())
            .Eval(*Filter(
                Table(u"orders"), Call(u"<>", {Field(u"amount"), Real(std::numeric_limits<double>::infinity())})));
    // The amount 1.0 differs from infinity, so the filter computed in memory keeps the one row.
    EXPECT_EQ(CorTest::Rows(*rows).size(), 1u);
    // The log is shared by the whole process. It is closed before its file is read, and both
    // settings are put back before the first ASSERT, which could leave the test early.
    LogImpl::Get().Close();
    LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    const std::string log = CorTest::ReadFile(folder / "log.txt");
    const std::string line = "the select runs in memory: NaN and the infinities have no literal.";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // The search resumes behind the line already found, so a hit means that a second message was
    // logged. If the first search failed, the sum wraps around to a small offset and the log is
    // still searched.
    EXPECT_EQ(log.find("runs in memory", at + line.size()), std::string::npos) << log;
    ASSERT_EQ(leaves.Protocol().Statements().size(), 1u);
    // The filter has a single conjunct and it cannot be written, so the table is read whole, in
    // one statement without a WHERE.
    EXPECT_EQ(leaves.Protocol().Statements()[0].toUtf8().find("WHERE"), std::string::npos);
}

TEST(QueryCompilerEngine, AValueThatDoesNotConvertNamesItsColumn)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    leaves.Protocol().Answer({Column(u"n", DT_STRING)}, {new Tuple({Str(u"many")})});
    auto count = Aggregate(Table(u"orders"), {}, QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"id")})}});
    // Eval stands outside the try: the statement itself is fine, and the value is refused only
    // when the row holding it is read.
    RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*count);
    try {
        CorTest::Rows(*rows);
        ADD_FAILURE() << "the text was read as a count";
    } catch (const DataSourceException &refused) {
        EXPECT_EQ(refused.GetType(), 4);
        EXPECT_NE(refused.GetMessage().toUtf8().find("[n]"), std::string::npos) << refused.GetMessage().toUtf8();
    }
}

// The toy tables read on connections of the PostgreSQL class.
std::vector<FederatedTable> OfClass(const ToyLeaves &leaves, const char16_t *connectionClass)
{
    // This is a copy, so the tables inside the leaves keep their own class. The loop sets the new
    // class on all of them, stock on the other connection included.
    std::vector<FederatedTable> tables = leaves.Tables();
    for (FederatedTable &table : tables)
        table.connectionClass = TString(connectionClass);
    return tables;
}

// The two tables are on different connections, so this join cannot be pushed: each side is read by
// its own statement and the rows are matched in memory.
LogicalOpRef OrdersAndStock(QueryJoinType type)
{
    return Join(Table(u"orders"), Table(u"stock"), type, Equal(Field(u"id"), Field(u"sku")));
}

// What memory cannot compute over the pushed parts is refused before any statement is sent, naming
// the function and the class of the connection.
TEST(QueryCompilerEngine, AQueryMemoryCannotFinishIsRefusedBeforeAnyRowIsRead)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    const std::vector<FederatedTable> tables = OfClass(leaves, u"postgres");
    // Memory computes some scalar functions itself, as the last test shows, but not the ones named
    // here, so only a server could run the operator that calls them. Four cases place that
    // operator over a join across connections, which no single server can take. The last stays on
    // one connection, but UPPER has no row for the real amount, so it cannot be pushed either.
    const struct
    {
        const char *name;
        LogicalOpRef query;
        const char *function;
    } cases[] = {
        {"a projection over a join across connections",
            Project(
                OrdersAndStock(QueryJoinType::Inner), QueryBindings{{Name(u"u"), Call(u"UPPER", {Field(u"place")})}}),
            "UPPER"},
        {"a selection over it",
            Filter(OrdersAndStock(QueryJoinType::Left), Equal(Call(u"LOWER", {Field(u"place")}), Text(u"x"))), "LOWER"},
        {"a top n over it",
            Top(OrdersAndStock(QueryJoinType::Inner), 3, QueryOrderBys{{Call(u"ABS", {Field(u"sku")}), true}}), "ABS"},
        {"a group key over it",
            Aggregate(OrdersAndStock(QueryJoinType::Inner),
                QueryBindings{{Name(u"n"), Call(u"LEN", {Field(u"place")})}},
                QueryBindings{{Name(u"c"), Call(u"COUNT", {Field(u"id")})}}),
            "LEN"},
        {"the outermost select of one connection's query, which has no row for its types",
            Project(Filter(Table(u"orders"), Equal(Field(u"id"), Int(3))),
                QueryBindings{{Name(u"u"), Call(u"UPPER", {Field(u"amount")})}}),
            "UPPER"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            // Only Eval is called and no row is asked for, so the refusal has to come while the
            // query is being planned.
            FederationEngine(tables).Eval(*testCase.query);
            ADD_FAILURE() << "the query ran";
        } catch (const DataSourceException &refused) {
            const std::string message = refused.GetMessage().toUtf8();
            EXPECT_EQ(refused.GetType(), 14) << message;
            EXPECT_NE(message.find(std::string("The function ") + testCase.function), std::string::npos) << message;
            // This is the class set by OfClass. The search respects case, so the name PostgreSQL
            // in the message would not satisfy it.
            EXPECT_NE(message.find("postgres"), std::string::npos) << message;
        }
        // Neither connection may have been used, although the parts below the refused operator
        // could each have been pushed.
        EXPECT_TRUE(leaves.Protocol().Statements().empty());
        EXPECT_TRUE(leaves.OtherProtocol().Statements().empty());
    }
}

// The columns stand in the order of the select list of a whole read of orders, which is the order
// the rows of an answer follow.
std::vector<MetadataRecord> OrdersColumns()
{
    return {Column(u"id", DT_INTEGER), Column(u"region", DT_STRING), Column(u"amount", DT_REAL), ExactDecimal(u"big"),
        Column(u"day", DT_DATE), Column(u"paid", DT_BOOLEAN)};
}

// Above a join across connections, a conjunct of one input's columns is read with that input: both
// of an inner join, the left one's only of a left join.
TEST(QueryCompilerEngine, AFilterOfOneInputOfAJoinKeptInMemoryGoesWithThatInput)
{
    for (const QueryJoinType type : {QueryJoinType::Inner, QueryJoinType::Left}) {
        SCOPED_TRACE(type == QueryJoinType::Inner ? "inner" : "left");
        // The leaves are made anew for each join type, so the statement counts below start from
        // zero.
        const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
        leaves.Protocol().Answer(OrdersColumns(),
            {new Tuple({DataValue(int64_t(1)), Str(u"north"), DataValue(2.0), Str(u"1"),
                DataValue(DateTime(2024, 2, 29), DT_DATE), DataValue(true)})});
        leaves.OtherProtocol().Answer({Column(u"sku", DT_INTEGER), Column(u"place", DT_STRING)},
            {new Tuple({DataValue(int64_t(1)), Str(u"dock")})});
        // The three conjuncts name the left input, the right input and both. The OR cannot go with
        // either side, so it is tested above the join. There the row passes through its second
        // half: north is not dock, but the id 1 is above 0.
        auto filtered = Filter(OrdersAndStock(type),
            Call(u"AND",
                {Equal(Field(u"region"), Text(u"north")), Equal(Field(u"place"), Text(u"dock")),
                    Call(u"OR", {Equal(Field(u"region"), Field(u"place")), Call(u">", {Field(u"id"), Int(0)})})}));
        RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*filtered);
        EXPECT_EQ(CorTest::Rows(*rows).size(), 1u);
        const std::vector<TString> orders = leaves.Protocol().Statements();
        const std::vector<TString> stock = leaves.OtherProtocol().Statements();
        ASSERT_EQ(orders.size(), 1u);
        ASSERT_EQ(stock.size(), 1u);
        EXPECT_NE(orders[0].toUtf8().find("WHERE (\"t0\".\"region\" = 'north')"), std::string::npos)
            << orders[0].toUtf8();
        // The name place belongs to the other table, so its presence here would mean that the OR
        // had been sent along.
        EXPECT_EQ(orders[0].toUtf8().find("place"), std::string::npos) << orders[0].toUtf8();
        // With a left join this conjunct has to stay above. Take an order whose only stock row
        // lies in a yard: filtered before the join, that stock row vanishes and the order comes
        // back with NULLs, while the filter above the join drops the order. Both statements use
        // the alias t0, because each is a statement of its own.
        const bool rightFiltered = stock[0].toUtf8().find("WHERE (\"t0\".\"place\" = 'dock')") != std::string::npos;
        EXPECT_EQ(rightFiltered, type == QueryJoinType::Inner) << stock[0].toUtf8();
    }
}

// Under a projection or an aggregation, each input of a join kept in memory reads only the columns
// they and the join name.
TEST(QueryCompilerEngine, AJoinKeptInMemoryReadsOnlyTheColumnsAboveItName)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    // The answer has just the two columns the statement is expected to select. An answer with all
    // six would not fit the narrowed read.
    leaves.Protocol().Answer({Column(u"id", DT_INTEGER), Column(u"region", DT_STRING)},
        {new Tuple({DataValue(int64_t(1)), Str(u"north")}), new Tuple({DataValue(int64_t(2)), Str(u"south")})});
    leaves.OtherProtocol().Answer(
        {Column(u"sku", DT_INTEGER), Column(u"place", DT_STRING)}, {new Tuple({DataValue(int64_t(1)), Str(u"dock")})});
    auto named =
        Project(Filter(OrdersAndStock(QueryJoinType::Left), Call(u"NOT", {Equal(Field(u"region"), Field(u"place"))})),
            QueryBindings{{Name(u"where"), Call(u"+", {Field(u"region"), Field(u"place")})}});
    RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*named);
    // The order 1 has dock as its place, which differs from north, so it passes and gives
    // northdock. The order 2 has no stock, so its place is NULL, the equality is unknown, and so
    // is its negation: the filter drops the row.
    EXPECT_EQ(CorTest::Rows(*rows), (std::vector<std::string>{"northdock"}));
    const std::vector<TString> orders = leaves.Protocol().Statements();
    ASSERT_EQ(orders.size(), 1u);
    // The join names id, and the filter and the projection name region; the other four columns of
    // orders are not read.
    EXPECT_EQ(orders[0].toUtf8(), "SELECT \"t0\".\"id\", \"t0\".\"region\"\nFROM \"public\".\"orders\" \"t0\"");
}

// The scalar functions of a query are computed in memory over the rows of pushed parts.
TEST(QueryCompilerEngine, ScalarFunctionsAboveAJoinAcrossConnectionsAreComputedInMemory)
{
    const ToyLeaves leaves(DetectedDialect(Reported(u"PostgreSQL")));
    // The columns the projection and the join name, of which the decimal is not one.
    leaves.Protocol().Answer({Column(u"id", DT_INTEGER), Column(u"region", DT_STRING), Column(u"amount", DT_REAL),
                                 Column(u"day", DT_DATE), Column(u"paid", DT_BOOLEAN)},
        {new Tuple({DataValue(int64_t(7)), Str(u"north dock"), DataValue(2.5),
             DataValue(DateTime(2024, 2, 29), DT_DATE), DataValue(true)}),
            new Tuple({DataValue(int64_t(8)), DataValue::MakeNull(DT_STRING), DataValue(0.0),
                DataValue::MakeNull(DT_DATE), DataValue::MakeNull(DT_BOOLEAN)})});
    leaves.OtherProtocol().Answer({Column(u"sku", DT_INTEGER), Column(u"place", DT_STRING)},
        {new Tuple({DataValue(int64_t(7)), Str(u"dock")}), new Tuple({DataValue(int64_t(8)), Str(u"x")})});
    auto computed = Project(OrdersAndStock(QueryJoinType::Inner),
        QueryBindings{{Name(u"id"), Field(u"id")}, {Name(u"twice"), Call(u"*", {Field(u"amount"), Int(2)})},
            {Name(u"ratio"), Call(u"/", {Field(u"sku"), Field(u"amount")})},
            {Name(u"pick"), Call(u"IIF", {Field(u"paid"), Field(u"sku"), Int(-1), Int(0)})},
            {Name(u"year"), Call(u"YEAR", {Field(u"day")})},
            {Name(u"weekday"), Call(u"DATEPART", {Text(u"weekday"), Field(u"day")})},
            {Name(u"has"), Call(u"CONTAINS", {Field(u"region"), Field(u"place")})}});
    RefCntPtr<TupleSource> rows = FederationEngine(leaves.Tables()).Eval(*computed);
    // First row: 2.5 * 2 is 5, 7 / 2.5 is 2.8, paid is true and picks sku, and 29 February 2024 is
    // a Thursday, the fifth day counted from Sunday as 1. Second row: the division by 0.0 gives
    // NULL and not an error, and an unknown condition makes IIF take its fourth argument, 0, not
    // the -1 for false. YEAR, DATEPART and CONTAINS return NULL for a NULL argument.
    EXPECT_EQ(
        CorTest::Rows(*rows), (std::vector<std::string>{"7|5|2.8|7|2024|5|true", "8|0|<null>|0|<null>|<null>|<null>"}));
}

} // namespace
