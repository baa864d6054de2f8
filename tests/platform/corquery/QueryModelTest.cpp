/*
 * Exercises the query model from construction to rewriting: query function trees are built,
 * written as XML, read back, compiled into logical queries, checked against known tables and
 * functions, and expanded or rewritten. Small builders make the expressions, tables and rows that
 * the tests share, and trees are mostly compared through their XML text. Refusals are listed in
 * tables of documents or queries and go through one helper that expects a query-compile error with
 * a given piece of message. The tests keep no mutable state between them, so they can run in any
 * order.
 */
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/QueryChecker.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryIdentifierFactory.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

QueryExpressionRef Literal(DataValue value)
{
    return new LiteralQueryExpression(std::move(value));
}

// Does not look the name up, so the tests can also build calls to functions that do not exist and
// leave the refusal to QueryChecker.
QueryExpressionRef Call(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

FieldName Name(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// Makes a new node on every call, so a tree that uses it twice, as the union case does, has two
// separate inputs. The qualified name has to match the table in OrdersSpace(), or compiling and
// checking against that space would be about another table.
QueryFunctionRef Orders()
{
    return new TableQueryFunction(QualifiedName({u"public", u"orders"}));
}

MetadataRecord Column(const char16_t *name, int32_t remoteType, DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), remoteType, type);
}

TupleRef Row(std::vector<DataValue> values)
{
    return new Tuple(std::move(values));
}

// Rows chosen to be hard to write as XML and read back: typed NULLs, a decimal, non-ASCII text and
// characters that need escaping. Several tests rely on the exact values and their positions, so a
// change here must be carried over to InlineRowsReadBackValueForValue.
QueryFunctionRef InlineRows()
{
    QueryColumns columns{Column(u"id", OLEDBType::DBTYPE_I8, DT_INTEGER),
        Column(u"Stra\u00DFe", OLEDBType::DBTYPE_WSTR, DT_STRING),
        Column(u"amount", OLEDBType::DBTYPE_NUMERIC, DT_REAL)};
    DataValue amount;
    amount.SetDecimal(12.5, 10, 2);
    // U+1F600 takes two UTF-16 code units, and the second text has a percent sign, quotes and a
    // tab at its end. The NULLs are made with the type of their column, because a row whose value
    // has another type is refused when the function is built.
    QueryRows rows{Row({DataValue(1), DataValue(GetUnknownCollation(), TString(u"K\u00F6ln \U0001F600")), amount}),
        Row({DataValue::MakeNull(DT_INTEGER), DataValue(GetUnknownCollation(), TString(u"%100 \"quoted\"\t")),
            DataValue::MakeNull(DT_REAL)})};
    // The third argument is a top-0 query over the orders table; it is part of the tree, so it is
    // written, read and checked along with the rows.
    return new TuplesQueryFunction(columns, rows, new TopNQueryFunction(Orders(), 0));
}

// The text stands in for structural equality: two trees count as the same when they are written
// the same.
TString FormatFunction(const QueryFunction &function)
{
    XMLStringFormatter formatter;
    QueryFunctionFormatter(formatter).Format(function);
    return formatter.GetOutput();
}

TString FormatQuery(const LogicalQuery::LogicalQuery &query)
{
    XMLStringFormatter formatter;
    LogicalQuery::QueryFormatter(formatter).Format(query);
    return formatter.GetOutput();
}

// Holds two tables: the orders table that Orders() names, and one under the default relation name,
// which the case with a plain RelationQueryFunction needs. Any column a checked query uses must be
// listed here, otherwise QueryChecker refuses the query.
QueryTableSpace OrdersSpace()
{
    QueryTable orders(QualifiedName({u"public", u"orders"}));
    for (const char16_t *column : {u"id", u"region", u"amount", u"when"})
        orders.AddColumn(QueryColumn(Name(column), Expression::Type::Unknown, 2, GetUnknownCollation(), false, false));
    QueryTableSpace space;
    space.AddTable(orders);
    QueryTable relation(QualifiedName::ParseUnquoted(RelationQueryFunction::defaultRelationName));
    relation.AddColumn(QueryColumn(Name(u"id"), Expression::Type::Int, 2, GetUnknownCollation(), false, false));
    space.AddTable(relation);
    return space;
}

// Gives the functions a name and nothing else, which is enough for the checker to accept a call
// such as SUM. A query that is expected to pass the check may call only what is listed here.
Expression::FunctionSet Functions()
{
    Expression::FunctionSet functions;
    for (const char16_t *name : {u"=", u">", u"AND", u"OR", u"NOT", u"ISNULL", u"SUM", u"COUNT", u"NOW"}) {
        auto function = std::make_shared<Expression::Function>();
        function->name = TString(name);
        functions.AddFunction(function);
    }
    return functions;
}

