#pragma once

#include "platform/cordata/FunctionRow.h"

// The Sybase IQ dialects' function rows as data (SybaseIQFunctionTable.cpp), each table loaded
// after the rows before it. Every row's flag is true but PERCENTILE's.
const FunctionTable::Table &SybaseIQFunctionTable();
// From 15.1: MEDIAN, PERCENTILE, the truncations by DATEFLOOR and the weeks of a chosen first day.
const FunctionTable::Table &SybaseIQ151FunctionTable();
