/*
 * Forwards the calls of a protocol to a channel, which forwards them to the remote query session
 * made for it. The dialect question and queries go through WithOneReconnect, which is given
 * m_channel itself so that it can put a new channel there; metadata and extended queries call the
 * current channel directly. The channel is built from the attributes before they are normalized,
 * and keeps its own copy from which clones are made.
 */
#include "dataserver/layered/RemoteDomainProtocol.h"

#include "dataserver/layered/ChannelRetry.h"
#include "dataserver/layered/RemoteQuerySessionProvider.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

constexpr const char16_t *kRemoteDomainProtocolName = u"RemoteDomainProtocol";
constexpr uint32_t kRemoteMetadataByQueryText = 366007309;
// The class and version of the dialect the remote query sessions answer in.
constexpr const char16_t *kRemoteSessionDialectClass = u"mssql";
constexpr const char16_t *kRemoteSessionDialectVersion = u"9.0";

// Takes the map by value, so the caller's attributes are untouched; a name that is not there
// changes nothing.
AttributeMap WithoutAttribute(AttributeMap attributes, const char16_t *name)
{
    attributes.erase(TString(name));
    return attributes;
}

} // namespace

RemoteDomainProtocol::RQSChannel::RQSChannel(const AttributeMap &attributes) : m_attributes(attributes)
{
    const auto rqsPathAttrPointer = m_attributes.find(TString(RemoteDomainConstants::attrRQSPath));
    if (rqsPathAttrPointer == m_attributes.end())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"rqsPathAttrPointer != inAttr.end()"));
    // The path chooses the session and travels as an argument of its own, while the connection
    // element is written without it.
    m_provider = RemoteQuerySessionProviderFactory::GetInstance().MakeProvider(
        rqsPathAttrPointer->second, FormatConnection(m_attributes));
}

RemoteDomainProtocol::RQSChannel::~RQSChannel() = default;

// Built from the stored attributes, not from the protocol's connection info, which has been
// normalized since. The clone therefore asks the factory with the same path and connection
// element. The caller has to take the bare pointer into a reference.
RemoteDomainProtocol::RQSChannel *RemoteDomainProtocol::RQSChannel::Clone() const
{
    return new RQSChannel(m_attributes);
}

const BaseDialect *RemoteDomainProtocol::RQSChannel::GetBaseDialect() const
{
    return BaseDialect::GetDialect(
        TString(kRemoteSessionDialectClass), VersionNumber(kRemoteSessionDialectVersion, u'.', u'-'));
}

RefCntPtr<TupleSource> RemoteDomainProtocol::RQSChannel::ExtendedQuery(const AttributeMap &)
{
    return nullptr;
}

RefCntPtr<TupleSource> RemoteDomainProtocol::RQSChannel::RunQuery(
    const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    // The session's answer is passed on as it is, including the null that the built-in provider
    // returns.
    return m_provider->RunQuery(query, columns);
}

void RemoteDomainProtocol::RQSChannel::ReadMetadata(
    const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    m_provider->ReadMetadata(attributes, records);
}

TString RemoteDomainProtocol::RQSChannel::FormatConnection(const AttributeMap &attributes)
{
    XMLStringFormatter formatter;
    // The attributes are written in sorted order, so the text does not depend on the order in
    // which the map holds them.
    formatter.OutputTag(TString(XMLTokens::tagConnection),
        XMLFormatter::SortedAttributes(WithoutAttribute(attributes, RemoteDomainConstants::attrRQSPath)));
    return formatter.GetOutput();
}

RemoteDomainProtocol::RemoteDomainProtocol(const AttributeMap &attributes) : Protocol(attributes)
{
    // Prompt answers travel with each query, never with the session.
    m_channel = new RQSChannel(WithoutAttribute(GetConnectionInfo(), DataConnectionAttrs::attrDatabaseVariables));
    // Must follow the making of the channel, which is meant to see the attributes as they were
    // given. Normalizing works on a copy that is then stored back, and the connection is logged in
    // that final form.
    AttributeMap normalized = GetConnectionInfo();
    Protocol::NormalizeConnectionAttributes(normalized);
    SetConnectionInfo(normalized);
    LogConnection();
}

RemoteDomainProtocol::~RemoteDomainProtocol() = default;

const BaseDialect *RemoteDomainProtocol::GetBaseDialect()
{
    // The work uses the channel it is handed and not m_channel, because after a lost link it runs
    // again on the replacement.
    return LayeredProtocolNs::WithOneReconnect(
        m_channel, kRemoteDomainProtocolName, [](RQSChannel &channel) { return channel.GetBaseDialect(); });
}

void RemoteDomainProtocol::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    // Clearing matters when the caller reuses a vector: names from an earlier call must not look
    // like an answer.
    names.clear();
}

void RemoteDomainProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    names.clear();
}

RefCntPtr<TupleSource> RemoteDomainProtocol::EnumerateTables(const AttributeMap &)
{
    return nullptr;
}

RefCntPtr<TupleSource> RemoteDomainProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    // There is no second attempt here, so a lost link reaches the caller at once and m_channel
    // stays the same.
    return m_channel->ExtendedQuery(arguments);
}

void RemoteDomainProtocol::ReadMetadataImpl(const RawQuery &, std::vector<MetadataRecord> &)
{
    // Thrown before the channel is involved, so the session never sees such a request.
    throw DataSourceException(LookupTStr(kRemoteMetadataByQueryText), DataSourceExceptionTypes::kGeneral);
}

void RemoteDomainProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // The path is removed from the attributes of each call too, in line with the connection
    // element the session was made with.
    m_channel->ReadMetadata(WithoutAttribute(attributes, RemoteDomainConstants::attrRQSPath), records);
}

RefCntPtr<TupleSource> RemoteDomainProtocol::RunQueryImpl(
    const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    // Query and columns are captured by reference and are unchanged between attempts, so after a
    // lost link the same query is sent again to the new session.
    return LayeredProtocolNs::WithOneReconnect(
        m_channel, kRemoteDomainProtocolName, [&](RQSChannel &channel) { return channel.RunQuery(query, columns); });
}
