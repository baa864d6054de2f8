#pragma once

#include "platform/cordata/FunctionRow.h"

// The rows every ODBC-family dialect starts from (GenericODBCDialect::DefineIndependentFunctions).
const FunctionTable::Table &GenericODBCFunctionTable();
