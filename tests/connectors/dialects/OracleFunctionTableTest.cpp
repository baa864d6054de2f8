// The Oracle dialects' function tables: the audit of the rows as data, which rows and aggregations
// each class holds, templates as they are written, the date functions with their formulas or the
// function's row, and the SPLIT and nth-match objects.
#include "connectors/oracle/OracleFunctionTable.h"
#include "connectors/oracle/OracleDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// The counts tie in with the first test below: 207 rows are 185 functions plus 22 date formulas.
// The six 10g rows are all functions and bring the set to 191. The two 10.2 rows leave that at 191
// and lower the plain formulas from 18 to 16. Adding or dropping a row means changing the number
// here and the matching totals there.
COR_AUDIT_FUNCTION_TABLE(OracleFunctionTable(), 207);
COR_AUDIT_FUNCTION_TABLE(Oracle10FunctionTable(), 6);
COR_AUDIT_FUNCTION_TABLE(Oracle102FunctionTable(), 2);

namespace OracleFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

// One dialect class under test, with the two facts that the expectations branch on. The flags are
// cumulative: 10.2 sets both, because it also holds what 10g adds.
struct OraClass
{
    const char *name;
    // A plain function pointer, so the lambdas in kClasses may capture nothing and must return
    // exactly this pointer type. That is why the derived singletons are cast to the base there; a
    // lambda returning a derived pointer would not convert.
    const OracleDialect *(*dialect)();
    bool from10g;
    bool is102;
};

const OraClass kClasses[] = {
    {"8i", [] { return OracleDialect::Singleton(); }, false, false},
    {"10g", [] { return static_cast<const OracleDialect *>(Oracle10Dialect::Singleton()); }, true, false},
    {"10.2", [] { return static_cast<const OracleDialect *>(Oracle102Dialect::Singleton()); }, true, true},
};

const OracleDialect &Ora()
{
    return *OracleDialect::Singleton();
}
const OracleDialect &Ora10()
{
    return *Oracle10Dialect::Singleton();
}

// The argument types of SPLIT, and of REGEXP_EXTRACT_NTH too: string, delimiter or pattern, then
// the token number.
const std::vector<Type> kSplitTypes{Type::Str, Type::Str, Type::Int};

// An argument that carries its value beside its SQL text, for functions that choose their SQL by
// the constant. The text is put between quotes as it stands, so it must not hold an apostrophe.
Expression::FormatArgument Text(const char16_t *text)
{
    const TString value(text);
    return Expression::FormatArgument(u"'" + value + u"'", DataValue(Collation(), value));
}

// The number counterpart of Text. The cast gives number() the same argument type on every
// platform, since int64_t is long on some and long long on others.
Expression::FormatArgument Token(int64_t token)
{
    return Expression::FormatArgument(TString::number(static_cast<long long>(token)), DataValue(token));
}

