#pragma once

#include "platform/cordata/FunctionRow.h"

#include <vector>

// The RedShift dialect's function rows as data (RedShiftFunctionTable.cpp), every row with the flag
// false unless it says otherwise: operators, numbers, conversions, logic, strings, IIF, the SPLIT
// object, dates with their formulas, aggregates.
const FunctionTable::Table &RedShiftFunctionTable();

// The aggregations the dialect declares, in their order.
const std::vector<int> &RedShiftSupportedAggs();
