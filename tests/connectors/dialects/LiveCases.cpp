/*
 * Holds shared test values and compares what a real server returns with the answer each should
 * have. A case travels one path: a dialect turns values and a function into SQL text, an SqlProbe
 * runs it, and the value that comes back is reduced to a number, truth value, moment or text
 * before it is compared. That reduction is needed because drivers may hand the same answer over in
 * different types. Boundary rows carry their answers in a table, date parts take theirs from
 * DateReference, and date patterns take theirs from ICU. Exceptions are listed by the caller, and
 * a stale exception fails just as an unlisted difference does.
 */
#include "tests/connectors/dialects/LiveCases.h"

#include "platform/corquery/ExpressionFunction.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace LiveCases {

namespace {

using Expression::Type;

// Indexed by the Expression::DateFunction value, so the order must follow that enumeration.
const char16_t *const kDateFunctionNames[] = {u"DATENAME", u"DATEPART", u"DATEADD", u"DATEDIFF", u"DATETRUNC"};

// Indexed by the Expression::DatePart value. These spellings are also part of the disagreement
// keys, so changing one breaks the lists that callers pass in.
const char *const kPartNames[] = {
    "year", "quarter", "month", "dayofyear", "day", "weekday", "week", "hour", "minute", "second"};

// The SQL of a date function on a part: the table's formula when it has one, else the function's row
// with the part's keyword.
TString DateCall(const SQLDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    const std::vector<TString> &arguments, Expression::DateStartOfWeek sow)
{
    // DSW_INVALID stands for "no start of week given"; any other value asks the dialect for its
    // formula with a custom start.
    const bool custom = sow != Expression::DSW_INVALID;
    // The part's keyword is the first text and the arguments follow in call order, so a DATEADD
    // formula sees part, count, date.
    std::vector<TString> texts{dialect.FormatDatepart(function, part)};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    const TString formula = dialect.GetDatepartFormula(function, part, custom);
    if (!formula.empty()) {
        // The start of week goes last, after the arguments, and only into a formula. A function
        // row below gets just the part and the arguments.
        if (custom)
            texts.push_back(dialect.FormatStartOfWeek(sow));
        return Expression::TranslateFormula(formula, texts);
    }
    // The types cover the arguments without the part, so the texts passed to the row are one
    // longer than the types it was resolved by.
    std::vector<Type> types;
    switch (function) {
    case Expression::DATEADD:
        types = {Type::Int, Type::DateTime};
        break;
    case Expression::DATEDIFF:
        types = {Type::DateTime, Type::DateTime};
        break;
    // DATENAME, DATEPART and DATETRUNC each take a single date.
    default:
        types = {Type::DateTime};
        break;
    }
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(kDateFunctionNames[function]), types);
    // A missing row is recorded without stopping, and the call becomes NULL, so the SELECT built
    // around it keeps its columns in step with the checks.
    EXPECT_TRUE(row) << TString(kDateFunctionNames[function]).toUtf8();
    Expression::FormatArguments formatArguments(texts.begin(), texts.end());
    return row ? row->Format(formatArguments, false) : TString(u"NULL");
}

// Only whole seconds are carried over; a fraction in the reference moment would be dropped.
DateTime ToDateTime(const DateReference::Moment &moment)
{
    const boost::gregorian::date day = moment.date();
    const boost::posix_time::time_duration time = moment.time_of_day();
    return DateTime(day.year(), day.month(), day.day(), time.hours(), time.minutes(), static_cast<int>(time.seconds()));
}

} // namespace

DataValue S(const char16_t *text)
{
    return DataValue(Collation(), TString(text));
}

// The parameter type matters: R(5) in the tables becomes a real 5.0, where a bare 5 would not.
DataValue R(double value)
{
    return DataValue(value);
}

DataValue I(int64_t value)
{
    return DataValue(value);
}

