#pragma once

#include "platform/cordata/FunctionRow.h"

// The EXASolution dialects' function rows as data (EXASolutionFunctionTable.cpp), loaded after the
// ODBC base's, in place of its rows of the same signature. Every row's flag is true but those of the
// integer INT, MEDIAN, PERCENTILE and the Boolean MIN and MAX.
const FunctionTable::Table &EXASolutionFunctionTable();
