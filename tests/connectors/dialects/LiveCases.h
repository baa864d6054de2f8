#pragma once

// What every dialect's real run selects back and converts, so that the families run the same cases
// on their servers: the literal values (texts that try to end their quoting, control characters,
// non-ASCII, day zeros, fractions of a second, real and integer limits, the NULL of each value type)
// and the ICU date patterns with ICU's own formatting as the reference; and how the results compare:
// function rows at their boundaries, the date parts against the date reference.
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/BaseDialect.h"

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class SqlProbe;

namespace LiveCases {

struct Literal
{
    const char *name;
    DataValue value;
};

// A text of the unknown collation, a real, an integer.
DataValue S(const char16_t *text);
DataValue R(double value);
DataValue I(int64_t value);

// The values a dialect writes as literals and the server must give back unchanged.
const std::vector<Literal> &Literals();
// The text that tries to end a literal and drop the canary table.
constexpr const char16_t *kCanaryText = u"'; DROP TABLE canary; --";

// About fifteen ICU date patterns: fields of each kind, quoted letters, a quote, a percent sign and a
// literal run that tries to end the SQL literal around the format.
std::vector<const char16_t *> DatePatterns();
// The moment the patterns format, 2024-03-05 14:07:09.123 (a Tuesday).
DateTime PatternMoment();
// ICU's en_US formatting of the pattern at the moment, in UTC.
TString IcuFormat(const TString &pattern, const DateTime &moment);

// A column of the type with a length (fixed: CHAR), or a decimal column of the precision and scale.
SQL::ColumnDefinition Sized(SQL::ColumnDefinition column, std::optional<uint64_t> length, bool fixed = false);
SQL::ColumnDefinition Decimal(const char16_t *name, int32_t storage, uint8_t precision, uint8_t scale);

// Numbers that reach the driver as text (PostgreSQL's numeric, MariaDB's DECIMAL) count by value.
double RealValue(const DataValue &value);
int64_t IntValue(const DataValue &value);
// A truth value, or a number other than 0 (MySQL's truth values are numbers).
bool BoolValue(const DataValue &value);
// A moment, or a text of one (MySQL's ADDDATE of a text is a text).
DateTime DateTimeValue(const DataValue &value);
// What a server gave for a literal: NULL for a NULL, else the same value.
void ExpectSameValue(const DataValue &got, const DataValue &expected, const std::string &what);

// A function row's answer: NULL (monostate) or a value.
using Expected = std::variant<std::monostate, int64_t, double, std::string, bool, DateTime>;
void ExpectResult(const DataValue &got, const Expected &expected);

struct RowCase
{
    const char *name;
    const char16_t *function;
    std::vector<Expression::Type> types;
    std::vector<DataValue> arguments;
    Expected expected;
};
// Function rows at their boundaries (division by zero, logarithms of zero, positions below 1,
// negative lengths, day zero) with the answers the rows are to give.
const std::vector<RowCase> &BoundaryRows();
// The dialect's row of the function on the types, with the arguments as literals.
TString WriteCall(const SQLDialect &dialect, const TString &function, const std::vector<Expression::Type> &types,
    const std::vector<DataValue> &arguments);

// BoundaryRows run on the probe's server but those left out by name (rows the dialect has not, or
// texts the server does not read as the dialect's own server would); each name left out is a row.
void ExpectBoundaryRows(SqlProbe &probe, const std::set<std::string> &leftOut);

// SELECT INTO (or CREATE TABLE ... SELECT) of a table of 1000 rows with columns i and s, ordered by
// i, into the target: 10.7 rows, samples of 100 % and 0 %, 7 rows drawn at random, no limit.
void ExpectSelectIntoCounts(SqlProbe &probe, const TString &table, const TString &target);

// The calls ExpectDatePartsAgree makes: all functions and parts, with and without a start of week,
// unless narrowed to those a server reads alike.
struct DatePartsScope
{
    std::set<Expression::DateFunction> functions{
        Expression::DATENAME, Expression::DATEPART, Expression::DATEADD, Expression::DATEDIFF, Expression::DATETRUNC};
    std::set<Expression::DatePart> parts{Expression::DP_YEAR, Expression::DP_QUARTER, Expression::DP_MONTH,
        Expression::DP_DAYOFYEAR, Expression::DP_DAY, Expression::DP_WEEKDAY, Expression::DP_WEEK, Expression::DP_HOUR,
        Expression::DP_MINUTE, Expression::DP_SECOND};
    bool withoutStart = true;
};

// DATENAME, DATEPART, DATEADD, DATEDIFF and DATETRUNC on every part, for every start of week, on
// the reference's dates, as the probe's dialect writes them. Where the server parts from the
// reference, the key ("DATEPART weekday sow 1", "default" for no start of week) must be listed, and
// every listed key must still part from it.
void ExpectDatePartsAgree(
    SqlProbe &probe, const std::set<std::string> &disagreements, const DatePartsScope &scope = DatePartsScope());

} // namespace LiveCases
