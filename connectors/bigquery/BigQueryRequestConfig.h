#pragma once

#include "platform/cordata/AttributeMap.h"

#include <cstdint>

// The query settings of a BigQuery connection, copied into every job.
struct BigQueryRequestConfig
{
    bool forceSpool = false; // every query straight to a spool job
    bool disableDynamicResultSize = true; // partition readers use the partition sizes unchanged
    bool useLegacySql = true;
    bool dryRun = false;
    uint8_t numberParallelFetchTasks = 10; // partitions read at once
    uint64_t fetchRowSize = 10000; // rows per partition of a query result
    uint64_t largeFetchRowSize = 10000; // rows per partition of a spool table
    uint64_t responseRowSize = 1000; // "maxResults" of the reads that partitions are cloned from
};

// The settings from the connection's attributes and its protocol customisations (which win for
// the four row and task counts; capability 351 forces spooling). A parallel count whose low
// eight bits are 0 becomes 1 and row counts of 0 become 1, with a warning each: none would read
// nothing at all.
BigQueryRequestConfig BuildBigQueryRequestConfig(const AttributeMap &attributes);
