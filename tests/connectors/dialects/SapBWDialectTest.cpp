// The SAP BW MDX dialects: string tests that ignore case, the date functions taken out, EXCEPT,
// descendants by level name, hierarchy references, member search and definitions, and the variant
// of the older releases; their instances, built once under a lock.
#include "connectors/sapbw/SapBWDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/CubeDialectCalls.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "tests/connectors/dialects/FunctionTableSnapshot.h"

#include <memory>

// Pins the MDX text written by two SAP BW dialects, the main one and a variant derived from it,
// and how both depart from the Analysis Services dialect they build on. Small helpers fetch the
// shared instances and fill in routine arguments, so the case tables show just the input and the
// expected text. Many cases run on both dialects, because the variant shares the function table
// and the member search but writes its own EXCEPT and no solve order. Refused input is checked
// through the exception raised, not through returned text. The last tests concern the creation of
// the instances, under concurrent calls and when construction fails.
COR_AUDIT_FUNCTION_TABLE(SapBWFunctionTable(), 6);
COR_AUDIT_FUNCTION_TABLE(AnalysisServices8FunctionTable(), 8);

namespace SapBWDialectTests {

using namespace DialectCases;
using Expression::Type;

const SapBWDialect &Bw()
{
    return *SapBWDialect::Singleton();
}

const SapBWDialectPatch_700_0026 &Patch()
{
    return *SapBWDialectPatch_700_0026::Singleton();
}

// The base the two classes start from, to tell their own rows from the base's.
class PlainAnalysisServices8 : public AnalysisServices8Dialect
{ };

// Contains a double quote, so the searches below show it doubled inside the MDX literal: a"b is
// written as "a""b".
const TString kSearched(u"a\"b");

// The type is a plain int cast to the enumeration, which lets cases pass values such as 4 and -1
// that have no search form. The caption flag chooses between MEMBER_CAPTION and MEMBER_NAME.
TString Search(const SapBWDialect &dialect, int type, bool caption, const TString &text = kSearched)
{
    return dialect.FormatMemberSearchPredicate(TString(u"[C].[M]"), text, MDXMemberSearchType(type), caption);
}

// The solve order comes from the dialect under test, so the variant's empty one leaves the clause
// out. Judging by the expected texts, the first flag puts the expression in single quotes and the
// last one writes the leading WITH.
TString Definition(const SapBWDialect &dialect, const char16_t *expression)
{
    return dialect.FormatMemberDefinition(
        TString(u"[Measures].[Min]"), TString(expression), dialect.FormatSolveOrder(), true, false, false);
}

TEST(SapBWDialect, TwoCubeDialectsOfTheSapBWClass)
{
    EXPECT_EQ(SapBWDialect::Singleton(), &Bw());
    EXPECT_EQ(SapBWDialectPatch_700_0026::Singleton(), &Patch());
    // The variant is also a SapBWDialect, so its pointer is converted to the base type before the
    // two addresses can be compared as separate objects.
    EXPECT_NE(static_cast<const SapBWDialect *>(&Patch()), &Bw());
    for (const SapBWDialect *dialect : {&Bw(), static_cast<const SapBWDialect *>(&Patch())}) {
        EXPECT_EQ(dialect->GetClass(), TString(SapBWConstants::valueClassAttr));
        // What DataSource::IsHierarchical asks of its connection's dialect.
        EXPECT_NE(dynamic_cast<const MDXDialect *>(static_cast<const BaseDialect *>(dialect)), nullptr);
        // MakeDataValueFormatter hands over a raw pointer that the caller must delete, hence the
        // unique_ptr.
        const std::unique_ptr<BaseDialect::DataValueFormatter> formatter(dialect->MakeDataValueFormatter());
        EXPECT_NE(dynamic_cast<SapBWDialect::SapBWDataValueFormatter *>(formatter.get()), nullptr);
        EXPECT_EQ(dialect->FormatDataValue(DataValue(true)), TString(u"TRUE"));
        EXPECT_EQ(dialect->FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)), TString(u"'2024-02-29'"));
    }
}