const std::vector<Literal> &Literals()
{
    static const std::vector<Literal> literals = {
        {"empty", S(u"")},
        {"a quote", S(u"O'Neil")},
        {"a backslash", S(u"a\\b")},
        {"a backslash before a quote", S(u"\\'")},
        {"a tab", S(u"a\tb")},
        {"CR LF", S(u"a\r\nb")},
        {"codes 1 and 26", S(u"\u0001x\u001a")},
        {"the canary's end of literal", DataValue(Collation(), TString(kCanaryText))},
        {"non-ASCII", S(u"\u00e9t\u00e9")},
        {"CJK", S(u"\u4e2d\u6587")},
        {"a surrogate pair", S(u"\U0001F600")},
        {"the day zero", DataValue(DateTime(1899, 12, 30), DT_DATE)},
        {"1900-01-01", DataValue(DateTime(1900, 1, 1), DT_DATE)},
        {"a leap day", DataValue(DateTime(2024, 2, 29), DT_DATE)},
        {"a whole second", DataValue(DateTime(2024, 2, 29, 23, 59, 59))},
        {"123 ms", DataValue(DateTime(1900, 1, 1, 0, 0, 0, 0.123))},
        {"real 3", DataValue(3.0)},
        {"real 2.5", DataValue(2.5)},
        {"real 1e20", DataValue(1e20)},
        {"real -0.0", DataValue(-0.0)},
        {"largest integer", DataValue(std::numeric_limits<int64_t>::max())},
        {"smallest integer", DataValue(std::numeric_limits<int64_t>::min())},
        {"true", DataValue(true)},
        {"false", DataValue(false)},
        {"NULL integer", DataValue::MakeNull(DT_INTEGER)},
        {"NULL real", DataValue::MakeNull(DT_REAL)},
        {"NULL string", DataValue::MakeNull(DT_STRING)},
        {"NULL date-time", DataValue::MakeNull(DT_DATETIME)},
        {"NULL boolean", DataValue::MakeNull(DT_BOOLEAN)},
        {"NULL date", DataValue::MakeNull(DT_DATE)},
        {"NULL of no type", DataValue::MakeNull(DT_UNKNOWN)},
    };
    return literals;
}

std::vector<const char16_t *> DatePatterns()
{
    // Inside a quoted run two quotes mean one, so 'o''clock' prints o'clock, and the canary
    // pattern prints a quote, a bracket and the DROP text. A percent sign needs no quoting in ICU:
    // yyyy% gives 2024% and d'%' gives 5%.
    return {u"yyyy-MM-dd", u"MMM d", u"EEEE", u"hh:mm a", u"HH:mm:ss.SSS", u"'o''clock'", u"d'%'", u"yyyy%",
        u"EEE, MMM d, yyyy", u"h:mm a", u"D", u"G yyyy", u"yyyy'T'HH:mm", u"dd.MM.yy", u"'say \"hi\"' s",
        u"'''); DROP TABLE canary; --'", u"MMMM", u"M/d"};
}

DateTime PatternMoment()
{
    // The fields are chosen to tell patterns apart: month 3 and day 5 show whether a zero is
    // padded, and hour 14 prints as 14 under HH but 02 under hh.
    return DateTime(2024, 3, 5, 14, 7, 9, 0.123);
}

TString IcuFormat(const TString &pattern, const DateTime &moment)
{
    // ICU calls do nothing when the status already holds a failure, so it must start out as
    // success.
    UErrorCode status = U_ZERO_ERROR;
    // The zone is fixed so that the machine's own time zone cannot shift the expected text.
    const std::u16string utc(u"UTC");
    // UDAT_PATTERN in both style places makes ICU use the pattern passed in. The pointer closes
    // the formatter on every return, including the failing ones.
    const std::unique_ptr<UDateFormat, void (*)(UDateFormat *)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US", utc.data(), static_cast<int32_t>(utc.size()), pattern.data(),
            static_cast<int32_t>(pattern.size()), &status),
        &udat_close);
    if (U_FAILURE(status)) {
        ADD_FAILURE() << "ICU refuses the pattern " << pattern.toUtf8() << ": " << u_errorName(status);
        return TString();
    }
    // UDate counts milliseconds as a double, so dividing by 1000.0 keeps any microseconds as a
    // fraction.
    const UDate milliseconds = static_cast<double>(moment.GetMicrosecondsSinceEpoch()) / 1000.0;
    char16_t buffer[256];
    const int32_t length = udat_format(format.get(), milliseconds, buffer, 256, nullptr, &status);
    // ICU returns the length the text needs even when the buffer is too small. Exactly 256 units
    // would fit without a terminator and give only a warning, so the length is tested as well as
    // the status.
    if (U_FAILURE(status) || length >= 256) {
        ADD_FAILURE() << "ICU cannot format " << pattern.toUtf8() << ": " << u_errorName(status);
        return TString();
    }
    return TString(buffer, static_cast<size_t>(length));
}

