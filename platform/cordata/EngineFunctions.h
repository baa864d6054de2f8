#pragma once

#include "platform/corquery/ExpressionFunction.h"
#include "platform/corquery/MetadataRecord.h"

// The functions the federation engine computes in memory, by the query model's names (any case):
// what a query may call wherever it runs, and whose answer a pushed query must equal.
namespace EngineFunctions {

// =, <>, <, <=, >, >=.
bool IsComparison(const TString &name);
// AND, OR, NOT, ISNULL.
bool IsLogic(const TString &name);
// SUM, COUNT, MIN, MAX, AVG.
bool IsAggregation(const TString &name);
bool IsEngineFunction(const TString &name);
// Every one of them and the scalar functions of EngineScalars, each a row known by its name only.
Expression::FunctionSet All();
// The record of a column the engine computes (a projection, a group key, a measure).
MetadataRecord OutputColumn(const FieldName &name, DataType type);

} // namespace EngineFunctions
