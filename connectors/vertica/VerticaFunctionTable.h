#pragma once

#include "platform/cordata/FunctionRow.h"

#include <vector>

// The Vertica dialect's function rows as data (VerticaFunctionTable.cpp), every row with the flag
// false: operators, numbers, conversions, logic, strings and regular expressions, the SPLIT and
// nth-match objects, dates with their formulas, aggregates.
const FunctionTable::Table &VerticaFunctionTable();

// The aggregations the dialect declares, in their order.
const std::vector<int> &VerticaSupportedAggs();