// Resolves by name and argument types, then formats. A failed lookup becomes the text "no row", so
// a missing overload shows up as an ordinary mismatch instead of a null dereference, and a test
// can also expect it.
TString Call(
    const OracleDialect &dialect, const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// A date function as the query formatter writes it: the part's formula when the dialect has one,
// else the function's row; "%1" the dialect's text of the part.
TString DateCall(const OracleDialect &dialect, const char16_t *name, Expression::DateFunction function,
    Expression::DatePart part, std::vector<Type> types, std::vector<TString> operands)
{
    // The part comes first, so the operands start at "%2": for DATEADD of 2 months to d, "%2" is 2
    // and "%3" is d.
    std::vector<TString> arguments{dialect.FormatDatepart(function, part)};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    // With false this asks for the plain formula; the custom start of week needs a further
    // argument and is tested without this helper.
    const TString formula = dialect.GetDatepartFormula(function, part, false);
    if (!formula.empty())
        return Expression::TranslateFormula(formula, arguments);
    return Call(dialect, name, std::move(types), Expression::FormatArguments(arguments.begin(), arguments.end()));
}

TEST(OracleDialectFunctionTable, EachClassHoldsTheRowsOfItsVersion)
{
    // Vectors compare element by element, so the order counts as well as the members: 30 stands
    // before 29 here. Neither 10 nor 13 is in this list, which is why the class checks below
    // expect them from 10g on only.
    EXPECT_EQ(OracleSupportedAggs(),
        (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 42, 43, 44, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20,
            26, 27, 28, 30, 29, 31, 32, 33}));
    EXPECT_EQ(Oracle10SupportedAggs(), (std::vector<int>{10, 13}));
    const char16_t *const from10g[] = {
        u"REGEXP_REPLACE", u"REGEXP_MATCH", u"REGEXP_EXTRACT", u"REGEXP_EXTRACT_NTH", u"MEDIAN", u"PERCENTILE"};
    const char16_t *const flagged[] = {u"DIV", u"MIN", u"MAX"};
    for (const OraClass &oraClass : kClasses) {
        // Puts the class name into the message of a failure within this iteration; without it the
        // three passes could not be told apart.
        SCOPED_TRACE(oraClass.name);
        const OracleDialect &dialect = *oraClass.dialect();
        const Expression::FunctionSet &functions = dialect.GetFunctionSet();
        // 185 rows of 8i's table are functions (22 are date formulas); 10g adds six.
        EXPECT_EQ(functions.GetCount(), oraClass.from10g ? 191u : 185u);
        for (const char16_t *name : from10g)
            EXPECT_EQ(functions.HasFunction(TString(name)), oraClass.from10g) << TString(name).toUtf8();
        EXPECT_EQ(dialect.GetSupportedAggTypes().count(10), oraClass.from10g ? 1u : 0u);
        EXPECT_EQ(dialect.GetSupportedAggTypes().count(13), oraClass.from10g ? 1u : 0u);

        // The flag: DIV and the boolean MIN and MAX aggregates only.
        size_t flags = 0;
        functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
            if (!row.flag)
                return;
            ++flags;
            // The name check catches a flag on some other function, and the total of three catches
            // a flag lost or added on another overload of the same names.
            const bool named =
                std::find(std::begin(flagged), std::end(flagged), row.function->name) != std::end(flagged);
            EXPECT_TRUE(named) << row.function->name.toUtf8();
        });
        EXPECT_EQ(flags, 3u);

        // The date formulas: 18 plain ones and 4 for a custom start of week; 10.2 writes two
        // truncations with the DATETRUNC row.
        size_t plain = 0;
        size_t custom = 0;
        // Walks each pair of function and part by casting the indexes, so it relies on both
        // enumerations running from zero without gaps.
        for (size_t function = 0; function < Expression::kDateFunctionCount; ++function) {
            for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
                const auto dateFunction = static_cast<Expression::DateFunction>(function);
                const auto datePart = static_cast<Expression::DatePart>(part);
                const TString plainFormula = dialect.GetDatepartFormula(dateFunction, datePart, false);
                plain += plainFormula.empty() ? 0 : 1;
                // Counts a pair only where the custom start of week changes the formula. The total
                // of four therefore also requires the lookup with true to give the plain formula,
                // or the same empty text, for all other pairs.
                custom += dialect.GetDatepartFormula(dateFunction, datePart, true) != plainFormula ? 1 : 0;
            }
        }
        EXPECT_EQ(plain, oraClass.is102 ? 16u : 18u);
        EXPECT_EQ(custom, 4u);
    }
}

