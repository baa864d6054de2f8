/*
 * Implements the platform's UTF-16 string: conversion to and from UTF-8, wide and Qt text, number
 * parsing and formatting, and searching and editing. Text from outside passes through TextCodec,
 * which puts U+FFFD in place of malformed UTF-8 instead of failing. Case folding and blanks cover
 * ASCII alone, so results do not depend on the locale. The const editing methods copy the string
 * and run their in-place counterparts on the copy, such as trimmed on Trim.
 */
#include "platform/corsys/TString.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

char16_t AsciiLower(char16_t ch)
{
    // Other letters pass unchanged, so case-insensitive comparison treats 'Ä' and 'ä' as
    // different.
    return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + (u'a' - u'A')) : ch;
}

char16_t AsciiUpper(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - (u'a' - u'A')) : ch;
}

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f' || ch == u'\v';
}

void AppendCodePoint(std::u16string &out, char32_t codePoint)
{
    // Surrogate values and numbers above 0x10FFFF are no characters, so they become the
    // replacement.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        out.push_back(kReplacement);
        return;
    }
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves 0xF600 here. Its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Reads the text as an ASCII number; blanks around it are allowed.
template<typename T>
T ParseInteger(const std::u16string &text, bool *ok, int base)
{
    // Set to false first, so that each early return below reports failure; a returned 0 alone
    // cannot tell failure from a real zero.
    if (ok)
        *ok = false;
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t ch : text) {
        if (ch > 0x7F)
            return 0;
        ascii.push_back(static_cast<char>(ch));
    }
    const char *begin = ascii.c_str();
    while (*begin && IsBlank(static_cast<char16_t>(*begin)))
        ++begin;
    if (*begin == '\0')
        return 0;
    char *end = nullptr;
    // strtoll and strtoull set errno on overflow but do not clear it, so an older ERANGE would
    // look like a failure here.
    errno = 0;
    T value = 0;
    if constexpr (std::numeric_limits<T>::is_signed) {
        // Parsed at the widest size and then checked against T: "3000000000" as a 32-bit int is
        // refused instead of being cut.
        long long parsed = std::strtoll(begin, &end, base);
        if (errno == ERANGE || parsed < static_cast<long long>(std::numeric_limits<T>::min()) ||
            parsed > static_cast<long long>(std::numeric_limits<T>::max()))
            return 0;
        value = static_cast<T>(parsed);
    } else {
        // strtoull accepts a minus sign and wraps the value, so "-1" would otherwise come out as
        // the largest number.
        if (*begin == '-')
            return 0;
        unsigned long long parsed = std::strtoull(begin, &end, base);
        if (errno == ERANGE || parsed > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            return 0;
        value = static_cast<T>(parsed);
    }
    // No digits were read, as with "abc".
    if (end == begin)
        return 0;
    // Blanks may follow the number, but "12x" or "1 2" is refused.
    while (*end && IsBlank(static_cast<char16_t>(*end)))
        ++end;
    if (*end != '\0')
        return 0;
    if (ok)
        *ok = true;
    return value;
}

TString FormatUnsigned(uint64_t magnitude, bool negative, int base, int fieldWidth, char16_t fill)
{
    // A base outside 2 to 36 falls back to 10, as there are digits for no more than 36.
    if (base < 2 || base > 36)
        base = 10;
    std::u16string digits;
    // Digits come out lowest first and are appended in reverse at the end. The do loop runs once
    // even for zero, which gives "0".
    do {
        const int digit = static_cast<int>(magnitude % static_cast<uint64_t>(base));
        digits.push_back(static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    std::u16string result;
    const int length = static_cast<int>(digits.size()) + (negative ? 1 : 0);
    const bool zeroFill = fill == u'0';
    // With zero fill the sign goes before the padding, otherwise after it: -5 at width 4 is "-005"
    // or "  -5".
    if (negative && zeroFill)
        result.push_back(u'-');
    for (int pad = length; pad < fieldWidth; ++pad)
        result.push_back(fill);
    if (negative && !zeroFill)
        result.push_back(u'-');
    result.append(digits.rbegin(), digits.rend());
    return TString(std::move(result));
}

// The code point at index, a lone surrogate read as the replacement character; index moves past it.
char32_t ReadCodePoint(std::u16string_view text, size_t &index)
{
    // The index moves at least one unit per call, so loops over the text end. The pair 0xD83D
    // 0xDE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
    const char32_t unit = text[index++];
    if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size() && text[index] >= 0xDC00 && text[index] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[index++] - 0xDC00);
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return kReplacement;
    return unit;
}

// The limits must match the branches of AppendUtf8; a length too small would make the reserved
// buffer in Utf16ToUtf8 grow.
size_t Utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

} // namespace

