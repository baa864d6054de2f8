#pragma once

#include "platform/cordata/FunctionRow.h"

// The Impala dialects' function tables as data (ImpalaFunctionTable.cpp): Impala's own, then the
// rows Impala 2.0 and 2.3 add or put in place of the earlier stages'.
const FunctionTable::Table &ImpalaFunctionTable();
const FunctionTable::Table &Impala2FunctionTable();
const FunctionTable::Table &Impala23FunctionTable();
