/*
 * Writes single OLE DB "key=value" parts and splits whole strings back into ordered pairs.
 * FormatKeyValuePair checks the key and quotes only values that Parse would otherwise cut, trim or
 * misread, so the two must change together. Joining the parts with ';' is left to the caller. The
 * helpers keep no state, and errors from both directions share one exception type.
 */
#include "platform/cordata/OLEDBConnectString.h"

#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr int kOleDbConfigurationError = 4;

bool IsOleDbBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t';
}

bool IsOleDbQuote(char16_t ch)
{
    return ch == u'"' || ch == u'\'';
}

// The position is a zero-based offset in UTF-16 units. For "Provider=x;abc" the part without '='
// is reported at 11, where "abc" starts.
[[noreturn]] void ThrowOleDbMalformed(const char16_t *what, size_t position)
{
    throw DataSourceException(TString(u"The OLE DB connection string is malformed: ") + what + u" at position " +
            TString::number(static_cast<unsigned long long>(position)) + u".",
        kOleDbConfigurationError);
}

// '=' is allowed because the writer doubles it. ';' has no escape inside a key, and Parse would
// trim blanks at the edges, so such keys could not be read back.
bool IsOleDbWritableKey(std::u16string_view key)
{
    if (key.empty() || IsOleDbBlank(key.front()) || IsOleDbBlank(key.back()))
        return false;
    for (char16_t ch : key) {
        if (ch == u';' || ch < 0x20)
            return false;
    }
    return true;
}

// The empty case must come first, since front() and back() need at least one character.
bool OleDbNeedsQuotes(std::u16string_view value)
{
    if (value.empty())
        return false;
    // A leading '=' would read as the doubled '=' of a key.
    if (value.front() <= 0x20 || value.back() <= 0x20 || value.front() == u'=')
        return true;
    for (char16_t ch : value) {
        if (ch == u';' || IsOleDbQuote(ch))
            return true;
    }
    return false;
}

size_t SkipOleDbBlanks(std::u16string_view text, size_t position)
{
    while (position < text.size() && IsOleDbBlank(text[position]))
        ++position;
    return position;
}

TString OleDbTrimmedBack(TString text)
{
    while (!text.empty() && IsOleDbBlank(text.back()))
        text.pop_back();
    return text;
}

} // namespace

namespace OLEDBConnectString {

TString FormatKeyValuePair(const TString &key, const TString &value)
{
    if (!IsOleDbWritableKey(key))
        throw DataSourceException(
            TString(u"An OLE DB connection-string key cannot be written as given."), kOleDbConfigurationError);
    if (value.contains(u'\0'))
        throw DataSourceException(TString(u"The OLE DB connection-string value of ") + key + u" holds a NUL character.",
            kOleDbConfigurationError);
    // Doubling happens before the separator is appended, so the separator stays single: key a=b
    // with value x;"y gives a==b="x;""y".
    TString written = key;
    written.replace(u"=", u"==");
    written.push_back(u'=');
    if (!OleDbNeedsQuotes(value))
        return written + value;
    TString quoted = value;
    quoted.replace(u"\"", u"\"\"");
    return written + u"\"" + quoted + u"\"";
}

ConnectStringPairs Parse(std::u16string_view text)
{
    ConnectStringPairs pairs;
    size_t position = 0;
    while (position < text.size()) {
        position = SkipOleDbBlanks(text, position);
        if (position >= text.size())
            break;
        // Skips empty parts, so ";;a=b;" yields one pair.
        if (text[position] == u';') {
            ++position;
            continue;
        }
        const size_t keyStart = position;
        TString key;
        for (;;) {
            if (position >= text.size())
                ThrowOleDbMalformed(u"a part without '='", keyStart);
            const char16_t ch = text[position];
            if (ch == u';')
                ThrowOleDbMalformed(u"a part without '='", keyStart);
            if (ch == u'=') {
                // A doubled '=' belongs to the key and a single one ends it: "a==b=c" gives key
                // "a=b" and value "c", while "a=b=c" gives key "a" and value "b=c".
                if (position + 1 < text.size() && text[position + 1] == u'=') {
                    key.push_back(u'=');
                    position += 2;
                    continue;
                }
                ++position;
                break;
            }
            key.push_back(ch);
            ++position;
        }
        // Leading blanks were skipped before keyStart, so only the back needs trimming. A key of
        // nothing, as in "=x", is caught just below.
        key = OleDbTrimmedBack(std::move(key));
        if (key.empty())
            ThrowOleDbMalformed(u"an empty key", keyStart);

        position = SkipOleDbBlanks(text, position);
        TString value;
        if (position < text.size() && IsOleDbQuote(text[position])) {
            const char16_t quote = text[position];
            const size_t valueStart = position;
            ++position;
            for (;;) {
                if (position >= text.size())
                    ThrowOleDbMalformed(u"a quoted value without its closing quote", valueStart);
                // Only the opening quote character is special here; the other kind, ';' and blanks
                // are taken literally. 'it''s' reads as it's.
                if (text[position] == quote) {
                    if (position + 1 < text.size() && text[position + 1] == quote) {
                        value.push_back(quote);
                        position += 2;
                        continue;
                    }
                    ++position;
                    break;
                }
                value.push_back(text[position]);
                ++position;
            }
            position = SkipOleDbBlanks(text, position);
            // After the closing quote only blanks may come before ';' or the end. The ';' itself
            // is left for the outer loop to skip.
            if (position < text.size() && text[position] != u';')
                ThrowOleDbMalformed(u"text after a quoted value", position);
        } else {
            while (position < text.size() && text[position] != u';')
                value.push_back(text[position++]);
            // Only plain values are trimmed; blanks inside quotes have to survive.
            value = OleDbTrimmedBack(std::move(value));
        }
        pairs.push_back({std::move(key), std::move(value)});
    }
    return pairs;
}

} // namespace OLEDBConnectString
