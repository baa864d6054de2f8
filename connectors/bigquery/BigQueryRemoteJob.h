#pragma once

#include "connectors/bigquery/BigQueryJobInfo.h"
#include "connectors/bigquery/BigQueryRequestConfig.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>
#include <mutex>
#include <vector>

class BigQueryRequestor;
class JSONPayloadSource;
class RewindableJSONPayloadSource;

// One query job on the BigQuery service: dispatches the query, polls its status until the service
// reports it done and hands out the result rows. The info is read by a cancel on another thread
// while a poll updates it, so it is guarded; a job is polled by one task at a time.
class BigQueryRemoteJob : public RefCntObject
{
public:
    BigQueryRemoteJob(RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config);
    ~BigQueryRemoteJob() override;

    // Row count: how many rows the first answer may carry.
    virtual void DispatchQuery(const TString &query, uint64_t rowCount) = 0;
    virtual void UpdateStatus() = 0;
    // None while the job is not complete; the columns gain records for fields they do not list.
    virtual RefCntPtr<TupleSource> GetResultSet(std::vector<MetadataRecord> &columns) = 0;
    // Releases what the job holds on the service once its rows are no longer needed.
    virtual void Finalize() { }
    // The result schema of a complete job's answer.
    virtual void InterpretMetadata(const RefCntPtr<JSONPayloadSource> &payload);
    // The tuples of the rows of a complete job (none while it is not), every cell read as text and
    // converted to its column's type.
    virtual RefCntPtr<TupleSource> InterpretResultSet(
        RefCntPtr<JSONPayloadSource> payload, std::vector<MetadataRecord> &columns);
    // A timeout of -1: the service's own wait.
    virtual void DispatchQueryWithTimeout(const TString &query, uint64_t rowCount, int64_t timeoutMilliseconds) = 0;

    // Reads the job resource into the info: destination table, completion and creation time; with
    // throwJobError, a job error becomes the DataSourceException of its summary.
    static void UpdateJobStatus(BigQueryRequestor &requestor, BigQueryJobInfo &info, bool throwJobError);

    BigQueryJobInfo GetInfo() const;
    const RefCntPtr<BigQueryRequestor> &GetRequestor() const { return m_requestor; }
    const BigQueryRequestConfig &GetConfig() const { return m_config; }

protected:
    template<typename Change>
    void UpdateInfo(Change change)
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        change(m_info);
    }
    void ReadSchemaFields(
        const RefCntPtr<JSONPayloadSource> &payload, const TString &arrayPath, const char16_t *function);
    // Posts a job of the configuration (a JSON object's text) to the "jobs" resource; the answer
    // can be read again, the resource is named for messages.
    RefCntPtr<RewindableJSONPayloadSource> InsertJob(
        const char16_t *function, const TString &configuration, TString &resource);

private:
    RefCntPtr<BigQueryRequestor> m_requestor;
    mutable std::mutex m_infoMutex;
    BigQueryJobInfo m_info;
    BigQueryRequestConfig m_config;
};

// A query run through the "queries" resource; a small result comes with the first answer.
class BigQuerySimpleJob : public BigQueryRemoteJob
{
public:
    using BigQueryRemoteJob::BigQueryRemoteJob;

    void DispatchQuery(const TString &query, uint64_t rowCount) override;
    void UpdateStatus() override;
    RefCntPtr<TupleSource> GetResultSet(std::vector<MetadataRecord> &columns) override;
    void DispatchQueryWithTimeout(const TString &query, uint64_t rowCount, int64_t timeoutMilliseconds) override;

private:
    void InterpretStatus(const RefCntPtr<JSONPayloadSource> &payload, const TString &resource);
};

// A query job inserted through the "jobs" resource with the info's table as destination (the spool
// table), which holds a result too large for the queries resource. The table gets an expiration
// when the job is seen complete and is deleted by Finalize.
class BigQuerySpoolJob : public BigQueryRemoteJob
{
public:
    BigQuerySpoolJob(RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config);

    void DispatchQuery(const TString &query, uint64_t rowCount) override;
    void UpdateStatus() override;
    RefCntPtr<TupleSource> GetResultSet(std::vector<MetadataRecord> &columns) override;
    // Deletes the spool table, once however often it is called.
    void Finalize() override;
    void DispatchQueryWithTimeout(const TString &query, uint64_t rowCount, int64_t timeoutMilliseconds) override;

    // An expiration this long after the job's creation removes a table that no Finalize deleted.
    static constexpr uint64_t kSpoolTableLifetimeMilliseconds = 86400000;

private:
    void UpdateTemporaryTable();
    void UpdateMetadata();
    void DeleteTemporaryTable();
    std::vector<TString> TableSegments() const;
    // Sends the request to the spool table; a failure is only warned of, in the warning's words
    // with the dataset, table, job and failure for %2 to %5: the query goes on without it.
    void SendToTable(const TString &method, const TString &body, TFormatString warning);

    std::atomic<bool> m_finalized{false};
};

// A dry-run job that only asks for the schema of a query's result; the service answers at once.
class BigQueryCustomSqlMetadataJob : public BigQueryRemoteJob
{
public:
    BigQueryCustomSqlMetadataJob(
        RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config);

    void DispatchQuery(const TString &query, uint64_t rowCount) override;
    void UpdateStatus() override { }
    RefCntPtr<TupleSource> GetResultSet(std::vector<MetadataRecord> &) override { return nullptr; }
    void InterpretMetadata(const RefCntPtr<JSONPayloadSource> &payload) override;
    void DispatchQueryWithTimeout(const TString &query, uint64_t rowCount, int64_t timeoutMilliseconds) override;

private:
    void UpdateMetadataJobStatus(const RefCntPtr<RewindableJSONPayloadSource> &payload, const TString &resource);
};
