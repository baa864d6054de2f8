/*
 * Reads a BigQuery result as JSON answers by row number, either one inclusive range or a whole
 * result cut into ranges. A bounded source puts its range into the request's query parameters and,
 * after each answer, moves the start past the rows received until the range is done. The
 * partitioned source gives each range its own clone of the request, wraps it for background
 * reading and keeps the wrapped sources in a queue. Only the front of the queue is read, so row
 * order holds however the others progress; when the front runs dry it is dropped and the next
 * range joins at the back.
 */
#include "connectors/bigquery/BigQueryResultSetSource.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/cordata/JSONAsyncPayloadSource.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <limits>

BigQueryBoundedResultSetSource::BigQueryBoundedResultSetSource(RefCntPtr<JSONRequestInfo> request, uint64_t startIndex,
    uint64_t endIndex, TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken)
    : BigQueryPayloadSource(std::move(request), TString(), TString(), std::move(oauthClient), std::move(accessToken))
    , m_rows(TString(u"rows"), false, TString(u"Pagination operation"), false)
    , m_startIndex(startIndex)
    , m_endIndex(endIndex)
{
    // Runs after the base class has taken the request, so the first request already carries the
    // range.
    SetRange();
}

void BigQueryBoundedResultSetSource::SetRange()
{
    Request()->QueryParameters()[TString(u"startIndex")] =
        TString::number(static_cast<unsigned long long>(m_startIndex));
    // Both ends are inclusive, hence the + 1: rows 0 to 999 ask for 1000. The start must not lie
    // past the end, or the unsigned difference wraps.
    Request()->QueryParameters()[TString(u"maxResults")] =
        TString::number(static_cast<unsigned long long>(m_endIndex - m_startIndex + 1));
}

void BigQueryBoundedResultSetSource::PrepareNextRequest(const JSONPayload &last)
{
    const std::optional<JsonPathOutputList> rows = last.json ? m_rows.TryRead(*last.json) : std::nullopt;
    if (rows && rows->empty() && m_startIndex <= m_endIndex) {
        // Nothing moves the range on: asking again would ask for the same rows for ever.
        LogMessage(TLog::Warning,
            TFormatString(TString(u"%1: The rows %2 to %3 of %4 came back empty; the range ends there."))
                .arg(u"BigQueryBoundedResultSetSource::PrepareNextRequest")
                .arg(static_cast<unsigned long long>(m_startIndex))
                .arg(static_cast<unsigned long long>(m_endIndex))
                .arg(Request()->DescribeResource()));
    }
    // A short answer moves the start by what came, not by what was asked: 400 rows of the range 0
    // to 999 give start 400 and maxResults 600.
    if (rows && !rows->empty()) {
        m_startIndex += rows->size();
        if (m_startIndex <= m_endIndex) {
            SetRange();
            return;
        }
    }
    // Reached when the range is read in full, when the answer has no readable rows, and when the
    // rows are empty.
    ReleaseRequest();
}

