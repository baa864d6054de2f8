/*
 * Reads typed members out of JSON objects, builds objects member by member and writes them as
 * indented text. Incoming text is turned into UTF-8 and parsed under limits into a temporary
 * object, which reaches the caller only on success. The optional readers look a member up by key
 * and answer false when it is absent or of another type; the required readers call them and turn
 * that false into an exception. The writers store through one helper, and a recursive function
 * lays the finished object out as text.
 */
#include "sync/core/JsonHelper.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonLimits.h"
#include "sync/core/SecureString.h"
#include "sync/core/TextHelpers.h"

#include <boost/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace VizoRuze::JsonHelper {

namespace {

using boost::json::kind;
using boost::json::value;

bool ParseUtf8(std::string_view utf8, Object &out)
{
    return CorJson::TryParseBoundedObject(utf8, out);
}

[[noreturn]] void ThrowParseError(const TString &argument)
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 105, argument);
}

[[noreturn]] void ThrowMissingField(const TString &key)
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 112, key);
}

const value *Find(const Object &object, const TString &key)
{
    // The result points into the object, so it holds only until the object is changed or
    // destroyed; null means that the key is absent. A member holding JSON null is found here and
    // refused later by the readers' type checks.
    return object.if_contains(key.toUtf8());
}

void Indent(std::string &out, int level)
{
    out.append(static_cast<size_t>(level) * 4, ' ');
}

