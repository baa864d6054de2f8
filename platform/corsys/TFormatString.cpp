/*
 * Turns numbers into text, pads them to a width and puts the collected arguments into the format.
 * The numeric arg overloads end in the text overload, so Substitute deals with finished strings
 * alone.
 */
#include "platform/corsys/TFormatString.h"

namespace {

TString Pad(TString text, int fieldWidth, char16_t fill)
{
    const int width = fieldWidth < 0 ? -fieldWidth : fieldWidth;
    if (static_cast<int>(text.size()) >= width)
        return text;
    TString padding(static_cast<size_t>(width) - text.size(), fill);
    // A negative width pads on the right, as Qt does.
    if (fieldWidth < 0)
        return text + padding;
    // Zeros go between the sign and the digits: -5 at width 4 becomes "-005", not "00-5".
    if (fill == u'0' && !text.empty() && text[0] == u'-')
        return TString(u"-") + padding + text.mid(1);
    return padding + text;
}

} // namespace

TFormatString &TFormatString::arg(long long value, int fieldWidth, int base, char16_t fill)
{
    return arg(Pad(TString::number(static_cast<long long>(value), base), fieldWidth, fill));
}

TFormatString &TFormatString::arg(unsigned long long value, int fieldWidth, int base, char16_t fill)
{
    return arg(Pad(TString::number(static_cast<unsigned long long>(value), base), fieldWidth, fill));
}

TFormatString &TFormatString::arg(double value, char format, int precision)
{
    return arg(TString::number(value, format, precision));
}

TString TFormatString::Substitute(const TString &format, const std::vector<TString> &arguments)
{
    TString result;
    result.reserve(format.size());
    for (size_t index = 0; index < format.size(); ++index) {
        const char16_t ch = format[index];
        if (ch == u'%' && index + 1 < format.size() && format[index + 1] >= u'1' && format[index + 1] <= u'9') {
            // The digit counts from one, so "%1" takes argument 0. One digit is read: "%12" is
            // argument 0 followed by "2". With no such argument the '%' is copied below and the
            // digit follows on the next round.
            const size_t argumentIndex = static_cast<size_t>(format[index + 1] - u'1');
            if (argumentIndex < arguments.size()) {
                result.append(arguments[argumentIndex]);
                ++index;
                continue;
            }
        }
        result.push_back(ch);
    }
    return result;
}
