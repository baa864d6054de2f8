#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// The platform's message formatter: "%1" to "%9" take the arguments in order. Substitution is one
// pass from left to right, so text that came from an argument is never read as a placeholder; any
// other '%' and a placeholder without an argument stay as they are.
class TFormatString
{
public:
    explicit TFormatString(TString format) : m_format(std::move(format)) { }

    TFormatString &arg(const TString &text)
    {
        m_arguments.push_back(text);
        return *this;
    }
    TFormatString &arg(const char16_t *text) { return arg(TString(text)); }
    TFormatString &arg(long long value, int fieldWidth = 0, int base = 10, char16_t fill = u' ');
    TFormatString &arg(int value, int fieldWidth = 0, int base = 10, char16_t fill = u' ')
    {
        return arg(static_cast<long long>(value), fieldWidth, base, fill);
    }
    TFormatString &arg(unsigned long long value, int fieldWidth = 0, int base = 10, char16_t fill = u' ');
    TFormatString &arg(unsigned value, int fieldWidth = 0, int base = 10, char16_t fill = u' ')
    {
        return arg(static_cast<unsigned long long>(value), fieldWidth, base, fill);
    }
    // Format 'g', 'f' or 'e' with the given precision, as printf.
    TFormatString &arg(double value, char format = 'g', int precision = 6);

    TString str() const { return Substitute(m_format, m_arguments); }
    operator TString() const { return str(); }

    static TString Substitute(const TString &format, const std::vector<TString> &arguments);

private:
    TString m_format;
    std::vector<TString> m_arguments;
};
