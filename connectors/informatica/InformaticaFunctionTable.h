#pragma once

#include "platform/cordata/FunctionRow.h"

// The Informatica dialect's function rows as data (InformaticaFunctionTable.cpp), loaded over the
// platform's with the flag true unless a row says otherwise.
const FunctionTable::Table &InformaticaFunctionTable();
