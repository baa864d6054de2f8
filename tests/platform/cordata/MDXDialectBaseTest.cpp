// The platform's MDX bases: the texts MDXDialect writes, what Analysis Services changes of them,
// and Analysis Services 8's class, version and date functions. Cube connectors' dialects build on
// these texts, so each stands here once.
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/AnalysisServicesConnection.h"
#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace MDXDialectBaseTests {

using namespace DialectCases;
using Expression::Type;

// Adds nothing of its own, so the texts As8() gives are those of AnalysisServices8Dialect and its
// bases.
class TestAnalysisServices8 : public AnalysisServices8Dialect
{ };

// The plain base dialect, the yardstick for what Analysis Services changes.
const MDXDialect &Mdx()
{
    // Built on the first call and kept for the rest of the run, so references and addresses taken
    // from it stay valid between tests.
    static const MDXDialect dialect{TString(u"cube"), VersionNumber(1, 0, 0)};
    return dialect;
}

const AnalysisServices8Dialect &As8()
{
    static const TestAnalysisServices8 dialect;
    return dialect;
}

// The date functions come in with the Analysis Services dialect. The base has no NOW, so the rows
// below cannot be answered by functions it already had.
TEST(MDXDialectBase, AnalysisServices8IsACubeDialectOfItsClassWithTheDateFunctions)
{
    EXPECT_EQ(As8().GetClass(), TString(AnalysisServicesConstants::valueClassAttr));
    EXPECT_EQ(As8().GetVersion().GetNumbers(), VersionNumber(8, 0, 0).GetNumbers());
    EXPECT_NE(dynamic_cast<const MDXDialect *>(&As8()), nullptr);
    EXPECT_TRUE(Mdx().GetFunctionSet().GetOverloads(TString(u"NOW")).empty());
    struct Row
    {
        const char16_t *name;
        // The argument types pick the overload, which is why YEAR, MONTH and DAY each have a row
        // for a date and one for a date with time.
        std::vector<Type> types;
        const char16_t *expected;
    };
    // The written name need not match the function's: TODAY becomes Date().
    const Row rows[] = {
        {u"NOW", {}, u"Now()"},
        {u"TODAY", {}, u"Date()"},
        {u"YEAR", {Type::DateTime}, u"Year(x)"},
        {u"YEAR", {Type::Date}, u"Year(x)"},
        {u"MONTH", {Type::DateTime}, u"Month(x)"},
        {u"MONTH", {Type::Date}, u"Month(x)"},
        {u"DAY", {Type::DateTime}, u"Day(x)"},
        {u"DAY", {Type::Date}, u"Day(x)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(TString(row.name).toUtf8());
        // One x for each argument type, so NOW gets no argument and YEAR gets one, giving Year(x).
        const Expression::FormatArguments arguments(row.types.size(), TString(u"x"));
        EXPECT_EQ(FormatRow(As8(), row.name, row.types, arguments).toUtf8(), TString(row.expected).toUtf8());
    }
    // The rows show that both types are accepted; the count adds that there is no third overload.
    EXPECT_EQ(As8().GetFunctionSet().GetOverloads(TString(u"YEAR")).size(), 2u);
}

// What DataSource::IsHierarchical answers for a connection that holds the dialect.
bool IsHierarchical(const BaseDialect &dialect)
{
    // The same connection type is used for each dialect, so a different answer has to come from
    // the dialect and its class name.
    const RefCntPtr<AnalysisServicesConnection> connection =
        new AnalysisServicesConnection(AttributeMap{{TString(DataConnectionAttrs::attrClass), dialect.GetClass()}});
    // Passed by address, so the dialect must outlive the connection. Mdx() and As8() are static,
    // and a temporary argument lives until this function has returned.
    connection->SetBaseDialect(&dialect);
    return RefCntPtr<DataSource>(new DataSource(TString(u"cube"), connection))->IsHierarchical();
}

// The plain BaseDialect has the same class name "cube" and the same version as Mdx(), yet the
// answer is false. So it is the dialect's type that makes a data source hierarchical, not its
// name.
TEST(MDXDialectBase, ADataSourceTakesEveryMDXDialectForACubes)
{
    EXPECT_TRUE(IsHierarchical(Mdx()));
    EXPECT_TRUE(IsHierarchical(As8()));
    EXPECT_FALSE(IsHierarchical(BaseDialect(TString(u"cube"), VersionNumber(1, 0, 0))));
}

// Each row pairs a call with the exact text it must return, down to spaces and line ends. The
// refusals after them hold the inputs that must raise an error instead of producing text.
TEST(MDXDialectBaseCases, TheTextsOfTheMDXBase)
{
    // The first text is the unique name and the second the plain one; the descendants row shows
    // that the unique name is what gets written.
    const Level city(TString(u"[Customer].[City]"), TString(u"City"));
    ExpectCases({
        {"if-then-else, real", [] { return Mdx().GetIfThenElseFormula(Type::Real); }, u"IIF(%1, %2, %3)"},
        {"if-then-else, text", [] { return Mdx().GetIfThenElseFormula(Type::Str); }, u"IIF(%1, %2, %3)"},
        {"if-then-else, date", [] { return Mdx().GetIfThenElseFormula(Type::Date); }, u"IIF(%1, %2, %3)"},
        {"descendants of a level, self",
            [&] { return Mdx().FormatDescendants(TString(u"[Customer].[All]"), city, DESCENDANTS_SELF); },
            u"Descendants([Customer].[All], [Customer].[City], SELF)"},
        {"descendants of a named level, after",
            [] { return Mdx().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_AFTER); },
            u"Descendants(m, [L], AFTER)"},
        {"descendants, before and after",
            [] { return Mdx().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_BEFORE_AND_AFTER); },
            u"Descendants(m, [L], BEFORE_AND_AFTER)"},
        {"descendants, self before after",
            [] { return Mdx().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_SELF_BEFORE_AFTER); },
            u"Descendants(m, [L], SELF_BEFORE_AFTER)"},
        {"descendants, leaves",
            [] { return Mdx().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_LEAVES); },
            u"Descendants(m, [L], LEAVES)"},
        {"except", [] { return Mdx().FormatExcept(TString(u"{a}"), TString(u"{b}")); }, u"Except({a}, {b})"},
        {"except of sets on lines", [] { return Mdx().FormatExcept(TString(u"{a,\nb}"), TString(u"c")); },
            u"Except({a,\nb}, c)"},
        {"hierarchy's current member's name",
            [] { return Mdx().FormatHierarchyReference(Hierarchy(TString(u"[Customer].[Region]")), false); },
            u"[Customer].[Region].CurrentMember.Name"},
        {"hierarchy's current member's unique name",
            [] { return Mdx().FormatHierarchyReference(Hierarchy(TString(u"[H]")), true); },
            u"[H].CurrentMember.UniqueName"},
        {"member definition",
            [] {
                // The three flags ask in turn for a quoted expression, for a set instead of a
                // member, and for a leading WITH. With all of them off there is just the MEMBER
                // line, whose line end lets definitions be joined by simple appending.
                return Mdx().FormatMemberDefinition(
                    TString(u"[Measures].[Min]"), TString(u"1 + 2"), TString(), false, false, false);
            },
            u"MEMBER [Measures].[Min] AS 1 + 2\n"},
        {"member definition, quoted, with its solve order",
            [] {
                // Quoting doubles the quotes inside the expression, so 'a' becomes ''a''. The
                // solve order brings its own leading comma and must come after the closing quote,
                // or it would be part of the expression.
                return Mdx().FormatMemberDefinition(
                    TString(u"[M]"), TString(u"IIF(x = 'a', 1, 2)"), Mdx().FormatSolveOrder(), true, false, false);
            },
            u"MEMBER [M] AS 'IIF(x = ''a'', 1, 2)', SOLVE_ORDER = 65535\n"},
        {"set definition after WITH",
            [] { return Mdx().FormatMemberDefinition(TString(u"[S]"), TString(u"{a}"), TString(), false, true, true); },
            u"WITH SET [S] AS {a}\n"},
        {"two definitions follow one another",
            [] {
                // Only the first definition asks for WITH. The caller keeps track of that, since
                // each call knows nothing of the others.
                return Mdx().FormatMemberDefinition(TString(u"[A]"), TString(u"1"), TString(), false, false, true) +
                    Mdx().FormatMemberDefinition(TString(u"[B]"), TString(u"2"), TString(), false, false, false);
            },
            u"WITH MEMBER [A] AS 1\nMEMBER [B] AS 2\n"},
        {"solve order", [] { return Mdx().FormatSolveOrder(); }, u", SOLVE_ORDER = 65535"},
        {"solve order given", [] { return Mdx().FormatSolveOrder(TString(u"-3"), false); }, u"SOLVE_ORDER = -3"},
        {"solve order given, after a comma", [] { return Mdx().FormatSolveOrder(TString(u"7"), true); },
            u", SOLVE_ORDER = 7"},
        {"empty value", [] { return Mdx().FormatNullExpr(TString(u"[Measures].[x]")); }, u"IsEmpty([Measures].[x])"},
        {"search: equal name",
            [] { return Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"a\"b"), MDX_SEARCH_EQUALS, false); },
            u"(m.Name = \"a\"\"b\")"},
        {"search: starts with caption",
            [] {
                // InStr counts positions from 1, so "starts with" is a result of 1, where
                // "contains" accepts anything above 0. The last argument chooses the caption over
                // the name.
                return Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"ab"), MDX_SEARCH_STARTS_WITH, true);
            },
            u"(InStr(1, m.Caption, \"ab\") = 1)"},
        {"search: contains",
            [] { return Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"%1"), MDX_SEARCH_CONTAINS, false); },
            u"(InStr(1, m.Name, \"%1\") > 0)"},
        {"search: ends with",
            [] { return Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"z"), MDX_SEARCH_ENDS_WITH, false); },
            u"(Right(m.Name, Len(\"z\")) = \"z\")"},
        {"hostile search text keeps inside its literal",
            [] {
                // Each double quote in the text is doubled, so the literal ends only at the last
                // quote and the OR remains part of the text searched for.
                return Mdx().FormatMemberSearchPredicate(
                    TString(u"m"), TString(u"x\") OR (\"1\"=\"1"), MDX_SEARCH_EQUALS, false);
            },
            u"(m.Name = \"x\"\") OR (\"\"1\"\"=\"\"1\")"},
    });
    // A solve order is digits with an optional minus before them: -3 and 7 pass above, while "1,
    // x", an empty text and a lone minus are refused. Texts with a NUL are given with their
    // length, as the literal would otherwise end at the NUL and the refusal would not be reached.
    ExpectRefusals({
        {"descendants flag 8", [] { Mdx().FormatDescendants(TString(u"m"), TString(u"[L]"), DescendantsEnum(8)); },
            u"flag >= DESCENDANTS_SELF && flag <= DESCENDANTS_LEAVES"},
        {"a set with a solve order",
            [] {
                // FormatSolveOrder() returns text that is not empty, which together with the set
                // flag breaks the condition: only members may carry a solve order.
                Mdx().FormatMemberDefinition(
                    TString(u"[S]"), TString(u"{a}"), Mdx().FormatSolveOrder(), false, true, false);
            },
            u"!asSet || solveOrder.empty()"},
        {"quoted expression with a NUL",
            [] { Mdx().FormatMemberDefinition(TString(u"[M]"), TString(u"a\0b", 3), TString(), true, false, false); },
            nullptr, 14},
        {"solve order not a number", [] { Mdx().FormatSolveOrder(TString(u"1, x"), true); }, nullptr, 14},
        {"solve order empty", [] { Mdx().FormatSolveOrder(TString(), true); }, nullptr, 14},
        {"solve order a lone minus", [] { Mdx().FormatSolveOrder(TString(u"-"), true); }, nullptr, 14},
        {"search type 4",
            [] { Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"a"), MDXMemberSearchType(4), false); },
            nullptr, 14},
        {"search text with a NUL",
            [] { Mdx().FormatMemberSearchPredicate(TString(u"m"), TString(u"a\0b", 3), MDX_SEARCH_EQUALS, false); },
            nullptr, 14},
    });
}

