/*
 * Works out date parts, names, sums, differences and truncations with Boost's calendar arithmetic,
 * as expected values for the tests. DatePart, DateAdd, DateDiff and DateTrunc split each moment
 * into a day and a time of day, pass the part through Expression::CheckDatePart and switch on it,
 * while DateName turns DatePart's number into text. An empty optional means that no answer is
 * given. Week results in three of the functions rest on DaysIntoWeek, so a change there moves them
 * together. The constant list behind Dates() is the one thing kept between calls.
 */
#include "tests/connectors/dialects/DateReference.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace DateReference {

namespace {

using boost::gregorian::date;
using boost::gregorian::date_duration;
using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::seconds;
using boost::posix_time::time_duration;

// Boost's date constructor throws on an impossible day such as February 30, so a mistyped entry in
// Dates() fails instead of sliding to another day.
Moment At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Moment(date(year, month, day), time_duration(hour, minute, second));
}

// 0 Sunday to 6 Saturday.
int DayOfWeek(const date &day)
{
    return day.day_of_week().as_number();
}

// Days from the start of the week to the day.
int DaysIntoWeek(const date &day, Expression::DateStartOfWeek sow)
{
    // The + 7 keeps the left side of % from going negative: Sunday (0) in weeks that start on
    // Saturday (6) gives (0 - 6 + 7) % 7 = 1. This needs a start from 0 to 6, which the callers
    // check first.
    return (DayOfWeek(day) - sow + 7) % 7;
}

int Quarter(const date &day)
{
    // Integer division groups the months by three: March gives (3 - 1) / 3 + 1 = 1 and October (10
    // - 1) / 3 + 1 = 4.
    return (day.month() - 1) / 3 + 1;
}

// Boost's day number is unsigned; the signed result lets DateDiff subtract a later day from an
// earlier one and get a negative count.
int64_t DayNumber(const date &day)
{
    return day.day_number();
}

Moment Midnight(const Moment &moment)
{
    return Moment(moment.date());
}

} // namespace

const std::vector<Moment> &Dates()
{
    // DateReferenceTest.cpp checks the count of 41 and measures its differences from the first
    // entry, so a date added here changes the number expected there.
    static const std::vector<Moment> dates = {At(1899, 12, 30), At(1899, 12, 31, 23, 59, 59), At(1900, 1, 1),
        At(1900, 2, 28), At(1900, 3, 1), At(1970, 1, 1), At(1999, 12, 31, 23, 59, 59), At(2000, 1, 1), At(2000, 2, 29),
        At(2000, 12, 31), At(2001, 1, 1, 0, 0, 1), At(2004, 2, 29, 12, 30, 0), At(2009, 12, 31), At(2010, 1, 3),
        At(2011, 1, 1), At(2012, 12, 30), At(2012, 12, 31), At(2015, 6, 14), At(2016, 2, 29), At(2016, 12, 31),
        At(2017, 1, 1), At(2018, 12, 31), At(2019, 1, 5), At(2019, 12, 29), At(2020, 2, 29, 6, 7, 8), At(2020, 12, 31),
        At(2021, 1, 3), At(2022, 1, 1), At(2022, 7, 4, 13, 0, 0), At(2023, 1, 1), At(2023, 3, 31), At(2023, 10, 1),
        At(2023, 12, 31, 23, 0, 0), At(2024, 1, 1), At(2024, 2, 29), At(2024, 3, 3), At(2024, 6, 30, 18, 45, 30),
        At(2024, 12, 28), At(2024, 12, 31), At(2025, 1, 1), At(2028, 2, 29)};
    return dates;
}

std::optional<int64_t> DatePart(Expression::DatePart part, const Moment &moment, Expression::DateStartOfWeek sow)
{
    const date day = moment.date();
    const time_duration time = moment.time_of_day();
    switch (Expression::CheckDatePart(part)) {
    case Expression::DP_YEAR:
        return day.year();
    case Expression::DP_QUARTER:
        return Quarter(day);
    case Expression::DP_MONTH:
        return day.month().as_number();
    case Expression::DP_DAYOFYEAR:
        return day.day_of_year();
    case Expression::DP_DAY:
        return day.day().as_number();
    case Expression::DP_WEEKDAY:
        return DaysIntoWeek(day, Expression::CheckStartOfWeek(sow)) + 1;
    case Expression::DP_WEEK: {
        // Week 1 holds January 1; the days before its first start of week belong to it.
        const date januaryFirst(day.year(), 1, 1);
        // The 6 rounds the division up to whole weeks. For 2024-01-07 with weeks from Sunday,
        // January 1 is a Monday, one day in: (6 + 7 + 1) / 7 = 2. With weeks from Monday it is (6
        // + 7 + 0) / 7 = 1.
        return (6 + day.day_of_year() + DaysIntoWeek(januaryFirst, Expression::CheckStartOfWeek(sow))) / 7;
    }
    case Expression::DP_HOUR:
        return time.hours();
    case Expression::DP_MINUTE:
        return time.minutes();
    case Expression::DP_SECOND:
        return time.seconds();
    }
    return std::nullopt;
}

std::optional<std::string> DateName(Expression::DatePart part, const Moment &moment, Expression::DateStartOfWeek sow)
{
    // This comes before the call of DatePart, so a month or weekday gives none without its start
    // of week being checked, while a week with an invalid start still throws.
    if (part == Expression::DP_MONTH || part == Expression::DP_WEEKDAY)
        return std::nullopt;
    const std::optional<int64_t> number = DatePart(part, moment, sow);
    return number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt;
}

