#pragma once

#include "platform/cordata/FunctionRow.h"

// The Hive dialects' function tables as data (HiveFunctionTable.cpp): Hive's own, then the rows
// each version variant adds or puts in place of Hive's.
const FunctionTable::Table &HiveFunctionTable();
const FunctionTable::Table &HivePre0_12FunctionTable();
const FunctionTable::Table &HivePre11FunctionTable();
const FunctionTable::Table &Hive12FunctionTable();
