#pragma once

#include "platform/cordata/FunctionRow.h"

// The Presto dialect's function table as data (PrestoFunctionTable.cpp).
const FunctionTable::Table &PrestoFunctionTable();
