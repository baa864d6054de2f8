// The MarkLogic function table: the audit of its 300 rows as data and their registration calls,
// the flags, the day zero both directions of a numeric date share, and the telling templates.
#include "connectors/marklogic/MarkLogicFunctionTable.h"
#include "connectors/marklogic/MarkLogicDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <map>

// Checks the function table at two levels: as data, by counting rows for each registration form,
// and through the dialect, by the SQL its rows produce. Call finds an ordinary row by name and
// argument types and formats it, while Formula looks up a date-part formula by function and part
// and fills it from a numbered argument list. Both return deferred calls for the case tables. The
// counts depend on each other: the forms add up to the 300 given here, and the two formula forms
// account for 54 of them, so adding or removing a row means changing several numbers together.
COR_AUDIT_FUNCTION_TABLE(MarkLogicFunctionTable(), 300);

namespace MarkLogicFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

const MarkLogicDialect &MarkLogic()
{
    return *MarkLogicDialect::Singleton();
}

// Builds a deferred lookup and format of one row. The types choose among rows of the same name:
// DAY of a date gives DAY(d), DAY of a date-time DAY(DATE(t)). The arguments are plain SQL texts
// put into the row's template.
std::function<TString()> Call(const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    return [name, types, arguments] {
        const Expression::FunctionRef row = MarkLogic().TryResolveFunction(TString(name), types);
        // A failed lookup yields a readable text, so the case fails on a comparison instead of
        // dereferencing null.
        return row ? row->Format(arguments, false) : TString(u"no row");
    };
}

// Builds a deferred date-part formula. Leaving the start of week at DSW_INVALID asks for the plain
// formula; any other value asks for the one written for a custom start.
std::function<TString()> Formula(Expression::DateFunction function, Expression::DatePart part,
    std::vector<TString> arguments, Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    return [=] {
        // The order of the texts is fixed by the formulas' numbered places: the keyword first,
        // then the caller's arguments, then the start of week if there is one. For DATEPART of a
        // week from Wednesday, the last two are d and 3.
        std::vector<TString> texts{MarkLogic().FormatDatepart(function, part)};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        // One flag steers both the extra argument and the choice of formula, so the argument list
        // always fits the formula that is looked up.
        const bool custom = sow != Expression::DSW_INVALID;
        if (custom)
            texts.push_back(MarkLogic().FormatStartOfWeek(sow));
        return Expression::TranslateFormula(MarkLogic().GetDatepartFormula(function, part, custom), texts);
    };
}

TEST(MarkLogicDialectFunctionTable, TheRowsByRegistrationCall)
{
    using FunctionTable::Form;
    // A form gets an entry only when a row uses it, so the map comparison also fails if a form
    // outside the expected list turns up.
    std::map<Form, size_t> counts;
    const FunctionTable::Table &table = MarkLogicFunctionTable();
    for (size_t index = 0; index < table.count; ++index)
        ++counts[table.rows[index].form];
    // The counts add up to 300. Without the 50 plain and 4 custom date-part formulas, 246 rows
    // remain for the dialect's function set.
    const std::map<Form, size_t> expected = {{Form::Function1, 68}, {Form::Function2, 92}, {Form::Function3, 10},
        {Form::Function4, 5}, {Form::Function0, 2}, {Form::Real0, 1}, {Form::Real1, 18}, {Form::Real2, 7},
        {Form::Int1, 2}, {Form::Int2, 2}, {Form::Agg, 28}, {Form::DatepartFunction1, 5}, {Form::DatepartFunction2, 6},
        {Form::DatepartFormula, 50}, {Form::DatepartFormulaForCustomSOW, 4}};
    EXPECT_EQ(counts, expected);
}

