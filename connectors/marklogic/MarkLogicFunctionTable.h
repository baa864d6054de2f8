#pragma once

#include "platform/cordata/FunctionRow.h"

// The MarkLogic dialect's function rows as data (MarkLogicFunctionTable.cpp); the flag true except
// the modulo of reals.
const FunctionTable::Table &MarkLogicFunctionTable();