SQL::ColumnDefinition Sized(SQL::ColumnDefinition column, std::optional<uint64_t> length, bool fixed)
{
    // The column came in by value, so the caller's definition stays as it was. An empty length
    // clears one that was already set.
    column.length = length;
    column.fixedLength = fixed;
    return column;
}

SQL::ColumnDefinition Decimal(const char16_t *name, int32_t storage, uint8_t precision, uint8_t scale)
{
    SQL::ColumnDefinition column = DialectCases::Column(name, DT_REAL, storage);
    column.precision = precision;
    column.scale = scale;
    return column;
}

double RealValue(const DataValue &value)
{
    // Text such as "2.50" is read as 2.5. std::stod throws when the text does not start with a
    // number, and it ignores whatever follows the number.
    if (const TString *text = value.GetStringIfText())
        return std::stod(text->toUtf8());
    return value.GetReal();
}

int64_t IntValue(const DataValue &value)
{
    if (const TString *text = value.GetStringIfText()) {
        const std::string digits = text->toUtf8();
        int64_t number = 0;
        // Whole digits are parsed as an integer first because a double cannot hold every 64-bit
        // value: 9223372036854775807 would come back rounded. Parsing must reach the end of the
        // text, so "1.000000" stops at the point and goes on to the real path.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size())
            return number;
        // A whole DECIMAL ("1.000000").
        const double real = RealValue(value);
        // A fraction in the text fails the test, but the truncated number is still returned so the
        // caller can go on.
        EXPECT_EQ(real, std::trunc(real)) << digits;
        return static_cast<int64_t>(real);
    }
    // A real is rounded instead of checked, with halves going away from zero: 2.5 counts as 3. A
    // fractional answer of this type is therefore not reported here.
    if (value.GetDataType() == DT_REAL)
        return static_cast<int64_t>(std::llround(value.GetReal()));
    return value.GetInt();
}

bool BoolValue(const DataValue &value)
{
    return value.GetDataType() == DT_BOOLEAN ? value.GetBool() : IntValue(value) != 0;
}

DateTime DateTimeValue(const DataValue &value)
{
    if (const TString *text = value.GetStringIfText()) {
        DateTime moment;
        // When no format fits, the failure is recorded and the moment is returned as parsing left
        // it, so a second mismatch may follow from the caller.
        EXPECT_TRUE(DateTime::ParseDateTimeTryAllFormats(*text, moment)) << text->toUtf8();
        return moment;
    }
    return value.GetDatetime();
}

void ExpectSameValue(const DataValue &got, const DataValue &expected, const std::string &what)
{
    SCOPED_TRACE(what);
    // Nulls are settled first, since the switch below reads a value of the expected type. Only
    // nullness is compared, not the type of the NULL.
    if (expected.IsSpecial()) {
        EXPECT_TRUE(got.IsNull());
        return;
    }
    // Recorded without aborting, then left by hand, so that the getters below do not run on a
    // NULL.
    EXPECT_FALSE(got.IsNull());
    if (got.IsNull())
        return;
    switch (expected.GetDataType()) {
    case DT_STRING:
        EXPECT_EQ(got.GetString().toUtf8(), expected.GetString().toUtf8());
        break;
    case DT_INTEGER:
        EXPECT_EQ(IntValue(got), expected.GetInt());
        break;
    case DT_REAL:
        // Exact equality on purpose: a literal has to carry every digit of the double. A server
        // that returns 0.0 for -0.0 still passes, because the two compare equal.
        EXPECT_EQ(RealValue(got), expected.GetReal());
        break;
    case DT_BOOLEAN:
        EXPECT_EQ(BoolValue(got), expected.GetBool());
        break;
    case DT_DATE:
    case DT_DATETIME:
        // Both sides are compared as formatted text, so a mismatch prints as readable dates.
        EXPECT_EQ(DateTimeValue(got).Format(), expected.GetDatetime().Format());
        break;
    default:
        ADD_FAILURE() << "no comparison of the type";
    }
}

