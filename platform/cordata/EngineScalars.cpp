/*
 * Types and computes scalar calls in two steps that share one set of rules. ResultType decides
 * from the name, the argument types and a date part's text whether a call exists and what it
 * yields. Apply asks it first, then relies on the argument counts and types it has accepted. The
 * result type is known before NULL is tested, so a NULL result still carries the right type. Dates
 * are worked on as microseconds since 1970 and as whole day numbers derived from them.
 */
#include "platform/cordata/EngineScalars.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/ExpressionFunction.h"
#include "platform/corsys/CorvaneException.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

namespace EngineScalars {
namespace {

constexpr int64_t kMicrosPerDay = int64_t(86400) * 1000000;

const char16_t *const kArithmetic[] = {u"+", u"-", u"*", u"/", u"%"};
const char16_t *const kDateFields[] = {u"YEAR", u"MONTH", u"DAY"};
const char16_t *const kTextTests[] = {u"STARTSWITH", u"ENDSWITH", u"CONTAINS"};

template<size_t count>
bool IsOneOf(const TString &name, const char16_t *const (&names)[count])
{
    for (const char16_t *known : names) {
        if (name.EqualsNoCase(known))
            return true;
    }
    return false;
}

bool IsNumeric(DataType type)
{
    return type == DT_INTEGER || type == DT_REAL;
}

bool IsDated(DataType type)
{
    return type == DT_DATE || type == DT_DATETIME;
}

[[noreturn]] void OutOfRange(const TString &name)
{
    throw DataSourceException(TString(u"The result of ") + name + u" is out of range.", 4);
}

DataType ArithmeticType(const TString &name, const std::vector<DataType> &types)
{
    // One argument can only be a negation: -5 has the type of its operand, while a lone +5 is
    // refused.
    if (types.size() == 1)
        return name == u"-" && IsNumeric(types[0]) ? types[0] : DT_UNKNOWN;
    if (types.size() != 2)
        return DT_UNKNOWN;
    const DataType left = types[0];
    const DataType right = types[1];
    // Division is real even for two integers, so 7 / 2 gives 3.5; the other operators stay integer
    // only when both sides are.
    if (IsNumeric(left) && IsNumeric(right)) {
        if (name == u"/")
            return DT_REAL;
        return left == DT_INTEGER && right == DT_INTEGER ? DT_INTEGER : DT_REAL;
    }
    if (name == u"+" && left == DT_STRING && right == DT_STRING)
        return DT_STRING;
    // Days added to or taken from a date or a datetime; a date takes whole days only.
    if ((name == u"+" || name == u"-") && left == DT_DATE && right == DT_INTEGER)
        return DT_DATE;
    if ((name == u"+" || name == u"-") && left == DT_DATETIME && IsNumeric(right))
        return DT_DATETIME;
    if (name == u"-" && IsDated(left) && IsDated(right))
        return DT_REAL;
    return DT_UNKNOWN;
}

// The common type of IIF's branches: one type, numbers as reals where they differ, a date beside a
// datetime as a datetime.
DataType BranchType(const std::vector<DataType> &types)
{
    // types[0] is the test, so the branches start at 1. Integer, real, integer gives a real; a
    // string beside an integer gives DT_UNKNOWN.
    DataType common = types[1];
    for (size_t index = 2; index < types.size(); ++index) {
        const DataType next = types[index];
        if (next == common)
            continue;
        if (IsNumeric(next) && IsNumeric(common))
            common = DT_REAL;
        else if (IsDated(next) && IsDated(common))
            common = DT_DATETIME;
        else
            return DT_UNKNOWN;
    }
    return common;
}

DataValue AsType(const DataValue &value, DataType type)
{
    if (value.GetDataType() == type)
        return value;
    // A NULL of another type is rebuilt, so that the branch taken does not change the type of the
    // call's result.
    if (value.IsSpecial())
        return DataValue::MakeNull(type);
    if (type == DT_REAL)
        return DataValue(value.GetReal());
    if (type == DT_DATETIME)
        return DataValue(value.GetDatetime(), DT_DATETIME);
    return value;
}

// The size test is written as a negation so that NaN fails it too, and it comes before llround,
// whose result is unspecified for a value outside 64 bits.
DateTime AddMicros(const TString &name, const DateTime &base, double micros)
{
    // The calendar spans less than 4e17 microseconds; what is beyond is out of it whatever the base.
    if (!(std::fabs(micros) < 4e17))
        OutOfRange(name);
    const int64_t sum = base.GetMicrosecondsSinceEpoch() + static_cast<int64_t>(std::llround(micros));
    const int64_t first = DateTime(1, 1, 1).GetMicrosecondsSinceEpoch();
    // The last second is extended by 999999 microseconds, so 9999-12-31 23:59:59.999999 is still
    // accepted.
    const int64_t last = DateTime(9999, 12, 31, 23, 59, 59).GetMicrosecondsSinceEpoch() + 999999;
    if (sum < first || sum > last)
        OutOfRange(name);
    return DateTime::FromMicroseconds(sum);
}

DataValue Arithmetic(const TString &name, const DataValue &left, const DataValue &right)
{
    // The type is found before the NULL test, so that an integer divided by a NULL integer gives a
    // NULL real.
    const DataType type = ArithmeticType(name, {left.GetDataType(), right.GetDataType()});
    if (left.IsSpecial() || right.IsSpecial())
        return DataValue::MakeNull(type);
    if (type == DT_STRING)
        return DataValue(left.GetCollation(), left.GetString() + right.GetString());
    if (type == DT_DATE || type == DT_DATETIME) {
        // Subtracting is adding the negated count: a datetime minus 0.5 adds -43200000000
        // microseconds.
        const double days = name == u"-" ? -right.GetReal() : right.GetReal();
        return DataValue(AddMicros(name, left.GetDatetime(), days * static_cast<double>(kMicrosPerDay)), type);
    }
    // Dated results have returned above, so a dated left side here means a difference: 36 hours
    // apart gives 1.5, negative when the left is earlier.
    if (IsDated(left.GetDataType()))
        return DataValue(static_cast<double>(left.GetDatetime().GetMicrosecondsSinceEpoch() -
                             right.GetDatetime().GetMicrosecondsSinceEpoch()) /
            static_cast<double>(kMicrosPerDay));
    // Two integers under / are typed real, so the last two branches are only for %. A zero divisor
    // gives NULL, and -1 is answered with 0 directly because the smallest 64-bit integer % -1
    // overflows in C++.
    if (type == DT_INTEGER) {
        const int64_t a = left.GetInt();
        const int64_t b = right.GetInt();
        int64_t result = 0;
        bool overflow = false;
        if (name == u"+")
            overflow = __builtin_add_overflow(a, b, &result);
        else if (name == u"-")
            overflow = __builtin_sub_overflow(a, b, &result);
        else if (name == u"*")
            overflow = __builtin_mul_overflow(a, b, &result);
        else if (b == 0)
            return DataValue::MakeNull(DT_INTEGER);
        else
            result = b == -1 ? 0 : a % b;
        if (overflow)
            OutOfRange(name);
        return DataValue(result);
    }
    const double a = left.GetReal();
    const double b = right.GetReal();
    if (name == u"+")
        return DataValue(a + b);
    if (name == u"-")
        return DataValue(a - b);
    if (name == u"*")
        return DataValue(a * b);
    if (b == 0)
        return DataValue::MakeNull(DT_REAL);
    // fmod keeps the sign of the dividend, as the integer % does: -7.5 and 2 give -1.5.
    return DataValue(name == u"/" ? a / b : std::fmod(a, b));
}

// Days since 1970-01-01, a Thursday, and the weekday from Sunday (0).
int64_t DayNumber(const DateTime &value)
{
    const int64_t micros = value.GetMicrosecondsSinceEpoch();
    // C++ division cuts towards zero, so negative times are rounded down by hand: -1 microsecond
    // gives day -1 (1969-12-31), not day 0.
    return micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
}

int WeekdayFromSunday(int64_t day)
{
    // Day 0 is a Thursday, hence the 4. The second % lifts negative remainders: day -5 gives (-1 +
    // 7) % 7 = 6, Saturday.
    return static_cast<int>(((day + 4) % 7 + 7) % 7);
}

int64_t DatePart(Expression::DatePart part, const DateTime &value)
{
    const int64_t day = DayNumber(value);
    const int64_t dayOfYear = day - DayNumber(DateTime(value.GetYear(), 1, 1)) + 1;
    switch (part) {
    case Expression::DP_YEAR:
        return value.GetYear();
    case Expression::DP_QUARTER:
        return (value.GetMonth() + 2) / 3;
    case Expression::DP_MONTH:
        return value.GetMonth();
    case Expression::DP_DAYOFYEAR:
        return dayOfYear;
    case Expression::DP_DAY:
        return value.GetDay();
    case Expression::DP_WEEKDAY:
        // Shifted to run from 1 for Sunday to 7 for Saturday.
        return WeekdayFromSunday(day) + 1;
    case Expression::DP_WEEK:
        // Week 1 is the one holding 1 January, however short, and a new week starts each Sunday.
        // In 1970, which began on a Thursday (4), 3 January gives 13 / 7 = 1 and Sunday the 4th
        // gives 14 / 7 = 2.
        return (6 + dayOfYear + WeekdayFromSunday(DayNumber(DateTime(value.GetYear(), 1, 1)))) / 7;
    case Expression::DP_HOUR:
        return value.GetHour();
    case Expression::DP_MINUTE:
        return value.GetMinute();
    case Expression::DP_SECOND:
        return value.GetSecond();
    }
    return 0;
}

bool TextTest(const TString &name, const TString &text, const TString &other)
{
    if (name.EqualsNoCase(u"STARTSWITH"))
        return text.startsWith(other);
    if (name.EqualsNoCase(u"CONTAINS"))
        return text.contains(other);
    // Only blanks are cut, so a tab or line break at the end still counts; a text of blanks alone
    // becomes empty.
    size_t end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return TString(text.substr(0, end)).endsWith(other);
}

} // namespace

bool IsScalar(const TString &name)
{
    return IsOneOf(name, kArithmetic) || IsOneOf(name, kDateFields) || IsOneOf(name, kTextTests) ||
        name.EqualsNoCase(u"IIF") || name.EqualsNoCase(u"DATEPART");
}

std::vector<const char16_t *> Names()
{
    std::vector<const char16_t *> names{u"IIF", u"DATEPART"};
    names.insert(names.end(), std::begin(kArithmetic), std::end(kArithmetic));
    names.insert(names.end(), std::begin(kDateFields), std::end(kDateFields));
    names.insert(names.end(), std::begin(kTextTests), std::end(kTextTests));
    return names;
}

DataType ResultType(const TString &name, const std::vector<DataType> &types, const TString *datePart)
{
    if (IsOneOf(name, kArithmetic))
        return ArithmeticType(name, types);
    if (IsOneOf(name, kDateFields))
        return types.size() == 1 && IsDated(types[0]) ? DT_INTEGER : DT_UNKNOWN;
    if (IsOneOf(name, kTextTests))
        return types.size() == 2 && types[0] == DT_STRING && types[1] == DT_STRING ? DT_BOOLEAN : DT_UNKNOWN;
    // The count is checked first because BranchType reads types[1] without a test.
    if (name.EqualsNoCase(u"IIF"))
        return (types.size() == 3 || types.size() == 4) && types[0] == DT_BOOLEAN ? BranchType(types) : DT_UNKNOWN;
    // The part must be a name DatePartOf knows, which is what lets Apply dereference both the
    // pointer and the lookup without a test.
    if (name.EqualsNoCase(u"DATEPART"))
        return types.size() == 2 && datePart && Expression::DatePartOf(*datePart) && IsDated(types[1]) ? DT_INTEGER
                                                                                                       : DT_UNKNOWN;
    return DT_UNKNOWN;
}

DataValue Apply(const TString &name, const std::vector<DataValue> &arguments)
{
    std::vector<DataType> types;
    for (const DataValue &argument : arguments)
        types.push_back(argument.GetDataType());
    const TString *part = arguments.empty() ? nullptr : arguments[0].GetStringIfText();
    const DataType type = ResultType(name, types, part);
    COR_CHECK(type != DT_UNKNOWN);
    // IIF comes before the general NULL test because a NULL in a branch not taken must not make
    // the result NULL.
    if (name.EqualsNoCase(u"IIF")) {
        // TRUE the second, FALSE the third, NULL the fourth or NULL.
        const DataValue &test = arguments[0];
        if (test.IsSpecial())
            return arguments.size() == 4 ? AsType(arguments[3], type) : DataValue::MakeNull(type);
        return AsType(arguments[test.GetBool() ? 1 : 2], type);
    }
    if (IsOneOf(name, kArithmetic)) {
        if (arguments.size() == 1) {
            if (arguments[0].IsSpecial())
                return DataValue::MakeNull(type);
            if (type == DT_REAL)
                return DataValue(-arguments[0].GetReal());
            // The smallest 64-bit integer has no positive counterpart, so negating it would
            // overflow.
            if (arguments[0].GetInt() == std::numeric_limits<int64_t>::min())
                OutOfRange(name);
            return DataValue(-arguments[0].GetInt());
        }
        return Arithmetic(name, arguments[0], arguments[1]);
    }
    for (const DataValue &argument : arguments) {
        if (argument.IsSpecial())
            return DataValue::MakeNull(type);
    }
    if (IsOneOf(name, kTextTests))
        return DataValue(TextTest(name, arguments[0].GetString(), arguments[1].GetString()));
    if (name.EqualsNoCase(u"DATEPART"))
        return DataValue(DatePart(*Expression::DatePartOf(*part), arguments[1].GetDatetime()));
    // ResultType has ruled out unknown names, so what is neither YEAR nor MONTH is DAY.
    const Expression::DatePart field = name.EqualsNoCase(u"YEAR") ? Expression::DP_YEAR
        : name.EqualsNoCase(u"MONTH")                             ? Expression::DP_MONTH
                                                                  : Expression::DP_DAY;
    return DataValue(DatePart(field, arguments[0].GetDatetime()));
}

} // namespace EngineScalars
