#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace VizoRuze::JsonHelper {

using Object = boost::json::object;
using Array = boost::json::array;

// True, with the object copied out, only when the text parses and is an object; otherwise the
// output is untouched. C and C++ comments are allowed; size and depth are limited (JsonLimits.h).
bool TryParseObject(const TString &text, Object &out);
bool TryParseObjectUtf8(std::string_view utf8, Object &out);
// As TryParseObject, raising (0, 105) on failure. The exception's argument is the whole text unless
// the caller passes one: callers parsing text that may hold a secret pass a redacted description.
void ParseObject(const TString &text, Object &out);
void ParseObject(const TString &text, Object &out, const TString &argumentText);
void ParseObjectUtf8(std::string_view utf8, Object &out, const TString &argumentText);
// A redacted argument for a parse failure: "<" + what + ", N characters>".
TString RedactedArgument(const TString &what, size_t characterCount);

// Zeros over every string of the value (member names stay): parsed or built JSON that held a secret
// is wiped before it is released.
void WipeStrings(boost::json::value &value);
void WipeStrings(Object &object);

// Wipes the object's strings when the scope ends, also when it ends by an exception.
class WipedOnExit
{
public:
    explicit WipedOnExit(Object &object) : m_object(object) { }
    ~WipedOnExit() { WipeStrings(m_object); }
    WipedOnExit(const WipedOnExit &) = delete;
    WipedOnExit &operator=(const WipedOnExit &) = delete;

private:
    Object &m_object;
};

// The one layout every writer uses: members in insertion order, four blanks per level.
TString ToString(const Object &object);
std::string ToUtf8String(const Object &object);

// Optional readers: true and the output written only when the member exists with the expected
// type; otherwise false and the output keeps its value.
bool TryGetBool(const Object &object, const TString &key, bool &out);
// An integer member within 32 bits, or a string member read as a decimal number (0 when it is none).
bool TryGetInt(const Object &object, const TString &key, int32_t &out);
// TryGetInt's number as the service's unsigned identifiers and codes are kept, else the fallback.
uint32_t GetUnsignedOr(const Object &object, const TString &key, uint32_t fallback);
bool TryGetString(const Object &object, const TString &key, TString &out);
bool TryGetObject(const Object &object, const TString &key, Object &out);
bool TryGetArray(const Object &object, const TString &key, Array &out);
// Appends each element; an element that is not a string raises std::runtime_error.
bool TryGetStringList(const Object &object, const TString &key, std::vector<TString> &out);
// A string member read as HH:MM:SS; an unreadable text raises std::exception.
bool TryGetDuration(const Object &object, const TString &key, Duration &out);
// A string member read as a UTC time; an unreadable text raises std::exception.
bool TryGetTime(const Object &object, const TString &key, Time &out);

// Record readers: as TryGetDuration and TryGetTime, but a text that cannot be read raises (0, 105)
// naming the member, so that a record's reader meets only the typed failure. Times also take the
// names TimeToString gives special values ("not-a-date-time", "+infinity", "-infinity"), so that a
// record written with one reads back.
bool TryReadDuration(const Object &object, const TString &key, Duration &out);
bool TryReadTime(const Object &object, const TString &key, Time &out);
// Required: a missing or mistyped member raises (0, 112).
Time ReadTime(const Object &object, const TString &key);
// Raises (0, 105) for a member whose value cannot be read. Only the start of the value is named:
// the text may be long.
[[noreturn]] void ThrowUnreadableValue(const TString &key, const TString &valueText);

// Required readers: a missing or mistyped member raises (0, 112) naming the key.
bool GetBool(const Object &object, const TString &key);
int32_t GetInt(const Object &object, const TString &key);
TString GetString(const Object &object, const TString &key);
void GetStringList(const Object &object, const TString &key, std::vector<TString> &out);

// Writers append one member at the end. JSON members are unique here: adding a key again replaces
// its value in place (a reader could not tell two members of one name apart).
void AddString(Object &object, const TString &key, const TString &value);
void AddBool(Object &object, const TString &key, bool value);
void AddInt(Object &object, const TString &key, int32_t value);
void AddObject(Object &object, const TString &key, const Object &value);
void AddArray(Object &object, const TString &key, const Array &value);
void AddStringList(Object &object, const TString &key, const std::vector<TString> &values);
void AddDuration(Object &object, const TString &key, const Duration &value);

} // namespace VizoRuze::JsonHelper
