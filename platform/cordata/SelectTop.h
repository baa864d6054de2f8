#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

// The unit of the row count that FormatSelect and FormatSelectInto take.
enum SortUnits : int32_t {
    ST_PERCENT = 0, // the first rows, as a percentage of all rows
    ST_RECORDS = 1, // a number of rows
    ST_SAMPLE_PERCENT = 2, // a percentage of the rows chosen at random
    ST_SAMPLE_RECORDS = 3, // a number of rows chosen at random
    ST_QUERY_LIMIT = 4, // a limit added to a complete query
};

enum SortDirection : int32_t { SD_ASCENDING = 0, SD_DESCENDING = 1 };

enum SQLJoinType : int32_t { JT_INNER = 0, JT_LEFT_OUTER = 1, JT_RIGHT_OUTER = 2, JT_FULL_OUTER = 3 };

namespace SQL {

// The row count or sampling amount of a FormatSelect or FormatSelectInto, checked in one place for
// every dialect: -1.0 is no limit; NaN, the infinities and any other negative value are logic
// exceptions, and so is a value the dialect writes as an integer that does not fit it. A dialect
// whose sampling writes no clause for an amount of 0 or less says so (NoClauseForNonPositiveSample):
// such an amount with the units 0 or 2 is then no limit. One that writes such a percentage as it is
// (Keep: a share of no rows) keeps it limited.
class SelectTop
{
public:
    static constexpr double kNoLimit = -1.0;
    enum class NonPositiveSample { Refuse, NoClause, Keep };

    SelectTop(double value, SortUnits units, NonPositiveSample nonPositive = NonPositiveSample::Refuse,
        const char *file = __builtin_FILE(), int line = __builtin_LINE());

    bool IsLimited() const { return m_limited; }
    SortUnits GetUnits() const { return m_units; }
    double GetValue() const { return m_value; }
    bool IsSample() const { return m_units == ST_SAMPLE_PERCENT || m_units == ST_SAMPLE_RECORDS; }
    // The value cut toward zero.
    int32_t AsInt32() const;
    int64_t AsInt64() const;
    TString Int32Text() const { return TString::number(static_cast<long long>(AsInt32())); }
    TString Int64Text() const { return TString::number(static_cast<long long>(AsInt64())); }
    // In general notation with at most six significant digits (10.5, 12.5).
    TString RealText() const { return TString::number(m_value, 'g', 6); }

private:
    double m_value;
    SortUnits m_units;
    bool m_limited = false;
    const char *m_file;
    int m_line;
};

} // namespace SQL
