/*
 * Checks which fields a tree of query functions reads and under which names a context knows them.
 * The first two tests build a small tree by hand and pass it to ExtractFields, which sends a
 * QueryFunctionFieldExtractor through it as a visitor; the third asks for the columns of a formula
 * text. All three resolve names against a GlobalContext over an ExtractorNamespace, with the
 * tempds source as home. The namespace is declared before the context in each test, so it is
 * destroyed after it.
 */
#include "dataserver/layered/QueryFunctionFieldExtractor.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordata/ExpressionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Takes bracketed names, with or without a data source in front: [id] stays without one until a
// context resolves it, while [Parameters].[rate] already says where it belongs.
FieldName ExtractorField(const char16_t *text)
{
    return FieldName::ParseGlobal(TString(text));
}

QueryExpressionRef ExtractorRef(const char16_t *text)
{
    return new IdentifierQueryExpression(ExtractorField(text));
}

QueryFunctionRef ExtractorTable()
{
    return new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sqllayered")));
}

QueryExpressionRef ExtractorCall(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

// A namespace of the home data source "tempds" (fields id, amount) and the workbook's parameters
// (rate), as the layered formatting sees it.
struct ExtractorNamespace
{
    // The default member initialisers run before this body, so names already exists when the two
    // sources are added to it. home is kept as a member because the context is given it
    // separately, as the source of names without a qualifier.
    ExtractorNamespace()
    {
        RefCntPtr<ParameterDataSource> parameters(new ParameterDataSource(Parameter::GetDataSourceName()));
        parameters->AddParameter(
            new Parameter(Parameter::GetDataSourceName(), FieldName::ParseUnquoted(TString(u"rate")), DT_REAL));
        names->AddDataSource(parameters);
        home = new DataSource(TString(u"tempds"), new DataConnection(AttributeMap()));
        names->AddDataSource(home);
    }

    std::unique_ptr<NamespaceEditor> names = NamespaceFactory();
    RefCntPtr<DataSource> home;
};

// The extractor writes through the pointer into the local set, so a field read in several places
// appears once.
std::set<FieldName> ExtractFields(const Expression::Context &context, const QueryFunction &function)
{
    std::set<FieldName> fields;
    QueryFunctionFieldExtractor extractor(context, &fields);
    function.Accept(extractor);
    return fields;
}

TEST(LayeredFormattingFields, FieldExtractorReadsEveryPlaceAFieldCanBeNamedIn)
{
    const ExtractorNamespace space;
    const Expression::GlobalContext context(*space.names, space.home);
    const QueryExpressionRef rate = ExtractorRef(u"[Parameters].[rate]");
    const QueryFunctionRef table = ExtractorTable();
    struct Case
    {
        const char *name;
        QueryFunctionRef function;
        bool readsRate;
    };
    // Each case that expects true names rate in a single place, so a visitor that skipped that
    // place would fail exactly that case. The last three expect false: a restriction list, a
    // projection of own fields, and texts that merely contain the name.
    const Case cases[] = {
        {"join condition only",
            new JoinQueryFunction(
                table, table, QueryJoinType::Inner, {ExtractorCall(u"=", {ExtractorRef(u"[id]"), rate})}),
            true},
        {"over partition only", new OverQueryFunction(table, {rate}), true},
        {"over order-by only", new OverQueryFunction(table, {}, QueryOrderBys{{rate, true}}), true},
        {"over binding only",
            new OverQueryFunction(
                table, {}, {}, QueryBindings{{ExtractorField(u"[r]"), ExtractorCall(u"SUM", {rate})}}),
            true},
        {"with sub-expression only",
            new WithQueryFunction(table,
                {{QualifiedName::ParseUnquoted(TString(u"w")),
                    new SelectQueryFunction(table, ExtractorCall(u">", {ExtractorRef(u"[amount]"), rate}))}}),
            true},
        {"select predicate", new SelectQueryFunction(table, ExtractorCall(u"<", {rate, ExtractorRef(u"[id]")})), true},
        {"aggregate measure",
            new AggregateQueryFunction(
                table, {}, QueryBindings{{ExtractorField(u"[m]"), ExtractorCall(u"MAX", {rate})}}),
            true},
        {"top-n order-by under a restriction",
            new RestrictQueryFunction(
                new TopNQueryFunction(table, 3, QueryOrderBys{{rate, false}}), {ExtractorField(u"[id]")}, 0),
            true},
        {"union input",
            new UnionQueryFunction({table, new ProjectQueryFunction(table, {{ExtractorField(u"[p]"), rate}})}), true},
        {"pivot group",
            new PivotQueryFunction(table, {{ExtractorField(u"[value]"), {ExtractorField(u"[Parameters].[rate]")}}}),
            true},
        {"a restriction names but does not read",
            new RestrictQueryFunction(table, {ExtractorField(u"[Parameters].[rate]")}, 0), false},
        {"unused: only own fields",
            new ProjectQueryFunction(table,
                {{ExtractorField(u"[twice]"),
                    ExtractorCall(u"*", {ExtractorRef(u"[amount]"), ExtractorRef(u"[id]")})}}),
            false},
        {"unused: tables, rows and texts",
            new UnionQueryFunction({table, new RemoteQueryFunction(TString(u"[rate]")),
                new RunQueryQueryFunction(TString(u"[Parameters].[rate]"))}),
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<FieldName> fields = ExtractFields(context, *c.function);
        bool readsContextField = false;
        for (const FieldName &field : fields)
            readsContextField = readsContextField || context.IsContextField(field);
        // The first check asks the context whether something collected is a parameter; the second
        // wants the exact global name, so a parameter collected under another spelling would still
        // fail.
        EXPECT_EQ(readsContextField, c.readsRate);
        EXPECT_EQ(fields.count(ExtractorField(u"[Parameters].[rate]")) != 0, c.readsRate);
    }
}

TEST(LayeredFormattingFields, FieldExtractorNamesFieldsAsTheContextResolvesThem)
{
    const ExtractorNamespace space;
    const Expression::GlobalContext context(*space.names, space.home);
    // The projection reads [amount] and the predicate reads [id] and the parameter. [a] is a name
    // the projection gives to its output, so it is missing from the expected set.
    const QueryFunctionRef function = new SelectQueryFunction(
        new ProjectQueryFunction(ExtractorTable(), {{ExtractorField(u"[a]"), ExtractorRef(u"[amount]")}}),
        ExtractorCall(u"=", {ExtractorRef(u"[id]"), ExtractorRef(u"[Parameters].[rate]")}));
    const std::set<FieldName> expected{
        ExtractorField(u"[tempds].[amount]"), ExtractorField(u"[tempds].[id]"), ExtractorField(u"[Parameters].[rate]")};
    EXPECT_EQ(ExtractFields(context, *function), expected);
    // Neither a resolved field of the home source nor an unknown name under Parameters counts as a
    // context field.
    EXPECT_FALSE(context.IsContextField(ExtractorField(u"[tempds].[id]")));
    EXPECT_FALSE(context.IsContextField(ExtractorField(u"[Parameters].[missing]")));
    EXPECT_TRUE(context.IsContextField(ExtractorField(u"[Parameters].[rate]")));
}

TEST(LayeredFormattingFields, ColumnsUsedInAFormulaAreResolvedAndLeaveTheCalculationOut)
{
    const ExtractorNamespace space;
    const Expression::GlobalContext context(*space.names, space.home);
    // Three names must stay apart here: [calc] is the calculation itself, [id] stands behind the
    // comment sign, and the remaining two are real columns. The result is a vector, so the order
    // of the formula is checked as well.
    const std::vector<FieldName> columns = Expression::GetColumnsUsedInFormula(
        context, ExtractorField(u"[calc]"), TString(u"IF [calc] > 0 THEN [amount] * [Parameters].[rate] END // [id]"));
    const std::vector<FieldName> expected{ExtractorField(u"[tempds].[amount]"), ExtractorField(u"[Parameters].[rate]")};
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(Expression::MakeLocalName(ExtractorField(u"[tempds].[calc]")), ExtractorField(u"[calc]"));
}

} // namespace
