/*
 * Stores a catalogue message, as id, arguments and two formats, with its time, and converts it to
 * and from JSON. ToJson and FromJson are virtual, so derived records add their own members around
 * these. Reading goes through local variables first, so a failed read leaves the object as it was.
 */
#include "sync/records/ErrorInformation.h"

#include "sync/core/ExceptionFactory.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kErrorIdKey(u"errorId");
const TString kErrorArgumentsKey(u"errorArguments");
const TString kErrorFormatKey(u"errorFormat");
const TString kErrorFormatUsKey(u"errorFormatUs");
const TString kErrorTimeKey(u"errorTime");

// An element that is not a text is a typed failure, like any other unreadable value.
std::vector<TString> ReadArguments(const JsonHelper::Object &object)
{
    JsonHelper::Array elements;
    // The list itself is required, but it may be empty: an empty array gives no arguments, while a
    // missing one raises.
    if (!JsonHelper::TryGetArray(object, kErrorArgumentsKey, elements))
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 112, kErrorArgumentsKey);
    std::vector<TString> arguments;
    for (const boost::json::value &element : elements) {
        if (!element.is_string())
            JsonHelper::ThrowUnreadableValue(kErrorArgumentsKey, TString(u"an element that is not a string"));
        // The length is passed along, so the conversion does not depend on a terminating zero, and
        // an argument with an embedded zero character is not cut short.
        const boost::json::string &text = element.get_string();
        arguments.push_back(TString::fromUtf8(std::string_view(text.data(), text.size())));
    }
    return arguments;
}

} // namespace

ErrorInformation::ErrorInformation() : m_errorId(0)
{ }

ErrorInformation::ErrorInformation(uint32_t errorId, const std::vector<TString> &errorArguments,
    const TString &errorFormat, const TString &errorFormatUs, const Time &errorTime)
    : m_errorId(errorId)
    , m_errorArguments(errorArguments)
    , m_errorFormat(errorFormat)
    , m_errorFormatUs(errorFormatUs)
    , m_errorTime(errorTime)
{ }

ErrorInformation::~ErrorInformation() = default;

TString ErrorInformation::ToJsonText() const
{
    JsonHelper::Object object;
    // A virtual call: for a derived record the text also holds the derived members.
    ToJson(object);
    return JsonHelper::ToString(object);
}

void ErrorInformation::ToJson(JsonHelper::Object &object) const
{
    // The id goes out as a signed number and FromJson casts it back, so 4294967295 is written as
    // -1 and read as 4294967295 again.
    JsonHelper::AddInt(object, kErrorIdKey, static_cast<int32_t>(m_errorId));
    JsonHelper::AddStringList(object, kErrorArgumentsKey, m_errorArguments);
    JsonHelper::AddString(object, kErrorFormatKey, m_errorFormat);
    JsonHelper::AddString(object, kErrorFormatUsKey, m_errorFormatUs);
    JsonHelper::AddString(object, kErrorTimeKey, TimeToString(m_errorTime));
}

void ErrorInformation::FromJson(const JsonHelper::Object &object)
{
    // The members are read in this order, so when several are bad, the first of them decides which
    // exception is raised.
    const uint32_t errorId = static_cast<uint32_t>(JsonHelper::GetInt(object, kErrorIdKey));
    std::vector<TString> arguments = ReadArguments(object);
    TString format = JsonHelper::GetString(object, kErrorFormatKey);
    TString formatUs = JsonHelper::GetString(object, kErrorFormatUsKey);
    const Time errorTime = JsonHelper::ReadTime(object, kErrorTimeKey);
    // Nothing changes until every member has been read.
    m_errorId = errorId;
    m_errorArguments = std::move(arguments);
    m_errorFormat = std::move(format);
    m_errorFormatUs = std::move(formatUs);
    m_errorTime = errorTime;
}

} // namespace VizoRuze
