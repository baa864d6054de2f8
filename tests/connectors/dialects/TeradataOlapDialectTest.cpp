// The Teradata OLAP MDX dialect: the Analysis Services base under its own class, with three string
// tests that keep the case of both texts; its instance, built once under a lock.
#include "connectors/teradataolap/TBIODialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/CubeDialectCalls.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "tests/connectors/dialects/FunctionTableSnapshot.h"

#include <memory>

// The dialect's own table holds no more than the three string tests; its other functions come from
// the Analysis Services base.
COR_AUDIT_FUNCTION_TABLE(TBIOFunctionTable(), 3);

namespace TeradataOlapDialectTests {

using namespace DialectCases;
using Expression::Type;

const TBIODialect &Tbio()
{
    return *TBIODialect::Singleton();
}

// Overrides nothing, so its function table is the base's own and can be compared with that of the
// Teradata OLAP dialect.
class PlainAnalysisServices8 : public AnalysisServices8Dialect
{ };

TEST(TeradataOlapDialect, ACubeDialectOfTheTeradataOlapClass)
{
    EXPECT_EQ(TBIODialect::Singleton(), &Tbio());
    EXPECT_EQ(Tbio().GetClass(), TString(TBIOConstants::valueClassAttr));
    // What DataSource::IsHierarchical asks of its connection's dialect.
    EXPECT_NE(dynamic_cast<const MDXDialect *>(static_cast<const BaseDialect *>(&Tbio())), nullptr);
    // The caller owns the formatter it is given, hence the unique_ptr. The cast then tells the
    // dialect's own formatter class from the one it derives from.
    const std::unique_ptr<BaseDialect::DataValueFormatter> formatter(Tbio().MakeDataValueFormatter());
    EXPECT_NE(dynamic_cast<TBIODialect::TBIODataValueFormatter *>(formatter.get()), nullptr);
    EXPECT_EQ(Tbio().FormatDataValue(DataValue(false)), TString(u"FALSE"));
}

TEST(TeradataOlapDialect, ThreeStringTestsAddedAndNothingTakenOut)
{
    const PlainAnalysisServices8 base;
    // In these keys each letter after the name is one argument type, ss being two texts. The sets
    // must be equal, so a difference beyond the three tests fails as well.
    EXPECT_EQ(FunctionTableSnapshot::Differences(base, Tbio()),
        (std::set<std::string>{"STARTSWITH(ss)", "ENDSWITH(ss)", "CONTAINS(ss)"}));
    // None of these five names is in the dialect's own three rows, so finding overloads for them
    // shows that the base's functions were registered too.
    for (const char16_t *name : {u"NOW", u"TODAY", u"YEAR", u"MONTH", u"DAY"})
        EXPECT_FALSE(Tbio().GetFunctionSet().GetOverloads(TString(name)).empty()) << TString(name).toUtf8();
    for (const char16_t *name : {u"STARTSWITH", u"ENDSWITH", u"CONTAINS"}) {
        const Expression::FunctionRef row = Tbio().TryResolveFunction(TString(name), {Type::Str, Type::Str});
        // Stops the test before the null row would be dereferenced, and prints the name, which the
        // loop would otherwise hide.
        ASSERT_TRUE(row) << TString(name).toUtf8();
        EXPECT_EQ(row->resultType, Type::Bool);
        EXPECT_EQ(row->flags, static_cast<uint32_t>(Expression::FC_STRING));
    }
    EXPECT_EQ(FunctionTableSnapshot::Take(Tbio()).at("CONTAINS(ss)"), "(INSTR(%1, %2) > 0) [true]");
}

// Texts and names are quoted by different rules. A text doubles its double quote, while a name in
// brackets doubles only the closing bracket, so a]; DROP becomes [a]]; DROP] and a back-quote or
// double quote in a name stays as it is.
TEST(TeradataOlapDialectCases, StringTestsKeepTheCaseAndTheBaseWritesTheRest)
{
    // The inner lambda runs after the outer one has returned, so it must hold its own copy of the
    // name pointer; a reference would dangle.
    const auto row = [](const char16_t *name) {
        return [name] {
            return FormatRow(Tbio(), name, {Type::Str, Type::Str}, {TString(u"m.Name"), TString(u"\"Ab\"")});
        };
    };
    ExpectCases({
        {"starts with", row(u"STARTSWITH"), u"(INSTR(m.Name, \"Ab\") = 1)"},
        {"ends with", row(u"ENDSWITH"),
            u"IIF((LEN(\"Ab\") = 0),TRUE,(INSTR(RIGHT(RTRIM(m.Name), LEN(\"Ab\")), \"Ab\") = 1))"},
        {"ends with an empty text is TRUE",
            [] {
                // The LEN test settles an empty text before INSTR is asked. For a text of two
                // characters, such as "Ab" against "CrAb", RIGHT takes the last two and INSTR must
                // find the text at position 1.
                return FormatRow(Tbio(), u"ENDSWITH", {Type::Str, Type::Str}, {TString(u"x"), TString(u"\"\"")});
            },
            u"IIF((LEN(\"\") = 0),TRUE,(INSTR(RIGHT(RTRIM(x), LEN(\"\")), \"\") = 1))"},
        {"contains", row(u"CONTAINS"), u"(INSTR(m.Name, \"Ab\") > 0)"},
        {"except", [] { return Tbio().FormatExcept(TString(u"{a}"), TString(u"{b}")); }, u"Except({a}, {b})"},
        {"descendants, SELF left out",
            [] {
                // No flag is written for DESCENDANTS_SELF because MDX takes SELF as the default
                // when a level is given.
                return Tbio().FormatDescendants(
                    TString(u"m"), Level(TString(u"[C].[City]"), TString(u"City")), DESCENDANTS_SELF);
            },
            u"Descendants(m, [C].[City])"},
        {"empty value", [] { return Tbio().FormatNullExpr(TString(u"x")); }, u"IsEmpty(x)"},
        {"if-then-else, text", [] { return Tbio().GetIfThenElseFormula(Type::Str); }, u"IIF(%1, %2, %3)"},
        {"member search",
            [] {
                return Tbio().FormatMemberSearchPredicate(
                    TString(u"m"), TString(u"a\"b"), MDX_SEARCH_STARTS_WITH, true);
            },
            u"(InStr(1, m.Caption, \"a\"\"b\") = 1)"},
        {"hostile name", [] { return Tbio().QuoteIdentifier(TString(kHostileName)); }, u"[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quoted name", [] { return Tbio().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"[x`]]; DROP TABLE t; --]"},
        {"hostile level name", [] { return Tbio().FormatLevelName(Level(TString(u"[L]"), TString(u"a]; DROP"))); },
            u"[a]]; DROP]"},
    });
}

TEST(TeradataOlapDialectFirstUse, SixtyFourThreadsShareOneInstance)
{
    // The set keeps one entry for equal addresses, so 64 threads that got the same instance leave
    // one element, and a second instance would leave two.
    EXPECT_EQ(DialectCalls::InstancesFromThreads<TBIODialect>(64, [] { return TBIODialect::Singleton(); }),
        std::set<const TBIODialect *>{&Tbio()});
}

TEST(TeradataOlapDialectFirstUse, AFailingConstructionLeavesNoInstance)
{
    // The function itself is passed, not its result, so that the helper decides when the instance
    // is asked for.
    CubeDialectCalls::ExpectFailingConstructionLeavesNoInstance(&TBIODialect::Singleton);
}

} // namespace TeradataOlapDialectTests
