/*
 * Checks a row limit or sampling amount when it is built and turns it into an integer on request.
 * The conversions cut toward zero and throw for a value outside the integer's range.
 */
#include "platform/cordata/SelectTop.h"

#include "platform/corsys/CorvaneException.h"

#include <cmath>
#include <limits>

namespace SQL {

SelectTop::SelectTop(double value, SortUnits units, NonPositiveSample nonPositive, const char *file, int line)
    : m_value(value), m_units(units), m_file(file), m_line(line)
{
    if (value == kNoLimit)
        return;
    if (!std::isfinite(value))
        ThrowLogicException(TString(file), line, TString(u"std::isfinite(top)"));
    // For 0.0 with ST_PERCENT, NoClause gives no limit while Refuse and Keep give a limited 0; for
    // -5.0, Refuse throws and Keep stays limited.
    const bool nonPositivePercent = (units == ST_PERCENT || units == ST_SAMPLE_PERCENT) && value <= 0.0;
    if (nonPositivePercent && nonPositive == NonPositiveSample::NoClause)
        return;
    if (value < 0.0 && !(nonPositivePercent && nonPositive == NonPositiveSample::Keep))
        ThrowLogicException(TString(file), line, TString(u"top >= 0 || top == -1.0"));
    m_limited = true;
}

int32_t SelectTop::AsInt32() const
{
    // The cut comes before the check, so 2147483647.9 passes as 2147483647.
    const double whole = std::trunc(m_value);
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
        ThrowLogicException(TString(m_file), m_line, TString(u"top fits a 32-bit integer"));
    return static_cast<int32_t>(whole);
}

int64_t SelectTop::AsInt64() const
{
    const double whole = std::trunc(m_value);
    // 2^63 is the first double above the range.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        ThrowLogicException(TString(m_file), m_line, TString(u"top fits a 64-bit integer"));
    return static_cast<int64_t>(whole);
}

} // namespace SQL
