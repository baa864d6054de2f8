#pragma once

#include "platform/cordata/FunctionRow.h"

// The Aster nCluster dialects' function rows as data (AsterNClusterFunctionTable.cpp), each loaded
// after the rows before it, in place of the rows of the same signature. Every row's flag is true but
// the split's.
const FunctionTable::Table &AsterNClusterFunctionTable();
// From 4.6: LN, LOG and the internal LEFT and MID.
const FunctionTable::Table &AsterNCluster46FunctionTable();
