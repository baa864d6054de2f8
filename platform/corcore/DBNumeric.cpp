/*
 * Decides whether database numbers fit a 64-bit integer or a double, and reads such numbers from
 * text. Text is first brought to an ASCII form with '.' as the decimal point, then parsed into a
 * canonical Decimal. Integers are written out again from that Decimal, which makes exponents and
 * fractions readable as integers; doubles are read from the ASCII text directly. The truncation
 * checks compare the Decimal with what the binary type can hold. std::from_chars does the
 * conversions, so the process's C locale has no influence.
 */
#include "platform/corcore/DBNumeric.h"

#include "platform/corcore/LocaleDB.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

// Any decimal number of up to 15 significant digits survives the way into a double and back.
constexpr int kDoubleDecimalDigits = 15;
// The largest value, 9223372036854775807, has 19 digits.
constexpr int kInt64DecimalDigits = 19;
// Longer texts are no number a database writes; they are refused before they are scanned.
constexpr std::size_t kLongestNumberText = 400;
// Far beyond any double; keeps the exponent arithmetic below in range.
constexpr long kLargestExponent = 100000;

// A decimal number as digits and a power of ten: value = digits x 10^exponent, the digits without
// leading or trailing zeros (none for zero).
struct Decimal
{
    bool negative = false;
    std::string digits;
    long exponent = 0;

    // Comparing the members is enough because the form is canonical: "1.50" and "1.5" both become
    // the digits "15" with exponent -1.
    bool operator==(const Decimal &other) const
    {
        return negative == other.negative && digits == other.digits && exponent == other.exponent;
    }
};

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Reads "[-]digits[.digits][(e|E)[+|-]digits]", at least one mantissa digit; nothing else.
std::optional<Decimal> ParseDecimal(const std::string &text)
{
    Decimal number;
    std::size_t at = 0;
    // A leading '+' is taken as well and leaves the number positive.
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        number.negative = text[at++] == '-';
    std::string digits;
    long fractionDigits = 0;
    bool seenPoint = false;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (IsDigit(ch)) {
            digits.push_back(ch);
            fractionDigits += seenPoint ? 1 : 0;
        } else if (ch == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // Catches the empty text, a lone sign and a lone point.
    if (digits.empty())
        return std::nullopt;
    long exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const char *first = text.data() + at;
        // std::from_chars reads a '-' but refuses a '+', so the plus is stepped over.
        if (at < text.size() && text[at] == '+')
            ++first;
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), exponent);
        if (error != std::errc() || end == first || exponent > kLargestExponent || exponent < -kLargestExponent)
            return std::nullopt;
        at = static_cast<std::size_t>(end - text.data());
    }
    if (at != text.size())
        return std::nullopt;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    // Each zero becomes the same value, without sign or exponent, so "-0", "0.00" and "0e5"
    // compare equal.
    if (firstNonZero == std::string::npos)
        return Decimal{};
    const std::size_t lastNonZero = digits.find_last_not_of('0');
    number.digits = digits.substr(firstNonZero, lastNonZero - firstNonZero + 1);
    // Dropped trailing zeros go into the exponent. "1200.50" has the digits "120050" with two
    // after the point; the last nonzero stands at index 4, so "12005" remains and the exponent is
    // 0 - 2 + 1 = -1.
    number.exponent = exponent - fractionDigits + static_cast<long>(digits.size() - 1 - lastNonZero);
    return number;
}

// The integer part of the number, written out; empty when it has more digits than any 64-bit value.
std::string IntegerText(const Decimal &number)
{
    if (number.digits.empty())
        return std::string("0");
    // Counts the digits before the point: "12005" with exponent -1 has 5 - 1 = 4 and is cut to
    // "1200"; "5" with exponent -2 (0.05) has -1 and gives "0".
    const long integerDigits = static_cast<long>(number.digits.size()) + number.exponent;
    if (integerDigits <= 0)
        return std::string("0");
    // Also keeps a short text with a huge exponent, such as "1e100000", from being written out as
    // a string of zeros.
    if (integerDigits > kInt64DecimalDigits)
        return std::string();
    std::string text = number.negative ? std::string("-") : std::string();
    if (number.exponent >= 0)
        return text + number.digits + std::string(static_cast<std::size_t>(number.exponent), '0');
    return text + number.digits.substr(0, static_cast<std::size_t>(integerDigits));
}