// The tree is made by a callback, so it is built while the test runs and not during static
// initialization. That also lets a case use gtest expectations inside its callback.
struct RoundTripCase
{
    const char *name;
    std::function<QueryFunctionRef()> make;
};

const RoundTripCase kRoundTripCases[] = {
    {"table", [] { return Orders(); }},
    {"tuples with NULLs, non-ASCII text, a decimal and a top-0 query", [] { return InlineRows(); }},
    {"tuples without rows", [] { return new TuplesQueryFunction({Column(u"id", 20, DT_INTEGER)}, {}); }},
    {"relation", [] { return new RelationQueryFunction(); }},
    {"select with AND, comparison and IS NULL",
        [] {
            // Reads as amount > 2.5 AND NOT ISNULL(region), which nests calls three deep.
            return new SelectQueryFunction(Orders(),
                Call(u"AND",
                    {Call(u">", {Field(u"amount"), Literal(DataValue(2.5))}),
                        Call(u"NOT", {Call(u"ISNULL", {Field(u"region")})})}));
        }},
    {"project with a renaming and a literal string",
        [] {
            // Each pair is the output name followed by its expression, so id comes out as X_id.
            // The literal has markup characters and a trailing space, both of which a careless XML
            // writer or reader would lose.
            return new ProjectQueryFunction(Orders(),
                {{Name(u"X_id"), Field(u"id")},
                    {Name(u"label"), Literal(DataValue(GetUnknownCollation(), TString(u"\u00FC <&> ")))}});
        }},
    {"aggregate",
        [] {
            return new AggregateQueryFunction(Orders(), {{Name(u"region"), Field(u"region")}},
                {{Name(u"total"), Call(u"SUM", {Field(u"amount")})}, {Name(u"n"), Call(u"COUNT", {Field(u"id")})}});
        }},
    {"order then top n",
        [] {
            // Two nested functions with an ordering each, on different fields, so that mixing up
            // the inner and the outer one would show in the text.
            QueryFunctionRef order = new OrderQueryFunction(Orders(), {{Field(u"region"), true}});
            return new TopNQueryFunction(order, 5, {{Field(u"amount"), false}});
        }},
    {"restrict",
        [] {
            return new RestrictQueryFunction(Orders(), {Name(u"id"), Name(u"amount")}, 0);
        }},
    {"left join of a table and tuples",
        [] {
            return new JoinQueryFunction(
                Orders(), InlineRows(), QueryJoinType::Left, {Call(u"=", {Field(u"id"), Field(u"id")})});
        }},
    {"union",
        [] {
            return new UnionQueryFunction({Orders(), Orders()});
        }},
    {"user attributes",
        [] {
            QueryFunctionRef function = new TopNQueryFunction(Orders(), 0);
            function->SetUserAttribute(TString(u"query-caching"), TString(u"1"));
            return function;
        }},
    {"a literal date-time from NOW replaced",
        [] {
            DateTime when;
            // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
            // return a function. 29 February is a valid date since 2024 is a leap year.
            EXPECT_TRUE(DateTime::TryFromFields(2024, 2, 29, 23, 59, 58, 0, when));
            const QueryFunctionRef select =
                new SelectQueryFunction(Orders(), Call(u">", {Field(u"when"), Call(u"NOW", {})}));
            // The call of NOW is replaced before the case is returned, so what gets written is a
            // date-time literal.
            return QueryFunctionReplaceNow(when)(*select);
        }},
};