// Covers the texts that differ from the base, and beside them two that must stay as they are:
// Except, and descendants flags other than SELF.
TEST(MDXDialectBaseCases, WhatAnalysisServicesChanges)
{
    // The bracket in the plain name tells the two names apart: FormatLevelName quotes the plain
    // one as [Ci]]ty], while descendants use the unique name unchanged.
    const Level city(TString(u"[Customer].[City]"), TString(u"Ci]ty"));
    // Inside brackets only the closing bracket needs care and is doubled; double quotes and back
    // quotes pass through. An empty name still gives a pair of brackets.
    ExpectCases({
        {"name in brackets", [] { return As8().QuoteIdentifier(TString(u"City")); }, u"[City]"},
        {"hostile name", [] { return As8().QuoteIdentifier(TString(kHostileName)); }, u"[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quoted name", [] { return As8().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"[x`]]; DROP TABLE t; --]"},
        {"empty name", [] { return As8().QuoteIdentifier(TString()); }, u"[]"},
        {"name property", [] { return As8().FormatProperty(MDX_PROPERTY_NAME); }, u"MEMBER_NAME"},
        {"caption property", [] { return As8().FormatProperty(MDX_PROPERTY_CAPTION); }, u"MEMBER_CAPTION"},
        {"level by its quoted name", [&] { return As8().FormatLevelName(city); }, u"[Ci]]ty]"},
        {"descendants, SELF left out",
            [] { return As8().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_SELF); },
            u"Descendants(m, [L])"},
        {"descendants of a level by its unique name, SELF left out",
            [&] { return As8().FormatDescendants(TString(u"m"), city, DESCENDANTS_SELF); },
            u"Descendants(m, [Customer].[City])"},
        {"descendants, other flags as the base",
            [] { return As8().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_SELF_AND_AFTER); },
            u"Descendants(m, [L], SELF_AND_AFTER)"},
        {"except as the base", [] { return As8().FormatExcept(TString(u"a"), TString(u"b")); }, u"Except(a, b)"},
    });
    // The flag -1 tries the lower end of the allowed range, as 8 tries the upper end for the base.
    // Property 1 is neither the name nor the caption.
    ExpectRefusals({
        {"name with a NUL", [] { As8().QuoteIdentifier(TString(u"a\0]", 3)); }, nullptr, 14},
        {"property 1", [] { As8().FormatProperty(MDXMemberProperty(1)); },
            u"property == MDX_PROPERTY_NAME || property == MDX_PROPERTY_CAPTION"},
        {"descendants flag -1", [] { As8().FormatDescendants(TString(u"m"), TString(u"[L]"), DescendantsEnum(-1)); },
            u"flag >= DESCENDANTS_SELF && flag <= DESCENDANTS_LEAVES"},
    });
}

