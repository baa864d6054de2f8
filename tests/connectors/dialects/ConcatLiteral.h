#pragma once

// The bytes a string literal of the Hive family's formatter stands for, read back: one quoted text,
// or CONCAT of quoted runs and hex parts. The literal forms differ by dialect: Hive escapes with a
// backslash and writes CAST(UNHEX('..') AS string), Presto doubles the quote and writes
// from_utf8(from_hex('..')).
#include "platform/cordata/BaseDialect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace DialectCases {

struct ConcatLiteralForm
{
    bool backslashEscapes;
    std::string_view hexOpen;
    std::string_view hexClose;
};

inline constexpr ConcatLiteralForm kHiveLiteralForm{true, "CAST(UNHEX('", "') AS string)"};
inline constexpr ConcatLiteralForm kPrestoLiteralForm{false, "from_utf8(from_hex('", "'))"};

// None for a text that is not such a literal.
inline std::optional<std::string> ConcatLiteralBytes(const std::string &literal, const ConcatLiteralForm &form)
{
    size_t position = 0;
    auto take = [&](std::string_view expected) {
        if (literal.compare(position, expected.size(), expected) != 0)
            return false;
        position += expected.size();
        return true;
    };
    auto escaped = [&](std::string &out) {
        if (++position == literal.size())
            return false;
        const char character = literal[position++];
        const std::string_view from = "btnrZ";
        const std::string_view to = "\b\t\n\r\x1a";
        const size_t mapped = from.find(character);
        out.push_back(mapped == std::string_view::npos ? character : to[mapped]);
        return true;
    };
    auto quoted = [&](std::string &out) {
        if (!take("'"))
            return false;
        while (position < literal.size()) {
            if (form.backslashEscapes && literal[position] == '\\') {
                if (!escaped(out))
                    return false;
                continue;
            }
            if (literal[position] == '\'') {
                if (form.backslashEscapes || literal.compare(position, 2, "''") != 0)
                    break;
                ++position;
            }
            out.push_back(literal[position++]);
        }
        return take("'");
    };
    std::string bytes;
    if (literal.compare(0, 1, "'") == 0)
        return quoted(bytes) && position == literal.size() ? std::optional<std::string>(bytes) : std::nullopt;
    if (!take("CONCAT("))
        return std::nullopt;
    do {
        if (take(form.hexOpen)) {
            const size_t end = literal.find('\'', position);
            if (end == std::string::npos || (end - position) % 2 != 0)
                return std::nullopt;
            for (; position < end; position += 2)
                bytes.push_back(static_cast<char>(std::stoi(literal.substr(position, 2), nullptr, 16)));
            if (!take(form.hexClose))
                return std::nullopt;
        } else if (!quoted(bytes)) {
            return std::nullopt;
        }
    } while (take(", "));
    return take(")") && position == literal.size() ? std::optional<std::string>(bytes) : std::nullopt;
}

// Every literal the dialect writes of a short or a 1 MiB text, printable or not, stands for the
// text's bytes in full, in one CONCAT at most.
inline void ExpectEveryLiteralRebuildsItsText(const BaseDialect &dialect, const ConcatLiteralForm &form)
{
    using namespace std::string_literals;
    const std::u16string pattern = u"ab'\\''\u00e9\x01\t\0\u20ac\U0001F600 z"s;
    std::u16string mixed;
    while (mixed.size() < (1u << 20))
        mixed += pattern;
    const TString texts[] = {TString(u"plain"), TString(u"O'Neil \\' end"), TString(u"\u00e9"), TString(mixed),
        TString(std::u16string(1u << 20, u'\u00e9'))};
    for (const TString &text : texts) {
        SCOPED_TRACE(text.size());
        const std::string literal = dialect.FormatDataValue(DataValue(Collation(), text)).toUtf8();
        const std::optional<std::string> bytes = ConcatLiteralBytes(literal, form);
        ASSERT_TRUE(bytes) << literal.substr(0, 200);
        EXPECT_EQ(*bytes, text.toUtf8());
        EXPECT_EQ(literal.find("CONCAT(", 1), std::string::npos) << "one CONCAT only";
    }
}

} // namespace DialectCases