// Takes each case through both models. The query function is written, read and written again, then
// cloned; after that it is compiled into a logical query, which goes through the same steps.
// Comparing the second text with the first finds whatever the reader drops or changes, but not
// something the writer leaves out both times.
TEST(QueryModel, QueryFunctionsAndLogicalQueriesRoundTripThroughXml)
{
    const QueryTableSpace space = OrdersSpace();
    for (const RoundTripCase &testCase : kRoundTripCases) {
        SCOPED_TRACE(testCase.name);
        const QueryFunctionRef function = testCase.make();
        const TString written = FormatFunction(*function);
        const QueryFunctionRef reread = QueryFunctionParser::ParseText(written);
        EXPECT_EQ(FormatFunction(*reread), written);
        // Compared directly as well, since an attribute the writer left out would be absent from
        // both texts and go unnoticed there.
        EXPECT_EQ(reread->GetUserAttributes(), function->GetUserAttributes());
        EXPECT_EQ(FormatFunction(*QueryFunctionCloner()(*function)), written);

        // The last argument is the include-empty flag. It is set to true so that the check on the
        // reread query shows that the flag was really carried over.
        const LogicalQuery::LogicalQuery query(*function, space, true);
        const TString queryText = FormatQuery(query);
        const LogicalQuery::LogicalQuery rereadQuery = LogicalQuery::QueryParser::ParseText(queryText);
        EXPECT_EQ(FormatQuery(rereadQuery), queryText);
        EXPECT_TRUE(rereadQuery.GetIncludeEmpty());
        // Both sides are wrapped in a new LogicalQuery with the same defaults, so the texts can
        // differ only in the operators.
        EXPECT_EQ(FormatQuery(LogicalQuery::LogicalQuery(LogicalQuery::LogicalOpClonerImpl()(*query.GetQuery()))),
            FormatQuery(LogicalQuery::LogicalQuery(query.GetQuery())));
    }
}

// User attributes belong to the logical query and not to its operators, so every step that makes a
// new query has to carry them over: reading XML, WithQuery and ExpandRelation.
TEST(QueryModel, ALogicalQuerysUserAttributesRoundTripThroughXmlAndEveryRebuild)
{
    // A field list and a true include-empty flag are set too, so a rebuild that lost either would
    // show up when the texts are compared.
    LogicalQuery::LogicalQuery query(
        std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"orders"))),
        {Name(u"id")}, true);
    // The first value is itself XML with quotes, an ampersand and angle brackets, so it comes back
    // intact only if it is escaped inside the attribute.
    const LogicalQuery::LogicalQuery::UserAttributes attributes{
        {TString(QueryFunctionUserAttributes::attrLayeredDBVariables), TString(u"<variables a=\"&<>\"/>")},
        {TString(QueryFunctionUserAttributes::attrQueryCaching), TString(u"3")}};
    for (const auto &[name, value] : attributes)
        query.SetUserAttribute(name, value);
    const TString written = FormatQuery(query);
    const LogicalQuery::LogicalQuery reread = LogicalQuery::QueryParser::ParseText(written);
    EXPECT_EQ(reread.GetUserAttributes(), attributes);
    EXPECT_EQ(FormatQuery(reread), written);
    // Asking for an attribute that was not set yields an empty string and does not throw.
    EXPECT_EQ(reread.GetUserAttribute(TString(u"absent")), TString());

    // The operator tree is swapped for an equal clone, so the whole text must stay the same,
    // attributes, fields and flag included.
    const LogicalQuery::LogicalQuery rebuilt =
        reread.WithQuery(LogicalQuery::LogicalOpClonerImpl()(*reread.GetQuery()));
    EXPECT_EQ(FormatQuery(rebuilt), written);
    // Here the relation changes from [orders] to [public].[orders], so the text may differ and
    // only the attributes are compared.
    const LogicalQuery::LogicalQuery expanded =
        reread.ExpandRelation(std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName({u"public", u"orders"})),
            Expression::ParameterContext(TString(u"Parameters"), {}));
    EXPECT_EQ(expanded.GetUserAttributes(), attributes);
}

// Looks at the values themselves, because a text comparison would miss a value that the writer and
// the reader both distort in the same way.
TEST(QueryModel, InlineRowsReadBackValueForValue)
{
    const QueryFunctionRef reread = QueryFunctionParser::ParseText(FormatFunction(*InlineRows()));
    const auto &tuples = dynamic_cast<const TuplesQueryFunction &>(*reread);
    // Kept in a variable because the reference below points into this object; cast from a
    // temporary, it would dangle after the statement.
    const QueryFunctionRef originalFunction = InlineRows();
    const auto &original = dynamic_cast<const TuplesQueryFunction &>(*originalFunction);
    ASSERT_EQ(tuples.GetTuples().size(), 2u);
    EXPECT_EQ(tuples.GetTuples()[1]->GetDataValue(0), DataValue::MakeNull(DT_INTEGER));
    EXPECT_EQ(tuples.GetTuples()[0]->GetDataValue(1).GetString(), TString(u"K\u00F6ln \U0001F600"));
    EXPECT_EQ(tuples.GetTuples()[1]->GetDataValue(1).GetString(), TString(u"%100 \"quoted\"\t"));
    EXPECT_EQ(tuples.GetTuples()[0]->GetDataValue(2).GetReal(), 12.5);
    // The two sets were built independently, one from XML and one in code, so equal keys mean that
    // columns and rows agree by value.
    EXPECT_TRUE(RemoteSetCacheKey(tuples.GetColumns(), tuples.GetTuples())
                    .IsEqual(RemoteSetCacheKey(original.GetColumns(), original.GetTuples())));
}

