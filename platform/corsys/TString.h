#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QString;

// The platform's text type: UTF-16 code units in a std::u16string. Kept apart from QString so that a
// secret can be overwritten in place (Qt shares buffers between copies).
class TString : public std::u16string
{
public:
    enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };

    TString() = default;
    TString(const std::u16string &text) : std::u16string(text) { }
    TString(std::u16string &&text) noexcept : std::u16string(std::move(text)) { }
    TString(const char16_t *text) : std::u16string(text ? text : u"") { }
    TString(const char16_t *text, size_type length) : std::u16string(text, length) { }
    TString(std::u16string_view text) : std::u16string(text) { }
    TString(size_type count, char16_t fill) : std::u16string(count, fill) { }
    // 8-bit text is taken as UTF-8; invalid sequences become U+FFFD.
    explicit TString(const char *text);
    TString(const char *text, size_type length);

    static TString fromUtf8(std::string_view utf8);
    static TString fromStdString(const std::string &utf8) { return fromUtf8(utf8); }
    // wchar_t is 32-bit here: each element is one code point.
    static TString fromStdWString(const std::wstring &text);
    // The local 8-bit encoding is UTF-8 on the systems we run on.
    static TString fromLocal(std::string_view text) { return fromUtf8(text); }
    static TString fromQString(const QString &text);

    static TString number(long long value, int base = 10, int fieldWidth = 0, char16_t fill = u' ');
    static TString number(unsigned long long value, int base = 10, int fieldWidth = 0, char16_t fill = u' ');
    static TString number(int value, int base = 10, int fieldWidth = 0, char16_t fill = u' ')
    {
        return number(static_cast<long long>(value), base, fieldWidth, fill);
    }
    static TString number(unsigned value, int base = 10, int fieldWidth = 0, char16_t fill = u' ')
    {
        return number(static_cast<unsigned long long>(value), base, fieldWidth, fill);
    }
    static TString number(long value, int base = 10, int fieldWidth = 0, char16_t fill = u' ')
    {
        return number(static_cast<long long>(value), base, fieldWidth, fill);
    }
    static TString number(unsigned long value, int base = 10, int fieldWidth = 0, char16_t fill = u' ')
    {
        return number(static_cast<unsigned long long>(value), base, fieldWidth, fill);
    }
    // 'g', 'f' or 'e' (or 'G', 'E') as printf writes them in the C locale, whatever the user's locale.
    static TString number(double value, char format = 'g', int precision = 6);

    std::string toUtf8() const;
    std::string toStdString() const { return toUtf8(); }
    std::wstring toStdWString() const;
    QString toQString() const;

    bool isEmpty() const { return empty(); }
    bool IsEmpty() const { return empty(); }
    int length32() const { return static_cast<int>(size()); }
    size_type lengthInBytes() const { return size() * sizeof(char16_t); }

    // Numbers: leading and trailing blanks are allowed; anything else gives 0 and ok = false.
    int toInt(bool *ok = nullptr, int base = 10) const;
    unsigned toUInt(bool *ok = nullptr, int base = 10) const;
    long toLong(bool *ok = nullptr, int base = 10) const;
    unsigned long toULong(bool *ok = nullptr, int base = 10) const;
    long long toLongLong(bool *ok = nullptr, int base = 10) const;
    unsigned long long toULongLong(bool *ok = nullptr, int base = 10) const;
    double toDouble(bool *ok = nullptr) const;

    // ASCII letters only change case: the platform's case rules are the invariant culture's for
    // identifiers and option names.
    TString toLower() const;
    TString toUpper() const;
    TString &MakeLower();
    TString &MakeUpper();

    TString trimmed() const;
    TString trim() const { return trimmed(); }
    TString &Trim();
    TString &TrimLeft();
    TString &TrimRight();

    bool startsWith(std::u16string_view prefix, CaseSensitivity cs = CaseSensitive) const;
    bool endsWith(std::u16string_view suffix, CaseSensitivity cs = CaseSensitive) const;
    bool contains(std::u16string_view needle, CaseSensitivity cs = CaseSensitive) const;
    bool contains(char16_t ch) const { return find(ch) != npos; }
    // Position of needle from start, or -1.
    int Find(std::u16string_view needle, int start = 0) const;
    int Find(char16_t ch, int start = 0) const;

    // Negative, zero or positive as the texts order.
    int compare(std::u16string_view other, CaseSensitivity cs = CaseSensitive) const;
    int Compare(std::u16string_view other) const { return compare(other, CaseSensitive); }
    int CompareNoCase(std::u16string_view other) const { return compare(other, CaseInsensitive); }
    bool EqualsNoCase(std::u16string_view other) const { return CompareNoCase(other) == 0; }

    TString left(size_type count) const { return TString(substr(0, count)); }
    TString right(size_type count) const { return count >= size() ? *this : TString(substr(size() - count)); }
    TString mid(size_type position, size_type count = npos) const
    {
        return position >= size() ? TString() : TString(substr(position, count));
    }

    // Replaces every occurrence; returns the number of replacements.
    int Replace(std::u16string_view before, std::u16string_view after);
    TString &replace(std::u16string_view before, std::u16string_view after, CaseSensitivity cs = CaseSensitive);
    using std::u16string::replace;

    std::vector<TString> split(char16_t separator, bool keepEmptyParts = true) const;
    // As QString::section with a single-character separator; negative indices count from the end.
    TString section(char16_t separator, int start, int end = -1) const;

    bool operator==(const char *ascii) const;
    bool operator!=(const char *ascii) const { return !(*this == ascii); }
};

TString operator+(const TString &left, const TString &right);
TString operator+(const TString &left, const char16_t *right);
TString operator+(const char16_t *left, const TString &right);
TString operator+(const TString &left, char16_t right);

namespace std {
template<>
struct hash<TString>
{
    size_t operator()(const TString &text) const noexcept { return hash<u16string>()(text); }
};
} // namespace std

// UTF-8 / UTF-16 conversion used at every 8-bit boundary (files, JSON, HTTP).
namespace TextCodec {
std::string Utf16ToUtf8(std::u16string_view text);
// Appends the UTF-8 form to out, making no copy of its own: a caller that reserved three bytes per
// unit keeps a secret in that one buffer.
void AppendUtf8(std::string &out, std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Replaces out with the UTF-16 form, in the buffer out already has when the text fits it.
void AssignUtf8(std::u16string &out, std::string_view text);
} // namespace TextCodec
