#pragma once

#include "platform/corsys/TString.h"

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <boost/date_time/posix_time/ptime.hpp>

namespace VizoRuze {

// A point in time in UTC with microsecond resolution, special values included.
using Time = boost::posix_time::ptime;
using Duration = boost::posix_time::time_duration;

// Now, in whole seconds.
Time GetUtcNow();
// Local time of that UTC time minus the UTC time.
Duration GetUtcOffset(const Time &utc);
// "GMT", or "GMT" with the local offset as +hhmm or -hhmm, as the service expects the client's zone.
TString GetTimeZoneId();

// YYYY-MM-DDTHH:MM:SS with six fraction digits only when not zero; a special value gives its name.
TString TimeToString(const Time &time);
// Reads YYYY-MM-DD HH:MM:SS[.fraction], with 'T' or a blank between date and time; the time is UTC.
// A zone designator, a day the month does not have, or any other text raises std::invalid_argument,
// never a shifted time.
Time TimeFromString(const TString &text);
// HH:MM:SS (hours not wrapped) with six fraction digits only when not zero; "-" for negative spans.
TString DurationToString(const Duration &duration);
// An optional minus, then hours, minutes, seconds and a fraction separated by any of "-:,.".
// Any other text raises std::invalid_argument.
Duration DurationFromString(const TString &text);

} // namespace VizoRuze