// Fixes the error type at 14, so that a caller gives just the action and the part of the message
// it expects.
void ExpectQueryCompileError(const std::function<void()> &run, const char16_t *textPart)
{
    ExpectDataSourceError(run, 14, textPart);
}

// A kind that the model can represent but not compile must be refused at each way in: when it is
// written, when it is turned into a logical query and when it is read from XML. Otherwise it would
// get further in one direction than in another.
TEST(QueryModel, KindsThatCannotBeCompiledAreTypeFourteen)
{
    const std::vector<QueryFunctionRef> functions{new PivotQueryFunction(Orders()), new OverQueryFunction(Orders()),
        new RemoteQueryFunction(TString(u"SELECT 1")), new RunQueryQueryFunction(TString(u"DROP TABLE t")),
        new WithQueryFunction(Orders(), {{QualifiedName::ParseUnquoted(TString(u"w")), Orders()}})};
    const QueryTableSpace space = OrdersSpace();
    for (const QueryFunctionRef &function : functions) {
        // The name comes from the object's own kind, so the document built below is about the same
        // kind as the object.
        const TString kind = QueryFunction::GetKindName(function->GetKind());
        SCOPED_TRACE(kind.toUtf8());
        ExpectQueryCompileError([&] { FormatFunction(*function); }, u"cannot be compiled");
        ExpectQueryCompileError([&] { LogicalQuery::LogicalQuery(*function, space, false); }, u"cannot be compiled");
        ExpectQueryCompileError(
            [&] {
                // The document has a proper table as input, so the refusal must be about the kind
                // and not about a missing input.
                QueryFunctionParser::ParseText(TString(u"<query-function type=\"") + kind +
                    u"\"><query-function type=\"table\" name=\"[t]\"/></query-function>");
            },
            u"cannot be compiled");
    }
    // These kinds are tried as operators of a logical query, again with a valid relation below
    // them.
    for (const char16_t *kind : {u"unpivot", u"domain", u"densify"}) {
        ExpectQueryCompileError(
            [&] {
                LogicalQuery::QueryParser::ParseText(TString(u"<logical-query><op type=\"") + kind +
                    u"\"><op type=\"relation\" name=\"[t]\"/></op></logical-query>");
            },
            u"cannot be compiled");
    }
    const auto unpivot = std::make_shared<LogicalQuery::UnpivotLogicalOp>(
        std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"t"))));
    // The cloner hands back the same object for this operator, not a copy and not an error, so the
    // comparison is by pointer.
    EXPECT_EQ(LogicalQuery::LogicalOpClonerImpl()(*unpivot).get(), unpivot.get());
    // An operator built directly in code has not passed the parser, so the checker has to refuse
    // it by itself.
    ExpectQueryCompileError([&] { QueryChecker(space, Functions()).Check(*unpivot); }, u"cannot be compiled");
}

// The name labels a failure in the test output, and textPart is the piece that the error message
// must contain.
struct BadDocumentCase
{
    const char *name;
    const char16_t *text;
    const char16_t *textPart;
};