TEST(SapBWDialect, SixStringTestsAddedAndFiveDateFunctionsTakenOut)
{
    // A plain object of the base behaviour, built here so that rows inherited unchanged drop out
    // of the comparison.
    const PlainAnalysisServices8 base;
    for (const SapBWDialect *dialect : {&Bw(), static_cast<const SapBWDialect *>(&Patch())}) {
        // The fourteen signatures are six string tests plus eight date rows: NOW and TODAY have
        // one each, while YEAR, MONTH and DAY each have one for date-times and one for dates.
        EXPECT_EQ(FunctionTableSnapshot::Differences(base, *dialect),
            (std::set<std::string>{"STARTSWITH(ss)", "ENDSWITH(ss)", "CONTAINS(ss)", "FILTER_STARTSWITH(ss)",
                "FILTER_ENDSWITH(ss)", "FILTER_CONTAINS(ss)", "NOW()", "TODAY()", "YEAR(t)", "YEAR(d)", "MONTH(t)",
                "MONTH(d)", "DAY(t)", "DAY(d)"}));
        // A difference alone does not tell a removed row from a changed one, so each name must
        // have no overloads left. The check on the base proves that there was something to remove.
        for (const char16_t *name : {u"NOW", u"TODAY", u"YEAR", u"MONTH", u"DAY"}) {
            EXPECT_TRUE(dialect->GetFunctionSet().GetOverloads(TString(name)).empty()) << TString(name).toUtf8();
            EXPECT_FALSE(base.GetFunctionSet().GetOverloads(TString(name)).empty()) << TString(name).toUtf8();
        }
        for (const char16_t *name :
            {u"STARTSWITH", u"ENDSWITH", u"CONTAINS", u"FILTER_STARTSWITH", u"FILTER_ENDSWITH", u"FILTER_CONTAINS"}) {
            const Expression::FunctionRef row = dialect->TryResolveFunction(TString(name), {Type::Str, Type::Str});
            ASSERT_TRUE(row) << TString(name).toUtf8();
            // The filter rows are declared Bool like the others, although their text yields a
            // position and not a comparison.
            EXPECT_EQ(row->resultType, Type::Bool);
            EXPECT_EQ(row->flags, static_cast<uint32_t>(Expression::FC_STRING));
        }
    }
    // The variant adds no rows of its own, so an override placed in its table by mistake would
    // show here.
    EXPECT_TRUE(FunctionTableSnapshot::Differences(Bw(), Patch()).empty());
    const std::map<std::string, std::string> rows = FunctionTableSnapshot::Take(Bw());
    // The snapshot keeps the raw template, with %1 for the searched text and %2 for the sought
    // one, before any operand is filled in.
    EXPECT_EQ(rows.at("FILTER_CONTAINS(ss)"), "INSTR(UCASE(%1), UCASE(%2)) [true]");
}

TEST(SapBWDialectCases, StringTestsIgnoreCaseAndFiltersGiveThePosition)
{
    const std::vector<TString> operands{TString(u"[C].[M].Name"), TString(u"\"ab\"")};
    // The returned lambda outlives this call, so it copies name and operands instead of referring
    // to them.
    const auto row = [&](const char16_t *name) {
        return [name, operands] { return FormatRow(Bw(), name, {Type::Str, Type::Str}, {operands[0], operands[1]}); };
    };
    // UCASE on both sides makes the match ignore case. Searching "xAb" for "ab" gives position 2,
    // so "contains" holds, "starts with" does not, and the filter form returns 2 itself. "Ends
    // with" cuts the last LEN characters after trimming trailing blanks: "xAb" leaves "Ab", found
    // at 1. An empty sought text is answered by the IIF with TRUE before any search.
    ExpectCases({
        {"starts with", row(u"STARTSWITH"), u"(INSTR(UCASE([C].[M].Name), UCASE(\"ab\")) = 1)"},
        {"ends with", row(u"ENDSWITH"),
            u"IIF((LEN(\"ab\") = 0),TRUE,(INSTR(UCASE(RIGHT(RTRIM([C].[M].Name), LEN(\"ab\"))), UCASE(\"ab\")) = 1))"},
        {"contains", row(u"CONTAINS"), u"(INSTR(UCASE([C].[M].Name), UCASE(\"ab\")) > 0)"},
        {"filter: starts with", row(u"FILTER_STARTSWITH"), u"INSTR(UCASE([C].[M].Name), UCASE(\"ab\"))"},
        {"filter: ends with", row(u"FILTER_ENDSWITH"),
            u"INSTR(UCASE(RIGHT(RTRIM([C].[M].Name), LEN(\"ab\"))), UCASE(\"ab\"))"},
        {"filter: contains", row(u"FILTER_CONTAINS"), u"INSTR(UCASE([C].[M].Name), UCASE(\"ab\"))"},
    });
}