void ExpectResult(const DataValue &got, const Expected &expected)
{
    if (std::holds_alternative<std::monostate>(expected)) {
        EXPECT_TRUE(got.IsNull()) << got.GetString().toUtf8();
        return;
    }
    // ASSERT leaves only this function, so a caller looping over rows carries on with the next
    // one.
    ASSERT_FALSE(got.IsNull());
    if (const int64_t *number = std::get_if<int64_t>(&expected)) {
        EXPECT_EQ(IntValue(got), *number);
    } else if (const double *real = std::get_if<double>(&expected)) {
        // The tolerance absorbs rounding in computed answers; a base 2 logarithm of 8 worked out
        // as a quotient may miss 3.0 in its last digits.
        EXPECT_NEAR(RealValue(got), *real, 1e-9);
    } else if (const std::string *text = std::get_if<std::string>(&expected)) {
        EXPECT_EQ(got.GetString().toUtf8(), *text);
    } else if (const bool *truth = std::get_if<bool>(&expected)) {
        EXPECT_EQ(BoolValue(got), *truth);
    } else if (const DateTime *moment = std::get_if<DateTime>(&expected)) {
        EXPECT_EQ(DateTimeValue(got).Format(), moment->Format());
    }
}

// Names serve as keys for ExpectBoundaryRows and must stay unique. Day numbers count from
// 1900-01-01 as day 0, so noon on 1900-01-02 is 1.5, and DATE of 2.7 drops the fraction and gives
// 1900-01-03.
const std::vector<RowCase> &BoundaryRows()
{
    const DataValue none = DataValue::MakeNull(DT_REAL);
    // The type of the expected answer picks the comparison in ExpectResult, hence the explicit
    // int64_t and std::string. Some answers worth tracing: -7.5 modulo 2 is -1.5, as -7.5 = -3 * 2
    // - 1.5; MID from 0 for 2 gives "he", so the start moves up to 1 and the length is kept; 7 in
    // bins of 2 is 3, the whole part of 3.5.
    static const std::vector<RowCase> rows = {
        {"division by zero", Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {R(5), R(0)}, std::monostate()},
        {"division", Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {R(5), R(2)}, 2.5},
        {"real modulo keeps the dividend's sign", Expression::OPFN_MODULO, {Type::Real, Type::Real}, {R(-7.5), R(2)},
            -1.5},
        {"real modulo by zero", Expression::OPFN_MODULO, {Type::Real, Type::Real}, {R(7.5), R(0)}, std::monostate()},
        {"integer modulo", Expression::OPFN_MODULO, {Type::Int, Type::Int}, {I(-7), I(2)}, int64_t(-1)},
        {"LN(0)", u"LN", {Type::Real}, {R(0)}, std::monostate()},
        {"LN(1)", u"LN", {Type::Real}, {R(1)}, 0.0},
        {"LOG(0)", u"LOG", {Type::Real}, {R(0)}, std::monostate()},
        {"LOG of 8 to base 2", u"LOG", {Type::Real, Type::Real}, {R(8), R(2)}, 3.0},
        {"LOG to base 1", u"LOG", {Type::Real, Type::Real}, {R(8), R(1)}, std::monostate()},
        {"LOG of a negative", u"LOG", {Type::Real, Type::Real}, {R(-8), R(2)}, std::monostate()},
        {"a negative base to a fractional power", u"POWER", {Type::Real, Type::Real}, {R(-8), R(0.5)},
            std::monostate()},
        {"the power operator likewise", Expression::OPFN_POWER, {Type::Real, Type::Real}, {R(-8), R(1.0 / 3)},
            std::monostate()},
        {"a negative base to a whole power", u"POWER", {Type::Real, Type::Real}, {R(-2), R(3)}, -8.0},
        {"SQRT(-1)", u"SQRT", {Type::Real}, {R(-1)}, std::monostate()},
        {"COT(0)", u"COT", {Type::Real}, {R(0)}, std::monostate()},
        {"MAX with a NULL", u"MAX", {Type::Real, Type::Real}, {R(1), none}, std::monostate()},
        {"MIN of strings", u"MIN", {Type::Str, Type::Str}, {S(u"a"), S(u"b")}, std::string("a")},
        {"MID from 0", u"MID", {Type::Str, Type::Real, Type::Real}, {S(u"hello"), R(0), R(2)}, std::string("he")},
        {"MID from below 1", u"MID", {Type::Str, Type::Real, Type::Real}, {S(u"hello"), R(-5), R(10)},
            std::string("hello")},
        {"MID of a negative length", u"MID", {Type::Str, Type::Real, Type::Real}, {S(u"hello"), R(2), R(-1)},
            std::string("")},
        {"MID to the end", u"MID", {Type::Str, Type::Real}, {S(u"hello"), R(3)}, std::string("llo")},
        {"FIND from below 1", u"FIND", {Type::Str, Type::Str, Type::Real}, {S(u"hello"), S(u"l"), R(-3)}, int64_t(3)},
        {"FIND from 4", u"FIND", {Type::Str, Type::Str, Type::Real}, {S(u"hello"), S(u"l"), R(4)}, int64_t(4)},
        {"FIND of nothing", u"FIND", {Type::Str, Type::Str, Type::Real}, {S(u"hello"), S(u"z"), R(1)}, int64_t(0)},
        {"FIND", u"FIND", {Type::Str, Type::Str}, {S(u"hello"), S(u"lo")}, int64_t(4)},
        {"LEFT of a negative length", u"LEFT", {Type::Str, Type::Real}, {S(u"abc"), R(-1)}, std::monostate()},
        {"RIGHT", u"RIGHT", {Type::Str, Type::Real}, {S(u"abc"), R(2)}, std::string("bc")},
        {"SPACE of a negative length", u"SPACE", {Type::Real}, {R(-1)}, std::monostate()},
        {"ENDSWITH ignores the first's trailing blanks", u"ENDSWITH", {Type::Str, Type::Str}, {S(u"abc  "), S(u"bc")},
            true},
        {"ENDSWITH keeps the second's", u"ENDSWITH", {Type::Str, Type::Str}, {S(u"abc"), S(u"bc ")}, false},
        {"ENDSWITH of a longer text", u"ENDSWITH", {Type::Str, Type::Str}, {S(u"c"), S(u"abc")}, false},
        {"STARTSWITH", u"STARTSWITH", {Type::Str, Type::Str}, {S(u"abc"), S(u"ab")}, true},
        {"CHAR(65)", u"CHAR", {Type::Real}, {R(65)}, std::string("A")},
        {"CHAR(300)", u"CHAR", {Type::Real}, {R(300)}, std::monostate()},
        {"DATETIME of day 0", u"DATETIME", {Type::Real}, {R(0)}, DateTime(1900, 1, 1)},
        {"INT of 1900-01-01", u"INT", {Type::DateTime}, {DataValue(DateTime(1900, 1, 1))}, int64_t(0)},
        {"FLOAT of noon on day 1", u"FLOAT", {Type::DateTime}, {DataValue(DateTime(1900, 1, 2, 12))}, 1.5},
        {"DATE of 2.7", u"DATE", {Type::Real}, {R(2.7)}, DateTime(1900, 1, 3)},
        {"INT of a text", u"INT", {Type::Str}, {S(u"-3.7")}, int64_t(-3)},
        {"STR of true", u"STR", {Type::Bool}, {DataValue(true)}, std::string("1")},
        {"IIF with an unknown test", u"IIF", {Type::Bool, Type::Int, Type::Int, Type::Int},
            {DataValue::MakeNull(DT_BOOLEAN), I(1), I(2), I(3)}, int64_t(3)},
        {"days between date-times", Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime},
            {DataValue(DateTime(2024, 3, 2, 12)), DataValue(DateTime(2024, 3, 1))}, 1.5},
        {"days added", Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {DataValue(DateTime(2024, 2, 28)), R(1.5)},
            DateTime(2024, 2, 29, 12)},
        {"bins", Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {R(7), R(2)}, int64_t(3)},
    };
    return rows;
}