// The expected text tells two sorts of failure apart. Malformed XML and values that cannot be read
// as their type give the general "Invalid Query", while a well-formed document with a wrong
// structure gets a message naming the problem. For example, the short row declares columns a and b
// but has one value, hence "has 1 values for 2 columns". Each document should be wrong in one
// respect, or another check might answer first with a different message.
const BadDocumentCase kBadQueryFunctions[] = {
    {"truncated", u"<query-function type=\"topn\" count=\"3\"><query-function type=\"tab", u"Invalid Query"},
    {"not XML", u"SELECT * FROM t", u"Invalid Query"},
    {"unknown kind", u"<query-function type=\"explode\"/>", u"unknown query function \"explode\""},
    {"no kind", u"<query-function/>", u"lacks the attribute \"type\""},
    {"another element", u"<query type=\"table\" name=\"[t]\"/>", u"is not a query function"},
    {"table without a name", u"<query-function type=\"table\"/>", u"lacks the attribute \"name\""},
    {"top n without input", u"<query-function type=\"topn\" count=\"1\"/>", u"must have one input"},
    {"negative count",
        u"<query-function type=\"topn\" count=\"-1\"><query-function type=\"table\" name=\"[t]\"/></query-function>",
        u"count that is not a number"},
    {"join with one input",
        u"<query-function type=\"join\" join=\"inner\"><query-function type=\"table\" name=\"[t]\"/></query-function>",
        u"two inputs"},
    {"unknown join",
        u"<query-function type=\"join\" join=\"cross\"><query-function type=\"table\" name=\"[t]\"/>"
        u"<query-function type=\"table\" name=\"[u]\"/></query-function>",
        u"unknown join \"cross\""},
    {"unknown expression kind",
        u"<query-function type=\"select\"><predicate><expression kind=\"sql\" name=\"1=1\"/></predicate>"
        u"<query-function type=\"table\" name=\"[t]\"/></query-function>",
        u"unknown expression kind \"sql\""},
    {"literal that is not its type",
        u"<query-function type=\"select\"><predicate><expression kind=\"literal\" type=\"0\" value=\"abc\"/>"
        u"</predicate><query-function type=\"table\" name=\"[t]\"/></query-function>",
        u"Invalid Query"},
    {"tuples row with fewer values than columns",
        u"<query-function type=\"tuples\"><tuples><metadata-records>"
        u"<metadata-record class=\"0\" remote-name=\"a\" local-name=\"[a]\" remote-type=\"20\" local-type=\"0\"/>"
        u"<metadata-record class=\"0\" remote-name=\"b\" local-name=\"[b]\" remote-type=\"20\" local-type=\"0\"/>"
        u"</metadata-records><tuple><value value=\"1\"/></tuple></tuples></query-function>",
        u"has 1 values for 2 columns"},
    {"tuples value unlike its column",
        u"<query-function type=\"tuples\"><tuples><metadata-records>"
        u"<metadata-record class=\"0\" remote-name=\"a\" local-name=\"[a]\" remote-type=\"20\" local-type=\"0\"/>"
        u"</metadata-records><tuple><value value=\"twelve\"/></tuple></tuples></query-function>",
        u"Invalid Query"},
};

// The array is taken by reference so that its length is deduced, and a new case needs no count to
// be updated. The reader is passed in, which lets query functions and logical queries share the
// loop; it must throw, as its result is not looked at.
template<size_t count>
void ExpectEveryDocumentRefused(const BadDocumentCase (&cases)[count], const std::function<void(const TString &)> &read)
{
    for (const BadDocumentCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ExpectQueryCompileError([&] { read(TString(testCase.text)); }, testCase.textPart);
    }
}

TEST(QueryModel, BadQueryFunctionDocumentsAreRefusedWithATypedError)
{
    ExpectEveryDocumentRefused(kBadQueryFunctions, [](const TString &text) { QueryFunctionParser::ParseText(text); });
}

// Besides the operators, these cover what belongs to the query as a whole: exactly one root
// operator, include-empty as true or false, and user attributes that have a name and a value. A
// name given twice is refused, so neither value silently wins. The row with one value has an empty
// column list, hence "has 1 values for 0 columns".
const BadDocumentCase kBadLogicalQueries[] = {
    {"truncated", u"<logical-query><op type=\"relation\" name=\"[t]\"", u"Invalid Query"},
    {"another element", u"<query><op type=\"relation\" name=\"[t]\"/></query>", u"is not a logical query"},
    {"unknown operator", u"<logical-query><op type=\"teleport\"/></logical-query>", u"unknown logical operator"},
    {"no operator", u"<logical-query/>", u"must have one input"},
    {"two operators",
        u"<logical-query><op type=\"relation\" name=\"[t]\"/><op type=\"relation\" name=\"[u]\"/></logical-query>",
        u"must have one input"},
    {"bad include-empty", u"<logical-query include-empty=\"yes\"><op type=\"relation\" name=\"[t]\"/></logical-query>",
        u"neither true nor false"},
    {"tuples without text",
        u"<logical-query><op type=\"tuples\"><tuples><metadata-records/></tuples></op></logical-query>",
        u"lacks the attribute \"text\""},
    {"tuples row with more values than columns",
        u"<logical-query><op type=\"tuples\" text=\"\"><tuples><metadata-records/><tuple><value value=\"1\"/></tuple>"
        u"</tuples></op></logical-query>",
        u"has 1 values for 0 columns"},
    {"user attribute without a value",
        u"<logical-query><user-attribute name=\"a\"/><op type=\"relation\" name=\"[t]\"/></logical-query>",
        u"lacks the attribute \"value\""},
    {"user attribute without a name",
        u"<logical-query><user-attribute value=\"1\"/><op type=\"relation\" name=\"[t]\"/></logical-query>",
        u"lacks the attribute \"name\""},
    {"user attribute given twice",
        u"<logical-query><user-attribute name=\"a\" value=\"1\"/><user-attribute name=\"a\" value=\"2\"/>"
        u"<op type=\"relation\" name=\"[t]\"/></logical-query>",
        u"the user attribute \"a\" is given twice"},
};