TEST(MarkLogicDialectFunctionTable, TheDialectHoldsTheRowsWithTheirFlags)
{
    const MarkLogicDialect &dialect = MarkLogic();
    // 246 rows beside the formulas; the pair of negations registered twice holds its place once.
    EXPECT_EQ(dialect.GetFunctionSet().GetCount(), 244u);
    // Gathers each row whose flag is off as its name and argument count, so a failure names the
    // rows instead of giving a number.
    std::vector<std::string> unflagged;
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (!row.flag)
            unflagged.push_back(row.function->name.toUtf8() + "/" + std::to_string(row.function->argumentTypes.size()));
    });
    // Exactly one row may be unflagged. The name and count alone do not say which modulo it is;
    // the two lookups that follow show that it is the one of reals, while the one of integers is
    // flagged.
    EXPECT_EQ(unflagged, std::vector<std::string>{"%/2"});
    EXPECT_FALSE(
        dialect.TryResolveFunction(TString(Expression::OPFN_MODULO), {Type::Real, Type::Real})->registrationFlag);
    EXPECT_TRUE(dialect.TryResolveFunction(TString(Expression::OPFN_MODULO), {Type::Int, Type::Int})->registrationFlag);
    // Formulas are counted apart from the function set, since they are found by date function and
    // part and not by name and argument types.
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(dialect);
    EXPECT_EQ(formulas.plain, 50u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
    // Rows the table does not have.
    for (const auto &[name, type] :
        std::vector<std::pair<const char16_t *, Type>>{{u"COUNT", Type::Int}, {u"COUNT", Type::Date},
            {u"COUNTD", Type::Int}, {u"COUNTD", Type::Date}, {u"ISNULL", Type::Int}, {u"ISNULL", Type::Date}}) {
        // The lookup does not fall back on a related type: COUNTD has a row for date-times, yet
        // asking for dates must find nothing.
        EXPECT_FALSE(dialect.TryResolveFunction(TString(name), {type})) << TString(name).toUtf8();
    }
}

// A number becomes a date by counting its days from the day that is day zero of a date made a
// number: 1900-01-01 at midnight, Julian day 2415020.5.
TEST(MarkLogicDialectFunctionTable, NumbersAndDatesShareDayZero)
{
    // Julian days begin at noon, so midnight falls on a half, hence the .50. The number 0 gives
    // 1900-01-01 and 1 gives 1900-01-02, and the INT and FLOAT rows subtract the same constant to
    // come back. The last case passes a text that looks like a placeholder, which must stay as it
    // is and not be filled in a second time.
    ExpectCases({
        {"DATE of an integer", Call(u"DATE", {Type::Int}, {u"n"}), u"STRFTIME('%Y-%m-%d', '2415020.50', (n)||' DAYS')"},
        {"DATE of a real", Call(u"DATE", {Type::Real}, {u"x"}), u"STRFTIME('%Y-%m-%d', '2415020.50', (x)||' DAYS')"},
        {"DATETIME of a real", Call(u"DATETIME", {Type::Real}, {u"x"}),
            u"STRFTIME('%Y-%m-%d %H:%M:%S', '2415020.50', (x)||' DAYS')"},
        {"INT of a date", Call(u"INT", {Type::Date}, {u"d"}), u"TRUNC(JULIANDAY(d) - 2415020.50)"},
        {"INT of a date-time", Call(u"INT", {Type::DateTime}, {u"t"}), u"TRUNC(JULIANDAY(t) - 2415020.50)"},
        {"FLOAT of a date-time", Call(u"FLOAT", {Type::DateTime}, {u"t"}), u"JULIANDAY(t) - 2415020.50"},
        {"a number's text is read once", Call(u"DATE", {Type::Int}, {u"'%1'"}),
            u"STRFTIME('%Y-%m-%d', '2415020.50', ('%1')||' DAYS')"},
    });
}