std::optional<Moment> DateAdd(Expression::DatePart part, int64_t count, const Moment &moment)
{
    const date day = moment.date();
    const time_duration time = moment.time_of_day();
    auto addMonths = [&](int64_t months) -> std::optional<Moment> {
        // Days 29 to 31 are refused whatever the target month is, even when that month has the
        // day.
        if (day.day() > 28)
            return std::nullopt;
        // Months are counted with January as 0, so that division and remainder give the year and
        // month back. 2024-11-28 plus 3 months: 2024 * 12 + 10 + 3 = 24301, which is year 2025,
        // remainder 1, so February.
        const int64_t index = day.year() * 12 + (day.month() - 1) + months;
        return Moment(date(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, day.day()), time);
    };
    switch (Expression::CheckDatePart(part)) {
    case Expression::DP_YEAR:
        return addMonths(count * 12);
    case Expression::DP_QUARTER:
        return addMonths(count * 3);
    case Expression::DP_MONTH:
        return addMonths(count);
    case Expression::DP_DAYOFYEAR:
    case Expression::DP_DAY:
    case Expression::DP_WEEKDAY:
        return moment + date_duration(count);
    case Expression::DP_WEEK:
        return moment + date_duration(count * 7);
    case Expression::DP_HOUR:
        return moment + hours(count);
    case Expression::DP_MINUTE:
        return moment + minutes(count);
    case Expression::DP_SECOND:
        return moment + seconds(count);
    }
    return std::nullopt;
}

std::optional<int64_t> DateDiff(
    Expression::DatePart part, const Moment &start, const Moment &end, Expression::DateStartOfWeek sow)
{
    const date first = start.date();
    const date last = end.date();
    const int64_t days = DayNumber(last) - DayNumber(first);
    switch (Expression::CheckDatePart(part)) {
    case Expression::DP_YEAR:
        return last.year() - first.year();
    case Expression::DP_QUARTER:
        // Quarters are numbered on across years, so 2023-03-31 to 2023-04-01 is 8094 - 8093 = 1,
        // although one day lies between.
        return (last.year() * 4 + Quarter(last)) - (first.year() * 4 + Quarter(first));
    case Expression::DP_MONTH:
        return (last.year() * 12 + last.month()) - (first.year() * 12 + first.month());
    case Expression::DP_DAYOFYEAR:
    case Expression::DP_DAY:
    case Expression::DP_WEEKDAY:
        return days;
    case Expression::DP_WEEK: {
        const Expression::DateStartOfWeek checked = Expression::CheckStartOfWeek(sow);
        // Moving both days back to their week's start makes the difference a multiple of 7, so the
        // division is exact for negative differences too. With weeks from Sunday, 2022-01-01 goes
        // back to 2021-12-26 and 2022-01-02 stays: 7 / 7 = 1.
        return ((DayNumber(last) - DaysIntoWeek(last, checked)) - (DayNumber(first) - DaysIntoWeek(first, checked))) /
            7;
    }
    case Expression::DP_HOUR:
        // Minutes are left out on purpose of the count: 23:00 to 01:00 the next day is 24 + 1 - 23
        // = 2, and 10:59 to 11:00 is 1.
        return days * 24 + end.time_of_day().hours() - start.time_of_day().hours();
    case Expression::DP_MINUTE:
        return (days * 24 + end.time_of_day().hours() - start.time_of_day().hours()) * 60 +
            end.time_of_day().minutes() - start.time_of_day().minutes();
    case Expression::DP_SECOND:
        return days * 86400 + end.time_of_day().total_seconds() - start.time_of_day().total_seconds();
    }
    return std::nullopt;
}

std::optional<Moment> DateTrunc(Expression::DatePart part, const Moment &moment, Expression::DateStartOfWeek sow)
{
    const date day = moment.date();
    const time_duration time = moment.time_of_day();
    switch (Expression::CheckDatePart(part)) {
    case Expression::DP_YEAR:
        return Moment(date(day.year(), 1, 1));
    case Expression::DP_QUARTER:
        return Moment(date(day.year(), (Quarter(day) - 1) * 3 + 1, 1));
    case Expression::DP_MONTH:
        return Moment(date(day.year(), day.month(), 1));
    case Expression::DP_DAYOFYEAR:
    case Expression::DP_DAY:
    case Expression::DP_WEEKDAY:
        return Midnight(moment);
    case Expression::DP_WEEK:
        // The week's start may lie in the year before: Wednesday 2024-01-03 is 3 days into a week
        // from Sunday and goes back to 2023-12-31.
        return Moment(day - date_duration(DaysIntoWeek(day, Expression::CheckStartOfWeek(sow))));
    case Expression::DP_HOUR:
        return Moment(day, hours(time.hours()));
    case Expression::DP_MINUTE:
        return Moment(day, hours(time.hours()) + minutes(time.minutes()));
    case Expression::DP_SECOND:
        // Rebuilding the time from its whole hours, minutes and seconds drops a fraction of a
        // second.
        return Moment(day, hours(time.hours()) + minutes(time.minutes()) + seconds(time.seconds()));
    }
    return std::nullopt;
}

} // namespace DateReference