TEST(QueryModel, BadLogicalQueryDocumentsAreRefusedWithATypedError)
{
    ExpectEveryDocumentRefused(
        kBadLogicalQueries, [](const TString &text) { LogicalQuery::QueryParser::ParseText(text); });
}

// Rows built in code are held to the same rules as rows read from XML, in the constructors of both
// the query function and the logical operator. The number of values must match the number of
// columns, and each value must have the type of its column: 2.5 is no integer.
TEST(QueryModel, TuplesRowsUnlikeTheirColumnsAreRefusedWhenBuilt)
{
    const QueryColumns columns{Column(u"id", 20, DT_INTEGER)};
    ExpectQueryCompileError(
        [&] {
            TuplesQueryFunction(columns, {Row({DataValue(1), DataValue(2)})});
        },
        u"has 2 values for 1 columns");
    ExpectQueryCompileError([&] { TuplesQueryFunction(columns, {Row({DataValue(2.5)})}); }, u"another type");
    ExpectQueryCompileError(
        [&] {
            LogicalQuery::TuplesLogicalOp(std::make_shared<const QueryColumns>(columns),
                std::make_shared<const QueryRows>(QueryRows{Row({})}), nullptr, TString());
        },
        u"has 0 values for 1 columns");
}

// A name is accepted only if the table space or the function set knows it. Valid queries are
// checked first, because a checker that refused everything would pass all the later expectations
// too.
TEST(QueryModel, QueryCheckerRefusesAHostileNameInAQueryFunctionAndInALogicalQuery)
{
    // The quotation mark would end a quoted SQL identifier if the name were put into a statement
    // as it is.
    const TString hostile(u"x\"; DROP TABLE t; --");
    const QueryTableSpace space = OrdersSpace();
    const Expression::FunctionSet functions = Functions();
    const QueryChecker checker(space, functions);

    const QueryFunctionRef goodQuery = new AggregateQueryFunction(
        new SelectQueryFunction(Orders(), Call(u">", {Field(u"amount"), Literal(DataValue(0))})),
        {{Name(u"region"), Field(u"region")}}, {{Name(u"total"), Call(u"SUM", {Field(u"amount")})}});
    EXPECT_NO_THROW(checker.Check(*goodQuery));
    // The same query is checked in its compiled form as well, since the checker accepts both
    // models and each has its own path through it.
    EXPECT_NO_THROW(checker.Check(*LogicalQuery::LogicalQuery(*goodQuery, space, false).GetQuery()));

    // Each query has one unknown name in a different position, so a branch of the tree that the
    // checker skips shows up as a missing error. Two cases are less obvious. With "table schema",
    // the table is known but the schema is not, so the whole qualified name has to count. With
    // "column behind a projection", id is a column of orders, but the projection yields only a, so
    // the selection above it can no longer see id. Names inside a top-0 query are checked too,
    // even though no rows are wanted from it.
    const std::vector<std::pair<const char *, QueryFunctionRef>> hostileQueries{
        {"table", new TableQueryFunction(QualifiedName::ParseUnquoted(hostile))},
        {"table schema", new TableQueryFunction(QualifiedName({hostile, u"orders"}))},
        {"column", new ProjectQueryFunction(Orders(), {{Name(u"a"), Field(hostile.c_str())}})},
        {"restricted field", new RestrictQueryFunction(Orders(), {FieldName::ParseUnquoted(hostile)}, 0)},
        {"function", new SelectQueryFunction(Orders(), Call(hostile.c_str(), {Field(u"id")}))},
        {"column behind a projection",
            new SelectQueryFunction(new ProjectQueryFunction(Orders(), {{Name(u"a"), Field(u"id")}}),
                Call(u">", {Field(u"id"), Literal(DataValue(1))}))},
        {"join condition",
            new JoinQueryFunction(
                Orders(), InlineRows(), QueryJoinType::Inner, {Call(u"=", {Field(u"id"), Field(hostile.c_str())})})},
        {"table in a tuples' top-0",
            new TuplesQueryFunction({Column(u"id", OLEDBType::DBTYPE_I8, DT_INTEGER)}, {},
                new TopNQueryFunction(new TableQueryFunction(QualifiedName::ParseUnquoted(hostile)), 0))},
        {"function in a tuples' top-0",
            new TuplesQueryFunction({Column(u"id", OLEDBType::DBTYPE_I8, DT_INTEGER)}, {},
                new TopNQueryFunction(
                    new ProjectQueryFunction(Orders(), {{Name(u"id"), Call(hostile.c_str(), {})}}), 0))},
    };
    for (const auto &[name, query] : hostileQueries) {
        SCOPED_TRACE(name);
        ExpectQueryCompileError([&] { checker.Check(*query); }, u"The query");
    }
    // A temporary table's columns are its own: its top-0 (never run) need not yield them.
    EXPECT_NO_THROW(checker.Check(TuplesQueryFunction({Column(u"label", OLEDBType::DBTYPE_WSTR, DT_STRING)}, {},
        new TopNQueryFunction(new ProjectQueryFunction(Orders(), {{Name(u"X_label"), Field(u"label")}}), 0))));
    // The quotation mark is written as &quot; so that the document is valid XML. Parsing must
    // succeed and turn it back into the plain character; the refusal comes from the checker, whose
    // message shows the decoded name.
    const TString hostileDocument = TString(u"<logical-query><op type=\"relation\" name=\"[") +
        u"x&quot;; DROP TABLE t; --" + u"]\"/></logical-query>";
    const LogicalQuery::LogicalQuery hostileQuery = LogicalQuery::QueryParser::ParseText(hostileDocument);
    ExpectQueryCompileError([&] { checker.Check(*hostileQuery.GetQuery()); }, u"x\"; DROP TABLE t; --");
}

