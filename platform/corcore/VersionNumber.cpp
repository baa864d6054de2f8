/*
 * Turns version texts into lists of 32-bit numbers, turns the lists back into text and compares
 * them. There are two ways to read a text: ReadExact accepts it whole or not at all, while the
 * text constructor keeps the numbers it has read when it meets a part it cannot use. The
 * constructors that could end with an empty list put 0.0.0 in its place. Compare reads through
 * GetNumber, which gives 0 past the end, so lists of different lengths need no padding first.
 */
#include "platform/corcore/VersionNumber.h"

#include "platform/corsys/CorvaneException.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// ASCII digits only, so subtracting u'0' from an accepted character gives its value.
bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

// The version is assigned only after the whole text was accepted; on false it keeps its old value.
bool VersionNumber::ReadExact(const TString &text, VersionNumber &version)
{
    std::vector<uint32_t> numbers;
    std::size_t position = 0;
    for (;;) {
        const std::size_t start = position;
        std::uint64_t number = 0;
        for (; position < text.size() && IsDigit(text[position]); ++position) {
            number = number * 10 + static_cast<std::uint64_t>(text[position] - u'0');
            // Checked after each digit, so the number before it is at most 4294967295, and ten
            // times that plus nine still fits 64 bits.
            if (number > std::numeric_limits<uint32_t>::max())
                return false;
        }
        // No digit where a number must begin: an empty text, the second dot of "1..2", or the end
        // of "1.".
        if (position == start)
            return false;
        numbers.push_back(static_cast<uint32_t>(number));
        if (position == text.size())
            break;
        if (text[position] != u'.' && text[position] != u'-')
            return false;
        ++position;
    }
    version = VersionNumber(std::move(numbers));
    return true;
}

VersionNumber::VersionNumber(int major, int minor, int patch)
{
    COR_CHECK(major >= 0 && minor >= 0 && patch >= 0);
    m_numbers = {static_cast<uint32_t>(major), static_cast<uint32_t>(minor), static_cast<uint32_t>(patch)};
}

VersionNumber::VersionNumber(std::vector<uint32_t> numbers) : m_numbers(std::move(numbers))
{
    if (m_numbers.empty())
        m_numbers = {0, 0, 0};
}

VersionNumber::VersionNumber(const TString &text, char16_t separator, char16_t secondSeparator, int skipWords)
{
    size_t position = 0;
    for (int word = 0; word < skipWords; ++word) {
        // Each separator found ends one word, so two in a row enclose an empty word that counts
        // too.
        position = text.find(secondSeparator, position);
        if (position == TString::npos)
            break;
        ++position;
    }
    if (position == TString::npos) {
        m_numbers = {0, 0, 0};
        return;
    }
    while (position < text.size() && (text[position] == u' ' || text[position] == u'\t'))
        ++position;

    while (position < text.size() && IsDigit(text[position])) {
        uint64_t number = 0;
        bool fits = true;
        while (position < text.size() && IsDigit(text[position])) {
            number = number * 10 + static_cast<uint64_t>(text[position] - u'0');
            // The remaining digits are still consumed. The number may wrap around meanwhile, but
            // fits stays false and the part is dropped.
            if (number > std::numeric_limits<uint32_t>::max())
                fits = false;
            ++position;
        }
        if (!fits)
            break;
        m_numbers.push_back(static_cast<uint32_t>(number));
        if (position >= text.size())
            break;
        const char16_t next = text[position];
        if (next == separator || next == secondSeparator) {
            ++position;
            continue;
        }
        // Letters glued to the digits ("2w") end the version and are kept for display.
        size_t suffixEnd = position;
        // A space ends the suffix even when it is not a separator: "5.2w beta" keeps "w".
        while (suffixEnd < text.size() && text[suffixEnd] != separator && text[suffixEnd] != secondSeparator &&
            text[suffixEnd] != u' ')
            ++suffixEnd;
        m_suffix = text.substr(position, suffixEnd - position);
        break;
    }
    if (m_numbers.empty()) {
        m_numbers = {0, 0, 0};
        m_suffix.clear();
    }
}

TString VersionNumber::GetAsString() const
{
    return GetNumbersAsString(u'.') + m_suffix;
}

TString VersionNumber::GetNumbersAsString(char16_t separator) const
{
    TString text;
    for (size_t index = 0; index < m_numbers.size(); ++index) {
        if (index > 0)
            text.push_back(separator);
        text += TString::number(m_numbers[index]);
    }
    return text;
}

VersionNumber VersionNumber::Truncate(size_t count) const
{
    // Filled with zeros first, so 5.2 cut to four numbers gives 5.2.0.0. A count of 0 gives 0.0.0,
    // because the constructor replaces an empty list.
    std::vector<uint32_t> numbers(count, 0);
    std::copy_n(m_numbers.begin(), std::min(count, m_numbers.size()), numbers.begin());
    return VersionNumber(std::move(numbers));
}

int VersionNumber::Compare(const VersionNumber &other) const
{
    const size_t count = std::max(m_numbers.size(), other.m_numbers.size());
    for (size_t index = 0; index < count; ++index) {
        const uint32_t mine = GetNumber(index);
        const uint32_t theirs = other.GetNumber(index);
        // The first difference decides: 10.11 against 10.9 gives 1, since 11 is greater than 9 as
        // a number.
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return 0;
}
