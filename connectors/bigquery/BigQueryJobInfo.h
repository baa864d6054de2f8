#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/cordata/JSONPayloadSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdint>
#include <vector>

// One field of a query result's schema.
struct BigQueryFieldInfo
{
    TString name;
    DataType type = DT_UNKNOWN;
    // False for a field of mode "REQUIRED"; otherwise the special value that leaves it unset.
    DataValue nullable = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, DT_BOOLEAN);
};

// What is known of one job on the service; copied into each job object and handed back.
struct BigQueryJobInfo
{
    TString jobId;
    TString projectId;
    TString datasetId; // of the destination table
    TString tableId;
    bool jobComplete = false;
    bool explicitJob = false; // inserted through "jobs" (spool and dry-run jobs)
    uint64_t creationTime = 0; // milliseconds since 1970; 0 while the service has not said
    RefCntPtr<JSONPayloadSource> firstPage; // a simple job's first answer, when it holds every row
    std::vector<BigQueryFieldInfo> fields;
    uint64_t totalRows = 0;
    uint64_t totalBytes = 0;
};

// A result column of record class 0 for the field: its name, its remote type and its type.
MetadataRecord MakeFieldMetadataRecord(const BigQueryFieldInfo &field);
std::vector<MetadataRecord> MakeFieldMetadataList(const BigQueryJobInfo &info);