TEST(MarkLogicDialectFunctionTable, RowsWriteMarkLogicsTemplates)
{
    // Texts are compared to the character, including the blanks and line breaks inside a template.
    // Several templates carry their own NULL rule: IIF tests both c and NOT c so that an unknown
    // condition reaches ELSE, division returns NULL for a zero divisor, and LN returns NULL unless
    // x is above 0. Comparing a date-time with a date first reduces the date-time to its day,
    // whereas two date-times are compared in full.
    ExpectCases({
        {"IIF", Call(u"IIF", {Type::Bool, Type::Int, Type::Int}, {u"c", u"a", u"b"}),
            u"(CASE WHEN c THEN a WHEN NOT c THEN b ELSE NULL END)"},
        {"IIF of conditions", Call(u"IIF", {Type::Bool, Type::Bool, Type::Bool}, {u"c", u"a", u"b"}),
            u"((c AND a) OR ((NOT c) AND b))"},
        {"IIF with an unknown case",
            Call(u"IIF", {Type::Bool, Type::Date, Type::Date, Type::Date}, {u"c", u"a", u"b", u"u"}),
            u"(CASE WHEN c THEN a WHEN NOT c THEN b ELSE u END)"},
        {"FLOAT of a boolean", Call(u"FLOAT", {Type::Bool}, {u"f"}), u"CAST(f AS FLOAT)"},
        {"STR of a date", Call(u"STR", {Type::Date}, {u"d"}), u"DATE(d)"},
        {"DAY of a date-time", Call(u"DAY", {Type::DateTime}, {u"t"}), u"DAY(DATE(t))"},
        {"DAY of a date", Call(u"DAY", {Type::Date}, {u"d"}), u"DAY(d)"},
        {"DAYOFWEEK of a date", Call(u"DAYOFWEEK", {Type::Date}, {u"d"}), u"DAYOFWEEK(DATE(JULIANDAY(d)+1))"},
        {"WEEK ends in a blank", Call(u"WEEK", {Type::Date}, {u"d"}),
            u"FLOOR(( 7 + (DAYOFYEAR(DATE(d)) - 1) + MOD((7 + DAYOFWEEK(DATE(d, 'START OF YEAR','1 DAYS')) ), 7)) / "
            u"7) "},
        {"HOUR of a date", Call(u"HOUR", {Type::Date}, {u"d"}), u"CAST(STRFTIME('%H', d) AS INTEGER)"},
        {"the later of a date-time and a date", Call(u"MAX", {Type::DateTime, Type::Date}, {u"t", u"d"}),
            u"STRFTIME('%Y-%m-%d %H:%M:%S', (MAX(t, d)))"},
        {"NOW", Call(u"NOW", {}, {}), u"STRFTIME('%Y-%m-%d %H:%M:%S', 'now')"},
        {"TODAY", Call(u"TODAY", {}, {}), u"DATE('now')"},
        {"booleans equal", Call(Expression::OPFN_EQUALS, {Type::Bool, Type::Bool}, {u"a", u"b"}),
            u"(a AND b OR NOT a AND NOT b)"},
        {"a date-time below a date", Call(Expression::OPFN_LESS, {Type::DateTime, Type::Date}, {u"t", u"d"}),
            u"(DATE(t) < d)"},
        {"date-times apart", Call(Expression::OPFN_NEQUAL, {Type::DateTime, Type::DateTime}, {u"a", u"b"}),
            u"(DATETIME(a) <> DATETIME(b))"},
        {"a negation", Call(Expression::OPFN_MINUS, {Type::Int}, {u"n"}), u"(-n)"},
        {"division", Call(Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"a", u"b"}),
            u"(CASE WHEN b = 0 THEN NULL ELSE CAST(a AS DOUBLE PRECISION) / b END)"},
        {"modulo of integers", Call(Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"a", u"b"}), u"(a % b)"},
        {"days after a number", Call(Expression::OPFN_PLUS, {Type::Real, Type::Date}, {u"n", u"d"}),
            u"DATETIME(n + JULIANDAY(d))"},
        {"days before a date-time", Call(Expression::OPFN_MINUS, {Type::DateTime, Type::Int}, {u"t", u"n"}),
            u"DATETIME(JULIANDAY(t) - n)"},
        {"dates apart", Call(Expression::OPFN_MINUS, {Type::Date, Type::Date}, {u"a", u"b"}),
            u"CAST(JULIANDAY(a) - JULIANDAY(b) AS INTEGER)"},
        {"LN", Call(u"LN", {Type::Real}, {u"x"}), u"(CASE WHEN x > 0 THEN LOG(x) ELSE NULL END)"},
        {"the greater of two", Call(u"MAX", {Type::Int, Type::Int}, {u"a", u"b"}),
            u"(CASE\n\tWHEN a IS NULL OR b IS NULL THEN NULL\n\tWHEN a > b THEN a\n\tELSE b END)"},
        {"SQUARE of an integer", Call(u"SQUARE", {Type::Int}, {u"n"}), u"POWER(n, 2)"},
        {"ZN", Call(u"ZN", {Type::Real}, {u"x"}), u"COALESCE(x, 0)"},
        {"MID of a start and a length", Call(u"MID", {Type::Str, Type::Real, Type::Real}, {u"s", u"p", u"n"}),
            u"(CASE WHEN p IS NULL OR n IS NULL THEN NULL\n      WHEN CAST(FLOOR(n) AS INTEGER) < 1 THEN ''\n      WHEN "
            u"CAST(FLOOR(p) AS INTEGER) < 1 THEN SUBSTR(s,1,CAST(FLOOR(n) AS INTEGER))\n      ELSE SUBSTR(s, "
            u"CAST(FLOOR(p) AS INTEGER), CAST(FLOOR(n) AS INTEGER)) END)"},
        {"CONTAINS", Call(u"CONTAINS", {Type::Str, Type::Str}, {u"s", u"t"}), u"(STRPOS(t,s) > 0)"},
        {"FIND from an integer ends in a blank", Call(u"FIND", {Type::Str, Type::Str, Type::Int}, {u"s", u"t", u"k"}),
            u"CASE WHEN k IS NULL THEN NULL WHEN INSTR( s, t ) IS NULL THEN NULL WHEN k < 1 THEN INSTR( s, t ) WHEN "
            u"INSTR( SUBSTR(s, k), t ) = 0 THEN 0 ELSE INSTR( SUBSTR(s, k), t ) + k - 1 END "},
        {"SPACE ends in a blank", Call(u"SPACE", {Type::Int}, {u"n"}),
            u"CASE WHEN n IS NULL THEN NULL WHEN n < 0 THEN NULL ELSE REPEAT(' ',n)END "},
        {"COUNTD of date-times", Call(u"COUNTD", {Type::DateTime}, {u"t"}), u"COUNT(DISTINCT t)"},
        {"COLLECT", Call(u"COLLECT", {Type::Spatial}, {u"g"}), u"(collect g)"},
        {"bins", Call(Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {u"x", u"w"}), u"FLOOR(x / w)"},
        {"DATENAME's own row", Call(u"DATENAME", {Type::Date}, {u"MONTHNAME", u"d"}), u"DATENAME(MONTHNAME,d)"},
    });
    // Fetches the form an aggregate takes when it is computed over a single row, with x as its
    // argument.
    auto singleRow = [](const char16_t *name, Type type) {
        return [name, type] {
            // FormatSingleRow is reached through TemplateFunction. The cast gives null both for a
            // missing row and for a row of another kind, so one check covers both.
            const auto *row = dynamic_cast<const Expression::TemplateFunction *>(
                MarkLogic().TryResolveFunction(TString(name), {type}).get());
            return row ? row->FormatSingleRow({TString(u"x")}) : TString(u"no row");
        };
    };
    // A sample deviation divides by the count less one, which is zero for one row, so the result
    // is NULL whatever x is. The population forms give 0.0 unless x is NULL, the counts give 0 or
    // 1, and a minimum is x itself.
    ExpectCases({
        {"one row's sample deviation", singleRow(u"STDEV", Type::Real), u"CAST(NULL AS DOUBLE PRECISION)"},
        {"one row's population deviation", singleRow(u"STDEVP", Type::Real),
            u"(CASE WHEN x IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)"},
        {"one row's population variance", singleRow(u"VARP", Type::Real),
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"one row's distinct date-times", singleRow(u"COUNTD", Type::DateTime),
            u"(case when x IS NULL THEN 0 ELSE 1 END)"},
        {"one row's count", singleRow(u"COUNT", Type::Bool), u"(CASE WHEN x IS NULL THEN 0 ELSE 1 END)"},
        {"one row's minimum", singleRow(u"MIN", Type::Date), u"x"},
    });
}

