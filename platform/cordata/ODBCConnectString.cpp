/*
 * Turns ODBC connection strings into key and value pairs and back, and checks them against the
 * names of installed drivers and data sources. Parse does the scanning; ParseExtras and
 * CheckConnectString work on its pairs, so they see decoded values and pass on its errors. Writing
 * goes through FormatKeyValuePair, which Join calls for each pair. Both directions follow the same
 * brace rules, so a value that Join puts in braces comes back from Parse unchanged. No state is
 * kept between calls.
 */
#include "platform/cordata/ODBCConnectString.h"

#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr int kConfigurationError = 4;
constexpr int kDriverNotFound = 7;

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

// Characters whose meaning in a connection string is structural whatever the caller passes.
bool IsAlwaysProtected(char16_t ch)
{
    return ch == u';' || ch == u'{' || ch == u'}';
}

std::u16string_view TrimBlanks(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::u16string_view left, std::u16string_view right)
{
    return TString(left).EqualsNoCase(right);
}

[[noreturn]] void ThrowMalformed(const char16_t *what, size_t position)
{
    throw DataSourceException(TString(u"The ODBC connection string is malformed: ") + what + u" at position " +
            TString::number(static_cast<unsigned long long>(position)) + u".",
        kConfigurationError);
}

[[noreturn]] void ThrowRefusedKey(std::u16string_view key)
{
    throw DataSourceException(
        TString(u"The ODBC connection-string key ") + TString(key) + u" is not allowed.", kConfigurationError);
}

bool IsWritableKey(std::u16string_view key)
{
    if (key.empty() || IsBlank(key.front()) || IsBlank(key.back()))
        return false;
    for (char16_t ch : key) {
        if (ch == u'=' || IsAlwaysProtected(ch) || ch < 0x20)
            return false;
    }
    return true;
}

// Reads a braced value whose '{' is at text[position]; returns the position after its '}', or npos
// when the value never ends.
size_t ReadBracedValue(std::u16string_view text, size_t position, TString *value)
{
    for (size_t index = position + 1; index < text.size(); ++index) {
        if (text[index] != u'}') {
            if (value)
                value->push_back(text[index]);
            continue;
        }
        // A doubled '}' stands for one literal brace, and the extra increment skips its partner.
        // For {a}}b} the value is a}b and the result is 6, the length of the text.
        if (index + 1 < text.size() && text[index + 1] == u'}') {
            if (value)
                value->push_back(u'}');
            ++index;
            continue;
        }
        return index + 1;
    }
    return std::u16string_view::npos;
}

bool IsOneBracedValue(std::u16string_view value)
{
    // The closing brace has to be the last character: {abc} qualifies, but {a}b does not, as its
    // braced part ends at 3 and the text at 4.
    return !value.empty() && value.front() == u'{' && ReadBracedValue(value, 0, nullptr) == value.size();
}

bool NeedsBraces(std::u16string_view value, std::u16string_view specialChars)
{
    // An empty value is written bare, with nothing after the '='. The front and back calls below
    // also need at least one character.
    if (value.empty())
        return false;
    // Parse trims plain values, so blanks at the edges survive only inside braces.
    if (IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    for (char16_t ch : value) {
        if (IsAlwaysProtected(ch) || specialChars.find(ch) != std::u16string_view::npos)
            return true;
    }
    return false;
}

void CheckOnce(const ConnectStringPair &pair, bool *seen)
{
    // The caller keeps one flag per key; the first sighting sets it and the second throws.
    if (*seen)
        throw DataSourceException(
            TString(u"The ODBC connection string names ") + pair.key.toUpper() + u" more than once.",
            kConfigurationError);
    *seen = true;
}

} // namespace