TEST(SapBWDialectCases, ExceptKeptToTheMembersLevelUnlessASetCrossJoins)
{
    // The line break inside this set shows that indentation is applied to every line of an
    // operand, not just to its first.
    const TString two(u"{[A].[1],\n[A].[2]}");
    const TString crossed(u"CROSSJOIN({a}, {b})");
    // Descendants(..., 0, SELF) keeps the result at the level of the members themselves. A cross
    // join yields tuples, which Descendants does not accept, so the wrapper is left out when
    // either operand contains CROSSJOIN. That search is case-sensitive, so lower-case text still
    // gets the wrapper. The variant writes a bare one-line Except in both cases.
    ExpectCases({
        {"SAP BW: no CROSSJOIN", [] { return Bw().FormatExcept(TString(u"{a}"), TString(u"{b}")); },
            u"Descendants(Except(\n  {a},\n  {b}), 0, SELF)"},
        {"SAP BW: sets of two lines, each indented", [&] { return Bw().FormatExcept(two, TString(u"{c}")); },
            u"Descendants(Except(\n  {[A].[1],\n  [A].[2]},\n  {c}), 0, SELF)"},
        {"SAP BW: CROSSJOIN in the first", [&] { return Bw().FormatExcept(crossed, TString(u"{c}")); },
            u"Except(\n  CROSSJOIN({a}, {b}),\n  {c})"},
        {"SAP BW: CROSSJOIN in the second", [&] { return Bw().FormatExcept(TString(u"{c}"), crossed); },
            u"Except(\n  {c},\n  CROSSJOIN({a}, {b}))"},
        {"SAP BW: a lower-case crossjoin is not one",
            [] { return Bw().FormatExcept(TString(u"crossjoin(a, b)"), TString(u"{c}")); },
            u"Descendants(Except(\n  crossjoin(a, b),\n  {c}), 0, SELF)"},
        {"variant: no CROSSJOIN", [] { return Patch().FormatExcept(TString(u"{a}"), TString(u"{b}")); },
            u"Except({a}, {b})"},
        {"variant: CROSSJOIN", [&] { return Patch().FormatExcept(crossed, TString(u"{c}")); },
            u"Except(CROSSJOIN({a}, {b}), {c})"},
    });
}

TEST(SapBWDialectCases, MemberSearchUpperCasesBothSides)
{
    // Types 0 to 3 are equal, starts with, contains and ends with. Other values give a text that
    // names the number instead of raising an error. Quotes in the sought text are doubled, so it
    // stays one literal, and sequences such as %1 in it are not replaced when the template is
    // filled.
    ExpectCases({
        {"equal, caption", [] { return Search(Bw(), 0, true); },
            u"(UCASE([C].[M].[MEMBER_CAPTION]) = UCASE(\"a\"\"b\"))"},
        {"equal, name", [] { return Search(Bw(), 0, false); }, u"(UCASE([C].[M].[MEMBER_NAME]) = UCASE(\"a\"\"b\"))"},
        {"starts with, caption", [] { return Search(Bw(), 1, true); },
            u"(INSTR(1, UCASE([C].[M].[MEMBER_CAPTION]), UCASE(\"a\"\"b\")) = 1)"},
        {"starts with, name", [] { return Search(Bw(), 1, false); },
            u"(INSTR(1, UCASE([C].[M].[MEMBER_NAME]), UCASE(\"a\"\"b\")) = 1)"},
        {"contains, caption", [] { return Search(Bw(), 2, true); },
            u"(INSTR(1, UCASE([C].[M].[MEMBER_CAPTION]), UCASE(\"a\"\"b\")) > 0)"},
        {"contains, name", [] { return Search(Bw(), 2, false); },
            u"(INSTR(1, UCASE([C].[M].[MEMBER_NAME]), UCASE(\"a\"\"b\")) > 0)"},
        {"ends with, caption", [] { return Search(Bw(), 3, true); },
            u"(INSTR(1, UCASE(RIGHT(RTRIM([C].[M].[MEMBER_CAPTION]), LEN(\"a\"\"b\"))), UCASE(\"a\"\"b\")) = 1)"},
        {"ends with, name", [] { return Search(Bw(), 3, false); },
            u"(INSTR(1, UCASE(RIGHT(RTRIM([C].[M].[MEMBER_NAME]), LEN(\"a\"\"b\"))), UCASE(\"a\"\"b\")) = 1)"},
        {"type 4", [] { return Search(Bw(), 4, true); }, u"Unknown search type: 4"},
        {"type -1", [] { return Search(Bw(), -1, false); }, u"Unknown search type: -1"},
        {"variant, as SAP BW", [] { return Search(Patch(), 2, false); },
            u"(INSTR(1, UCASE([C].[M].[MEMBER_NAME]), UCASE(\"a\"\"b\")) > 0)"},
        {"hostile text keeps inside its literal", [] { return Search(Bw(), 0, false, TString(u"x\") OR (\"1\"=\"1")); },
            u"(UCASE([C].[M].[MEMBER_NAME]) = UCASE(\"x\"\") OR (\"\"1\"\"=\"\"1\"))"},
        {"placeholders in the text stay text", [] { return Search(Bw(), 0, false, TString(u"%1%2%3")); },
            u"(UCASE([C].[M].[MEMBER_NAME]) = UCASE(\"%1%2%3\"))"},
        {"empty text", [] { return Search(Bw(), 0, true, TString()); },
            u"(UCASE([C].[M].[MEMBER_CAPTION]) = UCASE(\"\"))"},
    });
    // A text of 1,048,576 characters must come through whole, without a length limit or
    // truncation.
    const TString large(1 << 20, u'q');
    const TString written = Search(Bw(), 2, false, large);
    EXPECT_EQ(written, u"(INSTR(1, UCASE([C].[M].[MEMBER_NAME]), UCASE(\"" + large + u"\")) > 0)");
    // The explicit length 3 is needed because a plain literal would end at the NUL. Type 9 is
    // refused in the same way as type 0, so the text is checked before an unknown type gets its
    // message.
    ExpectRefusals({
        {"text with a NUL", [] { Search(Bw(), 0, false, TString(u"a\0b", 3)); }, nullptr, 14},
        {"text with a NUL, unknown type", [] { Search(Bw(), 9, false, TString(u"a\0b", 3)); }, nullptr, 14},
    });
}