TEST(MarkLogicDialectFunctionTable, DatePartFormulas)
{
    using namespace Expression;
    // DATEADD takes the number before the date and DATEDIFF the earlier argument first, as in b
    // minus a for weeks. Adding n quarters adds n*3 months, so 2 becomes 6 months. The number is
    // wrapped in parentheses, which is why (-2) shows up with two pairs. Truncating a November
    // date to its quarter falls through three CASE tests to '-10' and gives the first of October
    // at midnight. A custom start of week enters as a digit: Friday is 5 and shifts both dates by
    // 1-5, or -4 days.
    ExpectCases({
        {"DATENAME of a month", Formula(DATENAME, DP_MONTH, {u"d"}), u"MONTHNAME(DATE(d))"},
        {"DATEPART of a month", Formula(DATEPART, DP_MONTH, {u"d"}), u"MONTH(DATE(d))"},
        {"DATEPART of a weekday", Formula(DATEPART, DP_WEEKDAY, {u"d"}), u"DAYOFWEEK(DATE(d,'1 DAYS'))"},
        {"DATEPART of a week from Wednesday", Formula(DATEPART, DP_WEEK, {u"d"}, 3),
            u"FLOOR(( 7 + (DAYOFYEAR(DATE(d)) - 1) + MOD((7 + DAYOFWEEK(DATE(d, 'START OF YEAR','1 DAYS')) -1-3), 7)) "
            u"/ 7)"},
        {"DATETRUNC of a quarter", Formula(DATETRUNC, DP_QUARTER, {u"d"}),
            u"STRFTIME('%Y', d)||(CASE WHEN QUARTER(DATE(d))=1 THEN '-01' ELSE (CASE WHEN QUARTER(DATE(d))=2 THEN "
            u"'-04' ELSE (CASE WHEN QUARTER(DATE(d))=3 THEN '-07' ELSE '-10' END)END)END)||'-01 00:00:00'"},
        {"DATETRUNC of a week from Monday", Formula(DATETRUNC, DP_WEEK, {u"d"}, 1),
            u"STRFTIME('%Y-%m-%d 00:00:00', JULIANDAY(d)-DAYOFWEEK(DATE(d,(1-1)||' DAYS'))+2-1)"},
        {"DATEADD of quarters", Formula(DATEADD, DP_QUARTER, {u"n", u"d"}), u"DATETIME(d, (n*3)||' MONTHS')"},
        {"DATEADD of a negative number", Formula(DATEADD, DP_DAYOFYEAR, {u"(-2)", u"d"}),
            u"DATETIME(d, ((-2))||' DAYS')"},
        {"DATEDIFF of weekdays", Formula(DATEDIFF, DP_WEEKDAY, {u"a", u"b"}), u"DATEDIFF('DAY', DATE(a), DATE(b))"},
        {"DATEDIFF of hours", Formula(DATEDIFF, DP_HOUR, {u"a", u"b"}),
            u"TIMESTAMPDIFF(SQL_TSI_HOUR,STRFTIME('%Y-%m-%d %H:%M:%S', a),STRFTIME('%Y-%m-%d %H:%M:%S', b))"},
        {"DATEDIFF of weeks from Friday", Formula(DATEDIFF, DP_WEEK, {u"a", u"b"}, 5),
            u"(JULIANDAY(b)-JULIANDAY(a)+DAYOFWEEK(DATE(a,(1-5)||' DAYS'))-DAYOFWEEK(DATE(b,(1-5)||' DAYS')))/7"},
    });
}

} // namespace MarkLogicFunctionTableTests
