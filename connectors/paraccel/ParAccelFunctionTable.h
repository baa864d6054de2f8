#pragma once

#include "platform/cordata/FunctionRow.h"

// The ParAccel dialects' function rows as data (ParAccelFunctionTable.cpp), each table loaded after
// the rows before it, in place of the rows of the same signature.
const FunctionTable::Table &ParAccelFunctionTable();
// From 3.5: date formulas with the part names quoted and without the fill-mode prefix.
const FunctionTable::Table &ParAccel35FunctionTable();
// From 4.0: NOW with its flag, and CHAR of a number in range.
const FunctionTable::Table &ParAccel40FunctionTable();
