#pragma once

#include "platform/cordata/FunctionRow.h"

// The MonetDB dialect's function rows as data (MonetDBFunctionTable.cpp), loaded over the platform's
// with the flag true unless a row says otherwise. Four templates are the dialect's own integer part
// and text conversion, asked of the dialect being built.
const FunctionTable::Table &MonetDBFunctionTable();
