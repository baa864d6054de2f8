#pragma once

#include "platform/cordata/FunctionRow.h"

// The PostgreSQL dialects' function rows as data (PostgreSQLFunctionTable.cpp), every row with the
// flag false unless it says otherwise.

// Every class's rows: operators, numbers, conversions, logic, strings, the SPLIT object without a
// negative template, dates with their formulas, aggregates.
const FunctionTable::Table &PostgreSQLFunctionTable();
// The regular-expression functions, from 8.3.
const FunctionTable::Table &PostgreSQL83FunctionTable();
// SPLIT with negative tokens, from 9.0, in place of the base SPLIT.
const FunctionTable::Table &PostgreSQL90FunctionTable();