TEST(SapBWDialectCases, MemberDefinitionsRefuseAnEmptyBracketPair)
{
    // The check looks for the two brackets side by side, so a blank between them passes. It covers
    // the expression and not the member name, which is written as given.
    ExpectCases({
        {"a blank between the brackets goes to the base", [] { return Definition(Bw(), u"[ ] + 1"); },
            u"MEMBER [Measures].[Min] AS '[ ] + 1', SOLVE_ORDER = 65535\n"},
        {"variant: no solve order", [] { return Definition(Patch(), u"[A].[B]"); },
            u"MEMBER [Measures].[Min] AS '[A].[B]'\n"},
        {"an empty pair in the name is the caller's",
            [] { return Bw().FormatMemberDefinition(TString(u"[]"), TString(u"1"), TString(), false, false, true); },
            u"WITH MEMBER [] AS 1\n"},
    });
    for (const SapBWDialect *dialect : {&Bw(), static_cast<const SapBWDialect *>(&Patch())}) {
        // The empty pair is refused wherever it stands: alone, after a dot, or as an argument
        // within a function call.
        for (const char16_t *expression : {u"[]", u"[A].[]", u"BottomCount([], 1, [Measures].[x])"}) {
            SCOPED_TRACE(TString(expression).toUtf8());
            try {
                Definition(*dialect, expression);
                // Reached just when no exception was thrown; without it a definition that was
                // accepted would pass unnoticed.
                ADD_FAILURE() << "not refused";
            } catch (const DataSourceException &error) {
                EXPECT_EQ(error.GetType(), 14);
                EXPECT_EQ(error.GetMessage(), LookupTStr(215378078));
            }
        }
    }
    // If the message text were missing, the comparison above could match two empty strings, so the
    // resource itself must have content.
    EXPECT_FALSE(LookupTStr(215378078).empty());
}