namespace TextCodec {

std::string Utf16ToUtf8(std::u16string_view text)
{
    // Sized before the first byte: a buffer that grew would free a part of a secret unwiped.
    size_t length = 0;
    for (size_t index = 0; index < text.size();)
        length += Utf8Length(ReadCodePoint(text, index));
    std::string out;
    out.reserve(length);
    AppendUtf8(out, text);
    return out;
}

void AppendUtf8(std::string &out, std::u16string_view text)
{
    // The lead byte marks the length and the following bytes carry six bits each: U+20AC gives E2
    // 82 AC.
    for (size_t index = 0; index < text.size();) {
        const char32_t codePoint = ReadCodePoint(text, index);
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    AssignUtf8(out, text);
    return out;
}

void AssignUtf8(std::u16string &out, std::string_view text)
{
    // A unit per byte at most: once reserved, nothing below allocates, so a failure leaves out as it was.
    out.reserve(text.size());
    out.clear();
    size_t index = 0;
    while (index < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++index;
            continue;
        }
        int trailing = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        // C0 and C1 could only begin overlong forms, and leads above F4 lie past 0x10FFFF. They
        // and stray trailing bytes fall to the last branch, which replaces one byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++index;
            continue;
        }
        size_t next = index + 1;
        bool valid = true;
        // Stops on the first byte that is not a trailing one and leaves it unread, so a letter
        // after a broken sequence still comes through.
        for (int count = 0; count < trailing; ++count, ++next) {
            if (next >= text.size() || (static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
        }
        // The minimum refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800.
        if (!valid || codePoint < minimum) {
            // One replacement for the maximal invalid prefix, as the Unicode standard recommends.
            out.push_back(kReplacement);
            index = std::max(next, index + 1);
            continue;
        }
        // Surrogates written as UTF-8, such as ED A0 80, and values past 0x10FFFF, such as F4 90
        // 80 80, get this far and are replaced in AppendCodePoint.
        AppendCodePoint(out, codePoint);
        index = next;
    }
}

} // namespace TextCodec

TString::TString(const char *text) : std::u16string(TextCodec::Utf8ToUtf16(text ? text : ""))
{ }

// A null pointer gives an empty string whatever length comes with it.
TString::TString(const char *text, size_type length)
    : std::u16string(TextCodec::Utf8ToUtf16(std::string_view(text ? text : "", text ? length : 0)))
{ }

TString TString::fromUtf8(std::string_view utf8)
{
    return TString(TextCodec::Utf8ToUtf16(utf8));
}

TString TString::fromStdWString(const std::wstring &text)
{
    std::u16string out;
    out.reserve(text.size());
    // Takes each wide character as a whole code point: one above 0xFFFF becomes two units, and a
    // surrogate value becomes U+FFFD.
    for (wchar_t ch : text)
        AppendCodePoint(out, static_cast<char32_t>(ch));
    return TString(std::move(out));
}

TString TString::fromQString(const QString &text)
{
    return TString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_type>(text.size()));
}

TString TString::number(long long value, int base, int fieldWidth, char16_t fill)
{
    const bool negative = value < 0;
    // Negates in unsigned arithmetic, because the lowest long long has no positive counterpart and
    // -value would overflow. It gives 9223372036854775808 here.
    const uint64_t magnitude = negative ? (~static_cast<uint64_t>(value) + 1) : static_cast<uint64_t>(value);
    return FormatUnsigned(magnitude, negative, base, fieldWidth, fill);
}

TString TString::number(unsigned long long value, int base, int fieldWidth, char16_t fill)
{
    return FormatUnsigned(value, false, base, fieldWidth, fill);
}

TString TString::number(double value, char format, int precision)
{
    // std::to_chars writes the C locale's form whatever LC_NUMERIC says (a Qt application sets it
    // from the environment, and printf would then write "1,5").
    std::chars_format charsFormat = std::chars_format::general;
    // 'f' is fixed and 'e' or 'E' scientific; any other letter but 'G' is treated as 'g'.
    if (format == 'f')
        charsFormat = std::chars_format::fixed;
    else if (format == 'e' || format == 'E')
        charsFormat = std::chars_format::scientific;
    else if (format != 'G')
        format = 'g';
    if (precision < 0)
        precision = 6;
    // The longest fixed form of a double: 309 integer digits, a sign, a point and the fraction.
    std::string buffer(static_cast<size_t>(precision) + 330, '\0');
    const std::to_chars_result written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, charsFormat, precision);
    // A failed conversion gives an empty text and no partial digits.
    if (written.ec != std::errc())
        return TString();
    buffer.resize(static_cast<size_t>(written.ptr - buffer.data()));
    // to_chars writes lower case, so the upper-case formats are converted afterwards: "1e+20"
    // becomes "1E+20".
    if (format == 'G' || format == 'E')
        std::transform(buffer.begin(), buffer.end(), buffer.begin(),
            [](char character) { return static_cast<char>(AsciiUpper(static_cast<char16_t>(character))); });
    return TString(buffer.c_str(), static_cast<size_type>(buffer.size()));
}