// Expansion makes a query with a placeholder relation and parameter references concrete: the
// relation goes in where the default name stood, and each parameter becomes a literal.
TEST(QueryModel, ExpandRelationPutsTheRelationAndParameterValuesInPlace)
{
    const auto reference = std::make_shared<LogicalQuery::RelationLogicalOp>(
        QualifiedName::ParseUnquoted(RelationQueryFunction::defaultRelationName));
    // Until it is expanded, the parameter is an ordinary identifier, [Parameters].[Top], told
    // apart from a field by its first part, which matches the name of the parameter context.
    const auto select = std::make_shared<LogicalQuery::SelectLogicalOp>(reference,
        Call(u"=", {Field(u"id"), new IdentifierQueryExpression(FieldName(QualifiedName({u"Parameters", u"Top"})))}));
    const auto relation = std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName({u"public", u"orders"}));
    const Expression::ParameterContext parameters(TString(u"Parameters"), {{TString(u"Top"), DataValue(7)}});

    const LogicalQuery::LogicalQuery expanded =
        LogicalQuery::LogicalQuery(select, {Name(u"id")}).ExpandRelation(relation, parameters);
    const auto &expandedSelect = dynamic_cast<const LogicalQuery::SelectLogicalOp &>(*expanded.GetQuery());
    // Compares pointers: the relation passed in becomes the input itself and is not copied.
    EXPECT_EQ(expandedSelect.GetInput().get(), relation.get());
    const auto &call = dynamic_cast<const FunctionCallQueryExpression &>(*expandedSelect.GetPredicate());
    // Argument 0 is the field id and argument 1 was the parameter, so the predicate now reads id =
    // 7.
    EXPECT_EQ(dynamic_cast<const LiteralQueryExpression &>(*call.GetArguments()[1]).GetValue(), DataValue(7));
    EXPECT_EQ(expanded.GetFields(), std::vector<FieldName>{Name(u"id")});

    // A parameter without a value must stop the expansion with its name in the message; left in
    // place, it would later be taken for a column.
    ExpectQueryCompileError(
        [&] {
            LogicalQuery::LogicalQuery(select).ExpandRelation(
                relation, Expression::ParameterContext(TString(u"Parameters"), {}));
        },
        u"[Parameters].[Top]");
}

