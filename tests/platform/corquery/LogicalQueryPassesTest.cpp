// The logical-query rewrite and optimise passes over rows held in the query: each case says what
// the passes make of the operators, and the federation engine must give the same rows before and
// after (or, where the engine cannot run the query as written, the rows the passes make runnable).
#include "platform/cordata/FederationEngine.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/QueryIdentifierFactory.h"
#include "platform/corquery/QueryTableSpace.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Names, not the whole namespace: the namespace's own class LogicalQuery would hide it in the
// files compiled after this one.
using LogicalQuery::AggregateLogicalOp;
using LogicalQuery::JoinLogicalOp;
using LogicalQuery::LogicalExpRef;
using LogicalQuery::LogicalOp;
using LogicalQuery::LogicalOpRef;
using LogicalQuery::OrderLogicalOp;
using LogicalQuery::ProjectLogicalOp;
using LogicalQuery::RelationLogicalOp;
using LogicalQuery::SelectLogicalOp;
using LogicalQuery::TuplesLogicalOp;
using LogicalQuery::UnaryLogicalOp;

LogicalExpRef PassField(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

LogicalExpRef PassCall(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

LogicalExpRef PassValue(const DataValue &value)
{
    return new LiteralQueryExpression(value);
}

// Text literals get the unknown collation, the same as the string columns in PassOrders, so
// comparing the two does not mix collations.
LogicalExpRef PassText(const char16_t *text)
{
    return PassValue(DataValue(GetUnknownCollation(), TString(text)));
}

FieldName PassName(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// The remote type is left at 0; the cases depend on the name and the local type.
MetadataRecord PassColumn(const char16_t *name, DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), 0, type);
}

// PassOrders: id, region (one NULL), amount.
LogicalOpRef PassOrders()
{
    const QueryColumns columns{
        PassColumn(u"id", DT_INTEGER), PassColumn(u"region", DT_STRING), PassColumn(u"amount", DT_REAL)};
    QueryRows rows;
    const char16_t *regions[] = {u"r1", u"r2", nullptr, u"r1", u"r2"};
    // Amounts are id times 1.5, so the rows run from 1|r1|1.5 to 5|r2|7.5, and order 3 is the one
    // with a null region. The expected rows further down are worked out from these values.
    for (int id = 1; id <= 5; ++id)
        rows.push_back(new Tuple({DataValue(id),
            regions[id - 1] ? DataValue(GetUnknownCollation(), TString(regions[id - 1]))
                            : DataValue::MakeNull(DT_STRING),
            DataValue(id * 1.5)}));
    return std::make_shared<TuplesLogicalOp>(std::make_shared<const QueryColumns>(columns),
        std::make_shared<const QueryRows>(rows), LogicalOpRef(), TString(u"orders"));
}

// Labels: X_id and a truth value under the name the optimiser would make first.
LogicalOpRef Labels()
{
    // The column join_key takes the name the optimiser would try first for a computed key, which
    // forces it to find another.
    const QueryColumns columns{PassColumn(u"X_id", DT_INTEGER), PassColumn(u"join_key", DT_BOOLEAN)};
    // Labels 1, 3 and 4 match an order and 9 matches none, while orders 2 and 5 have no label.
    // Inner and left joins with PassOrders therefore give different rows.
    QueryRows rows{new Tuple({DataValue(1), DataValue(false)}), new Tuple({DataValue(3), DataValue(true)}),
        new Tuple({DataValue(4), DataValue(false)}), new Tuple({DataValue(9), DataValue(true)})};
    return std::make_shared<TuplesLogicalOp>(std::make_shared<const QueryColumns>(columns),
        std::make_shared<const QueryRows>(rows), LogicalOpRef(), TString(u"labels"));
}

// The operators as kinds, inputs in brackets.
std::string Shape(const LogicalOp &op)
{
    std::string text = LogicalOp::GetKindName(op.GetKind()).toUtf8();
    std::vector<const LogicalOp *> inputs;
    // A join has two inputs and is handled by the second cast. An operator that is neither unary
    // nor a join counts as a leaf and is written as its bare kind, such as tuples. Conditions do
    // not appear in the text, so a case that only changes a condition is checked through its rows.
    if (const auto *unary = dynamic_cast<const UnaryLogicalOp *>(&op))
        inputs.push_back(unary->GetInput().get());
    if (const auto *join = dynamic_cast<const JoinLogicalOp *>(&op))
        inputs = {join->GetLeft().get(), join->GetRight().get()};
    if (inputs.empty())
        return text;
    text += "(";
    for (size_t inputIndex = 0; inputIndex < inputs.size(); ++inputIndex)
        text += (inputIndex ? "," : "") + Shape(*inputs[inputIndex]);
    return text + ")";
}

// An empty optional means the engine refused the query, which is different from a query that ran
// and gave no rows. Exceptions of other types are not caught and fail the test.
std::optional<std::vector<std::string>> RunPassQuery(const LogicalOp &op)
{
    try {
        RefCntPtr<TupleSource> rows = FederationEngine({}).Eval(op);
        return CorTest::Rows(*rows);
    } catch (const DataSourceException &) {
        return std::nullopt;
    }
}

struct PassCase
{
    const char *name;
    // A function, so that the operators are built when the case runs and not while the static
    // table is initialised.
    std::function<LogicalOpRef()> query;
    const char *afterRewrite;
    // The shape after Optimize has run on the already rewritten query, not on the query as
    // written.
    const char *afterOptimize;
    // Only for a query the engine refuses as written: the rows of the optimised query.
    std::vector<std::string> runnableRows;
};

const PassCase kPassCases[] = {
    {"a restriction that always holds is dropped",
        [] {
            // 1 = 1.0 holds across integer and real, and 2 is not null, so both operands fold to
            // true, the AND does too, and the select disappears during the rewrite.
            return std::make_shared<SelectLogicalOp>(PassOrders(),
                PassCall(u"AND",
                    {PassCall(u"=", {PassValue(DataValue(1)), PassValue(DataValue(1.0))}),
                        PassCall(u"NOT", {PassCall(u"ISNULL", {PassValue(DataValue(2))})})}));
        },
        "tuples", "tuples", {}},
    {"a restriction that never holds stays, folded",
        [] {
            // 2 < 1 and 'a' = 'b' are both false, so the condition folds to false. The select has
            // to stay: dropping it would return the five orders instead of none.
            return std::make_shared<SelectLogicalOp>(PassOrders(),
                PassCall(u"OR",
                    {PassCall(u"<", {PassValue(DataValue(2)), PassValue(DataValue(1))}),
                        PassCall(u"=", {PassText(u"a"), PassText(u"b")})}));
        },
        "select(tuples)", "select(tuples)", {}},
    {"a true operand leaves the deciding one",
        [] {
            // AND with a true operand is worth its other operand, id > 2. The shape is the same
            // before and after, so the check that counts is that the rows are still orders 3, 4
            // and 5.
            return std::make_shared<SelectLogicalOp>(PassOrders(),
                PassCall(
                    u"AND", {PassValue(DataValue(true)), PassCall(u">", {PassField(u"id"), PassValue(DataValue(2))})}));
        },
        "select(tuples)", "select(tuples)", {}},
    {"nested restrictions are merged",
        [] {
            // The two selects become one that has to hold both conditions, id > 1 and id < 5,
            // leaving orders 2, 3 and 4. Losing either condition would show in the rows.
            return std::make_shared<SelectLogicalOp>(std::make_shared<SelectLogicalOp>(PassOrders(),
                                                         PassCall(u">", {PassField(u"id"), PassValue(DataValue(1))})),
                PassCall(u"<", {PassField(u"id"), PassValue(DataValue(5))}));
        },
        "select(tuples)", "select(tuples)", {}},
    {"nested projections are merged",
        [] {
            // The outer projection speaks of area and key, which exist only in the inner one.
            // Merging has to put region and id in their place, also inside the nested ISNULL, and
            // keep the outer column order: order 3 gives a null area, known false and key 3.
            return std::make_shared<ProjectLogicalOp>(
                std::make_shared<ProjectLogicalOp>(PassOrders(),
                    QueryBindings{{PassName(u"key"), PassField(u"id")}, {PassName(u"area"), PassField(u"region")}}),
                QueryBindings{{PassName(u"area"), PassField(u"area")},
                    {PassName(u"known"), PassCall(u"NOT", {PassCall(u"ISNULL", {PassField(u"area")})})},
                    {PassName(u"key"), PassField(u"key")}});
        },
        "project(tuples)", "project(tuples)", {}},
    {"a restriction moves below an order and a projection",
        [] {
            // Below the projection there is no key, so the condition key > 2 has to become id > 2
            // on its way down. Moving it is the work of Optimize; Rewrite leaves the three
            // operators as they are. Filtering before the sort leaves the order of the rows
            // unchanged.
            return std::make_shared<SelectLogicalOp>(
                std::make_shared<OrderLogicalOp>(
                    std::make_shared<ProjectLogicalOp>(PassOrders(),
                        QueryBindings{{PassName(u"key"), PassField(u"id")}, {PassName(u"area"), PassField(u"region")}}),
                    QueryOrderBys{{PassField(u"key"), false}}),
                PassCall(u">", {PassField(u"key"), PassValue(DataValue(2))}));
        },
        "select(order(project(tuples)))", "order(project(select(tuples)))", {}},
    {"a restriction of the groups' keys moves below the aggregation, one of its measures stays",
        [] {
            // The AND is split. The test on area depends on the group key alone and can filter
            // rows early as a test on region, removing order 3. The test on n needs the finished
            // count and stays above. Groups r1 and r2 remain with a count of 2 each.
            return std::make_shared<SelectLogicalOp>(
                std::make_shared<AggregateLogicalOp>(PassOrders(),
                    QueryBindings{{PassName(u"area"), PassField(u"region")}},
                    QueryBindings{{PassName(u"n"), PassCall(u"COUNT", {PassField(u"id")})}}),
                PassCall(u"AND",
                    {PassCall(u"NOT", {PassCall(u"ISNULL", {PassField(u"area")})}),
                        PassCall(u">", {PassField(u"n"), PassValue(DataValue(1))})}));
        },
        "select(aggregate(tuples))", "select(aggregate(select(tuples)))", {}},
    {"a restriction with no field stays above an aggregation without keys",
        [] {
            // ISNULL of a null literal is true, so the rewrite already drops the select and one
            // row with the count 5 remains. An aggregation without keys gives a row even for empty
            // input, so moving a condition below it could turn no row into a row with count 0.
            return std::make_shared<SelectLogicalOp>(
                std::make_shared<AggregateLogicalOp>(PassOrders(), QueryBindings{},
                    QueryBindings{{PassName(u"n"), PassCall(u"COUNT", {PassField(u"id")})}}),
                PassCall(u"ISNULL", {PassValue(DataValue::MakeNull(DT_INTEGER))}));
        },
        "aggregate(tuples)", "aggregate(tuples)", {}},
    {"restrictions of one input move into an inner join's inputs",
        [] {
            // An inner join drops unmatched rows anyway, so both conditions can be applied before
            // it: region = 'r1' to the orders, join_key = false to the labels. Orders 1 and 4 come
            // out, with their labels.
            return std::make_shared<SelectLogicalOp>(
                std::make_shared<JoinLogicalOp>(PassOrders(), Labels(), QueryJoinType::Inner,
                    std::vector<LogicalExpRef>{PassCall(u"=", {PassField(u"id"), PassField(u"X_id")})}),
                PassCall(u"AND",
                    {PassCall(u"=", {PassField(u"region"), PassText(u"r1")}),
                        PassCall(u"=", {PassField(u"join_key"), PassValue(DataValue(false))})}));
        },
        "select(join(tuples,tuples))", "join(select(tuples),select(tuples))", {}},
    {"a restriction of a left join's right input stays above it",
        [] {
            // ISNULL(X_id) looks for orders without a label, so it has to see the nulls the join
            // fills in. Orders 2 and 5 have no label and id < 5 leaves order 2. Applied to the
            // labels first, it would remove all four of them, and orders 1 to 4 would then count
            // as unmatched.
            return std::make_shared<SelectLogicalOp>(
                std::make_shared<JoinLogicalOp>(PassOrders(), Labels(), QueryJoinType::Left,
                    std::vector<LogicalExpRef>{PassCall(u"=", {PassField(u"id"), PassField(u"X_id")})}),
                PassCall(u"AND",
                    {PassCall(u"ISNULL", {PassField(u"X_id")}),
                        PassCall(u"<", {PassField(u"id"), PassValue(DataValue(5))})}));
        },
        "select(join(tuples,tuples))", "select(join(select(tuples),tuples))", {}},
    {"a join condition on one input restricts that input",
        [] {
            // The region test sits in the join condition, and the engine refuses the query in that
            // form. Once the test has become a select on the orders, the join is left with id =
            // X_id, which the engine can run; orders 1 and 4 have both region r1 and a label.
            return std::make_shared<JoinLogicalOp>(PassOrders(), Labels(), QueryJoinType::Inner,
                std::vector<LogicalExpRef>{PassCall(u"AND",
                    {PassCall(u"=", {PassField(u"id"), PassField(u"X_id")}),
                        PassCall(u"=", {PassField(u"region"), PassText(u"r1")})})});
        },
        "join(tuples,tuples)", "join(select(tuples),tuples)", {"1|r1|1.5|1|false", "4|r1|6|4|false"}},
    {"a join key that is an expression is computed below the join under a new name",
        [] {
            // The key ISNULL(region) is computed by a projection below the join, and the outer
            // projection removes the helper column again, so the rows keep five columns. Order 3
            // gives true and meets labels 3 and 9; the other four orders give false and meet
            // labels 1 and 4, which makes 2 + 8 = 10 rows.
            return std::make_shared<JoinLogicalOp>(PassOrders(), Labels(), QueryJoinType::Inner,
                std::vector<LogicalExpRef>{
                    PassCall(u"=", {PassCall(u"ISNULL", {PassField(u"region")}), PassField(u"join_key")})});
        },
        "join(tuples,tuples)", "project(join(project(tuples),tuples))",
        {"3|<null>|4.5|3|true", "3|<null>|4.5|9|true", "1|r1|1.5|1|false", "1|r1|1.5|4|false", "2|r2|3|1|false",
            "2|r2|3|4|false", "4|r1|6|1|false", "4|r1|6|4|false", "5|r2|7.5|1|false", "5|r2|7.5|4|false"}},
};

TEST(FileChannelLogicalQueryPasses, TransformTheOperatorsAndKeepTheRows)
{
    for (const PassCase &testCase : kPassCases) {
        SCOPED_TRACE(testCase.name);
        const LogicalOpRef written = testCase.query();
        LogicalQuery::LogicalQuery query(written);
        query.Rewrite();
        EXPECT_EQ(Shape(*query.GetQuery()), testCase.afterRewrite);
        QueryIdentifierFactory identifiers({}, 500);
        // The table space can be empty because the inputs in these cases are tuples that carry
        // their own columns.
        query.Optimize(identifiers, QueryTableSpace());
        EXPECT_EQ(Shape(*query.GetQuery()), testCase.afterOptimize);

        // The written query is run after the passes, so this comparison relies on them building
        // new operators and leaving the ones they were given unchanged.
        const std::optional<std::vector<std::string>> before = RunPassQuery(*written);
        const std::optional<std::vector<std::string>> after = RunPassQuery(*query.GetQuery());
        ASSERT_TRUE(after) << "the passes made a query the engine refuses";
        // No runnable rows means that the query must already run as written, and the rows are
        // compared in sequence, so a pass that disturbs an order is noticed too.
        if (testCase.runnableRows.empty()) {
            ASSERT_TRUE(before);
            EXPECT_EQ(*after, *before);
        } else {
            // If the engine learns to run such a query, this fails as a reminder that the case
            // should compare before and after like the others.
            EXPECT_FALSE(before) << "runs as written";
            // The expected rows are listed without regard to the order in which the join delivers
            // them, so both sides are sorted as text first.
            std::vector<std::string> sorted = *after;
            std::vector<std::string> expected = testCase.runnableRows;
            std::sort(sorted.begin(), sorted.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sorted, expected);
        }
    }
}

// A relation the table space lacks: its columns are unknown, so nothing moves past the join.
TEST(FileChannelLogicalQueryPasses, KeepRestrictionsAboveAJoinOfATableTheSpaceLacks)
{
    const LogicalOpRef relation = std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"t")));
    LogicalQuery::LogicalQuery query(std::make_shared<SelectLogicalOp>(
        std::make_shared<JoinLogicalOp>(relation, Labels(), QueryJoinType::Inner,
            std::vector<LogicalExpRef>{PassCall(u"=", {PassField(u"id"), PassField(u"X_id")})}),
        PassCall(u"=", {PassField(u"join_key"), PassValue(DataValue(true))})));
    QueryIdentifierFactory identifiers({}, 500);
    // The space knows nothing of t, so join_key might be a column of t as well as of the labels.
    // The select therefore has to stay above the join.
    query.Optimize(identifiers, QueryTableSpace());
    EXPECT_EQ(Shape(*query.GetQuery()), "select(join(relation,tuples))");

    QueryTableSpace space;
    // With t declared as having id and nothing else, join_key can come from the labels alone, and
    // the restriction may move into that input.
    QueryTable table(QualifiedName::ParseUnquoted(TString(u"t")));
    table.AddColumn(QueryColumn(PassName(u"id"), Expression::Type::Int, 2, GetUnknownCollation(), false, false));
    space.AddTable(table);
    // The same query object is optimised again, so this run starts from the result of the first
    // one.
    query.Optimize(identifiers, space);
    EXPECT_EQ(Shape(*query.GetQuery()), "join(relation,select(tuples))");
}

} // namespace