std::string TString::toUtf8() const
{
    return TextCodec::Utf16ToUtf8(*this);
}

std::wstring TString::toStdWString() const
{
    std::wstring out;
    out.reserve(size());
    for (size_type index = 0; index < size(); ++index) {
        // A surrogate pair becomes one wide character. A lone surrogate is passed on as it is,
        // unlike in the UTF-8 conversion.
        char32_t codePoint = (*this)[index];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && index + 1 < size() && (*this)[index + 1] >= 0xDC00 &&
            (*this)[index + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + ((*this)[index + 1] - 0xDC00);
            ++index;
        }
        out.push_back(static_cast<wchar_t>(codePoint));
    }
    return out;
}

QString TString::toQString() const
{
    // Not fromUtf16: it takes a leading U+FEFF for a byte-order mark and drops it from the text.
    return QString(reinterpret_cast<const QChar *>(data()), static_cast<int>(size()));
}

// This and the five methods below share ParseInteger, so they differ in range, and the unsigned
// ones also refuse a minus sign.
int TString::toInt(bool *ok, int base) const
{
    return ParseInteger<int>(*this, ok, base);
}

unsigned TString::toUInt(bool *ok, int base) const
{
    return ParseInteger<unsigned>(*this, ok, base);
}

long TString::toLong(bool *ok, int base) const
{
    return ParseInteger<long>(*this, ok, base);
}

unsigned long TString::toULong(bool *ok, int base) const
{
    return ParseInteger<unsigned long>(*this, ok, base);
}

long long TString::toLongLong(bool *ok, int base) const
{
    return ParseInteger<long long>(*this, ok, base);
}

unsigned long long TString::toULongLong(bool *ok, int base) const
{
    return ParseInteger<unsigned long long>(*this, ok, base);
}

double TString::toDouble(bool *ok) const
{
    if (ok)
        *ok = false;
    // from_chars skips no blanks, so they are removed first. Characters outside ASCII stay in the
    // bytes and make the read stop early.
    const std::string ascii = trimmed().toUtf8();
    const char *begin = ascii.c_str();
    const char *end = begin + ascii.size();
    // std::from_chars reads the C locale's form whatever LC_NUMERIC says; it takes no '+' itself.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-')
        ++begin;
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(begin, end, value);
    // The whole text must be used up: "1.5x" and an empty text fail, as does "1e999", which is out
    // of range. "+-1" fails because its plus was left in place.
    if (begin == end || read.ec != std::errc() || read.ptr != end)
        return 0.0;
    if (ok)
        *ok = true;
    return value;
}

TString TString::toLower() const
{
    TString copy(*this);
    return copy.MakeLower();
}

TString TString::toUpper() const
{
    TString copy(*this);
    return copy.MakeUpper();
}

TString &TString::MakeLower()
{
    // One unit maps to one unit, so the length stays the same and the change can be made in place.
    std::transform(begin(), end(), begin(), AsciiLower);
    return *this;
}

TString &TString::MakeUpper()
{
    std::transform(begin(), end(), begin(), AsciiUpper);
    return *this;
}

TString TString::trimmed() const
{
    TString copy(*this);
    return copy.Trim();
}

TString &TString::Trim()
{
    // The right end goes first, so the erase on the left has fewer units to move.
    return TrimRight().TrimLeft();
}

TString &TString::TrimLeft()
{
    size_type first = 0;
    while (first < size() && IsBlank((*this)[first]))
        ++first;
    erase(0, first);
    return *this;
}

TString &TString::TrimRight()
{
    // A text of blanks alone runs down to zero and is emptied.
    size_type last = size();
    while (last > 0 && IsBlank((*this)[last - 1]))
        --last;
    erase(last);
    return *this;
}

bool TString::startsWith(std::u16string_view prefix, CaseSensitivity cs) const
{
    // Refuses a longer prefix at once; an empty prefix matches any text.
    if (prefix.size() > size())
        return false;
    return TString(substr(0, prefix.size())).compare(prefix, cs) == 0;
}

bool TString::endsWith(std::u16string_view suffix, CaseSensitivity cs) const
{
    // Must come before the subtraction below, which is unsigned and would wrap around for a longer
    // suffix.
    if (suffix.size() > size())
        return false;
    return TString(substr(size() - suffix.size())).compare(suffix, cs) == 0;
}

bool TString::contains(std::u16string_view needle, CaseSensitivity cs) const
{
    if (cs == CaseSensitive)
        return find(needle) != npos;
    // Both sides are folded into copies, so each case-insensitive search allocates.
    return toLower().find(TString(needle).toLower()) != npos;
}

