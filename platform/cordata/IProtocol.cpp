#include "platform/cordata/IProtocol.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

RefCntPtr<TupleSource> IProtocol::RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    if (!LogsItsOwnQueryTexts())
        Protocol::LogCommand(query.GetQueryString(), AttributeMap(), ConnectionSecrets::Values(GetConnectionInfo()));
    return RunQueryImpl(query, columns);
}

void IProtocol::ReadMetadata(const RawQuery &query, std::vector<MetadataRecord> &records)
{
    Protocol::LogCommand(query.GetQueryString(), AttributeMap(), ConnectionSecrets::Values(GetConnectionInfo()));
    ReadMetadataImpl(query, records);
}

void IProtocol::ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    ReadMetadataImpl(attributes, records);
}

DateTime IProtocol::Now()
{
    return DateTime::GetUniversalTime();
}