void WriteDouble(std::string &out, double number)
{
    // JSON has no NaN or infinity.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns. It
    // gives the shortest digits that read back as the same number, at most 24 characters, so the
    // buffer is large enough: 2.0 comes out as "2" and then gets ".0", while 0.5 and 1e+30 stay as
    // they are.
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out += text;
    // Keep it a real for the reader.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

// The first character goes wherever the text so far ends, since a value follows its key on the
// same line; only members and closing brackets are indented. At level 0 the members get four
// blanks and the closing brace none.
void WriteValue(std::string &out, const value &item, int level)
{
    switch (item.kind()) {
    case kind::object: {
        const Object &object = item.get_object();
        if (object.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        // The comma goes before every member but the first, so that none follows the last one,
        // which JSON does not allow.
        bool first = true;
        for (const auto &member : object) {
            if (!first)
                out += ",\n";
            first = false;
            Indent(out, level + 1);
            // Serialising the key as a JSON string adds the quotes and escapes what needs it, such
            // as a quote inside the name.
            out += boost::json::serialize(boost::json::string_view(member.key()));
            out += ": ";
            WriteValue(out, member.value(), level + 1);
        }
        out += "\n";
        Indent(out, level);
        out += "}";
        return;
    }
    case kind::array: {
        const Array &array = item.get_array();
        if (array.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const value &element : array) {
            if (!first)
                out += ",\n";
            first = false;
            Indent(out, level + 1);
            WriteValue(out, element, level + 1);
        }
        out += "\n";
        Indent(out, level);
        out += "]";
        return;
    }
    case kind::double_:
        WriteDouble(out, item.get_double());
        return;
    default:
        out += boost::json::serialize(item);
        return;
    }
}

void Put(Object &object, const TString &key, value item)
{
    // operator[] adds a null member at the end when the key is new and finds the existing one
    // otherwise; the assignment then fills either.
    object[key.toUtf8()] = std::move(item);
}

boost::json::string ToJsonString(const TString &text)
{
    std::string utf8 = text.toUtf8();
    boost::json::string converted(utf8);
    // The UTF-8 copy may hold a password or token, so it is zeroed before its buffer is freed. The
    // returned string is left for the caller to wipe.
    WipeText(utf8);
    return converted;
}

} // namespace

void WipeStrings(Object &object)
{
    for (auto &member : object)
        WipeStrings(member.value());
}

void WipeStrings(value &item)
{
    if (item.is_string()) {
        boost::json::string &text = item.get_string();
        // Overwritten in place: the string keeps its length and afterwards consists of zero
        // characters.
        WipeBuffer(text.data(), text.size());
    } else if (item.is_object()) {
        WipeStrings(item.get_object());
    } else if (item.is_array()) {
        for (value &element : item.get_array())
            WipeStrings(element);
    }
}

bool TryParseObjectUtf8(std::string_view utf8, Object &out)
{
    // Parsing goes into a local object that is moved out only on success, so a refused text leaves
    // the caller's object as it was, whatever the parser had filled in by then.
    Object parsed;
    if (!ParseUtf8(utf8, parsed))
        return false;
    out = std::move(parsed);
    return true;
}

bool TryParseObject(const TString &text, Object &out)
{
    std::string utf8 = text.toUtf8();
    const bool parsed = TryParseObjectUtf8(utf8, out);
    // Wiped on both outcomes, because text that failed to parse can hold a secret just as well.
    WipeText(utf8);
    return parsed;
}

void ParseObject(const TString &text, Object &out)
{
    if (!TryParseObject(text, out))
        ThrowParseError(text);
}

void ParseObject(const TString &text, Object &out, const TString &argumentText)
{
    if (!TryParseObject(text, out))
        ThrowParseError(argumentText);
}

void ParseObjectUtf8(std::string_view utf8, Object &out, const TString &argumentText)
{
    if (!TryParseObjectUtf8(utf8, out))
        ThrowParseError(argumentText);
}

TString RedactedArgument(const TString &what, size_t characterCount)
{
    return TString(u"<") + what + u", " + TString::number(static_cast<unsigned long long>(characterCount)) +
        u" characters>";
}

std::string ToUtf8String(const Object &object)
{
    std::string out;
    WriteValue(out, value(object), 0);
    return out;
}

TString ToString(const Object &object)
{
    return TString::fromUtf8(ToUtf8String(object));
}

bool TryGetBool(const Object &object, const TString &key, bool &out)
{
    const value *member = Find(object, key);
    if (!member || !member->is_bool())
        return false;
    out = member->get_bool();
    return true;
}

uint32_t GetUnsignedOr(const Object &object, const TString &key, uint32_t fallback)
{
    int32_t number = 0;
    // A negative number is accepted and wraps modulo 2^32: -1 gives 4294967295. The fallback is
    // used when TryGetInt refuses the member, not when the number is 0.
    return TryGetInt(object, key, number) ? static_cast<uint32_t>(number) : fallback;
}

bool TryGetInt(const Object &object, const TString &key, int32_t &out)
{
    const value *member = Find(object, key);
    if (!member)
        return false;
    if (member->is_string()) {
        // Text is not refused here: "42" gives 42, while "abc" gives 0 with true, so a caller
        // cannot tell it from a real 0.
        const boost::json::string &text = member->get_string();
        out = TStringToInt(TString::fromUtf8(std::string_view(text.data(), text.size())));
        return true;
    }
    // An integer beyond 32 bits is the wrong type, not a silently cut value.
    if (member->is_int64()) {
        const int64_t number = member->get_int64();
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(number);
        return true;
    }
    if (member->is_uint64()) {
        // The parser picks the unsigned kind for numbers above the signed 64-bit range, and those
        // fail here; a small one can come from an object built in code.
        const uint64_t number = member->get_uint64();
        if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return false;
        out = static_cast<int32_t>(number);
        return true;
    }
    return false;
}

bool TryGetString(const Object &object, const TString &key, TString &out)
{
    const value *member = Find(object, key);
    if (!member || !member->is_string())
        return false;
    const boost::json::string &text = member->get_string();
    out = TString::fromUtf8(std::string_view(text.data(), text.size()));
    return true;
}

bool TryGetObject(const Object &object, const TString &key, Object &out)
{
    const value *member = Find(object, key);
    if (!member || !member->is_object())
        return false;
    out = member->get_object();
    return true;
}

bool TryGetArray(const Object &object, const TString &key, Array &out)
{
    const value *member = Find(object, key);
    if (!member || !member->is_array())
        return false;
    out = member->get_array();
    return true;
}

bool TryGetStringList(const Object &object, const TString &key, std::vector<TString> &out)
{
    const value *member = Find(object, key);
    if (!member || !member->is_array())
        return false;
    // Elements are added to whatever the list already holds and are not rolled back: ["a", 1]
    // raises the error with "a" already appended. An empty array adds nothing and still counts as
    // present.
    for (const value &element : member->get_array()) {
        if (!element.is_string())
            throw std::runtime_error("JSON value type error: the element of \"" + key.toUtf8() + "\" is not a string");
        const boost::json::string &text = element.get_string();
        out.push_back(TString::fromUtf8(std::string_view(text.data(), text.size())));
    }
    return true;
}

bool TryGetDuration(const Object &object, const TString &key, Duration &out)
{
    TString text;
    if (!TryGetString(object, key, text))
        return false;
    out = DurationFromString(text);
    return true;
}

bool TryGetTime(const Object &object, const TString &key, Time &out)
{
    TString text;
    if (!TryGetString(object, key, text))
        return false;
    out = TimeFromString(text);
    return true;
}

void ThrowUnreadableValue(const TString &key, const TString &valueText)
{
    constexpr size_t kShownCharacters = 64;
    // A value of exactly 64 characters is named whole; one of 100 gives its first 64 and three
    // dots.
    TString shown = valueText.left(kShownCharacters);
    if (valueText.size() > kShownCharacters)
        shown += u"...";
    ThrowParseError(TString(u"\"") + key + u"\": \"" + shown + u"\"");
}

bool TryReadDuration(const Object &object, const TString &key, Duration &out)
{
    TString text;
    if (!TryGetString(object, key, text))
        return false;
    try {
        out = DurationFromString(text);
    } catch (const std::exception &) {
        // This call does not return, so the final return is reached only with a duration that was
        // read.
        ThrowUnreadableValue(key, text);
    }
    return true;
}

bool TryReadTime(const Object &object, const TString &key, Time &out)
{
    TString text;
    if (!TryGetString(object, key, text))
        return false;
    // The names are compared before parsing because TimeFromString accepts only a numeric date and
    // would refuse them. Each name is produced by TimeToString itself, so that reader and writer
    // cannot drift apart.
    for (const auto special :
        {boost::date_time::not_a_date_time, boost::date_time::pos_infin, boost::date_time::neg_infin}) {
        const Time value(special);
        if (text == TimeToString(value)) {
            out = value;
            return true;
        }
    }
    try {
        out = TimeFromString(text);
    } catch (const std::exception &) {
        ThrowUnreadableValue(key, text);
    }
    return true;
}

Time ReadTime(const Object &object, const TString &key)
{
    Time result;
    // Two failures stay apart: an absent or non-string member comes back as false and raises (0,
    // 112), while a text that is no time has already raised (0, 105) inside TryReadTime.
    if (!TryReadTime(object, key, result))
        ThrowMissingField(key);
    return result;
}

bool GetBool(const Object &object, const TString &key)
{
    bool result = false;
    if (!TryGetBool(object, key, result))
        ThrowMissingField(key);
    return result;
}

int32_t GetInt(const Object &object, const TString &key)
{
    int32_t result = 0;
    if (!TryGetInt(object, key, result))
        ThrowMissingField(key);
    return result;
}

TString GetString(const Object &object, const TString &key)
{
    TString result;
    if (!TryGetString(object, key, result))
        ThrowMissingField(key);
    return result;
}

void GetStringList(const Object &object, const TString &key, std::vector<TString> &out)
{
    // Only false becomes (0, 112); the std::runtime_error for an element that is not a string
    // passes through unchanged.
    if (!TryGetStringList(object, key, out))
        ThrowMissingField(key);
}

void AddString(Object &object, const TString &key, const TString &value)
{
    Put(object, key, ToJsonString(value));
}

void AddBool(Object &object, const TString &key, bool value)
{
    // The parameter hides the type name value, so the type is written out in full.
    Put(object, key, boost::json::value(value));
}

void AddInt(Object &object, const TString &key, int32_t value)
{
    Put(object, key, boost::json::value(static_cast<int64_t>(value)));
}

void AddObject(Object &object, const TString &key, const Object &value)
{
    Put(object, key, boost::json::value(value));
}

void AddArray(Object &object, const TString &key, const Array &value)
{
    Put(object, key, boost::json::value(value));
}

void AddStringList(Object &object, const TString &key, const std::vector<TString> &values)
{
    Array array;
    array.reserve(values.size());
    // An empty list is stored as an empty array rather than left out, so TryGetStringList finds
    // the member and returns true.
    for (const TString &text : values)
        array.emplace_back(ToJsonString(text));
    Put(object, key, boost::json::value(std::move(array)));
}

void AddDuration(Object &object, const TString &key, const Duration &value)
{
    // Kept as text, such as "01:30:00" for ninety minutes, which is what TryGetDuration and
    // TryReadDuration expect.
    AddString(object, key, DurationToString(value));
}

} // namespace VizoRuze::JsonHelper
