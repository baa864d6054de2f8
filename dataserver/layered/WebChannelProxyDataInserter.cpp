/*
 * Encodes tuples into one growing message and hands it to the channel when it is large enough;
 * Finish sends what is left, then commits under the same table name and inserter id.
 */
#include "dataserver/layered/WebChannelProxyDataInserter.h"

#include "dataserver/layered/WebChannel.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/BinaryTupleWriter.h"

namespace LayeredProtocolNs {

WebChannelProxyDataInserter::WebChannelProxyDataInserter(RefCntPtr<WebChannel> channel, TString tableName,
    TString inserterId, const std::vector<MetadataRecord> &columns, RefCntPtr<BinaryTupleWriter> writer)
    : m_channel(std::move(channel))
    , m_tableName(std::move(tableName))
    , m_inserterId(std::move(inserterId))
    , m_columns(columns)
    , m_writer(std::move(writer))
{
    // A message starts with a header, so the buffer must hold one before the first tuple arrives;
    // Flush restores this state after a send.
    m_writer->WriteHeader(m_message);
}

void WebChannelProxyDataInserter::AddTuple(RefCntPtr<Tuple> tuple)
{
    ++m_tupleCount;
    m_writer->WriteTuple(m_message, tuple);
    tuple.reset();
    if (m_message.size() >= m_flushThreshold)
        Flush();
}

void WebChannelProxyDataInserter::Finish()
{
    // The header makes the buffer non-empty even without rows, so the count decides; right after a
    // threshold flush it is 0 and just the commit goes out.
    if (m_tupleCount > 0)
        Flush();
    m_channel->CommitInsertData(QualifiedName::ParseUnquoted(m_tableName), m_inserterId);
}

void WebChannelProxyDataInserter::Flush()
{
    // Every "insertData.xml" carries one whole message: a header and the tuples since the last.
    m_channel->InsertData(QualifiedName::ParseUnquoted(m_tableName), m_columns, m_inserterId, m_tupleCount, m_message);
    m_message.clear();
    m_writer->WriteHeader(m_message);
    m_tupleCount = 0;
}

} // namespace LayeredProtocolNs
