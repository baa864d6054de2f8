#pragma once

#include "platform/cordata/FunctionRow.h"

// The function tables of BigQuery's legacy SQL (BigQueryBQLFunctionTable.cpp) and of its standard
// SQL (BigQuerySQLFunctionTable.cpp), as data.
const FunctionTable::Table &BigQueryBQLFunctionTable();
const FunctionTable::Table &BigQuerySQLFunctionTable();
