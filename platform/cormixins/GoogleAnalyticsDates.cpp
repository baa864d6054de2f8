/*
 * Converts between attribute text and QDate, reads a range kind's number, and passes date-range
 * refreshes to the installed service. Text that does not parse gives a null date or range 0
 * instead of an error, so a caller has to test the result.
 */
#include "platform/cormixins/GoogleAnalyticsDates.h"

#include "platform/cormixins/GoogleAnalyticsConnectionHelpers.h"

#include <QDate>
#include <QString>

#include <charconv>

namespace {

constexpr const char *kDateFormat = "yyyy-MM-dd";

} // namespace

namespace GoogleAnalytics {

QDate FromStringDate(const TString &text)
{
    // The format's exact digits and dashes: Qt would also read a year of more digits, a shorter
    // month or a signed one.
    if (text.size() != 10)
        return QDate();
    for (std::size_t position = 0; position < text.size(); ++position) {
        const bool dash = position == 4 || position == 7;
        // Positions 4 and 7 must be dashes and the other eight ASCII digits: "2024-1-005" has the
        // right length but fails at position 6.
        if (dash ? text[position] != u'-' : (text[position] < u'0' || text[position] > u'9'))
            return QDate();
    }
    // The shape test lets "2023-02-30" through; Qt finds no such day and gives the null date.
    return QDate::fromString(text.toQString(), QString::fromLatin1(kDateFormat));
}

TString ToStringDate(const QDate &date)
{
    if (!date.isValid())
        return TString();
    return TString::fromQString(date.toString(QString::fromLatin1(kDateFormat)));
}

DateRange ParseDateRangeType(const TString &text)
{
    const std::string digits = text.toUtf8();
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The parse stops at the first character that is no digit, so "12x" is caught by the end test
    // and a number too large for int by the error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return DateRange(0);
    return DateRange(number);
}

void RefreshDateRange(AttributeMap &attributes)
{
    GoogleAnalyticsConnectionHelpers::GetService()->RefreshDateRange(attributes);
}

} // namespace GoogleAnalytics