BigQueryPartitionedResultSetSource::BigQueryPartitionedResultSetSource(RefCntPtr<JSONRequestInfo> request,
    const BigQueryJobInfo &info, TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken, uint64_t partitionSize,
    uint8_t partitionsAtOnce, bool)
    : m_request(std::move(request))
    , m_totalRows(info.totalRows)
    , m_oauthClient(std::move(oauthClient))
    , m_accessToken(std::move(accessToken))
    , m_partitionSize(std::max<uint64_t>(1, partitionSize))
{
    if (const RefCntPtr<IProgressFactory> factory = ProgressMgr::GetProgressFactory()) {
        // A total above the 32-bit maximum is handed over as -1 instead of a row count.
        const int64_t range = m_totalRows <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
            ? static_cast<int64_t>(m_totalRows)
            : -1;
        if (const RefCntPtr<IProgress> progress = factory->GetProgressObject(LookupTStr(1038701647), 0)) {
            progress->SetRange(range);
            progress->SetMessage(LookupTFmtStr(1057462068).arg(0).str());
            progress->Done();
        }
    }
    // Must come before the arithmetic below: with zero rows both subtractions of 1 would wrap to
    // huge unsigned values.
    if (m_totalRows == 0)
        return;
    // Division rounded up: 2500 rows by 1000 give 2499 / 1000 + 1 = 3 ranges, 0-999, 1000-1999 and
    // 2000-2499.
    const uint64_t count = (m_totalRows - 1) / m_partitionSize + 1;
    const uint64_t atOnce = std::min<uint64_t>(std::max<uint8_t>(1, partitionsAtOnce), count);
    m_nextStart = 0;
    m_nextEnd = std::min(m_partitionSize, m_totalRows) - 1;
    for (uint64_t started = 0; started < atOnce; ++started) {
        RefCntPtr<JSONPayloadSource> partition = MakeNextPartition();
        if (!partition)
            break;
        m_partitions.push_back(std::move(partition));
    }
}

BigQueryPartitionedResultSetSource::~BigQueryPartitionedResultSetSource()
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Total bytes processed: %2"))
            .arg(u"BigQueryPartitionedResultSetSource::~BigQueryPartitionedResultSetSource")
            .arg(static_cast<unsigned long long>(m_totalBytes)));
}

// Hands out the next range and moves the bounds on; null once the start reaches the total. The end
// is capped at the last row, so the last range may be shorter.
RefCntPtr<JSONPayloadSource> BigQueryPartitionedResultSetSource::MakeNextPartition()
{
    if (m_nextStart >= m_totalRows)
        return nullptr;
    // The clone matters: each bounded source writes its own startIndex and maxResults into its
    // request, and ranges in flight together would overwrite each other's.
    RefCntPtr<JSONPayloadSource> bounded(
        new BigQueryBoundedResultSetSource(m_request->Clone(), m_nextStart, m_nextEnd, m_oauthClient, m_accessToken));
    RefCntPtr<JSONPayloadSource> partition(new JSONAsyncPayloadSource(bounded));
    m_nextStart = m_nextEnd + 1;
    m_nextEnd = std::min(m_nextEnd + m_partitionSize, m_totalRows - 1);
    return partition;
}

// One out, one in: the number of queued ranges stays level until no range is left to make, then
// shrinks to nothing.
void BigQueryPartitionedResultSetSource::AdvancePartition()
{
    if (!m_partitions.empty())
        m_partitions.pop_front();
    if (RefCntPtr<JSONPayloadSource> next = MakeNextPartition())
        m_partitions.push_back(std::move(next));
}

bool BigQueryPartitionedResultSetSource::HasMorePayloads()
{
    // A loop, because a range may end without any payload left; such ranges are dropped until one
    // has something or the queue is empty.
    while (!m_partitions.empty()) {
        if (m_partitions.front()->HasMorePayloads())
            return true;
        AdvancePartition();
    }
    return false;
}

JSONPayload BigQueryPartitionedResultSetSource::NextPayload()
{
    if (!HasMorePayloads())
        throw CorvaneException(TString(u"The JSON answers were all read."));
    JSONPayload payload = m_partitions.front()->NextPayload();
    // Measured on the text after conversion to TString; a payload without text counts as 0.
    const uint64_t bytes = payload.text ? TString::fromUtf8(*payload.text).lengthInBytes() : 0;
    LogMessage(TLog::Debug,
        TFormatString(TString(u"%1: Payload size (bytes): %2"))
            .arg(u"BigQueryPartitionedResultSetSource::NextPayload")
            .arg(static_cast<unsigned long long>(bytes)));
    m_totalBytes += bytes;
    // Drops a finished range now rather than at the next call, so its successor is queued while
    // the caller works on this payload.
    if (!m_partitions.front()->HasMorePayloads())
        AdvancePartition();
    return payload;
}
