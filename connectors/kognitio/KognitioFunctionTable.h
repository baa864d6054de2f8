#pragma once

#include "platform/cordata/FunctionRow.h"

// The Kognitio dialect's function rows as data (KognitioFunctionTable.cpp), loaded over the
// platform's; the flag true except the two IFNULL rows of a date and a date-time and the split.
const FunctionTable::Table &KognitioFunctionTable();