namespace ODBCConnectString {

bool IsWritableKey(std::u16string_view key)
{
    // The leading :: picks the file-local helper; without it this function would call itself.
    return ::IsWritableKey(key);
}

bool IsRefusedKey(std::u16string_view key)
{
    // Blanks are cut first, so a key padded with spaces or tabs is still recognised.
    key = TrimBlanks(key);
    return EqualsNoCase(key, ODBCConnectStringConstants::KEY_FILEDSN) ||
        EqualsNoCase(key, ODBCConnectStringConstants::KEY_SAVEFILE);
}

bool IsDriverKey(std::u16string_view key)
{
    return EqualsNoCase(TrimBlanks(key), ODBCConnectStringConstants::KEY_DRIVER);
}

bool LooksLikeLibraryPath(std::u16string_view driverValue)
{
    const TString lower = TString(TrimBlanks(driverValue)).toLower();
    // The ".so." test catches versioned names such as foo.so.2, which do not end in ".so".
    return lower.contains(u'/') || lower.contains(u'\\') || lower.endsWith(u".so") || lower.contains(u".so.") ||
        lower.endsWith(u".dylib") || lower.endsWith(u".dll");
}

TString FormatKeyValuePair(const TString &key, const TString &value, std::u16string_view specialChars, bool alwaysBrace)
{
    if (!IsWritableKey(key))
        throw DataSourceException(
            TString(u"\"") + key + u"\" cannot be an ODBC connection-string key.", kConfigurationError);
    if (IsRefusedKey(key))
        ThrowRefusedKey(key);
    // A reader that takes NUL as the end of the text would lose the rest of the string, including
    // later parts.
    if (value.find(u'\0') != TString::npos)
        throw DataSourceException(
            TString(u"The value of the ODBC connection-string key ") + key + u" holds a NUL character.",
            kConfigurationError);

    TString part = key + ODBCConnectStringConstants::SEP_EQ;
    // Braces already put round a driver name must not be escaped again: {My Driver} stays as it
    // is, where the loop below would give {{My Driver}}}.
    if (IsDriverKey(key) && IsOneBracedValue(value))
        return part + value;
    if (!alwaysBrace && !NeedsBraces(value, specialChars))
        return part + value;
    part.push_back(u'{');
    // Only the closing brace is doubled, since an opening one has no meaning inside braces. The
    // value a;b}c becomes {a;b}}c}.
    for (char16_t ch : value) {
        part.push_back(ch);
        if (ch == u'}')
            part.push_back(u'}');
    }
    part.push_back(u'}');
    return part;
}

ConnectStringPairs Parse(std::u16string_view text)
{
    ConnectStringPairs pairs;
    size_t position = 0;
    // Each turn reads one part and leaves position just past its ';' or at the end of the text.
    // UID=me; PWD={a;b} gives UID with me and PWD with a;b.
    while (position < text.size()) {
        while (position < text.size() && IsBlank(text[position]))
            ++position;
        if (position == text.size())
            break;
        // Empty parts, as in A=1;;B=2, are skipped rather than refused.
        if (text[position] == u';') {
            ++position;
            continue;
        }

        const size_t keyStart = position;
        while (position < text.size() && text[position] != u'=' && text[position] != u';')
            ++position;
        // Reaching ';' or the end before any '=' leaves a part without a value: Trusted;UID=me
        // fails at position 0, counted from zero.
        if (position == text.size() || text[position] == u';')
            ThrowMalformed(u"a part without '='", keyStart);
        ConnectStringPair pair;
        pair.key = TString(TrimBlanks(text.substr(keyStart, position - keyStart)));
        if (pair.key.empty())
            ThrowMalformed(u"a part without a key", keyStart);
        if (pair.key.contains(u'{') || pair.key.contains(u'}'))
            ThrowMalformed(u"a brace in a key", keyStart);

        ++position;
        while (position < text.size() && IsBlank(text[position]))
            ++position;
        if (position < text.size() && text[position] == u'{') {
            // Kept because position becomes npos on failure, and the error has to name where the
            // brace opened.
            const size_t valueStart = position;
            position = ReadBracedValue(text, position, &pair.value);
            if (position == std::u16string_view::npos)
                ThrowMalformed(u"a braced value without its closing '}'", valueStart);
            // Only blanks may stand between the closing brace and the next ';', so {a}b is refused
            // instead of being cut to a.
            while (position < text.size() && IsBlank(text[position]))
                ++position;
            if (position < text.size() && text[position] != u';')
                ThrowMalformed(u"text after a braced value", position);
        } else {
            const size_t valueStart = position;
            while (position < text.size() && text[position] != u';')
                ++position;
            const std::u16string_view plain = text.substr(valueStart, position - valueStart);
            // Drivers disagree on a lone brace inside a plain value; refusing it keeps every reader
            // of the string on the same parts.
            const size_t brace = plain.find_first_of(u"{}");
            // The brace was found relative to the value, so valueStart is added to give a position
            // in the whole string.
            if (brace != std::u16string_view::npos)
                ThrowMalformed(u"a brace inside a value that is not braced", valueStart + brace);
            pair.value = TString(TrimBlanks(plain));
        }
        // Before the end of the text, both branches above can only stop at a ';', so this steps
        // over the separator.
        if (position < text.size())
            ++position;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

ConnectStringPairs ParseExtras(std::u16string_view extras)
{
    ConnectStringPairs merged;
    for (ConnectStringPair &pair : Parse(extras)) {
        if (IsRefusedKey(pair.key))
            ThrowRefusedKey(pair.key);
        // The search ignores case and keeps the order of first appearance. A=1;B=2;a=3 gives A=3
        // and then B=2, with the key spelled as it was first.
        auto earlier = merged.begin();
        while (earlier != merged.end() && !earlier->key.EqualsNoCase(pair.key))
            ++earlier;
        if (earlier == merged.end())
            merged.push_back(std::move(pair));
        else
            earlier->value = std::move(pair.value);
    }
    return merged;
}

TString Join(const ConnectStringPairs &pairs)
{
    TString text;
    for (const ConnectStringPair &pair : pairs) {
        if (!text.empty())
            text += ODBCConnectStringConstants::SEP_PARAM;
        // FormatKeyValuePair makes its own checks, so a refused or unwritable key, or a NUL in a
        // value, makes the whole join throw.
        text += FormatKeyValuePair(pair.key, pair.value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
    }
    return text;
}

void CheckConnectString(
    std::u16string_view text, const std::set<TString> &installedDrivers, const std::set<TString> &dataSources)
{
    // DRIVER and DSN have separate flags, so a string may name one of each.
    bool driverSeen = false;
    bool dataSourceSeen = false;
    for (const ConnectStringPair &pair : Parse(text)) {
        if (IsRefusedKey(pair.key))
            ThrowRefusedKey(pair.key);
        if (IsDriverKey(pair.key)) {
            CheckOnce(pair, &driverSeen);
            // Tested before the lookup, so a library path is reported as type 4 with its own
            // message, whatever the set of installed names holds.
            if (LooksLikeLibraryPath(pair.value))
                throw DataSourceException(u"The ODBC connection string names a driver by a library file; only the "
                                          u"name of an installed driver is accepted.",
                    kConfigurationError);
            // Exact names only: the driver manager loads a name it cannot find as a file.
            if (installedDrivers.count(pair.value) == 0)
                throw DataSourceException(
                    TString(u"The ODBC driver \"") + pair.value + u"\" is not installed.", kDriverNotFound);
            continue;
        }
        if (EqualsNoCase(pair.key, ODBCConnectStringConstants::KEY_DSN)) {
            CheckOnce(pair, &dataSourceSeen);
            if (dataSources.count(pair.value) == 0)
                throw DataSourceException(
                    TString(u"The ODBC data source \"") + pair.value + u"\" is not defined.", kDriverNotFound);
        }
    }
}

} // namespace ODBCConnectString
