/*
 * Turns the schema fields held for a job into column records, one per field and in schema order,
 * with the remote type derived from each field's type.
 */
#include "connectors/bigquery/BigQueryJobInfo.h"

#include "connectors/bigquery/BigQueryFieldTypeNames.h"

MetadataRecord MakeFieldMetadataRecord(const BigQueryFieldInfo &field)
{
    return MetadataRecord(
        MetadataRecordClass::Column, field.name, BigQueryDataTypeToRemoteType(field.type), field.type);
}

std::vector<MetadataRecord> MakeFieldMetadataList(const BigQueryJobInfo &info)
{
    std::vector<MetadataRecord> records;
    for (const BigQueryFieldInfo &field : info.fields)
        records.push_back(MakeFieldMetadataRecord(field));
    return records;
}
