#pragma once

#include "platform/cordata/FunctionRow.h"

// The DB2 family's function rows as data (DB2FunctionTable.cpp), each table loaded after its
// parent's, in place of the parent's rows of the same signature.

// DB2's rows, which every DB2 class and BigSQL inherit; the flag false except the comparisons of
// dates and of date-times.
const FunctionTable::Table &DB2FunctionTable();
// From 9.7: DATEPART and DATENAME without TIMESTAMP_ISO; the flag true.
const FunctionTable::Table &DB2Cobra97FunctionTable();
// DB2 for z/OS: its STR and COT rows; the flag true except STR of an integer.
const FunctionTable::Table &DB2ZOSFunctionTable();
// MEDIAN, which a z/OS server has only with an accelerator attached; the flag true.
const FunctionTable::Table &DB2ZOSMedianFunctionTable();
// BigSQL's sample deviation and variance, counting in DOUBLE; the flag true.
const FunctionTable::Table &BigSQLFunctionTable();
