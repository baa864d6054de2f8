#pragma once

#include "platform/corcore/DataType.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>

// BigQuery's field-type names by the platform's DataType; built before main, only read after.
extern const std::map<int32_t, TString> BigQueryFieldTypeNames;
// The type of a name missing from the table ("UNKNOWN").
constexpr DataType kBigQueryUnknownFieldType = DT_UNKNOWN;

// The DataType of a field-type name (case matters); a name missing from the table gives the default.
DataType BigQueryFieldType(const TString &typeName);
// The OLE DB type code a column of the type is stored as; 1 (DBTYPE_NULL) past the scalar types.
int32_t BigQueryDataTypeToRemoteType(DataType type);
