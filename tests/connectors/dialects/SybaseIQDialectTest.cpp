// The Sybase IQ dialects: two instances on one record, filled by their creators; their tables,
// statements, names and collations, construct by construct, a row per dialect. The texts other
// engines read alike also run on them (SybaseIQLiveTest.cpp).
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "connectors/sybaseiq/SybaseIQFunctionTable.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <cmath>
#include <limits>
#include <string>

COR_AUDIT_FUNCTION_TABLE(SybaseIQFunctionTable(), 55);
COR_AUDIT_FUNCTION_TABLE(SybaseIQ151FunctionTable(), 16);

namespace SybaseIQDialectTests {

using namespace DialectCases;
using DialectCalls::Call;
using DialectCalls::DateCall;
using DialectCalls::Joined;
using DialectCalls::SingleRow;
using Expression::Type;
using FunctionTableAudit::RowsOf;

// Both accessors return the base type, so one case table can mix the two dialects. Whatever
// differs between their answers must then come from virtual calls or from data the instance itself
// holds, not from the static type of the caller.
const SybaseIQDialect &IQ()
{
    return *SybaseIQDialect::Singleton();
}
const SybaseIQDialect &IQ151()
{
    return *SybaseIQ151Dialect::Singleton();
}

// Two operands already in text form. Their order matters: the expected texts show where each one
// lands, as in PERCENTILE, where y becomes the fraction and x the sort expression.
const Expression::FormatArguments kXY{Expression::FormatArgument(u"x"), Expression::FormatArgument(u"y")};

// Fixes the source to s and passes null for grouping, having and ordering, so a case varies just
// the list, condition, limit and target. A null condition leaves out the WHERE line, while an
// empty one still writes "WHERE " with nothing after it. Joined puts the statements in square
// brackets, which the expected texts include.
TString Select(const SybaseIQDialect &dialect, const char16_t *selectList, const char16_t *where, double top,
    SortUnits units, const char16_t *target = nullptr)
{
    return Joined(dialect.FormatSelectInto(selectList, {}, u"s", where, nullptr, nullptr, nullptr, top, units, target));
}

// The record is spelled out value by value instead of being read from the dialect, so that a
// change to any compared field in the connector fails here. Both instances and the static
// GetProperties are compared with this one copy; a deliberate change to the record has to be made
// here as well.
GenericODBC::DialectProperties ExpectedRecord()
{
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 127;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@$#0123456789");
    // The codes run from 0 to 9 and from 14 to 24, then 41 to 44, which makes 25. The gap from 10
    // to 13 is deliberate in the expectation: the 15.1 dialect does support 10 and 13, but reports
    // them through GetSupportedAggTypes while its record stays equal to this one.
    for (int code = 0; code <= 9; ++code)
        expected.supportedAggregations.insert(code);
    for (int code = 14; code <= 24; ++code)
        expected.supportedAggregations.insert(code);
    expected.supportedAggregations.insert({41, 42, 43, 44});
    expected.capabilities = {28241181, 91922622, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753,
        710379188, 767024100, 819410668, 845082322, 862665345, 981948050, 1079811207, 1117358723, 1156474453,
        1191535708, 1402415088, 1406951231, 1430333930, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702,
        1887349449, 1903654490, 1911598980, 1920502042, 2095811703, 2142530211};
    expected.secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    // Codes 20 to 23 are left out: the set is 0 to 19 and then 24 alone.
    for (int code = 0; code <= 19; ++code)
        expected.codeSet.insert(code);
    expected.codeSet.insert(24);
    expected.datePartSet = {5, 6, 7, 8, 9};
    // The three sets differ on purpose and are not prefixes of one another: the first has two
    // parts, the second all ten from 0 to 9, the third lacks 1, 3, 5 and 6.
    expected.datePartSetsA[0] = {2, 5};
    expected.datePartSetsA[1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    expected.datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    // Twenty ordered pairs. Each conversion between two different types is listed in both
    // directions, so {1, 4} needs {4, 1} too. Type 4 pairs with all six; the others pair with
    // themselves, with 4 and, for 2 with 3 and 5 with 6, with each other.
    expected.typeConversions = GenericODBC::TypeConversionPairs({{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3},
        {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}});
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    expected.topStyle = 1;
    return expected;
}

// In a process of its own: the threads are the first to ask for either instance.
TEST(SybaseIQDialectFirstUse, ManyThreadsGetOneFilledInstanceOfEachClass)
{
    // Collects the distinct addresses that 32 threads received. A single element means that they
    // all met the same object, even when several asked before it existed.
    const auto bases = DialectCalls::InstancesFromThreads<SybaseIQDialect>(32, [] { return &IQ(); });
    const auto later = DialectCalls::InstancesFromThreads<SybaseIQDialect>(
        32, [] { return static_cast<const SybaseIQDialect *>(&IQ151()); });
    // These have to be ASSERTs: the lines below dereference begin(), which is undefined on an
    // empty collection.
    ASSERT_EQ(bases.size(), 1u);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(*bases.begin(), *later.begin());
    // The base dialect has no MEDIAN row, so this text shows that the later instance is the
    // derived one and that its table was filled, not merely that an object was created.
    EXPECT_EQ(Call(**later.begin(), u"MEDIAN", {Type::Real}, {Expression::FormatArgument(u"x")}).toUtf8(), "MEDIAN(x)");
}

TEST(SybaseIQDialect, TwoInstancesOnOneRecordTheLaterChosenFrom151)
{
    EXPECT_NE(static_cast<const SybaseIQDialect *>(&IQ151()), &IQ());
    EXPECT_EQ(&IQ(), SybaseIQDialect::Singleton());
    // The record, class name, identifier limit and TOP style are the same for both. What separates
    // the dialects lies outside the record: the version, the function rows, the date formulas, two
    // aggregate codes and the form of SELECT INTO.
    for (const SybaseIQDialect *dialect : {&IQ(), static_cast<const SybaseIQDialect *>(&IQ151())}) {
        EXPECT_TRUE(dialect->GetDialectProperties() == ExpectedRecord());
        EXPECT_EQ(dialect->GetClass().toUtf8(), TString(SybaseIQConstants::valueClassAttr).toUtf8());
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 127);
        EXPECT_EQ(dialect->GetDialectLimitations().topStyle, GenericODBC::TS_TOP);
    }
    EXPECT_TRUE(SybaseIQDialect::GetProperties() == ExpectedRecord());
    // The base dialect reports a default-constructed version; only the later one names a release.
    EXPECT_EQ(IQ().GetVersion(), VersionNumber());
    EXPECT_EQ(IQ151().GetVersion(), VersionNumber(15, 1, 0));
    // The connection's choice: 15.1.0 and later get the later dialect.
    EXPECT_FALSE(VersionNumber(15, 1, 0) < SybaseIQConstants::sVersion151);
    // The second part decides before the third is looked at: 15.0.9 is lower than 15.1.0 because 0
    // < 1, although 9 > 0.
    EXPECT_TRUE(VersionNumber(15, 0, 9) < SybaseIQConstants::sVersion151);
}

TEST(SybaseIQDialect, TheCreatorFillsTheTableOfTheMostDerivedClass)
{
    // A constructor alone leaves the table empty: the rows come from the creator's InitDialect.
    const SybaseIQ151Dialect unfilled;
    // This object is built directly and bypasses the creator, so it has neither rows nor aggregate
    // codes. Code that needs a working dialect has to go through Singleton().
    EXPECT_TRUE(RowsOf(unfilled).empty());
    EXPECT_TRUE(unfilled.GetSupportedAggTypes().empty());

    const std::vector<std::string> base = RowsOf(IQ());
    const std::vector<std::string> later = RowsOf(IQ151());
    // The size is asserted first because std::equal reads base.size() elements from the later list
    // and would run past the end of a shorter one. The two extra rows are MEDIAN and PERCENTILE,
    // which the cases below find in 15.1 alone.
    ASSERT_EQ(later.size(), base.size() + 2);
    // The base rows must come first and in the same order. A 15.1 row inserted among them, or a
    // base row changed for 15.1, fails here even if the count is right.
    EXPECT_TRUE(std::equal(base.begin(), base.end(), later.begin()));
    const FunctionTableAudit::FormulaCounts baseFormulas = FunctionTableAudit::CountFormulas(IQ());
    const FunctionTableAudit::FormulaCounts laterFormulas = FunctionTableAudit::CountFormulas(IQ151());
    EXPECT_EQ(baseFormulas.customStartOfWeek, 0u);
    // The four are the week formulas with a chosen first day, one each for DATEPART, DATENAME,
    // DATEDIFF and DATETRUNC; DateFormulas below checks their texts.
    EXPECT_EQ(laterFormulas.customStartOfWeek, 4u);
    // Nine truncations are new in 15.1; its day truncation takes the place of the older one.
    EXPECT_EQ(laterFormulas.plain, baseFormulas.plain + 9);
    // These two codes fall in the gap the shared record leaves between 9 and 14, so they can come
    // only from what 15.1 adds.
    for (const int aggregate : {10, 13}) {
        EXPECT_EQ(IQ().GetSupportedAggTypes().count(aggregate), 0u);
        EXPECT_EQ(IQ151().GetSupportedAggTypes().count(aggregate), 1u);
    }
    // Samples the ends of the inherited ranges, to show that adding codes for 15.1 did not replace
    // those of the base.
    for (const int aggregate : {0, 9, 24, 44})
        EXPECT_EQ(IQ151().GetSupportedAggTypes().count(aggregate), 1u);
    // Each flag starts at the opposite of the value expected below. If a row is missing, its flag
    // is never assigned and the check fails instead of passing by default.
    bool percentileFlag = true, medianFlag = false;
    // PERCENTILE is the one row whose flag must be false. Any other row, including one added
    // later, is held to true by the last branch or by the MEDIAN check.
    IQ151().GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function->name == u"PERCENTILE")
            percentileFlag = row.flag;
        else if (row.function->name == u"MEDIAN")
            medianFlag = row.flag;
        else
            EXPECT_TRUE(row.flag) << row.function->name.toUtf8();
    });
    EXPECT_FALSE(percentileFlag);
    EXPECT_TRUE(medianFlag);
    // The 15.1 table begins with all the base rows, so this one call reads those as well.
    EXPECT_TRUE(FunctionTableAudit::UnbalancedTemplates(IQ151()).empty());
}