TEST(QueryModel, ReplaceNowPutsTheRunTimeInEveryCallOfNowAndToday)
{
    DateTime when;
    ASSERT_TRUE(DateTime::TryFromFields(2024, 2, 29, 23, 59, 58, 0, when));
    // Three comparisons whose second operand is NOW(), today() and NOW(1). The lower-case name
    // shows that case does not matter. The field day is not a column of OrdersSpace(), which does
    // no harm as this test does not run QueryChecker.
    const QueryExpressionRef predicate = Call(u"AND",
        {Call(u">", {Field(u"when"), Call(u"NOW", {})}), Call(u"=", {Field(u"day"), Call(u"today", {})}),
            Call(u"=", {Field(u"id"), Call(u"NOW", {Literal(DataValue(1))})})});
    const QueryFunctionRef original = new SelectQueryFunction(Orders(), predicate);
    const QueryFunctionRef replaced = QueryFunctionReplaceNow(when)(*original);
    const auto &select = dynamic_cast<const SelectQueryFunction &>(*replaced);
    const auto &arguments = dynamic_cast<const FunctionCallQueryExpression &>(*select.GetPredicate()).GetArguments();
    // Returns the second operand of the comparison at the given position under AND.
    const auto argument = [&](size_t index) -> const QueryExpression & {
        return *dynamic_cast<const FunctionCallQueryExpression &>(*arguments[index]).GetArguments()[1];
    };
    // Both calls get the same moment but not the same type: NOW becomes a date-time and today
    // becomes a date.
    EXPECT_EQ(dynamic_cast<const LiteralQueryExpression &>(argument(0)).GetValue(), DataValue(when, DT_DATETIME));
    EXPECT_EQ(dynamic_cast<const LiteralQueryExpression &>(argument(1)).GetValue(), DataValue(when, DT_DATE));
    EXPECT_EQ(argument(2).GetKind(), QueryExpression::Kind::FunctionCall) << "NOW with an argument is another function";

    // The same predicate goes through the counterpart for logical operators, so that the two
    // replacements cannot drift apart.
    const auto op = std::make_shared<LogicalQuery::SelectLogicalOp>(
        std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"t"))), predicate);
    const LogicalQuery::LogicalOpRef replacedOp = LogicalQuery::LogicalOpReplaceNow(when)(*op);
    // The queries differ only in their table, so its name is swapped in the text of the second one
    // before the two are compared.
    EXPECT_EQ(FormatQuery(LogicalQuery::LogicalQuery(replacedOp)),
        FormatQuery(LogicalQuery::LogicalQuery(*replaced, OrdersSpace(), false)).replace(u"[public].[orders]", u"[t]"));
}

// A key must depend on what the columns and rows contain and not on which objects hold them.
TEST(QueryModel, CacheKeysCompareRowsByValue)
{
    const QueryColumns columns{Column(u"id", 20, DT_INTEGER), Column(u"name", 130, DT_STRING)};
    // Every call makes new Tuple objects, so equal keys cannot come from shared pointers.
    const auto rows = [](int id, const char16_t *name) {
        return QueryRows{Row({DataValue(id), DataValue(GetUnknownCollation(), TString(name))})};
    };
    const RemoteSetCacheKey key(columns, rows(1, u"a"));
    EXPECT_TRUE(key.IsEqual(RemoteSetCacheKey(columns, rows(1, u"a"))));
    EXPECT_FALSE(key.IsEqual(RemoteSetCacheKey(columns, rows(2, u"a"))));
    EXPECT_FALSE(key.IsEqual(RemoteSetCacheKey(columns, rows(1, u"b"))));
    EXPECT_FALSE(key.IsEqual(RemoteSetCacheKey(columns, {})));
    // Changes just the local name of the second column; the rows stay equal, so the column
    // description must be part of the key.
    QueryColumns renamed = columns;
    renamed[1].SetLocalName(QualifiedName::ParseUnquoted(TString(u"other")));
    EXPECT_FALSE(key.IsEqual(RemoteSetCacheKey(renamed, rows(1, u"a"))));
}

// The factory remembers the names it has given out as well as those it was built with, so the
// order of the calls matters. The limit of 8 counts the suffix too: total_1 has 7 characters and
// fits, averages has exactly 8 and is kept the first time, and the second time it is cut to averag
// so that _1 still fits. An empty proposal is not used as a name by itself and goes straight to
// the suffix.
TEST(QueryModel, IdentifierFactoryMakesUnusedNamesWithinTheLength)
{
    QueryIdentifierFactory factory({Name(u"total")}, 8);
    EXPECT_EQ(factory.MakeIdentifier(TString(u"total")), Name(u"total_1"));
    EXPECT_EQ(factory.MakeIdentifier(TString(u"total")), Name(u"total_2"));
    EXPECT_EQ(factory.MakeIdentifier(TString(u"averages")), Name(u"averages"));
    EXPECT_EQ(factory.MakeIdentifier(TString(u"averages")), Name(u"averag_1"));
    EXPECT_EQ(factory.MakeIdentifier(TString(u"")), Name(u"_1"));
}

} // namespace
