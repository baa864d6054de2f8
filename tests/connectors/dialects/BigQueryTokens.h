#pragma once

// BigQuery's texts read back as the server reads them: string literals and back-quoted names with
// their backslash escapes, legacy SQL's bracketed names, and the regular expressions of literal
// texts. Each reader takes the whole text and answers none when it is not exactly one such token,
// so that a text which ends its quoting early, or holds what BigQuery would not read, fails.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BigQueryTokens {

// The character of a backslash escape, from the position after the backslash (which it passes);
// none for an escape BigQuery does not read.
inline std::optional<char16_t> ReadEscape(std::u16string_view text, size_t &position)
{
    if (position >= text.size())
        return std::nullopt;
    const char16_t character = text[position++];
    switch (character) {
    case u'n':
        return u'\n';
    case u'r':
        return u'\r';
    case u't':
        return u'\t';
    case u'a':
        return u'\a';
    case u'b':
        return u'\b';
    case u'f':
        return u'\f';
    case u'v':
        return u'\v';
    case u'\\':
    case u'\'':
    case u'"':
    case u'`':
    case u'?':
        return character;
    default:
        break;
    }
    // Exactly three octal digits.
    auto octal = [](char16_t digit) { return digit >= u'0' && digit <= u'7'; };
    if (!octal(character) || position + 2 > text.size() || !octal(text[position]) || !octal(text[position + 1]))
        return std::nullopt;
    const char16_t value =
        static_cast<char16_t>(((character - u'0') << 6) | ((text[position] - u'0') << 3) | (text[position + 1] - u'0'));
    position += 2;
    return value;
}

// A quoted text from its opening quote at the position to its closing quote (the position then
// after it); none when it is not closed, breaks its line or holds an escape BigQuery does not read.
inline std::optional<std::u16string> ReadQuoted(std::u16string_view text, size_t &position, char16_t quote)
{
    if (position >= text.size() || text[position] != quote)
        return std::nullopt;
    ++position;
    std::u16string value;
    while (position < text.size()) {
        const char16_t character = text[position++];
        if (character == quote)
            return value;
        if (character == u'\n' || character == u'\r')
            return std::nullopt;
        if (character != u'\\') {
            value.push_back(character);
            continue;
        }
        const std::optional<char16_t> escaped = ReadEscape(text, position);
        if (!escaped)
            return std::nullopt;
        value.push_back(*escaped);
    }
    return std::nullopt;
}

inline std::optional<std::u16string> ReadStringLiteral(std::u16string_view text)
{
    size_t position = 0;
    std::optional<std::u16string> value = ReadQuoted(text, position, u'\'');
    return value && position == text.size() ? value : std::nullopt;
}

// Back-quoted components joined by '.'.
inline std::optional<std::vector<std::u16string>> ReadBackQuotedPath(std::u16string_view text)
{
    std::vector<std::u16string> components;
    size_t position = 0;
    while (true) {
        std::optional<std::u16string> component = ReadQuoted(text, position, u'`');
        if (!component)
            return std::nullopt;
        components.push_back(*std::move(component));
        if (position == text.size())
            return components;
        if (text[position++] != u'.')
            return std::nullopt;
    }
}

// What stands between the brackets of a legacy name, which end at the first closing bracket.
inline std::optional<std::u16string> ReadBracketedName(std::u16string_view text)
{
    if (text.size() < 2 || text.front() != u'[' || text.find(u']') != text.size() - 1)
        return std::nullopt;
    return std::u16string(text.substr(1, text.size() - 2));
}

// The text a regular expression matches when it is a literal text with every character the
// expression reads as its own escaped; none when one stands unescaped or an escape is a class.
inline std::optional<std::u16string> ReadLiteralPattern(std::u16string_view pattern)
{
    constexpr std::u16string_view specials = u"\\^$.|?*+()[]{}";
    std::u16string text;
    for (size_t position = 0; position < pattern.size(); ++position) {
        const char16_t character = pattern[position];
        if (character != u'\\') {
            if (specials.find(character) != std::u16string_view::npos)
                return std::nullopt;
            text.push_back(character);
            continue;
        }
        if (++position == pattern.size())
            return std::nullopt;
        const char16_t escaped = pattern[position];
        // A letter or digit after a backslash is a class or a group reference, not itself.
        const bool word = (escaped >= u'a' && escaped <= u'z') || (escaped >= u'A' && escaped <= u'Z') ||
            (escaped >= u'0' && escaped <= u'9');
        if (word)
            return std::nullopt;
        text.push_back(escaped);
    }
    return text;
}

} // namespace BigQueryTokens