TEST(OracleDialectFunctionTable, DateTruncationToTheHourAndMinuteByClass)
{
    const std::vector<Type> date{Type::DateTime};
    std::vector<Case> cases;
    for (const OraClass &oraClass : kClasses) {
        const OracleDialect *dialect = oraClass.dialect();
        // Captures by value, because the cases keep copies of this lambda and run after the loop
        // iteration has ended; a reference to the local pointer would dangle by then.
        auto trunc = [dialect, date](Expression::DatePart part) {
            return DateCall(*dialect, u"DATETRUNC", Expression::DATETRUNC, part, date, {TString(u"d")});
        };
        // 10.2 has no formula for these two parts, so DateCall falls through to the DATETRUNC row
        // and the part's text becomes the TRUNC format. The other classes go through text:
        // formatting to the hour and parsing it back drops the minutes and seconds.
        if (oraClass.is102) {
            cases.push_back(
                {"10.2, hour", [trunc] { return trunc(Expression::DP_HOUR); }, u"TRUNC( CAST(d AS DATE), 'HH24' )"});
            cases.push_back(
                {"10.2, minute", [trunc] { return trunc(Expression::DP_MINUTE); }, u"TRUNC( CAST(d AS DATE), 'MI' )"});
        } else {
            cases.push_back({"hour", [trunc] { return trunc(Expression::DP_HOUR); },
                u"TO_DATE(TO_CHAR(d, 'YYYY-MM-DD HH24'), 'YYYY-MM-DD HH24')"});
            cases.push_back({"minute", [trunc] { return trunc(Expression::DP_MINUTE); },
                u"TO_DATE(TO_CHAR(d, 'YYYY-MM-DD HH24:MI'), 'YYYY-MM-DD HH24:MI')"});
        }
        // Stays a text round trip in 10.2 too, as Oracle's TRUNC for dates has no format finer
        // than the minute.
        cases.push_back({"second, every class", [trunc] { return trunc(Expression::DP_SECOND); },
            u"TO_DATE(TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS'), 'YYYY-MM-DD HH24:MI:SS')"});
        cases.push_back({"month, every class", [trunc] { return trunc(Expression::DP_MONTH); },
            u"TRUNC( CAST(d AS DATE), 'MONTH' )"});
    }
    ExpectCases(cases);
}

