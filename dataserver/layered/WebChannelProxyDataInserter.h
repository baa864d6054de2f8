#pragma once

#include "platform/cordata/Message.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <vector>

class BinaryTupleWriter;

namespace LayeredProtocolNs {

class WebChannel;

// The rows of a temporary table on a remote data server: encoded into binary tuple messages and
// sent with "insertData.xml" whenever the buffer reaches the threshold (a large insert costs one
// request per ten megabytes, not one per row); Finish sends the rest and commits. Released without
// Finish, it sends and commits nothing more.
class WebChannelProxyDataInserter final : public TupleSink
{
public:
    static constexpr std::uint32_t kFlushThreshold = 10'485'760;

    // The caller keeps columns alive while the inserter is used.
    WebChannelProxyDataInserter(RefCntPtr<WebChannel> channel, TString tableName, TString inserterId,
        const std::vector<MetadataRecord> &columns, RefCntPtr<BinaryTupleWriter> writer);

    // A failure to send propagates unchanged; nothing is retried.
    void AddTuple(RefCntPtr<Tuple> tuple) override;
    // The commit's answer is not looked at.
    void Finish() override;

private:
    void Flush();

    RefCntPtr<WebChannel> m_channel;
    TString m_tableName;
    TString m_inserterId;
    const std::vector<MetadataRecord> &m_columns;
    RefCntPtr<BinaryTupleWriter> m_writer;
    std::uint32_t m_tupleCount = 0;
    Message m_message;
    std::uint32_t m_flushThreshold = kFlushThreshold;
};

} // namespace LayeredProtocolNs
