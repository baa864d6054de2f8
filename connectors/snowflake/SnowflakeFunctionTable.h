#pragma once

#include "platform/cordata/FunctionRow.h"

#include <vector>

// The Snowflake dialect's function rows as data (SnowflakeFunctionTable.cpp), every row with the
// flag false unless it says otherwise: operators, numbers, conversions, logic, strings, the SPLIT
// object without a form counted from the end, dates with their formulas, aggregates.
const FunctionTable::Table &SnowflakeFunctionTable();

// The aggregations the dialect declares, in their order.
const std::vector<int> &SnowflakeSupportedAggs();
