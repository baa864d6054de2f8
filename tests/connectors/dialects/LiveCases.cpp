#include "tests/connectors/dialects/LiveCases.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace LiveCases {

namespace {

DataValue Text(const char16_t *text)
{
    return DataValue(Collation(), TString(text));
}

} // namespace

const std::vector<Literal> &Literals()
{
    static const std::vector<Literal> literals = {
        {"empty", Text(u"")},
        {"a quote", Text(u"O'Neil")},
        {"a backslash", Text(u"a\\b")},
        {"a backslash before a quote", Text(u"\\'")},
        {"a tab", Text(u"a\tb")},
        {"CR LF", Text(u"a\r\nb")},
        {"codes 1 and 26", Text(u"\u0001x\u001a")},
        {"the canary's end of literal", Text(kCanaryText)},
        {"non-ASCII", Text(u"\u00e9t\u00e9")},
        {"CJK", Text(u"\u4e2d\u6587")},
        {"a surrogate pair", Text(u"\U0001F600")},
        {"the day zero", DataValue(DateTime(1899, 12, 30), DT_DATE)},
        {"1900-01-01", DataValue(DateTime(1900, 1, 1), DT_DATE)},
        {"a leap day", DataValue(DateTime(2024, 2, 29), DT_DATE)},
        {"a whole second", DataValue(DateTime(2024, 2, 29, 23, 59, 59))},
        {"123 ms", DataValue(DateTime(1900, 1, 1, 0, 0, 0, 0.123))},
        {"real 3", DataValue(3.0)},
        {"real 2.5", DataValue(2.5)},
        {"real 1e20", DataValue(1e20)},
        {"real -0.0", DataValue(-0.0)},
        {"largest integer", DataValue(std::numeric_limits<int64_t>::max())},
        {"smallest integer", DataValue(std::numeric_limits<int64_t>::min())},
        {"true", DataValue(true)},
        {"false", DataValue(false)},
        {"NULL integer", DataValue::MakeNull(DT_INTEGER)},
        {"NULL real", DataValue::MakeNull(DT_REAL)},
        {"NULL string", DataValue::MakeNull(DT_STRING)},
        {"NULL date-time", DataValue::MakeNull(DT_DATETIME)},
        {"NULL boolean", DataValue::MakeNull(DT_BOOLEAN)},
        {"NULL date", DataValue::MakeNull(DT_DATE)},
        {"NULL of no type", DataValue::MakeNull(DT_UNKNOWN)},
    };
    return literals;
}

std::vector<const char16_t *> DatePatterns()
{
    return {u"yyyy-MM-dd", u"MMM d", u"EEEE", u"hh:mm a", u"HH:mm:ss.SSS", u"'o''clock'", u"d'%'", u"yyyy%",
        u"EEE, MMM d, yyyy", u"h:mm a", u"D", u"G yyyy", u"yyyy'T'HH:mm", u"dd.MM.yy", u"'say \"hi\"' s",
        u"'''); DROP TABLE canary; --'", u"MMMM", u"M/d"};
}

DateTime PatternMoment()
{
    return DateTime(2024, 3, 5, 14, 7, 9, 0.123);
}

TString IcuFormat(const TString &pattern, const DateTime &moment)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string utc(u"UTC");
    const std::unique_ptr<UDateFormat, void (*)(UDateFormat *)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US", utc.data(), static_cast<int32_t>(utc.size()), pattern.data(),
            static_cast<int32_t>(pattern.size()), &status),
        &udat_close);
    if (U_FAILURE(status)) {
        ADD_FAILURE() << "ICU refuses the pattern " << pattern.toUtf8() << ": " << u_errorName(status);
        return TString();
    }
    const UDate milliseconds = static_cast<double>(moment.GetMicrosecondsSinceEpoch()) / 1000.0;
    char16_t buffer[256];
    const int32_t length = udat_format(format.get(), milliseconds, buffer, 256, nullptr, &status);
    if (U_FAILURE(status) || length >= 256) {
        ADD_FAILURE() << "ICU cannot format " << pattern.toUtf8() << ": " << u_errorName(status);
        return TString();
    }
    return TString(buffer, static_cast<size_t>(length));
}

} // namespace LiveCases