TEST(SapBWDialectCases, IfThenElseHierarchiesEmptyValuesAndDescendants)
{
    // A Level takes its full bracketed name first and its plain name second. The closing bracket
    // is doubled in the first and single in the second, which shows which of them the output is
    // built from.
    const Level hostile(TString(u"[C].[a]]; DROP]"), TString(u"a]; DROP"));
    const Hierarchy region(TString(u"[0CUSTOMER].[Region]"));
    // IIF is offered for numbers; the text, boolean and date types tested get an empty formula.
    // The flag of the hierarchy reference changes nothing here, and an empty value is tested both
    // with IsEmpty and with IS NULL. The variant returns no solve order before looking at its
    // argument, so even "x" is not refused there.
    ExpectCases({
        {"if-then-else, real", [] { return Bw().GetIfThenElseFormula(Type::Real); }, u"IIF(%1,%2,%3)"},
        {"if-then-else, integer", [] { return Bw().GetIfThenElseFormula(Type::Int); }, u"IIF(%1,%2,%3)"},
        {"if-then-else, text", [] { return Bw().GetIfThenElseFormula(Type::Str); }, u""},
        {"if-then-else, boolean", [] { return Bw().GetIfThenElseFormula(Type::Bool); }, u""},
        {"if-then-else, date", [] { return Bw().GetIfThenElseFormula(Type::Date); }, u""},
        {"if-then-else, date and time", [] { return Patch().GetIfThenElseFormula(Type::DateTime); }, u""},
        {"hierarchy reference", [&] { return Bw().FormatHierarchyReference(region, false); },
            u"[0CUSTOMER].[Region].CurrentMember.[MEMBER_CAPTION]"},
        {"hierarchy reference, flag set", [&] { return Bw().FormatHierarchyReference(region, true); },
            u"[0CUSTOMER].[Region].CurrentMember.[MEMBER_CAPTION]"},
        {"empty value", [] { return Bw().FormatNullExpr(TString(u"[Measures].[x]")); },
            u"(IsEmpty([Measures].[x]) OR ([Measures].[x] IS NULL))"},
        {"descendants by level name, SELF written",
            [] {
                // With a Level the output uses its quoted plain name, [City], and not [C].[City],
                // and writes SELF explicitly. The overload taking two texts leaves SELF out.
                return Bw().FormatDescendants(
                    TString(u"[C].[All]"), Level(TString(u"[C].[City]"), TString(u"City")), DESCENDANTS_SELF);
            },
            u"Descendants([C].[All], [City], SELF)"},
        {"descendants, variant, leaves",
            [] {
                return Patch().FormatDescendants(
                    TString(u"m"), Level(TString(u"[C].[City]"), TString(u"City")), DESCENDANTS_LEAVES);
            },
            u"Descendants(m, [City], LEAVES)"},
        {"descendants of a hostile level name",
            [&] { return Bw().FormatDescendants(TString(u"m"), hostile, DESCENDANTS_AFTER); },
            u"Descendants(m, [a]]; DROP], AFTER)"},
        {"descendants of two texts stay Analysis Services'",
            [] { return Bw().FormatDescendants(TString(u"m"), TString(u"[L]"), DESCENDANTS_SELF); },
            u"Descendants(m, [L])"},
        {"hostile name", [] { return Bw().QuoteIdentifier(TString(kHostileName)); }, u"[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quoted name", [] { return Bw().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"[x`]]; DROP TABLE t; --]"},
        {"solve order", [] { return Bw().FormatSolveOrder(); }, u", SOLVE_ORDER = 65535"},
        {"variant: no solve order", [] { return Patch().FormatSolveOrder(); }, u""},
        {"variant: no solve order given one", [] { return Patch().FormatSolveOrder(TString(u"7"), true); }, u""},
        {"variant: not even of a text that is no number", [] { return Patch().FormatSolveOrder(TString(u"x"), false); },
            u""},
    });
    // The main dialect does check its solve order: text that is not a number raises an error,
    // unlike in the variant. The length 2 keeps the NUL as part of the level name.
    ExpectRefusals({
        {"level name with a NUL",
            [] { Bw().FormatDescendants(TString(u"m"), Level(TString(u"[L]"), TString(u"a\0", 2)), DESCENDANTS_SELF); },
            nullptr, 14},
        {"solve order not a number", [] { Bw().FormatSolveOrder(TString(u"1 OR 1"), true); }, nullptr, 14},
    });
}

TEST(SapBWDialectFirstUse, SixtyFourThreadsShareOneInstance)
{
    // The helper gathers the pointers returned to the threads in a set, so a second instance would
    // appear as a second element.
    EXPECT_EQ(DialectCalls::InstancesFromThreads<SapBWDialect>(64, [] { return SapBWDialect::Singleton(); }),
        std::set<const SapBWDialect *>{&Bw()});
}

TEST(SapBWDialectFirstUse, SixtyFourThreadsShareOneVariant)
{
    // The variant has an accessor and an instance of its own, so sharing must be shown for it
    // separately.
    EXPECT_EQ(DialectCalls::InstancesFromThreads<SapBWDialectPatch_700_0026>(
                  64, [] { return SapBWDialectPatch_700_0026::Singleton(); }),
        std::set<const SapBWDialectPatch_700_0026 *>{&Patch()});
}

TEST(SapBWDialectFirstUse, AFailingConstructionLeavesNoInstance)
{
    // The accessor is passed without being called, so this line does not create the instance
    // before the helper starts.
    CubeDialectCalls::ExpectFailingConstructionLeavesNoInstance(&SapBWDialect::Singleton);
}

TEST(SapBWDialectFirstUse, AFailingConstructionLeavesNoVariant)
{
    CubeDialectCalls::ExpectFailingConstructionLeavesNoInstance(&SapBWDialectPatch_700_0026::Singleton);
}

} // namespace SapBWDialectTests