TEST(OracleDialectFunctionTable, DateFunctionsWriteTheirFormulasOrTheirRow)
{
    const std::vector<Type> date{Type::DateTime};
    const std::vector<Type> twoDates{Type::DateTime, Type::DateTime};
    const std::vector<Type> countAndDate{Type::Int, Type::DateTime};
    // FM drops the padding, so the fifth is named 5 and not 05. The weekday is computed from the
    // Julian day, which does not depend on the session's territory as the D format does: 1 January
    // 2000 is day 2451545, a Saturday, and MOD(2451546, 7) is 6, giving 7; a Sunday gives 1.
    ExpectCases({
        {"DATENAME of the day",
            [&] { return DateCall(Ora(), u"DATENAME", Expression::DATENAME, Expression::DP_DAY, date, {u"d"}); },
            u"TO_NCHAR(d,'FMDD')"},
        {"DATEPART of the month",
            [&] { return DateCall(Ora(), u"DATEPART", Expression::DATEPART, Expression::DP_MONTH, date, {u"d"}); },
            u"TO_NUMBER(TO_CHAR(d,'MM'))"},
        {"DATEPART of the weekday",
            [&] { return DateCall(Ora(), u"DATEPART", Expression::DATEPART, Expression::DP_WEEKDAY, date, {u"d"}); },
            u"(1 + MOD(TO_NUMBER(TO_CHAR(d, 'J')) + 1, 7))"},
        {"months added",
            [&] {
                // The count comes before the date in DATEADD, but after it in ADD_MONTHS, so the
                // formula swaps the operands.
                return DateCall(
                    Ora(), u"DATEADD", Expression::DATEADD, Expression::DP_MONTH, countAndDate, {u"2", u"d"});
            },
            u"ADD_MONTHS(d, 2)"},
        {"quarters added",
            [&] {
                // A quarter is three months, so two quarters add six. Going through the 10g class
                // shows that it still has the formula of the 8i table.
                return DateCall(
                    Ora10(), u"DATEADD", Expression::DATEADD, Expression::DP_QUARTER, countAndDate, {u"2", u"d"});
            },
            u"ADD_MONTHS(d, (3 * 2))"},
        {"days added by the row",
            [&] {
                // There is no formula for days, so this covers the fallback branch of DateCall.
                return DateCall(Ora(), u"DATEADD", Expression::DATEADD, Expression::DP_DAY, countAndDate, {u"2", u"d"});
            },
            u"(d + 2 * INTERVAL '1' DAY)"},
        {"days between by the row",
            [&] {
                // The operands are start, then end, and the result is end minus start. Julian days
                // are whole, so 23:00 to 01:00 the next day counts as 1.
                return DateCall(Ora(), u"DATEDIFF", Expression::DATEDIFF, Expression::DP_DAY, twoDates, {u"s", u"e"});
            },
            u"(TO_NUMBER(TO_CHAR(e,'J')) - TO_NUMBER(TO_CHAR(s,'J')))"},
        {"years between",
            [&] {
                // Subtracts calendar years, not elapsed time: 31 December to 1 January is 1.
                return DateCall(Ora(), u"DATEDIFF", Expression::DATEDIFF, Expression::DP_YEAR, twoDates, {u"s", u"e"});
            },
            u"(EXTRACT(YEAR from e) - EXTRACT(YEAR from s))"},
        {"a week truncated to a chosen start",
            [] {
                // Translated directly because DateCall asks only for plain formulas and has no
                // place for the start of the week. The MOD gives the days to go back: a Monday has
                // 7 + 1 - 1 = 7, so 0, and a Sunday 7 + 0 - 1 = 6. Adding 7 first matters because
                // Oracle's MOD keeps the sign of the dividend, and a Sunday would otherwise give
                // -1.
                return Expression::TranslateFormula(
                    Ora().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, true),
                    {Ora().FormatDatepart(Expression::DATETRUNC, Expression::DP_WEEK), TString(u"d"),
                        Ora().FormatStartOfWeek(1)});
            },
            u"(TRUNC(CAST(d AS DATE), 'DD') - MOD( 7 + MOD(TO_NUMBER(TO_CHAR(d, 'J')) + 1, 7) - 1, 7) )"},
        {"a date pattern parsed",
            [] {
                // The row is resolved by the string's type alone, yet takes two arguments, the
                // translated pattern first. The translation must turn HH into HH24 and mm into MI,
                // since MM is the month in Oracle.
                return Call(Ora(), u"DATEPARSE", {Type::Str},
                    {Ora().FormatICUDateFormat(TString(u"yyyy-MM-dd HH:mm:ss")), TString(u"s")});
            },
            u"TO_TIMESTAMP(s, 'YYYY-MM-DD HH24:MI:SS')"},
    });
}

