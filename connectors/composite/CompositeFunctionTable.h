#pragma once

#include "platform/cordata/FunctionRow.h"

// The Composite dialect's function rows as data (CompositeFunctionTable.cpp), loaded after the ODBC
// base's, in place of its rows of the same signature. Every row's flag is true.
const FunctionTable::Table &CompositeFunctionTable();
