// The rows the SQL Server dialects register over the T-SQL table, class by class; each takes the
// place of a row of the same signature above it.
#include "connectors/sqlserver/SQLServerDialect.h"

#include "platform/cordata/DialectFunctions.h"

namespace SQLServerRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATETRUNC;
using Expression::DP_SECOND;
using Expression::DP_WEEK;

// The row holds a pointer to this function rather than a finished object, because the split
// function needs the dialect it is made for.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    return std::make_shared<RecursiveSplitFunction>(dialect, TString(u"REVERSE(%1)"));
}

// An integer's INT is the integer itself.
constexpr Row kRows[] = {
    Function1(u"INT", FC_TYPE_CONVERSION, i, i, u"(%1)").WithFlag(false),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"DATEADD(day,DATEDIFF(day,0,(%1)),0)"),
};

// Days are counted from 1900-01-01, the zero of datetime. The casts to datetime are needed because
// date and datetime2 support neither the minus operator nor a cast to float. So 1900-01-02 12:00
// is 1.5 as FLOAT and 1 as INT; FLOOR, unlike truncation, also takes times before 1900 down to the
// earlier day. The week row goes back by weekday less one: on weekday 4 it subtracts 3 days.
constexpr Row k10Rows[] = {
    Function2(
        Expression::OPFN_MINUS, FC_OPERATOR, t, t, r, u"cast((cast(%1 as datetime) - cast(%2 as datetime)) as float)"),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"CAST(CAST(%1 as date) as nvarchar)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CAST(CAST(%1 as datetime) as nvarchar)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"CAST(FLOOR(CAST(CAST(%1 as datetime) as float)) as bigint)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"CAST(CAST(%1 as datetime) as float)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"CAST(FLOOR(%1) as datetime)"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"( DATEADD(day, DATEDIFF(day, 0, %2), 0) - (DATEPART(weekday, CAST(%2 as datetime)) - 1) )"),
    Object(&MakeSplit).WithFlag(false),
};

// Strings pass through VARCHAR before they become dates. TODAY counts the whole days from day 0 to
// now and adds them back to day 0, which drops the time of day.
constexpr Row kPDWRows[] = {
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"CAST(CAST(%1 AS VARCHAR) as date)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(CAST(%1 AS VARCHAR) as datetime)"),
    Function0(u"NOW", FC_DATE, t, u"SYSDATETIME()"),
    Function0(u"TODAY", FC_DATE, d, u"DATEADD(DAY, DATEDIFF(DAY, 0, SYSDATETIME()), 0)"),
    Real2(u"ATAN2", FC_NUMBER, u"ATN2(%1, %2)"),
};

// The year 1 as datetime2: the truncations stay within its range.
#define COR_SQLSERVER_YEAR_ONE u"CAST('0001-01-01 00:00:00' AS datetime2)"
// Truncation counts the part's boundaries since the year 1 and adds them back: for a month,
// 2024-03-15 is 24278 months on, giving 2024-03-01. With a chosen first day %3, weekday 1 and
// start 2 go back (7 + 1 - 2) % 7 = 6 days. Seconds are not counted from the year 1, since
// DATEDIFF returns a 32-bit integer that would overflow after some 68 years; minutes are counted
// and the seconds added.
constexpr Row kDatetime2Rows[] = {
    DatepartFunction1(
        u"DATETRUNC", t, t, u"DATEADD(%1, DATEDIFF(%1, " COR_SQLSERVER_YEAR_ONE u", %2), " COR_SQLSERVER_YEAR_ONE u")"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"DATEADD(day,(1 - DATEPART(weekday, %2)),  DATEADD(day, DATEDIFF(day, " COR_SQLSERVER_YEAR_ONE u", %2), " COR_SQLSERVER_YEAR_ONE u"))"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"DATEADD(day, - ((7 + DATEPART(weekday, %2) - %3) % 7),  DATEADD(day, DATEDIFF(day, " COR_SQLSERVER_YEAR_ONE u", %2), " COR_SQLSERVER_YEAR_ONE u"))"),
    DatepartFormula(DATETRUNC, DP_SECOND,
        u"DATEADD(second, DATEPART(second, %2), DATEADD(minute, DATEDIFF(minute, " COR_SQLSERVER_YEAR_ONE u", %2), " COR_SQLSERVER_YEAR_ONE u"))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d,
        u"DATEADD(day, DATEDIFF(day, " COR_SQLSERVER_YEAR_ONE u", %1), " COR_SQLSERVER_YEAR_ONE u")"),
};
#undef COR_SQLSERVER_YEAR_ONE

} // namespace SQLServerRows

const FunctionTable::Table &SQLServerFunctionTable()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // the dialects.
    static const FunctionTable::Table table = FunctionTable::MakeTable("sqlserver", SQLServerRows::kRows);
    return table;
}

const FunctionTable::Table &SQLServer10FunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("sqlserver10", SQLServerRows::k10Rows);
    return table;
}

const FunctionTable::Table &SQLServerPDWFunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("sqlserverpdw", SQLServerRows::kPDWRows);
    return table;
}

const FunctionTable::Table &SQLServerDatetime2FunctionTable()
{
    // One table serves both _Datetime2 classes, so a row changed here changes SQL Server 2008 and
    // the warehouse together.
    static const FunctionTable::Table table =
        FunctionTable::MakeTable("sqlserver-datetime2", SQLServerRows::kDatetime2Rows);
    return table;
}
