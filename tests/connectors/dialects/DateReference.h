#pragma once

// The expected results of the five date functions for every date part and start of week, worked
// out with boost::gregorian from what the dialects' formulas state: weeks of a year numbered from
// 1, the week holding January 1 being week 1 and each week starting on the chosen day; a weekday
// numbered from 1 on the start of the week; differences counting the boundaries of the part that
// lie between the two dates (by week: each date moved back to the start of its week, whole days
// divided by 7). A result no formula states (the name of a month or weekday, adding months to a
// day past the 28th) is none: the reference stays silent there rather than guess.
//
// A dialect's probe compares what the server computes from its formulas with these, for each of
// Dates() and each start of week 0 (Sunday) to 6 (Saturday).
#include "platform/corquery/ExpressionFunction.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace DateReference {

using Moment = boost::posix_time::ptime;

// About forty dates: year ends and starts, leap days, Sundays and Saturdays, the platform's day
// zeros 1899-12-30 and 1900-01-01, and times of day across the day.
const std::vector<Moment> &Dates();

std::optional<int64_t> DatePart(Expression::DatePart part, const Moment &date, Expression::DateStartOfWeek sow);
std::optional<std::string> DateName(Expression::DatePart part, const Moment &date, Expression::DateStartOfWeek sow);
std::optional<Moment> DateAdd(Expression::DatePart part, int64_t count, const Moment &date);
std::optional<int64_t> DateDiff(
    Expression::DatePart part, const Moment &start, const Moment &end, Expression::DateStartOfWeek sow);
std::optional<Moment> DateTrunc(Expression::DatePart part, const Moment &date, Expression::DateStartOfWeek sow);

} // namespace DateReference
