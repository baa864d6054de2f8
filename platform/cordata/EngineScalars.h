#pragma once

#include "platform/corcore/DataValue.h"

#include <vector>

// The scalar functions the federation engine computes over rows it holds, with the answers the
// servers' function rows give: arithmetic (+ - * / % of numbers, a date or datetime plus or minus
// days, the days between two datetimes; a division or remainder by zero is NULL), IIF of three or
// four arguments, YEAR, MONTH and DAY, DATEPART of a constant part (weeks and weekdays from
// Sunday), and STARTSWITH, ENDSWITH (the text's trailing blanks ignored) and CONTAINS. NULL in,
// NULL out, except IIF's branches.
namespace EngineScalars {

bool IsScalar(const TString &name);
// Their names, as the query model calls them.
std::vector<const char16_t *> Names();
// The type of the call over arguments of these types; DT_UNKNOWN where the engine has no such
// call. A date part's name is the first argument's text (datePart), else null.
DataType ResultType(const TString &name, const std::vector<DataType> &types, const TString *datePart);
// The value of a call ResultType gives a type for. An integer that leaves 64 bits or a date
// beyond the years 1 to 9999 is a DataSourceException.
DataValue Apply(const TString &name, const std::vector<DataValue> &arguments);

} // namespace EngineScalars
