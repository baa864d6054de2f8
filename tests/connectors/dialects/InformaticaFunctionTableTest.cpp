// The Informatica dialect's function table: the audit of the rows as data, the flags by group, the
// rows the dialect holds, and the telling rows and formulas with the dialect's keywords.
#include "connectors/informatica/InformaticaFunctionTable.h"
#include "connectors/informatica/InformaticaDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <map>

// 69 is the sum of what the first test counts: 42 function rows and 27 date-part formulas. A row
// added to the table changes this number and the counts there.
COR_AUDIT_FUNCTION_TABLE(InformaticaFunctionTable(), 69);

namespace InformaticaFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

// Looks the row up through the dialect and not in the table, so it finds what a query would get
// after the platform's rows are merged in. Gives null when nothing matches or when the match is
// not a template row.
const Expression::TemplateFunction *InformaticaRow(const char16_t *name, std::vector<Type> types)
{
    return dynamic_cast<const Expression::TemplateFunction *>(
        InformaticaDialect::Singleton()->TryResolveFunction(TString(name), types).get());
}

TString InformaticaCall(const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    const Expression::TemplateFunction *row = InformaticaRow(name, std::move(types));
    // A missing row becomes a text that matches no expectation, so the case fails by name instead
    // of following a null pointer.
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// A date-part row with the dialect's keyword for the part as "%1".
TString InformaticaDatePart(const char16_t *name, Expression::DateFunction function, Expression::DatePart part,
    std::vector<Type> types, std::vector<TString> arguments)
{
    // The types describe the caller's arguments alone. DATEPART of a date-time is looked up with
    // one type but formatted with two arguments, YEAR and a, so a lands in %2.
    Expression::FormatArguments all{InformaticaDialect::Singleton()->FormatDatepart(function, part)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return InformaticaCall(name, std::move(types), all);
}

// Formats a date-part formula, which is found by function and part and not by argument types. With
// customStartOfWeek the number of the first day of the week comes last in arguments, as the 1 for
// Monday in the week cases. A part without a formula gives an empty text.
TString InformaticaFormula(Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek,
    std::vector<TString> arguments)
{
    const InformaticaDialect &dialect = *InformaticaDialect::Singleton();
    arguments.insert(arguments.begin(), dialect.FormatDatepart(function, part));
    return Expression::TranslateFormula(dialect.GetDatepartFormula(function, part, customStartOfWeek), arguments);
}

TEST(InformaticaDialectFunctionTable, FlagsFollowTheGroupsAndOnlyRoundIsFalse)
{
    // The expected category by function name; overloads of one name share it. The values are
    // single bits except ISDATE, whose 20 is 16 + 4.
    const std::map<std::string, uint32_t> categories{{"+", 64}, {"-", 64}, {"QUARTER", 4}, {"TODAY", 4}, {"NOW", 4},
        {"INT", 8}, {"FLOAT", 8}, {"ISDATE", 20}, {"STDEV", 32}, {"STDEVP", 32}, {"VAR", 32}, {"VARP", 32},
        {"SYS_NUMBIN", 128}, {"FIND", 2}, {"LEFT", 2}, {"RIGHT", 2}, {"ABS", 1}, {"ROUND", 1}, {"DATEPART", 4},
        {"DATENAME", 4}, {"DATEDIFF", 4}, {"DATETRUNC", 4}};
    const FunctionTable::Table &table = InformaticaFunctionTable();
    size_t formulas = 0;
    std::vector<std::string> unflagged;
    for (size_t index = 0; index < table.count; ++index) {
        const FunctionTable::Row &row = table.rows[index];
        if (row.IsDatepartFormula()) {
            ++formulas;
            continue;
        }
        const std::string name = TString(row.name).toUtf8();
        SCOPED_TRACE(name);
        // An assertion that ends the test, because at() on the next line would throw for a name
        // the map lacks. A new function therefore needs an entry in the map.
        ASSERT_EQ(categories.count(name), 1u);
        EXPECT_EQ(row.category, categories.at(name));
        if (row.flag == FunctionTable::Flag::False)
            unflagged.push_back(name);
    }
    EXPECT_EQ(formulas, 27u);
    // One ROUND takes the value alone and one takes places as well; both carry the false flag.
    EXPECT_EQ(unflagged, (std::vector<std::string>{"ROUND", "ROUND"}));

    // The row count checked next is 62 + 42 - 3 = 101, since the three replacements add nothing.
    const InformaticaDialect &dialect = *InformaticaDialect::Singleton();
    // The platform's 62 rows and Informatica's 42 beside its formulas, of which both ABS rows and INT
    // of a real take a platform row's place.
    EXPECT_EQ(dialect.GetFunctionSet().GetCount(), 101u);
    // Counted again over the merged set: still 2, so the platform's rows add none without the
    // flag.
    size_t falseRows = 0;
    dialect.GetFunctionSet().ForEachRow([&falseRows](const Expression::FunctionSet::Row &row) {
        falseRows += row.flag ? 0 : 1;
        EXPECT_TRUE(row.flag || row.function->name == u"ROUND") << row.function->name.toUtf8();
    });
    EXPECT_EQ(falseRows, 2u);
    const FunctionTableAudit::FormulaCounts counts = FunctionTableAudit::CountFormulas(dialect);
    EXPECT_EQ(counts.plain, 23u);
    EXPECT_EQ(counts.customStartOfWeek, 4u);
    EXPECT_EQ(FunctionTableAudit::UnbalancedTemplates(dialect), std::vector<std::string>());
}

TEST(InformaticaDialectFunctionTable, RowsWriteInformaticasTemplates)
{
    auto call = [](const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments) {
        return [name, types, arguments] { return InformaticaCall(name, types, arguments); };
    };
    // Constants with constant initialisers, which is why the VARP lambda can name r with an empty
    // capture list.
    const Type r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date, b = Type::Bool;
    // QUARTER: month 3 gives 2 / 3 + 1, floored to 1, and month 4 gives 3 / 3 + 1 = 2. FLOAT:
    // 1900-01-01 has Julian day 2415021 and so becomes 0. FIND from n = 4: a match at 2 in the
    // shortened text is at 2 + 4 - 1 = 5 in the whole, while 0 must stay 0 to mean not found.
    // RIGHT: a length of 5 and n = 2 start at 5 - 2 + 1 = 4. LEFT and RIGHT give NULL for a
    // negative count.
    ExpectCases({
        {"days added to a date", call(Expression::OPFN_PLUS, {d, i}, {u"a", u"n"}), u"ADD_TO_DATE(a, 'DAY', n)"},
        {"days added to a date-time", call(Expression::OPFN_PLUS, {t, r}, {u"a", u"x"}), u"ADD_TO_DATE(a, 'DAY', x)"},
        {"days taken from a date", call(Expression::OPFN_MINUS, {d, r}, {u"a", u"x"}), u"ADD_TO_DATE(a, 'DAY', -(x))"},
        // "--3" would open a line comment and end the statement's line there.
        {"a negative count taken from a date-time", call(Expression::OPFN_MINUS, {t, i}, {u"a", u"-3"}),
            u"ADD_TO_DATE(a, 'DAY', -(-3))"},
        {"days between, first operand first", call(Expression::OPFN_MINUS, {d, t}, {u"a", u"b"}),
            u"DATE_DIFF(a, b, 'DAY')"},
        {"QUARTER: months 1 to 3 are the first", call(u"QUARTER", {t}, {u"a"}),
            u"CAST( FLOOR( (GET_DATE_PART(a, 'MONTH') - 1) / 3 + 1 ) AS INTEGER)"},
        {"TODAY", call(u"TODAY", {}, {}), u"TRUNC(SYSTIMESTAMP(), 'DAY')"},
        {"NOW", call(u"NOW", {}, {}), u"SYSTIMESTAMP()"},
        {"ISDATE", call(u"ISDATE", {s}, {u"s"}), u"IS_DATE(s)"},
        {"INT of a boolean", call(u"INT", {b}, {u"c"}),
            u"(CASE\n\tWHEN c = TRUE THEN 1\n\tWHEN NOT c = TRUE THEN 0\n\tELSE NULL END)"},
        {"FLOAT of a date-time: days since 1900", call(u"FLOAT", {t}, {u"a"}),
            u"(TO_INTEGER(TO_CHAR(a, 'J')) - 2415021)"},
        {"INT of a real", call(u"INT", {r}, {u"x"}), u"ROUND(TRUNC(x),0)"},
        {"INT of a text", call(u"INT", {s}, {u"s"}), u"ROUND(TRUNC(TO_NUMBER(s)),0)"},
        {"FIND", call(u"FIND", {s, s}, {u"s", u"t"}), u"INSTR(s, t)"},
        {"FIND from a real start", call(u"FIND", {s, s, r}, {u"s", u"t", u"n"}),
            u"(CASE WHEN n >= 1 THEN   (CASE WHEN INSTR(SUBSTR(s, n), t) = 0   THEN 0   ELSE INSTR(SUBSTR(s, n), t) + "
            u"TO_INTEGER(n) - 1 END) WHEN n <  1 THEN INSTR(s, t) ELSE NULL END)"},
        {"LEFT", call(u"LEFT", {s, r}, {u"s", u"n"}), u"(CASE WHEN n >= 0 THEN SUBSTR(s, 1, n) ELSE NULL END)"},
        {"RIGHT", call(u"RIGHT", {s, i}, {u"s", u"n"}),
            u"(CASE WHEN n >= 0 THEN SUBSTR(s, LENGTH(s) - n + 1) ELSE NULL END)"},
        {"STDEV", call(u"STDEV", {r}, {u"x"}), u"STDDEV(x)"},
        {"VARP of one row", [] { return InformaticaRow(u"VARP", {r})->FormatSingleRow({TString(u"x")}); },
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"ABS of an integer", call(u"ABS", {i}, {u"n"}), u"ABS(n)"},
        {"ROUND", call(u"ROUND", {r}, {u"x"}), u"ROUND(x)"},
        {"ROUND to places", call(u"ROUND", {r, r}, {u"x", u"p"}), u"ROUND(x, p)"},
        {"bins", call(Expression::SYSFN_NUMBIN, {r, r}, {u"x", u"w"}),
            u"CASE WHEN FLOOR(x / w) >= 0 THEN FLOOR(x / w) ELSE TO_INTEGER(ROUND(x / w,0)) END"},
    });
}

TEST(InformaticaDialectFunctionTable, DatePartsWriteTheirKeywords)
{
    using namespace Expression;
    const Type t = Type::DateTime, d = Type::Date;
    ExpectCases({
        {"DATEPART of the year", [=] { return InformaticaDatePart(u"DATEPART", DATEPART, DP_YEAR, {t}, {u"a"}); },
            u"GET_DATE_PART(a, 'YEAR')"},
        {"DATENAME of the week", [=] { return InformaticaDatePart(u"DATENAME", DATENAME, DP_WEEK, {t}, {u"a"}); },
            u"TO_CHAR(a,'WW')"},
        {"DATENAME of the hour", [=] { return InformaticaDatePart(u"DATENAME", DATENAME, DP_HOUR, {t}, {u"a"}); },
            u"TO_CHAR(a,'HH24')"},
        {"DATETRUNC of the hour", [=] { return InformaticaDatePart(u"DATETRUNC", DATETRUNC, DP_HOUR, {t}, {u"a"}); },
            u"TRUNC( a, 'HH' )"},
        {"DATEDIFF of a date and a date, in days whatever the part",
            [=] {
                // The keyword MONTH is handed in as %1, but the template for two dates writes DAY
                // itself. The leading blank of the expected text is the template's and is compared
                // too.
                return InformaticaDatePart(u"DATEDIFF", DATEDIFF, DP_MONTH, {d, d}, {u"a", u"b"});
            },
            u" DATE_DIFF(b, a, 'DAY')"},
        {"formula DATEPART quarter", [] { return InformaticaFormula(DATEPART, DP_QUARTER, false, {u"a"}); },
            u"CAST( FLOOR( (GET_DATE_PART(a, 'MONTH') - 1) / 3 + 1 ) AS INTEGER)"},
        {"formula DATEPART week", [] { return InformaticaFormula(DATEPART, DP_WEEK, false, {u"a"}); },
            u"TO_INTEGER(TO_CHAR(a, 'WW'))"},
        {"formula DATEADD quarter",
            [] {
                // Quarters are added as months: n = 2 adds 6. The count comes before the date in
                // the arguments and after it in the text.
                return InformaticaFormula(DATEADD, DP_QUARTER, false, {u"n", u"a"});
            },
            u"ADD_TO_DATE(a,'MONTH',  n * 3)"},
        {"formula DATEADD weekday",
            [] {
                return InformaticaFormula(DATEADD, DP_WEEKDAY, false, {u"n", u"a"});
            },
            u"ADD_TO_DATE(a,'DAY',    n)"},
        {"formula DATEADD hour",
            [] {
                return InformaticaFormula(DATEADD, DP_HOUR, false, {u"n", u"a"});
            },
            u"ADD_TO_DATE(a,'HH',   n)"},
        {"formula DATEDIFF year",
            [] {
                // The second argument goes first: DATEDIFF counts from a to b, and DATE_DIFF(a, b,
                // 'DAY') is how the row tests write a - b.
                return InformaticaFormula(DATEDIFF, DP_YEAR, false, {u"a", u"b"});
            },
            u"DATE_DIFF(b, a, 'YEAR')"},
        {"formula DATEDIFF second",
            [] {
                return InformaticaFormula(DATEDIFF, DP_SECOND, false, {u"a", u"b"});
            },
            u"DATE_DIFF(b, a, 'SS')"},
        {"formula DATEDIFF week from Monday",
            [] {
                // Both dates are moved back to their Monday before the day numbers are subtracted,
                // so the difference is a multiple of 7. MOD(J + 1, 7) is 0 for Sunday and 1 for
                // Monday, which makes the step back 6 for Sunday and 0 for Monday. With a on a
                // Sunday and b on the next day, the result is (1 + 6) / 7 = 1 week.
                return InformaticaFormula(DATEDIFF, DP_WEEK, true, {u"a", u"b", u"1"});
            },
            u"(( TO_CHAR(b, 'J') - MOD(7 + MOD(TO_INTEGER(TO_CHAR(b, 'J')) + 1, 7) - 1, 7) - TO_CHAR(a, 'J') + MOD(7 + "
            u"MOD(TO_INTEGER(TO_CHAR(a, 'J')) + 1, 7) - 1, 7)) / 7)"},
        {"formula DATETRUNC week from Monday",
            [] {
                return InformaticaFormula(DATETRUNC, DP_WEEK, true, {u"a", u"1"});
            },
            u"ADD_TO_DATE(TRUNC(a, 'DAY'), 'DAY', -  MOD(GET_DATE_PART(a, 'DAY') + 7 - 1, 7))"},
        {"no plain DATETRUNC formula", [] { return InformaticaFormula(DATETRUNC, DP_WEEK, false, {u"a"}); }, u""},
    });
}

} // namespace InformaticaFunctionTableTests
