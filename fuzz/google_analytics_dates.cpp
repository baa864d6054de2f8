#include "fuzz/FuzzTarget.h"

#include "platform/cormixins/GoogleAnalyticsDates.h"

#include <QDate>

#include <charconv>

// A stored date is read only in its exact form: a date read writes back as the same text, any
// other text gives no date. A stored range kind is a decimal number or 0.
COR_FUZZ_TARGET(google_analytics_dates)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    const QDate date = GoogleAnalytics::FromStringDate(text);
    if (date.isValid())
        CorFuzz::Check(GoogleAnalytics::ToStringDate(date) == text, "a date read writes back as another text");
    else
        CorFuzz::Check(date.isNull(), "an invalid date that is not null");
    CorFuzz::Check(GoogleAnalytics::ToStringDate(QDate()).empty(), "no date writes a text");

    const std::string digits(CorFuzz::Bytes(data, size));
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const bool isNumber = !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
        TString::fromUtf8(digits).toUtf8() == digits;
    CorFuzz::Check(static_cast<int>(GoogleAnalytics::ParseDateRangeType(text)) == (isNumber ? number : 0),
        "a range kind is read otherwise than as its decimal number");
}