// Both dialects must write literals alike, so one table runs for each of them.
TEST(MDXDialectBaseCases, LiteralsOfBothBases)
{
    // The cast gives both pointers the same type, without which the braced list could not be
    // deduced.
    for (const MDXDialect *dialect : {&Mdx(), static_cast<const MDXDialect *>(&As8())}) {
        // Names the dialect's class in a failure, as the rows are the same for both.
        SCOPED_TRACE(dialect->GetClass().toUtf8());
        // The formatter comes back as a raw pointer that the caller has to free, so it is put into
        // a unique_ptr at once.
        const std::unique_ptr<BaseDialect::DataValueFormatter> formatter(dialect->MakeDataValueFormatter());
        EXPECT_NE(dynamic_cast<MDXDialect::MDXDataValueFormatter *>(formatter.get()), nullptr);
        // NaN has no literal of its own and is written as NULL, like a null of any type tried
        // here. Quotes in text are doubled, and dates are written as quoted text with leading
        // zeros, such as 13:04:05.
        ExpectCases({
            {"true", [&] { return dialect->FormatDataValue(DataValue(true)); }, u"TRUE"},
            {"false", [&] { return dialect->FormatDataValue(DataValue(false)); }, u"FALSE"},
            {"integer", [&] { return dialect->FormatDataValue(DataValue(int64_t{-42})); }, u"-42"},
            {"NaN", [&] { return dialect->FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
            {"NULL", [&] { return dialect->FormatDataValue(DataValue::MakeNull(DT_STRING)); }, u"NULL"},
            {"text with a quote",
                [&] { return dialect->FormatDataValue(DataValue(GetBinaryCollation(), TString(u"it's"))); },
                u"'it''s'"},
            {"date", [&] { return dialect->FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); },
                u"'2024-02-29'"},
            {"date and time", [&] { return dialect->FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 4, 5))); },
                u"'2024-02-29 13:04:05'"},
        });
    }
    // The loop only asks for the base formatter type, which As8() passes too; this check asks for
    // the Analysis Services one. The unique_ptr is a temporary that lasts until the comparison is
    // done.
    EXPECT_NE(dynamic_cast<AnalysisServicesDialect::MSASDataValueFormatter *>(
                  std::unique_ptr<BaseDialect::DataValueFormatter>(As8().MakeDataValueFormatter()).get()),
        nullptr);
}

} // namespace MDXDialectBaseTests
