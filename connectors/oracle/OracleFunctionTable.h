#pragma once

#include "platform/cordata/FunctionRow.h"

#include <vector>

// The Oracle dialects' function rows as data (OracleFunctionTable.cpp), every row with the flag
// false unless it says otherwise.

// Every class's rows: plain functions, operators, numbers, conversions, logic, strings, the SPLIT
// object, dates with their formulas, aggregates.
const FunctionTable::Table &OracleFunctionTable();
// The regular expressions, MEDIAN and PERCENTILE, from 10g.
const FunctionTable::Table &Oracle10FunctionTable();
// The two date truncations 10.2 writes with the DATETRUNC row.
const FunctionTable::Table &Oracle102FunctionTable();

// The aggregations every class declares, in their order; and those 10g adds.
const std::vector<int> &OracleSupportedAggs();
const std::vector<int> &Oracle10SupportedAggs();
