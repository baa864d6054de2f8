#pragma once

#include "platform/cordata/FunctionRow.h"

// The VectorWise dialects' function rows as data (VectorWiseFunctionTable.cpp), each table loaded
// after the rows before it, in place of the rows of the same signature. Every row's flag is true.
const FunctionTable::Table &VectorWiseFunctionTable();
// From 2.0: DATE_TRUNC for every part but the week.
const FunctionTable::Table &VectorWise20FunctionTable();