int TString::Find(std::u16string_view needle, int start) const
{
    // A negative start means the beginning; a start past the end finds nothing and gives -1.
    if (start < 0)
        start = 0;
    const size_type position = find(needle, static_cast<size_type>(start));
    return position == npos ? -1 : static_cast<int>(position);
}

int TString::Find(char16_t ch, int start) const
{
    if (start < 0)
        start = 0;
    const size_type position = find(ch, static_cast<size_type>(start));
    return position == npos ? -1 : static_cast<int>(position);
}

int TString::compare(std::u16string_view other, CaseSensitivity cs) const
{
    const size_type common = std::min(size(), other.size());
    // The first differing unit decides, and when the common part is equal the shorter text comes
    // first: "ab" before "abc". The order is by UTF-16 unit, so a character above U+FFFF, stored
    // as surrogates, sorts before U+FFFD.
    for (size_type index = 0; index < common; ++index) {
        char16_t left = (*this)[index];
        char16_t right = other[index];
        if (cs == CaseInsensitive) {
            left = AsciiLower(left);
            right = AsciiLower(right);
        }
        if (left != right)
            return left < right ? -1 : 1;
    }
    if (size() == other.size())
        return 0;
    return size() < other.size() ? -1 : 1;
}

int TString::Replace(std::u16string_view before, std::u16string_view after)
{
    // An empty text is found at every position, so the loop would not end.
    if (before.empty())
        return 0;
    int count = 0;
    size_type position = 0;
    // Both views must lie outside this string, whose text moves with the replacements.
    while ((position = find(before, position)) != npos) {
        std::u16string::replace(position, before.size(), after);
        // Steps over the inserted text, so it is not searched again: "a" to "aa" turns "aba" into
        // "aabaa" with a count of 2.
        position += after.size();
        ++count;
    }
    return count;
}

TString &TString::replace(std::u16string_view before, std::u16string_view after, CaseSensitivity cs)
{
    if (cs == CaseSensitive) {
        Replace(before, after);
        return *this;
    }
    if (before.empty())
        return *this;
    // The search text is folded once, while the window at each position is folded as it is
    // reached. Units outside a match are copied from the original and keep their case: "ABxAb"
    // with "ab" to "-" gives "-x-".
    const TString lowerBefore = TString(before).toLower();
    TString result;
    size_type position = 0;
    while (position < size()) {
        if (position + before.size() <= size() &&
            TString(substr(position, before.size())).toLower() == static_cast<const std::u16string &>(lowerBefore)) {
            result.append(after);
            position += before.size();
        } else {
            result.push_back((*this)[position]);
            ++position;
        }
    }
    swap(result);
    return *this;
}

std::vector<TString> TString::split(char16_t separator, bool keepEmptyParts) const
{
    std::vector<TString> parts;
    size_type start = 0;
    // The part after the last separator is added before the loop ends. With empty parts kept,
    // "a,,b" gives three parts and an empty text gives one; without them, two and none.
    while (true) {
        const size_type position = find(separator, start);
        TString part(substr(start, position == npos ? npos : position - start));
        if (keepEmptyParts || !part.empty())
            parts.push_back(std::move(part));
        if (position == npos)
            break;
        start = position + 1;
    }
    return parts;
}

TString TString::section(char16_t separator, int start, int end) const
{
    const std::vector<TString> parts = split(separator);
    const int count = static_cast<int>(parts.size());
    // Negative indexes count from the end: for "a/b/c", -2 to -1 becomes 1 to 2 and gives "b/c".
    if (start < 0)
        start += count;
    if (end < 0)
        end += count;
    // A start still before the first part is moved to it. An end still negative is left so, and
    // the test below then gives an empty text.
    if (start < 0)
        start = 0;
    if (end >= count)
        end = count - 1;
    if (start > end || start >= count)
        return TString();
    TString result = parts[static_cast<size_t>(start)];
    for (int index = start + 1; index <= end; ++index) {
        result.push_back(separator);
        result.append(parts[static_cast<size_t>(index)]);
    }
    return result;
}

bool TString::operator==(const char *ascii) const
{
    // The bytes are decoded as UTF-8, so text beyond ASCII compares too; null equals the empty
    // string.
    return static_cast<const std::u16string &>(*this) == TextCodec::Utf8ToUtf16(ascii ? ascii : "");
}

TString operator+(const TString &left, const TString &right)
{
    TString result(left);
    result.append(right);
    return result;
}

TString operator+(const TString &left, const char16_t *right)
{
    TString result(left);
    // A null right side adds nothing.
    result.append(right ? right : u"");
    return result;
}

TString operator+(const char16_t *left, const TString &right)
{
    TString result(left);
    result.append(right);
    return result;
}

TString operator+(const TString &left, char16_t right)
{
    TString result(left);
    result.push_back(right);
    return result;
}
