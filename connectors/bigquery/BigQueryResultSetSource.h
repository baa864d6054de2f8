#pragma once

#include "connectors/bigquery/BigQueryJobInfo.h"
#include "connectors/bigquery/BigQueryPayloadSource.h"
#include "platform/cordata/JSONPathWrapper.h"

#include <deque>

// Reads the result rows from a start index to an end index (both inclusive) by "startIndex" and
// "maxResults". The service may send fewer rows than asked for; the range goes on from the first
// row not yet received, and ends when it is read or an answer brings no rows.
class BigQueryBoundedResultSetSource : public BigQueryPayloadSource
{
public:
    BigQueryBoundedResultSetSource(RefCntPtr<JSONRequestInfo> request, uint64_t startIndex, uint64_t endIndex,
        TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken);

protected:
    void PrepareNextRequest(const JSONPayload &last) override;

private:
    void SetRange();

    JSONPathWrapper m_rows;
    uint64_t m_startIndex;
    uint64_t m_endIndex;
};

// Reads a whole result as consecutive ranges of a partition size, a number of them fetched at once
// in the background; the answers come out strictly in row order.
class BigQueryPartitionedResultSetSource : public JSONPayloadSource
{
public:
    // A partition size of 0 is read as 1; at most partitionsAtOnce (at least 1) fetch at once.
    BigQueryPartitionedResultSetSource(RefCntPtr<JSONRequestInfo> request, const BigQueryJobInfo &info,
        TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken, uint64_t partitionSize, uint8_t partitionsAtOnce,
        bool disableDynamicResultSize);
    ~BigQueryPartitionedResultSetSource() override;

    bool HasMorePayloads() override;
    JSONPayload NextPayload() override;

private:
    RefCntPtr<JSONPayloadSource> MakeNextPartition();
    void AdvancePartition();

    RefCntPtr<JSONRequestInfo> m_request;
    uint64_t m_totalRows;
    TString m_oauthClient;
    RefCntPtr<GoogleAccessToken> m_accessToken;
    uint64_t m_nextStart = 0;
    uint64_t m_nextEnd = 0;
    uint64_t m_partitionSize;
    std::deque<RefCntPtr<JSONPayloadSource>> m_partitions;
    uint64_t m_totalBytes = 0;
};