std::optional<std::int64_t> ReadInt64(const std::string &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range values such as 9223372036854775808 fail here, and so does the empty text by
    // which IntegerText says that there are too many digits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The text as ASCII in the invariant form: blanks around it dropped, the locale's separators
// replaced; empty for text that holds anything else.
std::string InvariantText(const TString &text, char16_t decimalSeparator, char16_t groupSeparator)
{
    const TString trimmed = text.trimmed();
    if (trimmed.size() > kLongestNumberText)
        return std::string();
    std::string out;
    out.reserve(trimmed.size());
    for (const char16_t ch : trimmed) {
        // With ',' as decimal and '.' as group separator, "1.234,5" becomes "1234.5". Group
        // separators are dropped wherever they stand, without a check of the group sizes. If both
        // separators are the same character, it counts as the decimal one.
        if (ch == decimalSeparator)
            out.push_back('.');
        else if (ch == groupSeparator)
            continue;
        else if (ch < 0x80)
            out.push_back(static_cast<char>(ch));
        else
            return std::string();
    }
    return out;
}

std::string InvariantText(const TString &text)
{
    return InvariantText(text, u'.', u',');
}

} // namespace

bool DBNumeric::MayTruncateDouble(int precision, int)
{
    return precision == 0 || precision > kDoubleDecimalDigits;
}

bool DBNumeric::MayTruncateInt64(int precision, int scale)
{
    return scale != 0 || precision == 0 || precision >= kInt64DecimalDigits;
}

bool DBNumeric::IsInt64Truncated(const TString &text)
{
    const std::optional<Decimal> number = ParseDecimal(InvariantText(text));
    if (!number)
        return true;
    // Trailing zeros are already folded away, so "12.00" has exponent 0 and passes, while "12.5"
    // has -1.
    if (number->exponent < 0)
        return true;
    return !ReadInt64(IntegerText(*number));
}

bool DBNumeric::IsDoubleTruncated(const TString &text)
{
    const std::optional<Decimal> number = ParseDecimal(InvariantText(text));
    // Unlike IsInt64Truncated, text that is no number does not count as truncated here.
    if (!number)
        return false;
    const std::string invariant = InvariantText(text);
    // ParseDecimal accepts a leading '+', but std::from_chars does not.
    const char *first = invariant.data() + (invariant.rfind('+', 0) == 0 ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, invariant.data() + invariant.size(), value);
    if (error != std::errc())
        return true;
    if (!std::isfinite(value))
        return true;
    char shortest[64];
    // Without a precision, std::to_chars writes the shortest digits that read back as the same
    // double. "0.1" comes back unchanged; "9007199254740993" (2^53 + 1) comes back as
    // 9007199254740992 and so counts as truncated.
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    const std::optional<Decimal> held = ParseDecimal(std::string(shortest, written.ptr));
    return !held || !(*held == *number);
}

DBNumeric::NumberParser::NumberParser(RefCntPtr<LocaleDB> locale) : m_locale(std::move(locale))
{ }

std::string DBNumeric::NumberParser::Normalize(const TString &text) const
{
    // Without a locale, '.' is the decimal and ',' the group separator.
    if (!m_locale)
        return InvariantText(text);
    return InvariantText(text, m_locale->GetDecimalSeparator(), m_locale->GetGroupSeparator());
}

DataValue DBNumeric::NumberParser::Utf16ToInt64(const TString &text) const
{
    const std::optional<Decimal> number = ParseDecimal(Normalize(text));
    if (!number)
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER);
    // Going through the Decimal lets "1e3" read as 1000, and "-1.9" is cut to -1.
    const std::optional<std::int64_t> value = ReadInt64(IntegerText(*number));
    if (!value)
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER);
    return DataValue(*value);
}

DataValue DBNumeric::NumberParser::Utf16ToDouble(const TString &text) const
{
    std::string invariant = Normalize(text);
    DataValue result;
    // Tested before ParseDecimal, which would refuse the '~'.
    if (invariant == "~" || invariant == "-~") {
        result.SetReal(
            invariant[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        return result;
    }
    if (!ParseDecimal(invariant))
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_REAL);
    const char *first = invariant.data() + (invariant.rfind('+', 0) == 0 ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(first, invariant.data() + invariant.size(), value);
    // A number beyond a double's range, such as "1e999", gives the error value and not an
    // infinity.
    if (error != std::errc() || end != invariant.data() + invariant.size())
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_REAL);
    result.SetReal(value);
    return result;
}