TString WriteCall(const SQLDialect &dialect, const TString &function, const std::vector<Type> &types,
    const std::vector<DataValue> &arguments)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(function, types);
    // NULL keeps the caller's SELECT valid. A row whose expected answer is NULL would then compare
    // equal, so this recorded failure is what shows the gap.
    if (!row) {
        ADD_FAILURE() << "no row " << function.toUtf8();
        return TString(u"NULL");
    }
    // Each argument goes in both as its SQL literal and as the value itself.
    Expression::FormatArguments texts;
    for (const DataValue &argument : arguments)
        texts.emplace_back(dialect.FormatDataValue(argument), argument);
    return row->Format(texts, false);
}

void ExpectBoundaryRows(SqlProbe &probe, const std::set<std::string> &leftOut)
{
    // A working copy from which names are struck off as their rows turn up.
    std::set<std::string> unused = leftOut;
    for (const RowCase &row : BoundaryRows()) {
        // erase returns 1 for a listed name, which skips the row and strikes the name in one step.
        // With two rows of the same name only the first would be skipped.
        if (unused.erase(row.name))
            continue;
        const TString sql = WriteCall(probe.GetDialect(), TString(row.function), row.types, row.arguments);
        SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
        ExpectResult(probe.Select(sql), row.expected);
    }
    // Names still here matched no row, such as after a rename, and would otherwise hide that
    // nothing was left out.
    for (const std::string &name : unused)
        ADD_FAILURE() << "no boundary row is named " << name;
}

