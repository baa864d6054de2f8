// The MarkLogic dialect's date rows on SQLite through its ODBC driver (SQLite has the DATE,
// DATETIME, STRFTIME and JULIANDAY that MarkLogic's SQL reads, with the same modifiers): literals,
// numbers and dates both ways, the date-part formulas and rows SQLite can run against the date
// reference, and the CASE templates of the number and text rows at their edges. The rows of
// functions SQLite lacks (YEAR, DAYOFWEEK, DATEDIFF, TIMESTAMPDIFF, COT, REPEAT ...) are checked
// against their texts only (MarkLogicFunctionTableTest).
#include "connectors/marklogic/MarkLogicDialect.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/support/TempDir.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MarkLogicLiveTests {

using namespace LiveCases;
using DateReference::Moment;
using Expression::Type;

// Runs the SQL the dialect writes on a real database and compares the results with values worked
// out on the C++ side. Literal and DateLiteral write a moment as SQL, Row and Formula resolve a
// template and fill it, and their texts can be nested in one another before the fixture's probe
// selects the finished expression. Expected dates come from the date reference or from boost
// arithmetic; the number and text rows carry their expected values in a table. Dates are compared
// as text and fractional day counts within a tolerance. Moments need whole seconds, because the
// conversions here drop fractions.
const MarkLogicDialect &MarkLogic()
{
    return *MarkLogicDialect::Singleton();
}

// A database file of the test's own.
class MarkLogicLive : public ::testing::Test
{
protected:
    // Selects one expression and returns its result as text. SQL NULL and the text 'NULL' look
    // alike here, so tests that expect NULL ask IsNull on the value instead.
    TString Run(const TString &expression) { return TextOf(m_probe.Select(expression)); }

    // A null becomes a word, so a comparison against a date or text fails readably.
    static TString TextOf(const DataValue &value) { return value.IsNull() ? TString(u"NULL") : value.GetString(); }

    // Declared before the probe on purpose: members are built in this order and destroyed in
    // reverse, so the folder is there before the database file is opened and outlives the probe
    // that uses it.
    CorTest::TempDir m_folder;
    SqlProbe m_probe = SqlProbe::Sqlite(MarkLogic(), m_folder / "marklogic.sqlite");
};

// Carries a moment over to the dialect's date type by whole seconds; a fraction of a second would
// be lost.
DateTime ToDateTime(const Moment &moment)
{
    const boost::gregorian::date day = moment.date();
    const boost::posix_time::time_duration time = moment.time_of_day();
    return DateTime(day.year(), day.month(), day.day(), time.hours(), time.minutes(), static_cast<int>(time.seconds()));
}

// The moment as MarkLogic writes a date-time, "yyyy-mm-dd hh:mm:ss".
std::string DatetimeText(const Moment &moment)
{
    // boost writes 2024-02-29T13:14:15, with the T at index 10 after the ten characters of the
    // date. A fractional second would be appended and match no expected text, so moments must be
    // whole seconds.
    std::string text = boost::posix_time::to_iso_extended_string(moment);
    text[10] = ' ';
    return text;
}

std::string DateText(const Moment &moment)
{
    return boost::gregorian::to_iso_extended_string(moment.date());
}

// Built from a date alone, so its time is midnight.
const Moment kDayZero(boost::gregorian::date(1900, 1, 1));

// Days from 1900-01-01 at midnight, with the time of day as the fraction.
double DaysOf(const Moment &moment)
{
    // The cast comes before the division, which would otherwise drop the time of day. 1900-01-02
    // 06:00 is 108000 seconds, or 1.25 days; 1899-12-30 12:00 is -1.5.
    return static_cast<double>((moment - kDayZero).total_seconds()) / 86400.0;
}

// With no type given, the value is written as a DATETIME literal, even at midnight.
TString Literal(const Moment &moment)
{
    return MarkLogic().FormatDataValue(DataValue(ToDateTime(moment)));
}

TString DateLiteral(const Moment &moment)
{
    // The time is removed before the value is marked as a date, so the literal stands for the
    // start of the moment's day.
    return MarkLogic().FormatDataValue(DataValue(ToDateTime(Moment(moment.date())), DT_DATE));
}

// Fills the plain formula for a date function and part. Arguments follow in the formula's order,
// for example the number before the date for DATEADD.
TString Formula(Expression::DateFunction function, Expression::DatePart part, std::vector<TString> arguments)
{
    // The keyword has to come first, as it takes the formula's first place. The vector is the
    // function's own copy, so the caller's list is unchanged.
    arguments.insert(arguments.begin(), MarkLogic().FormatDatepart(function, part));
    // The false asks for the formula without a custom start of week; the reference calls that need
    // a start of week are given Sunday to match.
    const TString formula = MarkLogic().GetDatepartFormula(function, part, false);
    EXPECT_FALSE(formula.empty());
    return Expression::TranslateFormula(formula, arguments);
}

