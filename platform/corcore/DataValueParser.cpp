/*
 * Reads text back into a value of a type the caller names. ParseGeneric looks for the marker of a
 * special value first, and only then reads the text by type. The helpers report unreadable text as
 * an empty optional, and the public methods decide what it becomes: an exception or an error
 * value. ParseInteger shares the integer reader but knows neither markers nor NULL.
 */
#include "platform/corcore/DataValueParser.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace {

// The text as ASCII, or nothing when it holds anything else (numbers and dates are ASCII).
std::optional<std::string> ToAscii(const TString &text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t ch : text) {
        // Cutting a wider unit down to a char could make a digit of it: U+0131 would become 0x31,
        // which is '1'.
        if (ch > 0x7F)
            return std::nullopt;
        ascii.push_back(static_cast<char>(ch));
    }
    return ascii;
}

// A number in the C locale's form, as std::from_chars reads it, with an optional leading '+'.
template<typename Number>
std::optional<Number> FromChars(const TString &trimmed)
{
    const std::optional<std::string> ascii = ToAscii(trimmed);
    if (!ascii || ascii->empty())
        return std::nullopt;
    const char *begin = ascii->data();
    const char *end = begin + ascii->size();
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped here. A lone "+"
    // then leaves nothing to read and is refused below.
    if (*begin == '+')
        ++begin;
    // Digits, a sign or a point must come first: from_chars would read the words "nan" and "inf"
    // itself, and "+-1" is no number.
    if (begin == end ||
        !((*begin >= '0' && *begin <= '9') || *begin == '.' || (*begin == '-' && begin == ascii->data())))
        return std::nullopt;
    Number value{};
    const std::from_chars_result read = std::from_chars(begin, end, value);
    // The whole text has to be used up: "12abc" stops at the 'a', and "12.5" read as an integer
    // stops at the point. A number out of range is refused too, not clamped.
    if (read.ec != std::errc() || read.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<int64_t> ReadInteger(const TString &text)
{
    return FromChars<int64_t>(text.trimmed());
}

std::optional<double> ReadReal(const TString &text)
{
    const TString trimmed = text.trimmed();
    // The words are matched before FromChars, which refuses any text that starts with a letter.
    if (trimmed.EqualsNoCase(u"NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (trimmed.EqualsNoCase(u"Infinity") || trimmed.EqualsNoCase(u"+Infinity") || trimmed.EqualsNoCase(u"inf"))
        return std::numeric_limits<double>::infinity();
    if (trimmed.EqualsNoCase(u"-Infinity") || trimmed.EqualsNoCase(u"-inf"))
        return -std::numeric_limits<double>::infinity();
    return FromChars<double>(trimmed);
}

std::optional<bool> ReadBool(const TString &text)
{
    // Of the numbers only "1" and "0" are accepted; "2" is no boolean, though GetBool counts a
    // nonzero integer as true.
    const TString trimmed = text.trimmed();
    if (trimmed.EqualsNoCase(u"true") || trimmed == u"1")
        return true;
    if (trimmed.EqualsNoCase(u"false") || trimmed == u"0")
        return false;
    return std::nullopt;
}

// "%null%" and "%special:<kind>%", as the formatter writes special values.
std::optional<uint8_t> ReadSpecialKind(const TString &text)
{
    // The match is exact, without trimming or ignoring case, so " %null%" is not a marker.
    if (text == DataValueFormatter::s_nullText)
        return DataValueTypes::SPECIAL_NULL;
    const TString prefix(u"%special:");
    // The size test asks for at least one character between prefix and closing '%'. "%special:%"
    // has 10 characters, the prefix 9, so it is refused; "%special:7%" has 11 and leaves "7".
    if (!text.startsWith(prefix) || !text.endsWith(u"%") || text.size() <= prefix.size() + 1)
        return std::nullopt;
    bool ok = false;
    const int kind = text.mid(prefix.size(), text.size() - prefix.size() - 1).toInt(&ok);
    // Kind 0 means not special, which MakeSpecial does not accept, and 255 is the most the
    // one-byte kind can hold.
    if (!ok || kind <= 0 || kind > 255)
        return std::nullopt;
    return static_cast<uint8_t>(kind);
}

std::optional<DataValue> ReadValue(
    DataType type, const Collation &collation, int8_t precision, int8_t scale, const TString &text)
{
    // Strings are handled before the blank test below, so an empty or blank string stays a string
    // instead of turning into NULL. The text "%%null%" gives the string "%null%".
    if (type == DT_STRING) {
        // One leading '%' was added by the formatter to keep the text apart from special values.
        if (text.startsWith(u"%%"))
            return DataValue(collation, text.mid(1));
        return DataValue(collation, text);
    }
    // For every type but a string, blank text means NULL and is not an error.
    if (text.trimmed().empty())
        return DataValue::MakeNull(type);
    switch (type) {
    case DT_INTEGER:
        if (const std::optional<int64_t> value = ReadInteger(text))
            return DataValue(*value);
        return std::nullopt;
    case DT_REAL:
        if (const std::optional<double> value = ReadReal(text)) {
            DataValue real;
            // The text carries no precision or scale, so they come from the caller.
            real.SetDecimal(*value, precision, scale);
            return real;
        }
        return std::nullopt;
    case DT_BOOLEAN:
        if (const std::optional<bool> value = ReadBool(text))
            return DataValue(*value);
        return std::nullopt;
    case DT_DATE:
    case DT_DATETIME: {
        DateTime value;
        if (!DateTime::ParseDateTimeTryAllFormats(text, value))
            return std::nullopt;
        // For DT_DATE the constructor drops any time of day that the text contained.
        return DataValue(value, type);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

DataValue DataValueParser::ParseGeneric(
    DataType type, const Collation &collation, int8_t precision, int8_t scale, const TString &text, bool throwOnError)
{
    // Comes first for every type, strings included. That is unambiguous for formatted text,
    // because a real string starting with '%' was written with a second one.
    if (const std::optional<uint8_t> kind = ReadSpecialKind(text))
        return DataValue::MakeSpecial(*kind, type);
    if (std::optional<DataValue> value = ReadValue(type, collation, precision, scale, text))
        return *std::move(value);
    if (throwOnError) {
        // A type number without a name in the table is shown as the number itself.
        const auto name = DataValueFormatter::sDataTypeEncodings.find(static_cast<int32_t>(type));
        const TString typeName = name == DataValueFormatter::sDataTypeEncodings.end()
            ? TString::number(static_cast<int>(type))
            : name->second;
        throw CorvaneException(TFormatString(u"The text is not a value of type %1").arg(typeName));
    }
    // The error value keeps the requested type, and callers can tell it from NULL by its kind.
    return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, type);
}

// Blank text raises the exception here, whereas ParseGeneric turns it into a NULL integer.
int64_t DataValueParser::ParseInteger(const TString &text)
{
    if (const std::optional<int64_t> value = ReadInteger(text))
        return *value;
    throw CorvaneException(u"The text is not a 64-bit integer");
}
