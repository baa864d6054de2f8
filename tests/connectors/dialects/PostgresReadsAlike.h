/*
 * Asks a dialect for the SQL of a function, runs it through SqlProbe and compares the answer with
 * an expected number or with DateReference. Operands travel as literals written by the same
 * dialect, so a wrong literal shows up here as well as a wrong formula. The division check asserts
 * on its own, while the week check returns what differed and leaves the verdict to its caller.
 * Both read numeric cells through helpers that accept text as well as numbers.
 */
#pragma once

// The checks of a dialect whose texts PostgreSQL reads too, run on the probe's server: its results
// as numbers, the division and the real modulo, and the week formulas by a chosen start of week
// against the date reference.
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace PostgresReadsAlike {

// Fractions of a second are dropped. The date operands and the expected DATETRUNC value both pass
// through here, so they are cut alike.
inline DateTime ToDateTime(const DateReference::Moment &moment)
{
    const boost::gregorian::date day = moment.date();
    const boost::posix_time::time_duration time = moment.time_of_day();
    return DateTime(day.year(), day.month(), day.day(), time.hours(), time.minutes(), static_cast<int>(time.seconds()));
}

// PostgreSQL's numeric results reach the driver as text: the value counts.
inline int64_t IntegerOf(const DataValue &value)
{
    if (const TString *text = value.GetStringIfText()) {
        const std::string digits = text->toUtf8();
        int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole text must be an integer: for 12.0 the parse stops at the point and the
        // expectation fails, though 12 is still returned, as EXPECT_TRUE does not leave the
        // function.
        EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
        return number;
    }
    // Rounds to the nearest integer, so 2.9999999 counts as 3 rather than 2.
    if (value.GetDataType() == DT_REAL)
        return static_cast<int64_t>(std::llround(value.GetReal()));
    return value.GetInt();
}

inline double RealOf(const DataValue &value)
{
    if (const TString *text = value.GetStringIfText())
        return std::stod(text->toUtf8());
    return value.GetReal();
}

// The dialect's division and real modulo of literal operands: exact results, and NULL for a zero
// divisor.
inline void CheckDivisions(SqlProbe &probe)
{
    struct Division
    {
        const char *name;
        const char16_t *function;
        double dividend;
        double divisor;
        std::optional<double> expected;
    };
    // -7 modulo 3 tells two conventions apart: truncated division gives -7 - (-2 * 3) = -1,
    // floored division would give 2. An integer modulo could not return the 1.5 of 7.5 - 3 * 2.
    const Division divisions[] = {
        {"division", Expression::OPFN_DIVIDE, 5, 2, 2.5},
        {"division by zero", Expression::OPFN_DIVIDE, 5, 0, std::nullopt},
        {"the real modulo keeps the dividend's sign", Expression::OPFN_MODULO, -7, 3, -1},
        {"the real modulo", Expression::OPFN_MODULO, 7.5, 2, 1.5},
        {"the real modulo by zero", Expression::OPFN_MODULO, 7, 0, std::nullopt},
    };
    const BaseDialect &dialect = probe.GetDialect();
    for (const Division &division : divisions) {
        SCOPED_TRACE(division.name);
        const DataValue dividend(division.dividend);
        const DataValue divisor(division.divisor);
        const TString sql =
            DialectCalls::Call(dialect, TString(division.function), {Expression::Type::Real, Expression::Type::Real},
                {Expression::FormatArgument(dialect.FormatDataValue(dividend), dividend),
                    Expression::FormatArgument(dialect.FormatDataValue(divisor), divisor)});
        const DataValue got = probe.Select(sql);
        if (!division.expected) {
            EXPECT_TRUE(got.IsNull()) << sql.toUtf8();
            continue;
        }
        // Leaves the function on NULL, so RealOf is not given one and the divisions after this one
        // are not run.
        ASSERT_FALSE(got.IsNull()) << sql.toUtf8();
        EXPECT_DOUBLE_EQ(RealOf(got), *division.expected) << sql.toUtf8();
    }
}

// The checks that part from the reference, "DATENAME sow 3", each with its first example.
inline std::map<std::string, std::string> WeekDisagreements(
    SqlProbe &probe, const std::vector<Expression::DateFunction> &functions)
{
    using namespace Expression;
    // Indexed by the value of the DateFunction, so the order here must follow the enum. DATEADD
    // fills its slot, though the switch below has no case for it.
    static const char *const kNames[] = {"DATENAME", "DATEPART", "DATEADD", "DATEDIFF", "DATETRUNC"};
    const BaseDialect &dialect = probe.GetDialect();
    const std::vector<DateReference::Moment> &dates = DateReference::Dates();
    std::map<std::string, std::string> disagreements;
    for (DateStartOfWeek sow = DSW_SUNDAY; sow <= DSW_SATURDAY; ++sow) {
        for (size_t index = 0; index < dates.size(); ++index) {
            const DateReference::Moment &moment = dates[index];
            // DATEDIFF runs from the previous date in the list to this one, and the first date is
            // paired with the last. Inside this loop the list is not empty, so size() - 1 cannot
            // wrap.
            const DateReference::Moment &start = dates[index == 0 ? dates.size() - 1 : index - 1];
            const TString date = dialect.FormatDataValue(DataValue(ToDateTime(moment)));
            const TString startDate = dialect.FormatDataValue(DataValue(ToDateTime(start)));
            TString query(u"SELECT ");
            for (size_t column = 0; column < functions.size(); ++column) {
                const DateFunction function = functions[column];
                const std::vector<TString> operands =
                    function == DATEDIFF ? std::vector<TString>{startDate, date} : std::vector<TString>{date};
                query += (column ? u",\n" : u"") + DialectCalls::DateCall(dialect, function, DP_WEEK, operands, sow);
            }
            const std::vector<std::vector<DataValue>> rows = probe.Query(query);
            // The loop below indexes cells by column, so any other shape ends the check. The added
            // failure keeps a short or empty map from passing for agreement.
            if (rows.size() != 1 || rows[0].size() != functions.size()) {
                ADD_FAILURE() << "not one row of each function: " << query.toUtf8();
                return disagreements;
            }
            for (size_t column = 0; column < functions.size(); ++column) {
                const DataValue &got = rows[0][column];
                // A NULL counts as a disagreement, and the short circuit keeps the comparisons
                // below from reading it.
                bool same = !got.IsNull();
                switch (functions[column]) {
                case DATENAME:
                    same = same && got.GetString().toUtf8() == *DateReference::DateName(DP_WEEK, moment, sow);
                    break;
                case DATEPART:
                    same = same && IntegerOf(got) == *DateReference::DatePart(DP_WEEK, moment, sow);
                    break;
                case DATEDIFF:
                    same = same && IntegerOf(got) == *DateReference::DateDiff(DP_WEEK, start, moment, sow);
                    break;
                case DATETRUNC:
                    same = same && got.GetDatetime() == ToDateTime(*DateReference::DateTrunc(DP_WEEK, moment, sow));
                    break;
                default:
                    same = false;
                    break;
                }
                // emplace leaves an existing key alone, so the first date that differs stays as
                // the example for its function and start of week.
                if (!same)
                    disagreements.emplace(std::string(kNames[functions[column]]) + " sow " + std::to_string(sow),
                        boost::posix_time::to_simple_string(moment) + " gave " + got.GetString().toUtf8());
            }
        }
    }
    return disagreements;
}

} // namespace PostgresReadsAlike
