/*
 * Translates BigQuery field-type names to the platform's DataType, and a DataType to the OLE DB
 * code of its column. FLOAT, for instance, becomes DT_REAL and then 5.
 */
#include "connectors/bigquery/BigQueryFieldTypeNames.h"

#include "platform/corcore/DataValueFormatter.h"

// 7 has no entry: no BigQuery type reads as it.
const std::map<int32_t, TString> BigQueryFieldTypeNames{
    {DT_INTEGER, TString(u"INTEGER")},
    {DT_REAL, TString(u"FLOAT")},
    {DT_STRING, TString(u"STRING")},
    {DT_DATETIME, TString(u"TIMESTAMP")},
    {DT_BOOLEAN, TString(u"BOOLEAN")},
    {DT_DATE, TString(u"DATE")},
    {6, TString(u"RECORD")},
    {DT_UNKNOWN, TString(u"UNKNOWN")},
};

DataType BigQueryFieldType(const TString &typeName)
{
    return static_cast<DataType>(LookupEnumByName(BigQueryFieldTypeNames, typeName, false, kBigQueryUnknownFieldType));
}

int32_t BigQueryDataTypeToRemoteType(DataType type)
{
    switch (type) {
    case DT_INTEGER:
        return 20; // DBTYPE_I8
    case DT_REAL:
        return 5; // DBTYPE_R8
    case DT_STRING:
        return 130; // DBTYPE_WSTR
    // Dates and date-times share one code, so the DataType cannot be recovered from it.
    case DT_DATETIME:
    case DT_DATE:
        return 7; // DBTYPE_DATE
    case DT_BOOLEAN:
        return 11; // DBTYPE_BOOL
    // RECORD (6) and DT_UNKNOWN end here.
    default:
        return 1; // DBTYPE_NULL
    }
}
