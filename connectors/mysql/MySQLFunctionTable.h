#pragma once

#include "platform/cordata/FunctionRow.h"

// The MySQL dialects' function rows as data (MySQLFunctionTable.cpp).

// MySQL 4.0's rows, every one with the flag false unless it says otherwise: operators, numbers,
// conversions, logic, strings, the SPLIT object, dates with their formulas, aggregates.
const FunctionTable::Table &MySQLBase4FunctionTable();
// What 4.1 adds, every row with the flag true unless it says otherwise: DIV, the DATE and DATETIME
// conversions through DATE() and TIMESTAMP() in place of 4.0's, and DATEPARSE.
const FunctionTable::Table &MySQLBase41FunctionTable();
