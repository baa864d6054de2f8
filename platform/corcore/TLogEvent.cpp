/*
 * Builds log values and stamps an event with the UTC time when it is constructed, not when it is
 * written.
 */
#include "platform/corcore/TLogEvent.h"

#include "platform/corcore/DateTime.h"

namespace TLog {

std::shared_ptr<const Object> Object::Make(const std::map<TString, TString> &members)
{
    // make_shared could not reach the private constructor.
    return std::shared_ptr<const Object>(new Object(Members(members.begin(), members.end())));
}

Event::Event(TString name, std::shared_ptr<const Object> value)
    : m_name(std::move(name)), m_value(std::move(value)), m_timestamp(FormatTimestamp(DateTime::GetUniversalTime()))
{ }

TString Event::FormatTimestamp(const DateTime &time)
{
    return time.Format(TString(u"%Y-%m-%dT%H:%M:%S.%f"));
}

} // namespace TLog
