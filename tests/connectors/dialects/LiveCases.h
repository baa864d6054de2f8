#pragma once

// What every dialect's real run selects back and converts, so that the families run the same cases
// on their servers: the literal values (texts that try to end their quoting, control characters,
// non-ASCII, day zeros, fractions of a second, real and integer limits, the NULL of each value type)
// and the ICU date patterns with ICU's own formatting as the reference.
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"

#include <vector>

namespace LiveCases {

struct Literal
{
    const char *name;
    DataValue value;
};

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

} // namespace LiveCases
