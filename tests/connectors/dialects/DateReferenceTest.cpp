// The date reference itself, against dates worked out by hand from a calendar: the dialects'
// probes trust it, so its week numbers and differences are checked here first.
#include "tests/connectors/dialects/DateReference.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

namespace {

using namespace DateReference;
using boost::gregorian::date;

// Whole hours are enough for most checks here; the one that needs minutes and seconds builds its
// Moment directly.
Moment Day(int year, int month, int day, int hour = 0)
{
    return Moment(date(year, month, day), boost::posix_time::hours(hour));
}

TEST(DialectFrameworkDateReference, WeeksStartOnTheChosenDayAndWeekOneHoldsJanuaryFirst)
{
    // 2024-01-01 is a Monday, 2023-01-01 a Sunday, 2022-01-01 a Saturday.
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2024, 1, 1), 0), 1);
    // January 7 is a Sunday, so it opens week 2 when weeks start on Sunday and, in the next check,
    // closes week 1 when they start on Monday.
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2024, 1, 7), 0), 2);
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2024, 1, 7), 1), 1);
    // Day 366 of a year whose January 1 is one day into its week: (6 + 366 + 1) / 7 = 53.
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2024, 12, 31), 0), 53);
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2022, 1, 1), 0), 1);
    // Week 1 is a single day here, because January 1 is the Saturday that ends its week.
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2022, 1, 2), 0), 2);
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2022, 1, 2), 1), 1);
    // The year begins on the chosen Saturday, so its 365 days fill 52 weeks and the last day
    // stands alone in week 53: (6 + 365 + 0) / 7.
    EXPECT_EQ(DatePart(Expression::DP_WEEK, Day(2022, 12, 31), 6), 53);
    EXPECT_EQ(DatePart(Expression::DP_WEEKDAY, Day(2023, 1, 1), 0), 1);
    // The same Sunday is weekday 1 or 7 depending on the start: (0 - 1 + 7) % 7 + 1 = 7 for weeks
    // from Monday.
    EXPECT_EQ(DatePart(Expression::DP_WEEKDAY, Day(2023, 1, 1), 1), 7);
    EXPECT_EQ(DatePart(Expression::DP_WEEKDAY, Day(2022, 1, 1), 6), 1);
    EXPECT_EQ(DatePart(Expression::DP_DAYOFYEAR, Day(2024, 12, 31), 0), 366);
    EXPECT_EQ(DatePart(Expression::DP_QUARTER, Day(2023, 10, 1), 0), 4);
    EXPECT_EQ(DateName(Expression::DP_QUARTER, Day(2023, 3, 31), 0), std::optional<std::string>("1"));
    EXPECT_EQ(DateName(Expression::DP_MONTH, Day(2023, 3, 31), 0), std::nullopt);
}

TEST(DialectFrameworkDateReference, DifferencesCountTheBoundariesBetween)
{
    // From Saturday to the next day: one week boundary when weeks start on Sunday, none on Monday.
    EXPECT_EQ(DateDiff(Expression::DP_WEEK, Day(2022, 1, 1), Day(2022, 1, 2), 0), 1);
    EXPECT_EQ(DateDiff(Expression::DP_WEEK, Day(2022, 1, 1), Day(2022, 1, 2), 1), 0);
    // Swapping the two dates must change the sign and nothing else.
    EXPECT_EQ(DateDiff(Expression::DP_WEEK, Day(2022, 1, 2), Day(2022, 1, 1), 0), -1);
    EXPECT_EQ(DateDiff(Expression::DP_YEAR, Day(2023, 12, 31), Day(2024, 1, 1), 0), 1);
    EXPECT_EQ(DateDiff(Expression::DP_QUARTER, Day(2023, 3, 31), Day(2023, 4, 1), 0), 1);
    // Two month boundaries are crossed, though only 30 days lie between the dates.
    EXPECT_EQ(DateDiff(Expression::DP_MONTH, Day(2024, 1, 31), Day(2024, 3, 1), 0), 2);
    // The two day zeros are two days apart, which a dialect's formula may have to allow for.
    EXPECT_EQ(DateDiff(Expression::DP_DAY, Day(1899, 12, 30), Day(1900, 1, 1), 0), 2);
    EXPECT_EQ(DateDiff(Expression::DP_HOUR, Day(2024, 1, 1, 23), Day(2024, 1, 2, 1), 0), 2);
    EXPECT_EQ(DateDiff(Expression::DP_SECOND, Day(2024, 1, 1), Day(2024, 1, 2), 0), 86400);
}

TEST(DialectFrameworkDateReference, TruncationAndAdditionStayWithinWhatIsStated)
{
    EXPECT_EQ(DateTrunc(Expression::DP_WEEK, Day(2024, 1, 3, 5), 0), Day(2023, 12, 31));
    EXPECT_EQ(DateTrunc(Expression::DP_WEEK, Day(2024, 1, 3, 5), 1), Day(2024, 1, 1));
    // June is in quarter 2, whose first month is (2 - 1) * 3 + 1 = 4.
    EXPECT_EQ(DateTrunc(Expression::DP_QUARTER, Day(2024, 6, 30, 18), 0), Day(2024, 4, 1));
    EXPECT_EQ(
        DateTrunc(Expression::DP_HOUR, Moment(date(2024, 6, 30), boost::posix_time::time_duration(18, 45, 30)), 0),
        Day(2024, 6, 30, 18));
    // The 28th is the last day for which DateAdd answers by months; this case also carries into
    // the next year.
    EXPECT_EQ(DateAdd(Expression::DP_QUARTER, 1, Day(2024, 11, 28)), Day(2025, 2, 28));
    // Seven days back from March 3 passes February 29; in an ordinary year the result would be
    // February 24.
    EXPECT_EQ(DateAdd(Expression::DP_WEEK, -1, Day(2024, 3, 3)), Day(2024, 2, 25));
    // No formula says what a month after January 31 is.
    EXPECT_EQ(DateAdd(Expression::DP_MONTH, 1, Day(2024, 1, 31)), std::nullopt);
    EXPECT_EQ(Dates().size(), 41u);
}

TEST(DialectFrameworkDateReference, EveryFunctionPartAndStartOfWeekAnswersForEveryDate)
{
    size_t answered = 0;
    for (const Moment &moment : Dates()) {
        for (int part = 0; part < 10; ++part) {
            const auto datePart = static_cast<Expression::DatePart>(part);
            for (Expression::DateStartOfWeek sow = 0; sow <= 6; ++sow) {
                answered += DatePart(datePart, moment, sow).has_value();
                answered += DateName(datePart, moment, sow).has_value();
                answered += DateDiff(datePart, Dates().front(), moment, sow).has_value();
                answered += DateTrunc(datePart, moment, sow).has_value();
            }
            // DateAdd takes no start of week, so it is called once for each part, outside the
            // inner loop.
            answered += DateAdd(datePart, 5, moment).has_value();
        }
    }
    // DatePart, DateDiff and DateTrunc answering each time give exactly 41 * 10 * 7 * 3 = 8610, so
    // passing needs answers from DateName or DateAdd as well. Those two return none for some parts
    // and days, hence a lower bound and no exact count.
    EXPECT_GT(answered, 41u * 10 * 7 * 3);
    EXPECT_THROW(DatePart(static_cast<Expression::DatePart>(10), Dates().front(), 0), LogicException);
    // The part has to be one that reads the start of week: with a year, for example, DatePart
    // would ignore the invalid start and not throw.
    EXPECT_THROW(DatePart(Expression::DP_WEEK, Dates().front(), Expression::DSW_INVALID), LogicException);
}

} // namespace
