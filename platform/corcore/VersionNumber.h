#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <vector>

// A version as a list of numbers ("10.11.19"), read from a server's or a driver's version text.
//
// Reading VersionNumber(text, separator, secondSeparator, skipWords):
// - secondSeparator splits the text into words; the first skipWords words are passed over
//   ("II 10.2.0 (x86)" with ' ' and 1 reads from "10.2.0 (x86)"). When fewer words exist the
//   version is 0.0.0.
// - From there both characters separate numbers ("7-1" with '.' and '-' reads as 7.1).
// - Each part's leading digits are its number. A part with letters after its digits ("5.2w")
//   gives its number and ends the version; the letters are kept as the suffix, shown by
//   GetAsString ("5.2w") and ignored by comparisons (5.2w equals 5.2). A part that does not start
//   with a digit, or whose number does not fit 32 bits, ends the version
//   ("10.11.19-MariaDB-0+deb12u1" reads as 10.11.19).
// - A text without any number reads as 0.0.0. Reading never throws.
//
// Comparisons pad the shorter list with zeros, so 1 == 1.0.0 and "03.01.0015" == 3.1.15.
class VersionNumber
{
public:
    // 0.0.0
    VersionNumber() : m_numbers{0, 0, 0} { }
    // int, not uint32_t, so that VersionNumber(0, 0, 0) cannot be read as a null text pointer.
    VersionNumber(int major, int minor, int patch = 0);
    explicit VersionNumber(std::vector<uint32_t> numbers);
    explicit VersionNumber(
        const TString &text, char16_t separator = u'.', char16_t secondSeparator = u'-', int skipWords = 0);
    explicit VersionNumber(
        const char16_t *text, char16_t separator = u'.', char16_t secondSeparator = u'-', int skipWords = 0)
        : VersionNumber(TString(text), separator, secondSeparator, skipWords)
    { }
    // ASCII or UTF-8 text, as constants are often written.
    explicit VersionNumber(
        const char *text, char16_t separator = u'.', char16_t secondSeparator = u'-', int skipWords = 0)
        : VersionNumber(TString(text), separator, secondSeparator, skipWords)
    { }

    const std::vector<uint32_t> &GetNumbers() const { return m_numbers; }
    size_t GetCount() const { return m_numbers.size(); }
    // The number at a position; 0 beyond the last one.
    uint32_t GetNumber(size_t index) const { return index < m_numbers.size() ? m_numbers[index] : 0; }
    const TString &GetSuffix() const { return m_suffix; }

    // The numbers joined by '.' followed by the suffix: "5.2w", "10.11.19", "3.1.15".
    TString GetAsString() const;
    // The numbers alone joined by the separator.
    TString GetNumbersAsString(char16_t separator = u'.') const;
    // A version text that a peer sends: the whole text is numbers of 32 bits, each two separated by
    // one '.' or '-', with nothing before, after or between them. Gives those numbers, or false
    // (the lenient constructor would read "0x1.2" as 0 and "1..2" as 1).
    static bool ReadExact(const TString &text, VersionNumber &version);

    // The first count numbers (padded with zeros when there are fewer); the suffix is dropped.
    VersionNumber Truncate(size_t count) const;

    // Negative, zero or positive; numbers only, the shorter list padded with zeros.
    int Compare(const VersionNumber &other) const;
    bool operator==(const VersionNumber &other) const { return Compare(other) == 0; }
    bool operator!=(const VersionNumber &other) const { return Compare(other) != 0; }
    bool operator<(const VersionNumber &other) const { return Compare(other) < 0; }
    bool operator<=(const VersionNumber &other) const { return Compare(other) <= 0; }
    bool operator>(const VersionNumber &other) const { return Compare(other) > 0; }
    bool operator>=(const VersionNumber &other) const { return Compare(other) >= 0; }

private:
    std::vector<uint32_t> m_numbers;
    TString m_suffix;
};
