#include "sync/core/Time.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdint>
#include <ctime>
#include <regex>
#include <stdexcept>

namespace VizoRuze {

namespace {

// The shapes the date library reads correctly. Anything else is refused before it gets there: it
// would read a trailing "-05:00" as fraction digits and yield a shifted time.
// Longer than any text of those shapes; a longer one is refused before the matcher, which
// recurses per character, sees it.
constexpr size_t kMaxTimeTextLength = 64;
// The most hours the pattern reads: "999999999:59:30" would add up to more, and a duration that the
// writer then writes with ten digits would no longer read back from the configuration file.
constexpr int64_t kMaxDurationHours = 999999999;

const std::regex &TimePattern()
{
    static const std::regex pattern(R"(^\d{4}-\d{2}-\d{2} ([01]?\d|2[0-3]):[0-5]\d(:[0-5]\d(\.\d{1,9})?)?$)");
    return pattern;
}

const std::regex &DurationPattern()
{
    static const std::regex pattern(R"(^-?\d{1,9}([-:,.]\d{1,9}){0,3}$)");
    return pattern;
}

} // namespace

Time GetUtcNow()
{
    return boost::posix_time::from_time_t(std::time(nullptr));
}

Duration GetUtcOffset(const Time &utc)
{
    using Adjustor = boost::date_time::c_local_adjustor<Time>;
    return Adjustor::utc_to_local(utc) - utc;
}

TString GetTimeZoneId()
{
    const Duration offset = GetUtcOffset(GetUtcNow());
    const long long totalSeconds = offset.total_seconds();
    TString text(u"GMT");
    if (totalSeconds == 0)
        return text;
    text.push_back(totalSeconds < 0 ? u'-' : u'+');
    const long long magnitude = totalSeconds < 0 ? -totalSeconds : totalSeconds;
    const long long hours = magnitude / 3600;
    const long long minutes = (magnitude / 60) % 60;
    text.append(TString::number(hours, 10, 2, u'0'));
    text.append(TString::number(minutes, 10, 2, u'0'));
    return text;
}

TString TimeToString(const Time &time)
{
    return TString::fromUtf8(boost::posix_time::to_iso_extended_string(time));
}

Time TimeFromString(const TString &text)
{
    TString spaced = text;
    for (char16_t &ch : spaced) {
        if (ch == u'T')
            ch = u' ';
    }
    const std::string ascii = spaced.toUtf8();
    if (ascii.size() > kMaxTimeTextLength || !std::regex_match(ascii, TimePattern()))
        throw std::invalid_argument("Not a time of the form YYYY-MM-DD HH:MM:SS: " + ascii.substr(0, 64));
    try {
        return boost::posix_time::time_from_string(ascii);
    } catch (const std::exception &error) {
        // The date library's own errors (out_of_range for "2023-02-29", bad_lexical_cast for
        // numbers past its range) become ours, so that a reader meets one kind of refusal.
        throw std::invalid_argument("Not a valid time: " + ascii.substr(0, 64) + " (" + error.what() + ")");
    }
}

TString DurationToString(const Duration &duration)
{
    return TString::fromUtf8(boost::posix_time::to_simple_string(duration));
}

Duration DurationFromString(const TString &text)
{
    const std::string ascii = text.toUtf8();
    if (ascii.size() > kMaxTimeTextLength || !std::regex_match(ascii, DurationPattern()))
        throw std::invalid_argument("Not a duration of the form HH:MM:SS: " + ascii.substr(0, 64));
    Duration duration;
    try {
        duration = boost::posix_time::duration_from_string(ascii);
    } catch (const std::exception &error) {
        throw std::invalid_argument("Not a valid duration: " + ascii.substr(0, 64) + " (" + error.what() + ")");
    }
    if (duration.is_special() || duration.hours() > kMaxDurationHours || duration.hours() < -kMaxDurationHours)
        throw std::invalid_argument("Not a duration within 999999999 hours: " + ascii.substr(0, 64));
    return duration;
}

} // namespace VizoRuze
