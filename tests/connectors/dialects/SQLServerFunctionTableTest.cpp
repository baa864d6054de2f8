// The SQL Server dialects' function tables, each the table of the class above it with its own rows
// in their places, their aggregations, and the collations of the names the servers report.
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/SQLServerCollations.h"
#include "platform/cordata/DialectFunctions.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "tests/connectors/dialects/FunctionTableSnapshot.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

#include <thread>

// Compares the text and tables of several SQL Server dialects with fixed expectations. Table
// comparisons go down the class chain one step at a time, so a row that moves to the wrong class
// appears as an unexpected or missing signature. Sample calls then format single rows to pin the
// exact SQL. The collation tests go through the dialect to one process-wide SQLServerCollations
// object, which a test can replace for a while. That shared object is why the replacement must be
// undone and why the first-use test depends on nothing having asked for a collation earlier in its
// process.
COR_AUDIT_FUNCTION_TABLE(SQLServerFunctionTable(), 2);
COR_AUDIT_FUNCTION_TABLE(SQLServer10FunctionTable(), 8);
COR_AUDIT_FUNCTION_TABLE(SQLServerPDWFunctionTable(), 5);
COR_AUDIT_FUNCTION_TABLE(SQLServerDatetime2FunctionTable(), 5);

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace SQLServerFunctionTableTest {
namespace {

using namespace DialectCases;
using Expression::Type;
using FunctionTableSnapshot::Differences;
using Set = std::set<std::string>;

// Differences returns the signatures whose rows differ between two dialects, plus "formula"
// entries for date-part templates. An exact set is expected, so both an extra override and a lost
// one fail.
TEST(SQLServerDialectFunctionTable, EachClassChangesTheTableAboveItByItsOwnRowsOnly)
{
    EXPECT_EQ(Differences(TSql(), *SQLServerDialect::Singleton()), (Set{"INT(i)", "DATE(t)"}));
    EXPECT_EQ(Differences(*SQLServerDialect::Singleton(), *SQLServer9Dialect::Singleton()), Set{});
    // The week truncation for a custom start of week keeps T-SQL's own formula.
    EXPECT_EQ(Differences(*SQLServer9Dialect::Singleton(), *SQLServer10Dialect::Singleton()),
        (Set{"-(tt)", "STR(d)", "STR(t)", "INT(t)", "FLOAT(t)", "SPLIT(ssi)", "formula 4 6"}));
    // NOW and TODAY change here because this dialect reads SYSDATETIME() where the one above reads
    // GETDATE().
    EXPECT_EQ(Differences(*SQLServer10Dialect::Singleton(), *SQLServerPDWDialect::Singleton()),
        (Set{"DATE(s)", "DATETIME(s)", "NOW()", "TODAY()", "ATAN2(rr)"}));
    // One set serves both datetime2 classes: each is compared with its own parent, so the PDW rows
    // for NOW, TODAY and ATAN2 cancel out in the second comparison.
    const Set datetime2 = {
        "DATETRUNC(t)", "DATE(t)", "formula 4 6", "formula 4 6 sow", "formula 4 9", "formula 4 9 sow"};
    EXPECT_EQ(Differences(*SQLServer10Dialect::Singleton(), *SQLServer10Dialect_Datetime2::Singleton()), datetime2);
    EXPECT_EQ(Differences(*SQLServerPDWDialect::Singleton(), *SQLServerPDWDialect_Datetime2::Singleton()), datetime2);
}

TEST(SQLServerDialectFunctionTable, TheAggregationsStayTheTSQLSet)
{
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from pointers to different classes.
    for (const SQLServerDialect *dialect :
        {SQLServerDialect::Singleton(), static_cast<const SQLServerDialect *>(SQLServer10Dialect::Singleton()),
            static_cast<const SQLServerDialect *>(SQLServerPDWDialect_Datetime2::Singleton())}) {
        EXPECT_EQ(dialect->GetSupportedAggTypes(), TSql().GetSupportedAggTypes());
        // Equality of the two sets would still hold if both lost the value 41, so its presence is
        // checked separately.
        EXPECT_EQ(dialect->GetSupportedAggTypes().count(41), 1u);
    }
}

// The types select the overload and the args are the operand texts put into its template. The two
// lists can differ in length, as the DATETRUNC case below shows.
TString Call(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types, Expression::FormatArguments args)
{
    return FormatRow(dialect, name, types, args);
}

TEST(SQLServerDialectFunctionTable, RowsWriteTheirClassesTemplates)
{
    const SQLServerDialect &ss = *SQLServerDialect::Singleton();
    const SQLServer10Dialect &ss10 = *SQLServer10Dialect::Singleton();
    const SQLServer10Dialect_Datetime2 &dt2 = *SQLServer10Dialect_Datetime2::Singleton();
    const SQLServerPDWDialect &pdw = *SQLServerPDWDialect::Singleton();
    const SQLServerPDWDialect_Datetime2 &pdwDt2 = *SQLServerPDWDialect_Datetime2::Singleton();
    // The datetime2 rows count from this typed date instead of 0. In T-SQL a base of 0 means
    // 1900-01-01 as datetime, a type that cannot go below the year 1753, whereas this base keeps
    // the result in datetime2.
    const TString yearOne(u"CAST('0001-01-01 00:00:00' AS datetime2)");
    // Counting whole days from the base and adding them back drops the time: 0001-01-03 14:00 is 2
    // days on, which gives 0001-01-03 00:00.
    const TString dt2Date = u"DATEADD(day, DATEDIFF(day, " + yearOne + u", t), " + yearOne + u")";
    // Week formulas come back as templates with %2 for the date and %3 for the first weekday still
    // unfilled. The standard form steps back by weekday minus 1, so weekday 3 moves 2 days. The
    // custom form steps back (7 + weekday - start) % 7: weekday 2 with start 4 gives 5 days, and
    // weekday 4 with start 4 gives 0. Adding 7 keeps the remainder from going negative.
    ExpectCases({
        {"INT of an integer", [&] { return Call(ss, u"INT", {Type::Int}, {u"n"}); }, u"(n)"},
        {"DATE of a date-time", [&] { return Call(ss, u"DATE", {Type::DateTime}, {u"t"}); },
            u"DATEADD(day,DATEDIFF(day,0,(t)),0)"},
        {"NOW, 2000", [&] { return Call(ss, u"NOW", {}, {}); }, u"GETDATE()"},
        {"NOW, 2008 datetime2", [&] { return Call(dt2, u"NOW", {}, {}); }, u"GETDATE()"},
        {"NOW, PDW", [&] { return Call(pdw, u"NOW", {}, {}); }, u"SYSDATETIME()"},
        {"NOW, PDW datetime2", [&] { return Call(pdwDt2, u"NOW", {}, {}); }, u"SYSDATETIME()"},
        {"TODAY, PDW", [&] { return Call(pdw, u"TODAY", {}, {}); },
            u"DATEADD(DAY, DATEDIFF(DAY, 0, SYSDATETIME()), 0)"},
        {"ATAN2, PDW",
            [&] {
                // This text differs from the 2008 one by just the space after the comma, which is
                // enough for ATAN2(rr) to count as a changed row.
                return Call(pdw, u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATN2(y, x)"},
        {"ATAN2, 2008",
            [&] {
                return Call(ss10, u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATN2(y,x)"},
        {"date-time difference, 2008",
            [&] {
                // T-SQL has no minus operator for datetime2, so both operands are cast to datetime
                // first. The cast to float then gives days: a gap of 36 hours becomes 1.5.
                return Call(ss10, Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"cast((cast(a as datetime) - cast(b as datetime)) as float)"},
        {"STR of a date, 2008", [&] { return Call(ss10, u"STR", {Type::Date}, {u"d"}); },
            u"CAST(CAST(d as date) as nvarchar)"},
        {"INT of a date-time, 2008", [&] { return Call(ss10, u"INT", {Type::DateTime}, {u"t"}); },
            u"CAST(FLOOR(CAST(CAST(t as datetime) as float)) as bigint)"},
        {"DATE of text, PDW", [&] { return Call(pdw, u"DATE", {Type::Str}, {u"s"}); },
            u"CAST(CAST(s AS VARCHAR) as date)"},
        {"DATE of a date-time, 2008 datetime2", [&] { return Call(dt2, u"DATE", {Type::DateTime}, {u"t"}); },
            dt2Date.c_str()},
        {"DATE of a date-time, PDW datetime2", [&] { return Call(pdwDt2, u"DATE", {Type::DateTime}, {u"t"}); },
            dt2Date.c_str()},
        {"DATE of a date-time, PDW keeps 2000's", [&] { return Call(pdw, u"DATE", {Type::DateTime}, {u"t"}); },
            u"DATEADD(day,DATEDIFF(day,0,(t)),0)"},
        {"week truncation, 2008",
            [&] { return ss10.GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, false); },
            u"( DATEADD(day, DATEDIFF(day, 0, %2), 0) - (DATEPART(weekday, CAST(%2 as datetime)) - 1) )"},
        {"week truncation, PDW datetime2",
            [&] { return pdwDt2.GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, false); },
            u"DATEADD(day,(1 - DATEPART(weekday, %2)),  DATEADD(day, DATEDIFF(day, CAST('0001-01-01 00:00:00' AS "
            u"datetime2), %2), CAST('0001-01-01 00:00:00' AS datetime2)))"},
        {"week truncation from a custom day, 2008 datetime2",
            [&] { return dt2.GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, true); },
            u"DATEADD(day, - ((7 + DATEPART(weekday, %2) - %3) % 7),  DATEADD(day, DATEDIFF(day, CAST('0001-01-01 "
            u"00:00:00' AS datetime2), %2), CAST('0001-01-01 00:00:00' AS datetime2)))"},
        {"truncation by a date part, 2008 datetime2",
            [&] {
                // The row is resolved by one date-time type but takes two texts, the first being
                // the date part. For month, 0001-03-20 is 2 months after the base and becomes
                // 0001-03-01.
                return Call(dt2, u"DATETRUNC", {Type::DateTime}, {u"month", u"t"});
            },
            u"DATEADD(month, DATEDIFF(month, CAST('0001-01-01 00:00:00' AS datetime2), t), CAST('0001-01-01 "
            u"00:00:00' AS datetime2))"},
    });
}

TEST(SQLServerDialectFunctionTable, SplitFrom2008ByThePiecesOfTheText)
{
    const Expression::FunctionRef split =
        SQLServer10Dialect::Singleton()->TryResolveFunction(TString(u"SPLIT"), {Type::Str, Type::Str, Type::Int});
    // This has to stop the test on failure, since the reference is dereferenced below.
    ASSERT_TRUE(split);
    EXPECT_NE(dynamic_cast<const RecursiveSplitFunction *>(split.get()), nullptr);
    EXPECT_FALSE(
        SQLServer9Dialect::Singleton()->TryResolveFunction(TString(u"SPLIT"), {Type::Str, Type::Str, Type::Int}));
    // The piece number is passed both as text and as a constant value. A positive number searches
    // with CHARINDEX, while -1, the last piece, brings REVERSE into the SQL.
    const TString first = split->Format({u"s", u"'-'", {TString(u"1"), DataValue(int64_t{1})}}, false);
    EXPECT_NE(first.find(u"CHARINDEX"), TString::npos) << first.toUtf8();
    const TString last = split->Format({u"s", u"'-'", {TString(u"-1"), DataValue(int64_t{-1})}}, false);
    EXPECT_NE(last.find(u"REVERSE("), TString::npos) << last.toUtf8();
}

TEST(SQLServerDialectCollations, ServerNamesMapToThePlatformsCollations)
{
    const SQLServerDialect &ss = *SQLServerDialect::Singleton();
    // The suffix follows the sensitivity part of the name: CI_AS gives _S2, CI_AI gives _S1, and
    // the CS names give no suffix. Binary names map to "binary" whatever their language or letter
    // case. The language must match as a whole word, so "Frenchman" is not taken for "French".
    const struct
    {
        const char16_t *name;
        const char16_t *expected;
    } names[] = {
        {u"SQL_Latin1_General_CP1_CI_AS", u"LEN_RUS_S2"},
        {u"Latin1_General_CS_AS", u"LEN_RUS"},
        {u"Latin1_General_100_CI_AI", u"LEN_RUS_S1"},
        {u"latin1_general_bin2", u"binary"},
        {u"SQL_Latin1_General_Cp437_BIN", u"binary"},
        {u"Japanese_XJIS_140_CI_AS", u"LJA_RJP_S2"},
        {u"French_CS_AI", u"LFR_RFR"},
        {u"Frenchman_CI_AS", u"unknown"},
        {u"", u"unknown"},
        {u"x\"]; DROP TABLE t; --", u"unknown"},
    };
    for (const auto &row : names) {
        SCOPED_TRACE(TString(row.name).toUtf8());
        const Collation collation = ss.GetCollationForName(TString(row.name));
        EXPECT_EQ(collation.GetName(), TString(row.expected));
        // Case order is not derived from the name, so even binary and unknown collations report
        // the default.
        EXPECT_EQ(collation.GetCaseOpt(), Collation::CaseDefault);
    }
    EXPECT_TRUE(ss.GetCollationForName(TString(u"Latin1_General_BIN")).IsBinary());
}

// Puts an "L" before the name unchanged, a result the built-in translation does not give for
// French_CI_AS, so the test can tell which object answered.
class MarkingCollations : public SQLServerCollations
{
public:
    TString TranslateCollationName(const TString &name) const override { return u"L" + name; }
};

TEST(SQLServerDialectCollations, ATestInstanceTakesPrecedenceOnceInstalled)
{
    const SQLServerDialect &ss = *SQLServer9Dialect::Singleton();
    EXPECT_EQ(ss.GetCollationForName(TString(u"French_CI_AS")).GetName(), TString(u"LFR_RFR_S2"));
    MarkingCollations marking;
    // The installed pointer refers to a local object, so it must be cleared before this test
    // returns. The checks in between are EXPECTs, which do not leave the test early and skip the
    // reset.
    SQLServerCollations::SetTestInstance(&marking);
    EXPECT_EQ(&SQLServerCollations::GetInstance(), &marking);
    // The dialect was already used with the built-in object, so this also shows that it looks up
    // the current instance on a later call instead of keeping the first one.
    EXPECT_EQ(ss.GetCollationForName(TString(u"French_CI_AS")).GetName(), TString(u"LFrench_CI_AS"));
    SQLServerCollations::SetTestInstance(nullptr);
    EXPECT_EQ(ss.GetCollationForName(TString(u"French_CI_AS")).GetName(), TString(u"LFR_RFR_S2"));
}

TEST(SQLServerDialectCollationsFirstUse, SixtyFourThreadsAtOnceCreateOneObject)
{
    const SQLServerDialect &ss = *SQLServerDialect::Singleton();
    // Read before the threads start, since any earlier collation lookup in this process would
    // already have created the object.
    const size_t before = SQLServerCollations::ConstructedCount();
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes just
    // its own element without a lock.
    std::vector<TString> names(64);
    for (size_t index = 0; index < names.size(); ++index)
        threads.emplace_back(
            [&ss, &names, index] { names[index] = ss.GetCollationForName(TString(u"Greek_CI_AI")).GetName(); });
    // Joining first makes the threads' writes to names visible here and ends the race for the
    // first creation before the count is read.
    for (std::thread &thread : threads)
        thread.join();
    // The suite runs in a process of its own: no object was made before.
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(SQLServerCollations::ConstructedCount(), 1u);
    for (const TString &name : names)
        EXPECT_EQ(name, TString(u"LEL_RGR_S1"));
}

} // namespace
} // namespace SQLServerFunctionTableTest
