#pragma once

#include "platform/cordata/FunctionRow.h"

#include <vector>

// The Drill dialect's function rows as data (DrillFunctionTable.cpp), every row with the flag
// false: operators, numbers, conversions, logic, strings, conditions, dates with their formulas,
// aggregates.
const FunctionTable::Table &DrillFunctionTable();

// The aggregations the dialect declares, in their order.
const std::vector<int> &DrillSupportedAggs();