// Each case holds a label, a call and the exact text expected; "no row" is the text Call gives
// when the dialect has no matching function. The single-row cases follow from the arithmetic: a
// sample deviation of one value divides by n - 1 = 0, so STDEV is NULL whatever x is, while a
// population variance of one value is 0.0, unless x itself is NULL.
TEST(SybaseIQDialectCases, FunctionRows)
{
    const Expression::FormatArguments x{Expression::FormatArgument(u"x")};
    ExpectCases({
        {"POWER of reals, base",
            [&] {
                // The CASE catches a negative base with a fractional exponent, which has no real
                // result. With x = -8 and y = 0.5, FLOOR(y) is 0, differs from y, and the result
                // is NULL; with x = -2 and y = 3 the two agree and POWER gives -8.
                return Call(IQ(), u"POWER", {Type::Real, Type::Real}, kXY);
            },
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"POWER of reals, 15.1",
            [&] {
                return Call(IQ151(), u"POWER", {Type::Real, Type::Real}, kXY);
            },
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"POWER of an integer exponent, base",
            [&] {
                // An integer exponent cannot have a fraction, so the row for these argument types
                // omits the guard. The types passed, not the operand texts, select the row.
                return Call(IQ(), u"POWER", {Type::Real, Type::Int}, kXY);
            },
            u"POWER(x,y)"},
        {"power operator",
            [&] {
                // The operator must give the same guarded text as the function, or the two
                // spellings of one calculation could differ on a negative base.
                return Call(IQ(), Expression::OPFN_POWER, {Type::Real, Type::Real}, kXY);
            },
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"text plus, base",
            [&] {
                // The NULL test is written out so that one NULL operand makes the whole result
                // NULL, whatever the server's || does with a NULL.
                return Call(IQ(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, kXY);
            },
            u"(CASE WHEN x IS NULL OR y IS NULL THEN NULL ELSE x || y END)"},
        {"text plus, 15.1",
            [&] {
                return Call(IQ151(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, kXY);
            },
            u"(CASE WHEN x IS NULL OR y IS NULL THEN NULL ELSE x || y END)"},
        {"TRIM", [&] { return Call(IQ(), u"TRIM", {Type::Str}, x); }, u"TRIM(x)"},
        {"INT of a real", [&] { return Call(IQ151(), u"INT", {Type::Real}, x); }, u"CAST(x AS BIGINT)"},
        {"ISDATE", [&] { return Call(IQ(), u"ISDATE", {Type::Str}, x); }, u"ISDATE(x)=1"},
        {"STDEV", [&] { return Call(IQ(), u"STDEV", {Type::Real}, x); }, u"STDDEV(x)"},
        {"STDEV of one row", [] { return SingleRow(IQ(), u"STDEV", Type::Real); }, u"CAST(NULL AS DOUBLE PRECISION)"},
        {"VARP of one row", [] { return SingleRow(IQ151(), u"VARP", Type::Real); },
            u"(CASE WHEN x IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)"},
        {"COVARP",
            [&] {
                return Call(IQ(), u"COVARP", {Type::Real, Type::Real}, kXY);
            },
            u"COVAR_POP(x, y)"},
        {"CORR",
            [&] {
                return Call(IQ(), u"CORR", {Type::Real, Type::Real}, kXY);
            },
            u"CORR(x, y)"},
        {"hours apart",
            [&] {
                // x is the start and y the end, so the count is positive when y is later.
                return Call(IQ(), u"DATEDIFF_HOUR_INTERNAL", {Type::DateTime, Type::DateTime}, kXY);
            },
            u"DATEDIFF(HOUR, x, y)"},
        {"days apart of dates",
            [&] {
                return Call(IQ(), u"DATEDIFF_DAYOFMONTH_INTERNAL", {Type::Date, Type::Date}, kXY);
            },
            u"DATEDIFF(DAY, x, y)"},
        {"second of a time", [&] { return Call(IQ(), u"DATEPART_SECOND_INTERNAL", {Type::DateTime}, x); },
            u"SECOND(CAST(x AS DATETIME))"},
        {"MEDIAN, base", [&] { return Call(IQ(), u"MEDIAN", {Type::Real}, x); }, u"no row"},
        {"MEDIAN, 15.1", [&] { return Call(IQ151(), u"MEDIAN", {Type::Real}, x); }, u"MEDIAN(x)"},
        {"MEDIAN of one row, 15.1", [] { return SingleRow(IQ151(), u"MEDIAN", Type::Real); }, u"x"},
        {"PERCENTILE, base",
            [&] {
                // The base dialect must answer that it has no row here, not produce a function its
                // server might lack.
                return Call(IQ(), u"PERCENTILE", {Type::Real, Type::ConstantReal}, kXY);
            },
            u"no row"},
        {"PERCENTILE, 15.1",
            [&] {
                // The operands change places: y, the constant fraction, goes into PERCENTILE_CONT,
                // and x becomes the ORDER BY expression. Swapping them would still give
                // well-formed text with a different meaning.
                return Call(IQ151(), u"PERCENTILE", {Type::Real, Type::ConstantReal}, kXY);
            },
            u"PERCENTILE_CONT(y) WITHIN GROUP (ORDER BY x ASC)"},
    });
}

TEST(SybaseIQDialectCases, DateFormulas)
{
    using namespace Expression;
    // Returns the raw template, before operands replace placeholders such as %2 and %3. Passing
    // true for custom asks for the form with a chosen first day of the week, and an empty result
    // means that the dialect has no such formula.
    auto formula = [](const SybaseIQDialect &dialect, DateFunction function, DatePart part, bool custom = false) {
        return dialect.GetDatepartFormula(function, part, custom);
    };
    // The week number relies on integer division, with %3 as the first day counted from Sunday =
    // 1. For a Monday start (2) in a year that begins on a Wednesday (4), the offset is MOD(7 + 4
    // - 2, 7) = 2. January 5, a Sunday, gives (7 + 5 - 1 + 2) / 7 = 1, and January 6 gives 14 / 7
    // = 2. The added 7 keeps the argument of MOD positive: its lowest value is 7 + 1 - 7 = 1.
    ExpectCases({
        {"add a quarter, base", [&] { return formula(IQ(), DATEADD, DP_QUARTER); }, u"DATEADD(QUARTER, %2, %3)"},
        {"add a quarter, 15.1", [&] { return formula(IQ151(), DATEADD, DP_QUARTER); }, u"DATEADD(QUARTER, %2, %3)"},
        {"add weekdays", [&] { return formula(IQ(), DATEADD, DP_WEEKDAY); }, u"DATEADD(DAY, %2, %3)"},
        {"weeks apart, base", [&] { return formula(IQ(), DATEDIFF, DP_WEEK); }, u"DATEDIFF(WEEK, %2, %3)"},
        {"name of the day of the year", [&] { return formula(IQ(), DATENAME, DP_DAYOFYEAR); },
            u"DATENAME(DAYOFYEAR, %2)"},
        {"name of the weekday, 15.1", [&] { return formula(IQ151(), DATENAME, DP_WEEKDAY); }, u"DATENAME(WEEKDAY, %2)"},
        {"day truncation, base", [&] { return formula(IQ(), DATETRUNC, DP_DAY); },
            u"CAST(CAST(%2 AS DATE) AS DATETIME)"},
        {"day truncation, 15.1", [&] { return formula(IQ151(), DATETRUNC, DP_DAY); }, u"DATEFLOOR(DAY, %2)"},
        {"year truncation, base", [&] { return formula(IQ(), DATETRUNC, DP_YEAR); }, u""},
        {"year truncation, 15.1", [&] { return formula(IQ151(), DATETRUNC, DP_YEAR); }, u"DATEFLOOR(YEAR, %2)"},
        {"weekday truncation, 15.1", [&] { return formula(IQ151(), DATETRUNC, DP_WEEKDAY); }, u"DATEFLOOR(DAY, %2)"},
        {"week of a chosen first day, base", [&] { return formula(IQ(), DATEPART, DP_WEEK, true); }, u""},
        {"week of a chosen first day, 15.1",
            [] { return DateCall(IQ151(), DATEPART, DP_WEEK, {TString(u"d")}, DateStartOfWeek(1)); },
            u"(7 + DATEPART(DY, d) - 1 + MOD(7 + DATEPART(DW, DATEFLOOR(YEAR, d)) - 2, 7)) / 7"},
        {"week name of a chosen first day, 15.1", [&] { return formula(IQ151(), DATENAME, DP_WEEK, true); },
            u"(7 + DATEPART(DY, %2) - 1 + MOD(7 + DATEPART(DW, DATEFLOOR(YEAR, %2)) - %3, 7)) / 7"},
        {"weeks apart of a chosen first day, 15.1",
            [] {
                // Both dates are moved back to the start of their weeks before subtracting, so the
                // result counts week boundaries, not spans of seven days. From a Saturday a (7) to
                // the next day b (1), with weeks from Sunday, the offsets are 6 and 0, and the sum
                // is (1 - 0 + 6) / 7 = 1.
                return DateCall(IQ151(), DATEDIFF, DP_WEEK, {TString(u"a"), TString(u"b")}, DSW_SUNDAY);
            },
            u"(DAYS(b) - MOD(7 +  DATEPART(DW,b) - 1, 7) - DAYS(a) + MOD(7 + DATEPART(DW,a) - 1, 7)) / 7"},
        // DATEPART(DW, ...) is 1 on a Sunday: a week from Sunday truncates a Sunday to itself.
        {"start of the week, Sunday", [] { return IQ().FormatStartOfWeek(DSW_SUNDAY); }, u"1"},
        {"start of the week, Saturday", [] { return IQ151().FormatStartOfWeek(DSW_SATURDAY); }, u"7"},
        {"week truncation of a chosen first day, 15.1", [&] { return formula(IQ151(), DATETRUNC, DP_WEEK, true); },
            u"DATEFLOOR( DAY, %2 ) - MOD(7 + DATEPART(DW,%2) - %3 ,7)"},
    });
    // The expected string is the text of the condition that failed, so rewording that condition in
    // the dialect breaks these cases. 10 is the first value past the last date part.
    ExpectRefusals({
        {"a date part outside 0 to 9", [] { IQ().FormatIntervalLiteral(1, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of the week", [] { IQ().FormatStartOfWeek(DSW_INVALID); }, u"sow != Expression::DSW_INVALID"},
    });
}

TEST(SybaseIQDialectCases, NamesColumnsAndPlans)
{
    // A name stays bare only if it starts with # and the rest consists of plain identifier
    // characters; anything else is quoted, with inner double quotes doubled. In literals both
    // backslashes and single quotes are doubled. For x\' the text becomes x\\'': the server reads
    // an escaped backslash and then an escaped quote, so the literal does not end early. A plan
    // wraps the whole query in such a literal, so two backslashes in the query become four.
    ExpectCases({
        {"temporary table, base", [] { return IQ().QuoteIdentifier(u"#t_1"); }, u"#t_1"},
        {"temporary table, 15.1", [] { return IQ151().QuoteIdentifier(u"#Tab@$#9"); }, u"#Tab@$#9"},
        {"the number sign alone", [] { return IQ().QuoteIdentifier(u"#"); }, u"#"},
        {"a number sign and SQL", [] { return IQ().QuoteIdentifier(u"#x; DROP TABLE t"); }, u"\"#x; DROP TABLE t\""},
        {"a number sign and a quote", [] { return IQ151().QuoteIdentifier(u"#x\"y"); }, u"\"#x\"\"y\""},
        {"a number sign and a letter of another script", [] { return IQ().QuoteIdentifier(u"#\u00e9"); },
            u"\"#\u00e9\""},
        {"plain name", [] { return IQ().QuoteIdentifier(u"t"); }, u"\"t\""},
        {"empty name", [] { return IQ().QuoteIdentifier(u""); }, u"\"\""},
        {"hostile name", [] { return IQ151().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quote name", [] { return IQ().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"nullable boolean", [] { return IQ().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); },
            u"\"b\" TINYINT"},
        {"boolean not null, 15.1",
            [] {
                // A boolean column comes out as TINYINT with no NOT NULL, even when nullable is
                // false; the string column below does get the clause.
                SQL::ColumnDefinition column = Column(u"b", DT_BOOLEAN, 11);
                column.nullable = false;
                return IQ151().FormatColumnDefinition(column);
            },
            u"\"b\" TINYINT"},
        {"boolean of a temporary name", [] { return IQ().FormatColumnDefinition(Column(u"#b", DT_BOOLEAN, 11)); },
            u"#b TINYINT"},
        {"wide string", [] { return IQ().FormatColumnDefinition(Column(u"s", DT_STRING, 130)); },
            u"\"s\" VARCHAR(255)"},
        {"fixed wide string not null",
            [] {
                // A length together with fixedLength gives CHAR(10); the same type without them
                // falls back to VARCHAR(255) in the cases around this one.
                SQL::ColumnDefinition column = Column(u"s", DT_STRING, 130);
                column.length = 10;
                column.fixedLength = true;
                column.nullable = false;
                return IQ151().FormatColumnDefinition(column);
            },
            u"\"s\" CHAR(10) NOT NULL"},
        {"hostile string column", [] { return IQ().FormatColumnDefinition(Column(kHostileName, DT_STRING, 130)); },
            u"\"x\"\"]; DROP TABLE t; --\" VARCHAR(255)"},
        {"hostile boolean column",
            [] { return IQ().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_BOOLEAN, 11)); },
            u"\"x`]; DROP TABLE t; --\" TINYINT"},
        {"integer", [] { return IQ().FormatColumnDefinition(Column(u"i", DT_INTEGER, 20)); }, u"\"i\" BIGINT"},
        // The server reads \\, \n and \x41 in a plain literal as escapes: each backslash is doubled.
        {"a literal with escape sequences keeps its backslashes",
            [] { return IQ().FormatDataValue(DataValue(Collation(), TString(u"C:\\new \\x41 \\\\"))); },
            u"'C:\\\\new \\\\x41 \\\\\\\\'"},
        {"a backslash before a quote, 15.1",
            [] { return IQ151().FormatDataValue(DataValue(Collation(), TString(u"x\\' OR 1=1 --"))); },
            u"'x\\\\'' OR 1=1 --'"},
        {"a trailing backslash", [] { return IQ().QuoteStringLiteral(TString(u"ends\\")); }, u"'ends\\\\'"},
        {"a plan of a query with a backslash literal",
            [] { return Joined(IQ().FormatExplainPlan(u"SELECT 'a\\\\b'")); },
            u"[SELECT HTML_PLAN ('SELECT ''a\\\\\\\\b''')]"},
        {"plan, base", [] { return Joined(IQ().FormatExplainPlan(u"SELECT 'a' FROM t")); },
            u"[SELECT HTML_PLAN ('SELECT ''a'' FROM t')]"},
        {"plan of a hostile query, 15.1", [] { return Joined(IQ151().FormatExplainPlan(u"x'); DROP TABLE t; --")); },
            u"[SELECT HTML_PLAN ('x''); DROP TABLE t; --')]"},
    });
    using namespace std::string_literals;
    // The string objects are needed to carry the NUL: a bare u"..." pointer would be cut off at
    // it, and the dialect would never see the character. The name case starts with # so that the
    // unquoted path for temporary names is covered too.
    ExpectRefusals({
        {"a NUL in the plan's query", [] { IQ().FormatExplainPlan(u"SELECT 1"s + char16_t(0)); }, nullptr, 14},
        {"a NUL in a literal", [] { IQ151().FormatDataValue(DataValue(Collation(), u"a"s + char16_t(0))); }, nullptr,
            14},
        {"a NUL in a name", [] { IQ().QuoteIdentifier(u"#a"s + char16_t(0)); }, nullptr, 14},
    });
}

TEST(SybaseIQDialectCases, Selects)
{
    // A limit of -1 means none, and a fraction is cut off, so 10.7 becomes TOP 10. Zero rows are
    // expressed as WHERE 1=0 in place of the caller's condition, except without a select list,
    // where the condition stays. A sample of rows wraps the query, condition included, and the
    // outer SELECT sorts by RAND() and takes TOP; the INTO clause also belongs to the outer one. A
    // sample of zero puts WHERE 1=0 outside, and one without a limit is not wrapped at all.
    ExpectCases({
        {"no rows, base", [] { return Select(IQ(), u"a", u"a > 1", 0, ST_RECORDS); }, u"[SELECT a\nFROM s\nWHERE 1=0]"},
        {"no rows without a condition, 15.1", [] { return Select(IQ151(), u"a", nullptr, 0, ST_RECORDS); },
            u"[SELECT a\nFROM s\nWHERE 1=0]"},
        {"no rows without a select list", [] { return Select(IQ(), nullptr, u"a > 1", 0, ST_RECORDS); },
            u"[\nFROM s\nWHERE a > 1]"},
        {"10.7 rows", [] { return Select(IQ(), u"a", u"a > 1", 10.7, ST_RECORDS); },
            u"[SELECT TOP 10 a\nFROM s\nWHERE a > 1]"},
        {"10 rows, 15.1", [] { return Select(IQ151(), u"a", nullptr, 10, ST_RECORDS); }, u"[SELECT TOP 10 a\nFROM s]"},
        {"a sampled percentage", [] { return Select(IQ(), u"a", nullptr, 10, ST_SAMPLE_PERCENT); },
            u"[SELECT a\nFROM s]"},
        {"no limit", [] { return Select(IQ(), u"a", u"", -1, ST_RECORDS); }, u"[SELECT a\nFROM s\nWHERE ]"},
        {"into a table, base", [] { return Select(IQ(), u"a", nullptr, 5, ST_RECORDS, u"#t"); },
            u"[SELECT TOP 5 a\nINTO #t\nFROM s]"},
        {"into a table, 15.1", [] { return Select(IQ151(), u"a", nullptr, -1, ST_RECORDS, u"#t"); },
            u"[SELECT a\nINTO LOCAL TEMPORARY TABLE #t\nFROM s]"},
        {"every clause",
            [] {
                // Called directly because Select cannot pass the remaining clauses. After the
                // source come the condition, grouping, having and ordering, then the limit, units
                // and target.
                return Joined(IQ().FormatSelectInto(
                    u"a, COUNT(*)", {}, u"s", u"b = 1", u"a", u"COUNT(*) > 1", u"a", 3, ST_RECORDS, nullptr));
            },
            u"[SELECT TOP 3 a, COUNT(*)\nFROM s\nWHERE b = 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a]"},
        {"a sample of rows into a table, 15.1",
            [] { return Select(IQ151(), u"a", u"a > 1", 7, ST_SAMPLE_RECORDS, u"#t"); },
            u"[SELECT TOP 7 *\nINTO LOCAL TEMPORARY TABLE #t\nFROM (SELECT a\nFROM s\nWHERE a > 1) AS "
            u"\"_samp_rand\"\nORDER BY RAND()]"},
        {"a sample of rows, base", [] { return Select(IQ(), u"a", nullptr, 7.9, ST_SAMPLE_RECORDS); },
            u"[SELECT TOP 7 *\nFROM (SELECT a\nFROM s) AS \"_samp_rand\"\nORDER BY RAND()]"},
        {"a sample of no rows", [] { return Select(IQ(), u"a", nullptr, 0, ST_SAMPLE_RECORDS); },
            u"[SELECT *\nFROM (SELECT a\nFROM s) AS \"_samp_rand\"\nWHERE 1=0\nORDER BY RAND()]"},
        {"a sample without a limit", [] { return Select(IQ(), u"a", u"a > 1", -1, ST_SAMPLE_RECORDS); },
            u"[SELECT a\nFROM s\nWHERE a > 1]"},
    });
    // The only negative limit accepted is exactly -1. Minus infinity is stopped by the finiteness
    // check, so that condition has to be tested before the sign. 2147483648 is one more than the
    // largest 32-bit signed integer, and the sampling path must refuse it just as the plain one
    // does.
    ExpectRefusals({
        {"a percentage of the first rows", [] { Select(IQ(), u"a", nullptr, 10, ST_PERCENT); }, nullptr, 14},
        {"NaN rows", [] { Select(IQ(), u"a", nullptr, std::nan(""), ST_RECORDS); }, u"std::isfinite(top)"},
        {"infinitely many rows", [] { Select(IQ151(), u"a", nullptr, HUGE_VAL, ST_RECORDS); }, u"std::isfinite(top)"},
        {"minus infinity", [] { Select(IQ(), u"a", nullptr, -HUGE_VAL, ST_SAMPLE_RECORDS); }, u"std::isfinite(top)"},
        {"-5 rows", [] { Select(IQ(), u"a", nullptr, -5, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"2^31 rows", [] { Select(IQ(), u"a", nullptr, 2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
        {"a sample of 2^31 rows", [] { Select(IQ151(), u"a", nullptr, 2147483648.0, ST_SAMPLE_RECORDS); },
            u"top fits a 32-bit integer"},
    });
}

TEST(SybaseIQDialectCases, CollationsOfServerNames)
{
    // Builds the expected collation from the same options that the loop passes to
    // GetCollationFromName. The two lists must stay in step, or each row built this way fails.
    const auto options = [](const TString &name) {
        return CollationAdapter::GetCollation(name, Collation::CaseSensitive, Collation::AccentInsensitive,
            Collation::SortStroke, Collation::PunctIgnore, 0);
    };
    // The NUL is appended to the string object so that it counts in the length. A lookup that
    // stopped at the NUL would wrongly match UTF8BIN.
    TString withNul(u"UTF8BIN");
    withNul.push_back(u'\0');
    // The dialect is held by reference, which is sound here because the rows bind to the
    // singletons and not to temporaries.
    struct Case
    {
        const char *name;
        const SybaseIQDialect &dialect;
        TString server;
        Collation expected;
    };
    // Names match whole and without regard to case, and blanks are not trimmed. The dotless i
    // matches because its Unicode upper case is a plain I. UTF8 and UCA are known names that have
    // no collation name of their own here but keep the caller's options; a name absent from the
    // table gives the unknown collation instead. The binary rows expect the same result whatever
    // options are passed.
    const Case cases[] = {
        {"UTF8BIN in lower case", IQ(), TString(u"utf8bin"), GetBinaryCollation()},
        {"a dotless i read as I", IQ151(), TString(u"utf8b\u0131n"), GetBinaryCollation()},
        {"GB2312BN", IQ151(), TString(u"GB2312BN"), GetBinaryCollation()},
        {"1254TRKALT", IQ(), TString(u"1254TRKALT"), options(TString(u"EO_LTR_RTR_S1"))},
        {"iso_1", IQ151(), TString(u"iso_1"), options(TString(u"LEN_RUS"))},
        {"1256ARA", IQ(), TString(u"1256ara"), options(TString(u"LAR"))},
        {"UTF8 with the options", IQ(), TString(u"UTF8"), options(TString(Collation::s_unknown))},
        {"UCA", IQ151(), TString(u"uca"), options(TString(Collation::s_unknown))},
        {"not in the table", IQ(), TString(u"1252GER"), GetUnknownCollation()},
        {"empty", IQ151(), TString(), GetUnknownCollation()},
        {"10,000 characters", IQ(), TString(10000, u'x'), GetUnknownCollation()},
        {"a NUL after the name", IQ(), withNul, GetUnknownCollation()},
        {"blanks around", IQ(), TString(u" UTF8BIN "), GetUnknownCollation()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Collation collation = testCase.dialect.GetCollationFromName(testCase.server, Collation::CaseSensitive,
            Collation::AccentInsensitive, Collation::SortStroke, Collation::PunctIgnore);
        // The name is compared as well as the object, so the check does not depend on how much of
        // a collation its equality operator covers.
        EXPECT_EQ(collation, testCase.expected);
        EXPECT_EQ(collation.GetName().toUtf8(), testCase.expected.GetName().toUtf8());
    }
    // Guards the expected values themselves. They come from CollationAdapter, so if it dropped the
    // options or did not know the name, both sides of the loop could agree on a useless result.
    EXPECT_EQ(options(TString(u"EO_LTR_RTR_S1")).GetCaseOpt(), Collation::CaseSensitive);
    EXPECT_NE(options(TString(u"LEN_RUS")), GetUnknownCollation());
}

} // namespace SybaseIQDialectTests
