#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class DateTime;

namespace TLog {

// A structured log value: named text members, kept in the order of the map it was made from.
class Object
{
public:
    using Members = std::vector<std::pair<TString, TString>>;

    static std::shared_ptr<const Object> Make(const std::map<TString, TString> &members);
    const Members &GetMembers() const { return m_members; }

private:
    explicit Object(Members members) : m_members(std::move(members)) { }
    Members m_members;
};

// One entry of a structured log: a name, a value and the time it was made.
class Event
{
public:
    Event(TString name, std::shared_ptr<const Object> value);

    const TString &GetName() const { return m_name; }
    const std::shared_ptr<const Object> &GetValue() const { return m_value; }
    const TString &GetTimestamp() const { return m_timestamp; }

    // "YYYY-MM-DDTHH:MM:SS.mmmmmm" in UTC.
    static TString FormatTimestamp(const DateTime &time);

private:
    TString m_name;
    std::shared_ptr<const Object> m_value;
    TString m_timestamp;
};

} // namespace TLog
