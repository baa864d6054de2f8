#pragma once

#include "platform/cordata/FunctionRow.h"

// The SAP HANA dialects' function rows as data (HanaFunctionTable.cpp); every row's flag is true.

// The rows of both HANA dialects, loaded over the platform's.
const FunctionTable::Table &HanaFunctionTable();
// The analytic-view dialect's row, loaded after HanaFunctionTable: an integer SUM without the cast
// to BIGINT, in place of the plain row.
const FunctionTable::Table &HanaAnalyticFunctionTable();