// Resolves a row by name and exact argument types and formats it with SQL texts. The types only
// choose the template; the texts themselves are not tied to them.
TString Row(const char16_t *name, std::vector<Type> types, const std::vector<TString> &arguments)
{
    const Expression::FunctionRef row = MarkLogic().TryResolveFunction(TString(name), types);
    if (!row) {
        // Records the failure without leaving the test, and the NULL returned next is valid SQL,
        // so the remaining checks still run.
        ADD_FAILURE() << "no row " << TString(name).toUtf8();
        return TString(u"NULL");
    }
    return row->Format(Expression::FormatArguments(arguments.begin(), arguments.end()), false);
}

TEST_F(MarkLogicLive, LiteralsSelectBackAsTheirValues)
{
    // The table with its single row is counted at the end of the test. A literal that ended early
    // and let its remaining text run as SQL against this table would show up there.
    m_probe.RunStatements({TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    // ASCII only: on this path every character beyond it reaches SQLite's driver cut to one byte.
    for (const char16_t *text : {u"", u"O'Neil", u"''", u"a\\'b", u"%1 %", u"a\tb\r\nc", DialectCases::kHostileName,
             DialectCases::kHostileBackQuoteName, LiveCases::kCanaryText}) {
        const DataValue value = S(text);
        // Comparing with the unquoted text shows that SQLite undoes exactly the quoting the
        // dialect added, including for the empty text and for a percent sign before a digit.
        EXPECT_EQ(Run(MarkLogic().FormatDataValue(value)).toUtf8(), TString(text).toUtf8());
    }
    // The dialect writes booleans as 1 and 0, so they are read back as integers.
    EXPECT_EQ(IntValue(m_probe.Select(MarkLogic().FormatDataValue(DataValue(true)))), 1);
    EXPECT_EQ(IntValue(m_probe.Select(MarkLogic().FormatDataValue(DataValue(false)))), 0);
    // 9223372036854775807 has no exact double, so passing through a real anywhere on the way would
    // change it.
    EXPECT_EQ(IntValue(m_probe.Select(MarkLogic().FormatDataValue(DataValue(std::numeric_limits<int64_t>::max())))),
        std::numeric_limits<int64_t>::max());
    // Exact equality is meant: the literal must carry enough digits to read back as the same
    // double.
    EXPECT_EQ(RealValue(m_probe.Select(MarkLogic().FormatDataValue(DataValue(0.1)))), 0.1);
    EXPECT_TRUE(m_probe.Select(MarkLogic().FormatDataValue(DataValue::MakeNull(DT_DATE))).IsNull());
    EXPECT_EQ(Run(MarkLogic().FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE))).toUtf8(), "2024-02-29");
    // A date-time before day zero must keep its own time of day, here the last second of the day.
    EXPECT_EQ(Run(MarkLogic().FormatDataValue(DataValue(DateTime(1899, 12, 30, 23, 59, 59)))).toUtf8(),
        "1899-12-30 23:59:59");
    // SQLite puts a time of day on 2000-01-01; the time is the literal's.
    const TString timeOfDay = MarkLogic().FormatDataValue(DataValue(DateTime::FromTimeOfDay(13, 14, 15)));
    EXPECT_EQ(Run(u"STRFTIME('%H:%M:%S', " + timeOfDay + u")").toUtf8(), "13:14:15");
    // The parentheses make the query a scalar subquery, which can stand where the probe expects an
    // expression. A result of 1 means the row inserted at the start is still alone in the table.
    EXPECT_EQ(IntValue(m_probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1);
}

TEST_F(MarkLogicLive, NumbersAndDatesShareDayZeroBothWays)
{
    // The values surround the places where counting days goes wrong. -2 is 1899-12-30; 59 is
    // 1900-03-01, because 1900 has no February 29; 365 is 1901-01-01; 36524 is 2000-01-01; 45351
    // falls just after the leap day of 2024; and 2958463 is 9999-12-31.
    for (const int64_t days : {-2, -1, 0, 1, 2, 59, 60, 61, 365, 36524, 45351, 2958463}) {
        SCOPED_TRACE(days);
        const Moment expected = kDayZero + boost::gregorian::date_duration(days);
        // The DATE expression is kept as text so that it can be selected alone and then nested
        // inside INT for the way back.
        const TString date = Row(u"DATE", {Type::Int}, {TString::number(static_cast<long long>(days))});
        EXPECT_EQ(Run(date).toUtf8(), DateText(expected));
        // The round trip is the identity.
        EXPECT_EQ(IntValue(m_probe.Select(Row(u"INT", {Type::Date}, {date}))), days);
        // A real's date is the day it falls in.
        const TString quarterPast = MarkLogic().FormatDataValue(DataValue(days + 0.25));
        EXPECT_EQ(Run(Row(u"DATE", {Type::Real}, {quarterPast})).toUtf8(), DateText(expected));
        // Half a day past midnight is noon on either side of day zero: -1.5 is 1899-12-30
        // 12:00:00.
        const TString noon = Row(u"DATETIME", {Type::Real}, {MarkLogic().FormatDataValue(DataValue(days + 0.5))});
        EXPECT_EQ(Run(noon).toUtf8(), DatetimeText(expected + boost::posix_time::hours(12)));
        // The row subtracts two Julian days above two million, so tiny rounding errors are
        // expected. 1e-6 of a day is under a tenth of a second, and a result off by one second
        // would still fail.
        EXPECT_NEAR(RealValue(m_probe.Select(Row(u"FLOAT", {Type::DateTime}, {noon}))), days + 0.5, 1e-6);
    }
    for (const Moment &moment : DateReference::Dates()) {
        SCOPED_TRACE(DatetimeText(moment));
        const double days = DaysOf(moment);
        EXPECT_NEAR(RealValue(m_probe.Select(Row(u"FLOAT", {Type::DateTime}, {Literal(moment)}))), days, 1e-6);
        // The date literal has lost its time, so the expected number is the midnight at or before
        // the moment. For 1899-12-30 12:00 that is -2, the floor of -1.5, where cutting toward
        // zero would give -1.
        EXPECT_NEAR(
            RealValue(m_probe.Select(Row(u"FLOAT", {Type::Date}, {DateLiteral(moment)}))), std::floor(days), 1e-6);
        // A date-time's integer is its number cut toward zero.
        EXPECT_EQ(IntValue(m_probe.Select(Row(u"INT", {Type::DateTime}, {Literal(moment)}))),
            static_cast<int64_t>(std::trunc(days)));
        // The round trip starts from a date and not a date-time. INT cuts toward zero, so a time
        // of day before day zero would come back as the following day.
        const TString dayNumber = Row(u"INT", {Type::Date}, {DateLiteral(moment)});
        EXPECT_EQ(Run(Row(u"DATE", {Type::Int}, {dayNumber})).toUtf8(), DateText(moment));
    }
}

TEST_F(MarkLogicLive, DateFormulasAgreeWithTheReference)
{
    using namespace Expression;
    // Only the time parts run here. DATEPART of a month or weekday, for example, calls MONTH or
    // DAYOFWEEK, which this database cannot run.
    const DatePart timeParts[] = {DP_HOUR, DP_MINUTE, DP_SECOND};
    // Quarter and week are left out because the quarter formula calls QUARTER and the week formula
    // DAYOFWEEK.
    const DatePart truncatedParts[] = {
        DP_YEAR, DP_MONTH, DP_DAYOFYEAR, DP_DAY, DP_WEEKDAY, DP_HOUR, DP_MINUTE, DP_SECOND};
    // Five hours past the last reference date, so that even the last pass of the loop measures a
    // difference other than zero.
    const Moment later = DateReference::Dates().back() + boost::posix_time::hours(5);
    for (const Moment &moment : DateReference::Dates()) {
        SCOPED_TRACE(DatetimeText(moment));
        const TString literal = Literal(moment);
        for (const DatePart part : timeParts) {
            SCOPED_TRACE(static_cast<int>(part));
            const int64_t expected = *DateReference::DatePart(part, moment, DSW_SUNDAY);
            EXPECT_EQ(IntValue(m_probe.Select(Formula(DATEPART, part, {literal}))), expected);
            // DATENAME of a time part is compared as text, DATEPART of the same part as a number.
            EXPECT_EQ(TextOf(m_probe.Select(Formula(DATENAME, part, {literal}))).toUtf8(),
                *DateReference::DateName(part, moment, DSW_SUNDAY));
        }
        EXPECT_EQ(IntValue(m_probe.Select(Row(u"HOUR", {Type::DateTime}, {literal}))), moment.time_of_day().hours());
        // The declared type selects the row for dates, but the SQL passed in still has its time,
        // so the minutes can be checked against the moment.
        EXPECT_EQ(IntValue(m_probe.Select(Row(u"MINUTE", {Type::Date}, {literal}))), moment.time_of_day().minutes());
        EXPECT_EQ(
            IntValue(m_probe.Select(Row(u"SECOND", {Type::DateTime}, {literal}))), moment.time_of_day().seconds());
        for (const DatePart part : truncatedParts) {
            SCOPED_TRACE(static_cast<int>(part));
            // Truncation returns a full date-time text whatever the part is, with the lower fields
            // reset, so it is compared with the date-time form and not the bare date.
            EXPECT_EQ(Run(Formula(DATETRUNC, part, {literal})).toUtf8(),
                DatetimeText(*DateReference::DateTrunc(part, moment, DSW_SUNDAY)));
        }
        // Adding covers every part, quarter and week included, since DATEADD writes them as a
        // DATETIME modifier: 13 quarters become 39 months.
        for (size_t part = 0; part < kDatePartCount; ++part) {
            // One step, a step back and a count above twelve, which takes months beyond a full
            // year.
            for (const int64_t count : {-3, 1, 13}) {
                const std::optional<Moment> expected =
                    DateReference::DateAdd(static_cast<DatePart>(part), count, moment);
                // The reference gives no value for some combinations, and those are skipped
                // instead of compared.
                if (!expected)
                    continue;
                const TString number = MarkLogic().FormatDataValue(DataValue(count));
                SCOPED_TRACE(std::to_string(part) + " by " + std::to_string(count));
                EXPECT_EQ(Run(Formula(DATEADD, static_cast<DatePart>(part), {number, literal})).toUtf8(),
                    DatetimeText(*expected));
            }
        }
        // Seconds are the one difference run here; the formulas for hours and weekdays call
        // TIMESTAMPDIFF and DATEDIFF, which SQLite lacks. The second check swaps the arguments, so
        // the sign is tested as well as the size.
        EXPECT_EQ(IntValue(m_probe.Select(Formula(DATEDIFF, DP_SECOND, {literal, Literal(later)}))),
            *DateReference::DateDiff(DP_SECOND, moment, later, DSW_SUNDAY));
        EXPECT_EQ(IntValue(m_probe.Select(Formula(DATEDIFF, DP_SECOND, {Literal(later), literal}))),
            *DateReference::DateDiff(DP_SECOND, later, moment, DSW_SUNDAY));
    }
}

TEST_F(MarkLogicLive, DateArithmeticAndComparisons)
{
    using Expression::DP_DAY;
    const std::vector<Moment> &dates = DateReference::Dates();
    // Walks neighbouring pairs. Adding to the index, and not subtracting from the size, keeps an
    // empty list from wrapping around to a huge bound.
    for (size_t index = 0; index + 1 < dates.size(); ++index) {
        const Moment &first = dates[index];
        const Moment &second = dates[index + 1];
        SCOPED_TRACE(DatetimeText(first) + " and " + DatetimeText(second));
        const TString one = Literal(first);
        const TString other = Literal(second);
        const TString seven = MarkLogic().FormatDataValue(DataValue(int64_t(7)));
        EXPECT_EQ(Run(Row(Expression::OPFN_PLUS, {Type::DateTime, Type::Int}, {one, seven})).toUtf8(),
            DatetimeText(*DateReference::DateAdd(DP_DAY, 7, first)));
        // Subtracting days from a date gives a date-time, so the expected text is midnight seven
        // days earlier and not a bare date.
        EXPECT_EQ(Run(Row(Expression::OPFN_MINUS, {Type::Date, Type::Int}, {DateLiteral(first), seven})).toUtf8(),
            DatetimeText(Moment(first.date()) - boost::gregorian::date_duration(7)));
        // The number may stand on either side of the plus, and each order has its own row and
        // template.
        EXPECT_EQ(Run(Row(Expression::OPFN_PLUS, {Type::Int, Type::DateTime}, {seven, one})).toUtf8(),
            DatetimeText(*DateReference::DateAdd(DP_DAY, 7, first)));
        // One and a half days must move the time as well as the day, by 36 hours.
        EXPECT_EQ(Run(Row(Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {one, TString(u"1.5")})).toUtf8(),
            DatetimeText(first + boost::posix_time::hours(36)));
        // The SQL takes the later operand first, while the reference takes start and then end, so
        // both count from first to second. Two dates give a whole number of days.
        EXPECT_EQ(IntValue(m_probe.Select(Row(
                      Expression::OPFN_MINUS, {Type::Date, Type::Date}, {DateLiteral(second), DateLiteral(first)}))),
            *DateReference::DateDiff(DP_DAY, first, second, 0));
        // Two date-times keep the fraction: 12 hours apart is 0.5.
        EXPECT_NEAR(
            RealValue(m_probe.Select(Row(Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {other, one}))),
            DaysOf(second) - DaysOf(first), 1e-6);
        EXPECT_EQ(Run(Row(u"MAX", {Type::DateTime, Type::DateTime}, {one, other})).toUtf8(),
            DatetimeText(std::max(first, second)));
        EXPECT_EQ(Run(Row(u"MIN", {Type::Date, Type::Date}, {DateLiteral(first), DateLiteral(second)})).toUtf8(),
            DateText(std::min(first, second)));
        struct Comparison
        {
            const char16_t *name;
            // Tells from the sign of a three-way comparison, -1, 0 or 1, whether the operator
            // holds. The lambdas capture nothing, so they convert to plain function pointers.
            bool (*holds)(int);
        };
        const Comparison comparisons[] = {{Expression::OPFN_EQUALS, [](int c) { return c == 0; }},
            {Expression::OPFN_GREATER, [](int c) { return c > 0; }},
            {Expression::OPFN_LESS, [](int c) { return c < 0; }},
            {Expression::OPFN_GEQUAL, [](int c) { return c >= 0; }},
            {Expression::OPFN_LEQUAL, [](int c) { return c <= 0; }},
            {Expression::OPFN_NEQUAL, [](int c) { return c != 0; }}};
        // Generic, so the same lambda orders full moments and calendar dates.
        auto order = [](const auto &a, const auto &b) { return a < b ? -1 : b < a ? 1 : 0; };
        for (const Comparison &comparison : comparisons) {
            SCOPED_TRACE(TString(comparison.name).toUtf8());
            // There are two expected answers because a date on either side reduces the comparison
            // to whole days. For 10:00 and 15:00 on one day, less-than is 1 between the date-times
            // and 0 as soon as one side is a date.
            const int64_t moments = comparison.holds(order(first, second)) ? 1 : 0;
            const int64_t days = comparison.holds(order(first.date(), second.date())) ? 1 : 0;
            EXPECT_EQ(IntValue(m_probe.Select(Row(comparison.name, {Type::DateTime, Type::DateTime}, {one, other}))),
                moments);
            // The mixed types are tried in both orders, since each order is looked up separately
            // and could reduce the wrong side to its day.
            EXPECT_EQ(IntValue(m_probe.Select(
                          Row(comparison.name, {Type::DateTime, Type::Date}, {one, DateLiteral(second)}))),
                days);
            EXPECT_EQ(IntValue(m_probe.Select(
                          Row(comparison.name, {Type::Date, Type::DateTime}, {DateLiteral(first), other}))),
                days);
            EXPECT_EQ(IntValue(m_probe.Select(
                          Row(comparison.name, {Type::Date, Type::Date}, {DateLiteral(first), DateLiteral(second)}))),
                days);
        }
    }
}

const double kPi = 3.14159265358979323846;

// Rows whose templates SQLite reads as MarkLogic does, at their edges.
const std::vector<RowCase> &EdgeRows()
{
    // Each null has a type, so a case can pass a NULL of the type its row declares.
    const DataValue noReal = DataValue::MakeNull(DT_REAL);
    const DataValue noText = DataValue::MakeNull(DT_STRING);
    const DataValue noCondition = DataValue::MakeNull(DT_BOOLEAN);
    const std::vector<Type> rr{Type::Real, Type::Real};
    const std::vector<Type> ss{Type::Str, Type::Str};
    const std::vector<Type> srr{Type::Str, Type::Real, Type::Real};
    const std::vector<Type> ssi{Type::Str, Type::Str, Type::Int};
    // Built on the first call and kept for the life of the program, which makes the returned
    // reference valid. std::monostate marks a NULL result. MID of "hello" from 0 for 2 starts at 1
    // and gives "he", yet MID to the end from 0 is NULL. FIND of "l" from 4 searches "lo", finds
    // it at 1 and returns 1 + 4 - 1 = 4; from 5 it searches "o" and returns 0. CHAR gives NULL at
    // 31 and at 1114111, and modulo takes the sign of the dividend, so -7 by 3 is -1.
    static const std::vector<RowCase> rows = {
        {"IIF true", u"IIF", {Type::Bool, Type::Int, Type::Int}, {DataValue(true), I(1), I(2)}, int64_t(1)},
        {"IIF false", u"IIF", {Type::Bool, Type::Int, Type::Int}, {DataValue(false), I(1), I(2)}, int64_t(2)},
        {"IIF unknown", u"IIF", {Type::Bool, Type::Str, Type::Str}, {noCondition, S(u"a"), S(u"b")}, std::monostate()},
        {"IIF unknown with its case", u"IIF", {Type::Bool, Type::Real, Type::Real, Type::Real},
            {noCondition, R(1), R(2), R(3)}, 3.0},
        {"IIF of conditions", u"IIF", {Type::Bool, Type::Bool, Type::Bool},
            {DataValue(false), DataValue(true), DataValue(false)}, int64_t(0)},
        {"INT of a text", u"INT", {Type::Str}, {S(u"12")}, int64_t(12)},
        {"INT of a real cuts toward zero", u"INT", {Type::Real}, {R(-2.7)}, int64_t(-2)},
        {"INT of true", u"INT", {Type::Bool}, {DataValue(true)}, int64_t(1)},
        {"FLOAT of a text", u"FLOAT", {Type::Str}, {S(u"2.5")}, 2.5},
        {"STR of true", u"STR", {Type::Bool}, {DataValue(true)}, std::string("1")},
        {"STR of false", u"STR", {Type::Bool}, {DataValue(false)}, std::string("0")},
        {"STR of a real", u"STR", {Type::Real}, {R(2.5)}, std::string("2.5")},
        {"ISNULL", u"ISNULL", {Type::Str}, {noText}, int64_t(1)},
        {"ISNULL of a value", u"ISNULL", {Type::Real}, {R(0)}, int64_t(0)},
        {"IFNULL", u"IFNULL", {Type::Int, Type::Int}, {DataValue::MakeNull(DT_INTEGER), I(7)}, int64_t(7)},
        {"ZN", u"ZN", {Type::Real}, {noReal}, 0.0},
        {"MAX with a NULL", u"MAX", {Type::Int, Type::Int}, {I(3), DataValue::MakeNull(DT_INTEGER)}, std::monostate()},
        {"MAX", u"MAX", {Type::Int, Type::Int}, {I(3), I(5)}, int64_t(5)},
        {"MIN of reals", u"MIN", rr, {R(2.5), R(1.5)}, 1.5},
        {"MAX of texts", u"MAX", ss, {S(u"a"), S(u"b")}, std::string("b")},
        {"LEFT cuts its length down", u"LEFT", {Type::Str, Type::Real}, {S(u"hello"), R(2.9)}, std::string("he")},
        {"LEFT of a negative length", u"LEFT", {Type::Str, Type::Real}, {S(u"hello"), R(-1)}, std::monostate()},
        {"LEFT beyond the end", u"LEFT", {Type::Str, Type::Real}, {S(u"hello"), R(10)}, std::string("hello")},
        {"RIGHT", u"RIGHT", {Type::Str, Type::Real}, {S(u"hello"), R(2)}, std::string("lo")},
        {"RIGHT beyond the start", u"RIGHT", {Type::Str, Type::Real}, {S(u"hello"), R(9)}, std::string("hello")},
        {"RIGHT of a negative length", u"RIGHT", {Type::Str, Type::Real}, {S(u"hello"), R(-1)}, std::monostate()},
        {"MID", u"MID", srr, {S(u"hello"), R(2), R(3)}, std::string("ell")},
        {"MID from 0", u"MID", srr, {S(u"hello"), R(0), R(2)}, std::string("he")},
        {"MID of no length", u"MID", srr, {S(u"hello"), R(2), R(0)}, std::string("")},
        {"MID from NULL", u"MID", srr, {S(u"hello"), noReal, R(2)}, std::monostate()},
        {"MID to the end", u"MID", {Type::Str, Type::Real}, {S(u"hello"), R(3)}, std::string("llo")},
        {"MID to the end from 0", u"MID", {Type::Str, Type::Real}, {S(u"hello"), R(0)}, std::monostate()},
        {"REPLACE", u"REPLACE", {Type::Str, Type::Str, Type::Str}, {S(u"a-b-c"), S(u"-"), S(u"+")},
            std::string("a+b+c")},
        {"LEN of non-ASCII", u"LEN", {Type::Str}, {S(u"h\u00e9llo")}, int64_t(5)},
        {"LTRIM", u"LTRIM", {Type::Str}, {S(u"  a  ")}, std::string("a  ")},
        {"RTRIM", u"RTRIM", {Type::Str}, {S(u"  a  ")}, std::string("  a")},
        {"TRIM", u"TRIM", {Type::Str}, {S(u"  a  ")}, std::string("a")},
        {"LOWER", u"LOWER", {Type::Str}, {S(u"AbC")}, std::string("abc")},
        {"UPPER", u"UPPER", {Type::Str}, {S(u"AbC")}, std::string("ABC")},
        {"STARTSWITH", u"STARTSWITH", ss, {S(u"hello"), S(u"he")}, int64_t(1)},
        {"STARTSWITH of the end", u"STARTSWITH", ss, {S(u"hello"), S(u"lo")}, int64_t(0)},
        {"ENDSWITH", u"ENDSWITH", ss, {S(u"hello"), S(u"lo")}, int64_t(1)},
        {"ENDSWITH of the start", u"ENDSWITH", ss, {S(u"hello"), S(u"he")}, int64_t(0)},
        {"ENDSWITH of a longer text", u"ENDSWITH", ss, {S(u"lo"), S(u"hello")}, int64_t(0)},
        {"CHAR", u"CHAR", {Type::Int}, {I(65)}, std::string("A")},
        {"CHAR of a real cut down", u"CHAR", {Type::Real}, {R(65.9)}, std::string("A")},
        {"CHAR below 32", u"CHAR", {Type::Int}, {I(31)}, std::monostate()},
        {"CHAR from 1114111", u"CHAR", {Type::Int}, {I(1114111)}, std::monostate()},
        {"FIND", u"FIND", ss, {S(u"hello"), S(u"l")}, int64_t(3)},
        {"FIND from 4", u"FIND", ssi, {S(u"hello"), S(u"l"), I(4)}, int64_t(4)},
        {"FIND from 5", u"FIND", ssi, {S(u"hello"), S(u"l"), I(5)}, int64_t(0)},
        {"FIND from 0", u"FIND", ssi, {S(u"hello"), S(u"l"), I(0)}, int64_t(3)},
        {"FIND from NULL", u"FIND", ssi, {S(u"hello"), S(u"l"), DataValue::MakeNull(DT_INTEGER)}, std::monostate()},
        {"FIND from a real", u"FIND", {Type::Str, Type::Str, Type::Real}, {S(u"hello"), S(u"l"), R(4)}, int64_t(4)},
        {"concatenation", Expression::OPFN_PLUS, ss, {S(u"a'"), S(u"b")}, std::string("a'b")},
        {"a negative base to a fractional power", u"POWER", rr, {R(-8), R(0.5)}, std::monostate()},
        {"the power operator", Expression::OPFN_POWER, rr, {R(2), R(10)}, 1024.0},
        {"division by zero", Expression::OPFN_DIVIDE, rr, {R(1), R(0)}, std::monostate()},
        {"division", Expression::OPFN_DIVIDE, rr, {R(7), R(2)}, 3.5},
        {"integer modulo", Expression::OPFN_MODULO, {Type::Int, Type::Int}, {I(-7), I(3)}, int64_t(-1)},
        {"real modulo keeps the dividend's sign", Expression::OPFN_MODULO, rr, {R(-7.5), R(2)}, -1.5},
        {"real modulo by zero", Expression::OPFN_MODULO, rr, {R(7.5), R(0)}, std::monostate()},
        {"MOD", u"MOD", rr, {R(7.5), R(2)}, 1.5},
        {"ABS", u"ABS", {Type::Int}, {I(-3)}, int64_t(3)},
        {"ACOS", u"ACOS", {Type::Real}, {R(1)}, 0.0},
        {"ATAN2", u"ATAN2", rr, {R(1), R(1)}, kPi / 4},
        {"CEILING", u"CEILING", {Type::Real}, {R(1.2)}, 2.0},
        {"FLOOR", u"FLOOR", {Type::Real}, {R(-1.2)}, -2.0},
        {"DEGREES", u"DEGREES", {Type::Real}, {R(kPi)}, 180.0},
        {"RADIANS", u"RADIANS", {Type::Real}, {R(180)}, kPi},
        {"EXP", u"EXP", {Type::Real}, {R(0)}, 1.0},
        {"LN(0)", u"LN", {Type::Real}, {R(0)}, std::monostate()},
        {"LOG", u"LOG", {Type::Real}, {R(100)}, 2.0},
        {"LOG of 0", u"LOG", {Type::Real}, {R(0)}, std::monostate()},
        {"LOG of 8 to base 2", u"LOG", rr, {R(8), R(2)}, 3.0},
        {"LOG to base 1", u"LOG", rr, {R(8), R(1)}, std::monostate()},
        {"PI", u"PI", {}, {}, kPi},
        {"ROUND", u"ROUND", {Type::Real}, {R(2.5)}, 3.0},
        {"ROUND to places", u"ROUND", rr, {R(2.3456), R(2)}, 2.35},
        {"SIGN", u"SIGN", {Type::Real}, {R(-2.5)}, int64_t(-1)},
        {"SQUARE", u"SQUARE", {Type::Int}, {I(4)}, 16.0},
        {"SQRT", u"SQRT", {Type::Real}, {R(9)}, 3.0},
        {"SQRT(-1)", u"SQRT", {Type::Real}, {R(-1)}, std::monostate()},
        {"a negation", Expression::OPFN_MINUS, {Type::Real}, {R(-2.5)}, 2.5},
        {"booleans equal", Expression::OPFN_EQUALS, {Type::Bool, Type::Bool}, {DataValue(false), DataValue(false)},
            int64_t(1)},
        {"booleans differ", Expression::OPFN_NEQUAL, {Type::Bool, Type::Bool}, {DataValue(true), DataValue(false)},
            int64_t(1)},
        {"texts compare", Expression::OPFN_LESS, ss, {S(u"a"), S(u"b")}, int64_t(1)},
        {"bins", Expression::SYSFN_NUMBIN, rr, {R(7), R(2)}, int64_t(3)},
    };
    return rows;
}

// Where SQLite reads a row otherwise than MarkLogic's SQL: SQLite's LOG of one argument is the
// logarithm to base 10, so its LN of e is not 1. The rows are kept as they are described.
TEST_F(MarkLogicLive, NumberAndTextRowsAtTheirEdges)
{
    for (const RowCase &row : EdgeRows()) {
        const TString sql = WriteCall(MarkLogic(), TString(row.function), row.types, row.arguments);
        // The written SQL is part of the trace, so a failing case shows what SQLite was asked as
        // well as the case's name.
        SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
        ExpectResult(m_probe.Select(sql), row.expected);
    }
    const TString lnOfE = WriteCall(MarkLogic(), TString(u"LN"), {Type::Real}, {R(std::exp(1.0))});
    // Pins the difference down instead of leaving it out: the row writes LOG(x), which SQLite
    // reads to base 10, so the result is about 0.434 and not 1. If the database took LOG as the
    // natural logarithm, this check would fail and point to the cause.
    EXPECT_NEAR(RealValue(m_probe.Select(lnOfE)), std::log10(std::exp(1.0)), 1e-9) << "SQLite's LOG";
}

TEST_F(MarkLogicLive, AggregatesOverATable)
{
    // Each column has a NULL and the text column a repeated value, so the aggregates must pass
    // over NULLs and COUNTD must differ from a plain count.
    m_probe.RunStatements({TString(u"CREATE TABLE v (x REAL, s TEXT)"),
        TString(u"INSERT INTO v VALUES (1, 'a'), (2, 'b'), (3, 'b'), (4, NULL), (NULL, 'c')")});
    struct Aggregate
    {
        const char16_t *name;
        Type type;
        const char16_t *column;
        // Compared only for numeric results; the entry for MAX of texts is checked against a text
        // instead.
        double expected;
    };
    // Four values count: 1, 2, 3 and 4, with sum 10 and mean 2.5. Their squared deviations are
    // 2.25, 0.25, 0.25 and 2.25, adding up to 5, so the sample variance is 5/3 and the population
    // variance 5/4. The distinct texts are a, b and c.
    const Aggregate aggregates[] = {{u"SUM", Type::Real, u"x", 10}, {u"AVG", Type::Real, u"x", 2.5},
        {u"COUNT", Type::Real, u"x", 4}, {u"COUNTD", Type::Str, u"s", 3}, {u"MIN", Type::Real, u"x", 1},
        {u"MAX", Type::Str, u"s", 0}, {u"STDEV", Type::Real, u"x", std::sqrt(5.0 / 3.0)},
        {u"STDEVP", Type::Real, u"x", std::sqrt(1.25)}, {u"VAR", Type::Real, u"x", 5.0 / 3.0},
        {u"VARP", Type::Real, u"x", 1.25}};
    for (const Aggregate &aggregate : aggregates) {
        const TString sql = Row(aggregate.name, {aggregate.type}, {TString(aggregate.column)});
        SCOPED_TRACE(sql.toUtf8());
        // The aggregate needs its own FROM, so it is wrapped in a scalar subquery that the probe
        // can select as an expression.
        const DataValue got = m_probe.Select(u"(SELECT " + sql + u" FROM v)");
        // The largest text cannot be read as a number, so it is compared as text.
        if (aggregate.type == Type::Str && TString(aggregate.name) == u"MAX")
            EXPECT_EQ(got.GetString().toUtf8(), "c");
        else
            EXPECT_NEAR(RealValue(got), aggregate.expected, 1e-9);
    }
    // One row: the deviations of a sample are NULL, of a population 0.
    m_probe.RunStatements({TString(u"DELETE FROM v WHERE x IS NULL OR x > 1")});
    // With one value the sample divisor, the count less one, is zero, and the result must be NULL.
    EXPECT_TRUE(m_probe.Select(u"(SELECT " + Row(u"STDEV", {Type::Real}, {TString(u"x")}) + u" FROM v)").IsNull());
    // Zero is compared exactly, as a single value has no deviation from its own mean.
    EXPECT_EQ(RealValue(m_probe.Select(u"(SELECT " + Row(u"VARP", {Type::Real}, {TString(u"x")}) + u" FROM v)")), 0.0);
}

} // namespace MarkLogicLiveTests