TEST(OracleDialectFunctionTable, RowsWriteTheirTemplates)
{
    // The expected texts are compared as written, so odd blanks and line breaks in a template are
    // part of the result.
    ExpectCases({
        {"a plain row",
            [] {
                return Call(Ora(), u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATAN2(y,x)"},
        {"a plain row of integers to a real",
            [] {
                return Call(Ora(), u"POWER", {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"POWER(a,b)"},
        {"concatenation with a NULL operand is NULL",
            [] {
                // Oracle's || treats NULL as an empty string, so without the CASE a NULL operand
                // would yield the other one.
                return Call(Ora(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"});
            },
            u"(CASE WHEN a IS NULL OR b IS NULL THEN NULL ELSE a || b END)"},
        {"real division by zero",
            [] {
                // The divisor is tested before the division, and the cast keeps the NULL branch a
                // BINARY_DOUBLE.
                return Call(Ora(), Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b = 0 THEN CAST(NULL AS BINARY_DOUBLE) ELSE a / b END)"},
        {"integer modulo by zero",
            [] {
                // Oracle's MOD(a, 0) returns a rather than failing, so NULL has to be written out.
                return Call(Ora(), Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"(CASE WHEN b = 0 THEN NULL ELSE MOD(a,b) END)"},
        {"DIV",
            [] {
                // TRUNC rounds toward zero: -7 DIV 2 is -3, not -4.
                return Call(Ora(), u"DIV", {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"CASE WHEN b = 0 THEN NULL ELSE ROUND(TRUNC(a/b)) END"},
        {"a negative base's fractional power",
            [] {
                // A negative base is let through only with a whole exponent: -8 to the power 3 is
                // -512, while -8 to the power 0.5 gives NULL.
                return Call(Ora(), Expression::OPFN_POWER, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"CASE WHEN a>= 0 OR (a < 0 AND (b - TRUNC(b))=0)THEN POWER(a,b) ELSE NULL END"},
        {"CHAR outside 0 to 255", [] { return Call(Ora(), u"CHAR", {Type::Real}, {u"n"}); },
            u"(CASE WHEN ((n >= 0) AND (n < 256)) THEN CHR(n) ELSE NULL END)"},
        {"SPACE of none writes ''", [] { return Call(Ora(), u"SPACE", {Type::Real}, {u"n"}); },
            u"(CASE WHEN FLOOR(n) = 0 THEN '' ELSE LPAD(' ', FLOOR(n)) END)"},
        {"RIGHT past the length",
            [] {
                // For a length of 3 and n of 5 the start would be -1, which SUBSTR counts from the
                // end, returning one character. GREATEST lifts it to 1 and the whole string comes
                // back.
                return Call(Ora(), u"RIGHT", {Type::Str, Type::Real}, {u"s", u"n"});
            },
            u"SUBSTR(s, GREATEST(1, LENGTH(s) - FLOOR(n) + 1))"},
        {"days between date-times with their fractions",
            [] {
                // Each side is its Julian day plus the seconds since midnight over 86400, so noon
                // adds 0.5. The cast to TIMESTAMP is needed because FF is not a valid format for a
                // DATE.
                return Call(Ora(), Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"(TO_NUMBER(TO_CHAR(a,'J')) + (TO_NUMBER(TO_CHAR(CAST(a AS TIMESTAMP),'SSSSS.FF'))/86400.0) -( "
            u"TO_NUMBER(TO_CHAR(b,'J')) + (TO_NUMBER(TO_CHAR(CAST(b AS TIMESTAMP),'SSSSS.FF'))/86400.0) ) )"},
        {"STR of a boolean on three lines", [] { return Call(Ora(), u"STR", {Type::Bool}, {u"c"}); },
            u"(CASE\n\tWHEN c THEN '1'\n\tWHEN NOT c THEN '0'\n\tELSE NULL END)"},
        {"LOG with two blanks", [] { return Call(Ora(), u"LOG", {Type::Real}, {u"x"}); },
            u"CASE WHEN x > 0  THEN LOG(10,x) ELSE NULL END"},
        {"ZN", [] { return Call(Ora(), u"ZN", {Type::Int}, {u"x"}); }, u"COALESCE(x, 0)"},
        {"the population covariance of one row",
            [] {
                // FormatSingleRow is reached through TemplateFunction, hence the downcast. It
                // yields null both for a missing row and for a function of another kind, and
                // either one ends as "no row". One row deviates from its own mean by nothing, so
                // the covariance is 0 unless an operand is NULL.
                const auto row = std::dynamic_pointer_cast<const Expression::TemplateFunction>(
                    Ora().TryResolveFunction(TString(u"COVARP"), {Type::Real, Type::Real}));
                return row ? row->FormatSingleRow({TString(u"x"), TString(u"y")}) : TString(u"no row");
            },
            u"(CASE WHEN x IS NULL THEN NULL WHEN y IS NULL THEN NULL ELSE 0.0 END)"},
        {"the percentile, from 10g",
            [] {
                // The arguments change places: the constant fraction, second in the call, goes
                // into PERCENTILE_CONT, and the measure into the ordering.
                return Call(Ora10(), u"PERCENTILE", {Type::Real, Type::ConstantReal}, {u"x", u"0.5"});
            },
            u"PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY x ASC)"},
        {"the first group, from 10g",
            [] {
                // The match is cut out first and then replaced by its group. For 'xaby' and 'a(b)'
                // that is 'ab', then 'b'; replacing in the whole string would leave the text
                // around the match, 'xby'.
                return Call(Ora10(), u"REGEXP_EXTRACT", {Type::Str, Type::Str}, {u"s", u"p"});
            },
            u"REGEXP_REPLACE( REGEXP_SUBSTR( s, p), p, N'\\1' )"},
        {"the nth group",
            [] {
                // The back-reference is put together in SQL from a backslash and the number, so
                // token 2 reads as \2 and picks 'b'.
                return Call(Ora10(), u"REGEXP_EXTRACT_NTH", kSplitTypes, {Text(u"ab"), Text(u"(a)(b)"), Token(2)});
            },
            u"REGEXP_REPLACE( REGEXP_SUBSTR( 'ab', '(a)(b)'), '(a)(b)', N'\\' || TO_NCHAR(2) )"},
        {"the nth group of a pattern without one",
            [] {
                // A back-reference would have no group to name here, so the whole match is written
                // instead. Seeing this takes the pattern's value, which Text supplies.
                return Call(Ora10(), u"REGEXP_EXTRACT_NTH", kSplitTypes, {Text(u"ab"), Text(u"a"), Token(1)});
            },
            u"REGEXP_SUBSTR( 'ab', 'a')"},
        {"SPLIT's first piece, an empty one NULL",
            [] {
                // INSTR finds the comma at 2, so SUBSTR takes 2 - 1 = 1 character, 'a'. A string
                // without the delimiter is its own first piece, through the ELSE.
                return Call(Ora(), u"SPLIT", kSplitTypes, {Text(u"a,b"), Text(u","), Token(1)});
            },
            u"NULLIF((CASE WHEN INSTR('a,b',',') > 0 THEN SUBSTR('a,b', 1, (INSTR('a,b',',') - 1)) ELSE 'a,b' END), "
            u"'')"},
        {"SPLIT's second piece",
            [] {
                // The same template as for the first piece, with the rest after the first
                // delimiter in all four places of the string. SUBSTR from 2 + 1 leaves 'b', which
                // has no comma and is returned whole. The rest is written out at each use, so the
                // SQL grows quickly with the token number.
                return Call(Ora(), u"SPLIT", kSplitTypes, {Text(u"a,b"), Text(u","), Token(2)});
            },
            u"NULLIF((CASE WHEN INSTR((CASE WHEN INSTR('a,b',',') > 0 THEN SUBSTR('a,b',(INSTR('a,b',',') + "
            u"LENGTH(','))) ELSE '' END),',') > 0 THEN SUBSTR((CASE WHEN INSTR('a,b',',') > 0 THEN "
            u"SUBSTR('a,b',(INSTR('a,b',',') + LENGTH(','))) ELSE '' END), 1, (INSTR((CASE WHEN INSTR('a,b',',') > 0 "
            u"THEN SUBSTR('a,b',(INSTR('a,b',',') + LENGTH(','))) ELSE '' END),',') - 1)) ELSE (CASE WHEN "
            u"INSTR('a,b',',') > 0 THEN SUBSTR('a,b',(INSTR('a,b',',') + LENGTH(','))) ELSE '' END) END), '')"},
    });
    ExpectRefusals({
        {"SPLIT from the end",
            [] {
                // The result is dropped, since the call is expected to be refused while it
                // formats.
                Call(Ora(), u"SPLIT", kSplitTypes, {Text(u"a,b"), Text(u","), Token(-1)});
            },
            nullptr, 14},
        {"SPLIT of a column's token",
            [] {
                // The bare text n has no constant value, unlike Token, and the nesting cannot be
                // written without knowing how many pieces to skip.
                Call(Ora10(), u"SPLIT", kSplitTypes, {Text(u"a,b"), Text(u","), u"n"});
            },
            nullptr, 14},
    });
    // Looking up a name the 8i table lacks must give null and not raise, which Call turns into its
    // marker text.
    EXPECT_EQ(Call(Ora(), u"REGEXP_MATCH", {Type::Str, Type::Str}, {u"s", u"p"}), TString(u"no row"));
    EXPECT_EQ(Call(Ora(), u"MEDIAN", {Type::Real}, {u"x"}), TString(u"no row"));
}

} // namespace OracleFunctionTableTests