void ExpectSelectIntoCounts(SqlProbe &probe, const TString &table, const TString &target)
{
    const SQLDialect &dialect = probe.GetDialect();
    struct Into
    {
        double top;
        SortUnits units;
        int64_t rows;
    };
    // The expected counts rest on a source of 1000 rows. 10.7 rows are cut to 10, not rounded to
    // 11; 0 percent must still create the table, only empty; and -1.0 means no limit.
    for (const Into &into : {Into{10.7, ST_RECORDS, 10}, Into{100, ST_SAMPLE_PERCENT, 1000},
             Into{0, ST_SAMPLE_PERCENT, 0}, Into{7, ST_SAMPLE_RECORDS, 7}, Into{-1.0, ST_RECORDS, 1000}}) {
        SCOPED_TRACE(into.units);
        // Every round creates the target anew, so the one before has to go first. The last one is
        // left in place.
        probe.RunStatement(u"DROP TABLE IF EXISTS " + target);
        // The dialect's text is run through RunStatements, as it may hold more than one statement.
        probe.RunStatements(dialect.FormatSelectInto(u"i, s", {TString(u"i"), TString(u"s")}, table.c_str(), nullptr,
            nullptr, nullptr, u"i", into.top, into.units, target.c_str()));
        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM " + target + u")")), into.rows);
    }
}

