#include "connectors/bigquery/BigQuerySpooledTupleSource.h"

BigQuerySpooledTupleSource::BigQuerySpooledTupleSource(RefCntPtr<TupleSource> inner, RefCntPtr<BigQueryRemoteJob> job)
    : DelegatedTupleSource(std::move(inner)), m_job(std::move(job))
{
    COR_CHECK(m_job);
}

BigQuerySpooledTupleSource::~BigQuerySpooledTupleSource()
{
    // Finalize logs a failed deletion and throws nothing else; a cancel of the thread is no reason
    // to leave a destructor by an exception.
    try {
        m_job->Finalize();
    } catch (const CorvaneException &) { }
    m_job.reset();
}
