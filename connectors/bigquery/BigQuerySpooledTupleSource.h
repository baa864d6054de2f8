#pragma once

#include "connectors/bigquery/BigQueryRemoteJob.h"
#include "platform/cordata/DelegatedTupleSource.h"

// The tuples of a spool table's rows; keeps the spool job, and with it the table, until the rows
// are no longer needed, then finalizes the job (the table is deleted).
class BigQuerySpooledTupleSource : public DelegatedTupleSource
{
public:
    BigQuerySpooledTupleSource(RefCntPtr<TupleSource> inner, RefCntPtr<BigQueryRemoteJob> job);
    ~BigQuerySpooledTupleSource() override;

private:
    RefCntPtr<BigQueryRemoteJob> m_job;
};