void ExpectDatePartsAgree(
    SqlProbe &probe, const std::set<std::string> &expectedDisagreements, const DatePartsScope &scope)
{
    using namespace Expression;
    const SQLDialect &dialect = probe.GetDialect();
    // Differences are gathered over all dates and starts before any is judged, since a key is
    // settled only when every date has run.
    std::set<std::string> disagreements;
    std::map<std::string, std::string> examples;
    const std::vector<DateReference::Moment> &dates = DateReference::Dates();
    const auto wanted = [&scope](DateFunction function) { return scope.functions.count(function) != 0; };
    // The loop steps through the enumeration by number, so DSW_INVALID must come directly before
    // DSW_SUNDAY and the days must be consecutive. Without withoutStart it begins at Sunday.
    for (int sowValue = scope.withoutStart ? DSW_INVALID : DSW_SUNDAY; sowValue <= DSW_SATURDAY; ++sowValue) {
        const auto sow = static_cast<DateStartOfWeek>(sowValue);
        // A call with no start of week is held against the reference's Sunday weeks.
        const DateStartOfWeek referenceSow = sow == DSW_INVALID ? DSW_SUNDAY : sow;
        const std::string sowName = sow == DSW_INVALID ? "default" : "sow " + std::to_string(sowValue);
        for (size_t index = 0; index < dates.size(); ++index) {
            const DateReference::Moment &moment = dates[index];
            // DATEDIFF runs from the date before this one in the list; the first date wraps round
            // and starts from the last.
            const DateReference::Moment &start = dates[index == 0 ? dates.size() - 1 : index - 1];
            const TString date = dialect.FormatDataValue(DataValue(ToDateTime(moment)));
            const TString startDate = dialect.FormatDataValue(DataValue(ToDateTime(start)));
            std::vector<TString> selects;
            // Each select is pushed together with its check, so column i of the answer belongs to
            // checks[i]. Adding one without the other shifts every later comparison.
            struct Check
            {
                DateFunction function;
                DatePart part;
                Expected expected;
            };
            std::vector<Check> checks;
            for (const DatePart part : scope.parts) {
                // The reference may have no name for a part, and then no DATENAME call is made for
                // it.
                const auto name = DateReference::DateName(part, moment, referenceSow);
                if (wanted(DATENAME) && name) {
                    selects.push_back(DateCall(dialect, DATENAME, part, {date}, sow));
                    checks.push_back({DATENAME, part, *name});
                }
                // Unlike the name, this answer is dereferenced unchecked, as are those of DATEDIFF
                // and DATETRUNC, so the reference must cover every part in the scope.
                if (wanted(DATEPART)) {
                    selects.push_back(DateCall(dialect, DATEPART, part, {date}, sow));
                    checks.push_back({DATEPART, part, *DateReference::DatePart(part, moment, referenceSow)});
                }
                // One step forward and one back. Both share a disagreement key, as the key does
                // not hold the count.
                for (const int64_t count : {int64_t(3), int64_t(-2)}) {
                    const auto added = DateReference::DateAdd(part, count, moment);
                    if (wanted(DATEADD) && added) {
                        selects.push_back(DateCall(
                            dialect, DATEADD, part, {TString::number(static_cast<long long>(count)), date}, sow));
                        checks.push_back({DATEADD, part, ToDateTime(*added)});
                    }
                }
                if (wanted(DATEDIFF)) {
                    selects.push_back(DateCall(dialect, DATEDIFF, part, {startDate, date}, sow));
                    checks.push_back({DATEDIFF, part, *DateReference::DateDiff(part, start, moment, referenceSow)});
                }
                if (wanted(DATETRUNC)) {
                    selects.push_back(DateCall(dialect, DATETRUNC, part, {date}, sow));
                    checks.push_back(
                        {DATETRUNC, part, ToDateTime(*DateReference::DateTrunc(part, moment, referenceSow))});
                }
            }
            // One query per date and start of week saves round trips. The full scope gives up to
            // 60 columns: 10 parts with 6 calls each, DATEADD counting twice.
            TString query(u"SELECT ");
            for (size_t column = 0; column < selects.size(); ++column)
                query += (column ? u",\n" : u"") + selects[column];
            const std::vector<std::vector<DataValue>> rows = probe.Query(query);
            // ASSERT here leaves the whole function, so differences found so far and the expected
            // list go unreported.
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_EQ(rows[0].size(), checks.size());
            for (size_t column = 0; column < checks.size(); ++column) {
                const Check &check = checks[column];
                const DataValue &got = rows[0][column];
                // NULL counts as a difference, because every check holds a value.
                bool same = !got.IsNull();
                if (same) {
                    if (const int64_t *number = std::get_if<int64_t>(&check.expected))
                        same = IntValue(got) == *number;
                    else if (const std::string *text = std::get_if<std::string>(&check.expected))
                        same = got.GetString().toUtf8() == *text;
                    else if (const DateTime *at = std::get_if<DateTime>(&check.expected))
                        same = DateTimeValue(got) == *at;
                }
                if (same)
                    continue;
                // The key leaves out the date, so one listed key excuses that function, part and
                // start on all dates.
                const std::string key =
                    TString(kDateFunctionNames[check.function]).toUtf8() + " " + kPartNames[check.part] + " " + sowName;
                disagreements.insert(key);
                // emplace keeps the first example for a key, so the message shows the earliest
                // date that differs.
                examples.emplace(key,
                    boost::posix_time::to_simple_string(moment) + " gave " + got.GetString().toUtf8() + ": " +
                        selects[column].toUtf8());
            }
        }
    }
    for (const std::string &key : disagreements) {
        if (!expectedDisagreements.count(key))
            ADD_FAILURE() << "disagrees with the reference: " << key << " (" << examples[key] << ")";
    }
    // The list is checked the other way too, so it cannot go stale. A listed key that the scope
    // does not run fails here as well, so narrow the list together with the scope.
    for (const std::string &key : expectedDisagreements)
        EXPECT_TRUE(disagreements.count(key)) << "now agrees with the reference: " << key;
}

} // namespace LiveCases
