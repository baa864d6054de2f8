/*
 * Serves a layered connection by passing its calls to a channel, which is picked from the
 * connection attributes when the protocol is built. Connecting, queries, collation and metadata
 * reads go through WithOneReconnect, which is handed m_channel itself and may put another channel
 * there, while the other calls use the current channel directly. Metadata read for the layered
 * table is rewritten on the way back so that its data source record carries this protocol's
 * connection. The destructor drops the remaining temporary tables before it lets the channel go.
 */
#include "dataserver/layered/LayeredProtocol.h"

#include "dataserver/layered/ChannelRetry.h"
#include "dataserver/layered/FileChannel.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/SyncClientFileChannel.h"
#include "dataserver/layered/WebChannel.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathTransform.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TNetworkSession.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <boost/any.hpp>

#include <atomic>
#include <memory>

namespace {

// Names the protocol in its log lines.
constexpr const char16_t *kLayeredProtocolName = u"LayeredProtocol";
// These are text ids, which ThrowLayeredFailure resolves through LookupTStr when it throws.
constexpr uint32_t kMissingChannelText = 1232588887;
constexpr uint32_t kUnknownChannelText = 990467934;
constexpr uint32_t kMetadataByQueryText = 1351924652;
// The customisations a layered data source may state, in the order the protocol lists them.
constexpr int kLayeredCustomizations[] = {322, 321};
// Query text is logged only with this detail kind on: it can be long.
constexpr auto kQueryTextDetail = static_cast<LogDetail::LogDetailEnums>(23);

// Points into the string held by the boost::any that CreateDateTimeFormat makes. It is null until
// InitOnce has run in DateTimeSerializationFormat.
void *g_dateTimeFormat = nullptr;

boost::any *CreateDateTimeFormat(void *)
{
    return new boost::any(std::make_shared<TString>(LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION)));
}

void *ExtractDateTimeFormat(boost::any *holder)
{
    // The cast must name exactly the stored type, a shared_ptr to TString, or it throws. It yields
    // a temporary copy of the shared_ptr, so the raw pointer is valid only as long as the holder
    // keeps its own reference.
    return boost::any_cast<std::shared_ptr<TString>>(*holder).get();
}

[[noreturn]] void ThrowLayeredFailure(uint32_t textId)
{
    throw DataSourceException(LookupTStr(textId), DataSourceExceptionTypes::kGeneral);
}

// Returns a new channel that the delegating constructor takes into a RefCntPtr. Names are compared
// exactly as given, and a missing or unknown one throws, so null is never returned.
LayeredProtocolNs::Channel *MakeChannel(const AttributeMap &attributes)
{
    const auto channel = attributes.find(TString(SQLLayeredConstants::attrChannel));
    if (channel == attributes.end())
        ThrowLayeredFailure(kMissingChannelText);
    const TString &name = channel->second;
    if (name == SQLLayeredConstants::channelFile)
        return new LayeredProtocolNs::FileChannel(attributes);
    if (name == SQLLayeredConstants::channelHTTP || name == SQLLayeredConstants::channelHTTPS) {
        // The prompt answers travel with each query, never with the session.
        AttributeMap webAttributes = attributes;
        webAttributes.erase(TString(DataConnectionAttrs::attrDatabaseVariables));
        // Outside a session (a desktop connection) the channel uses a network session of its own.
        const RefCntPtr<TNetworkSession> session =
            SessionContext::HasSessionContext() ? SessionContext::Get().GetWorkgroupSession() : nullptr;
        return new LayeredProtocolNs::WebChannel(webAttributes, session);
    }
    if (name == SQLLayeredConstants::channelSyncClient)
        return new LayeredProtocolNs::SyncClientFileChannel(attributes);
    ThrowLayeredFailure(kUnknownChannelText);
}

// The secrets and identities of the serving side's connection never reach the record: it is
// answered to clients and cached. A keychain is erased whole, so no mask stands where it was.
const char16_t *const kErasedFromDataSourceRecord[] = {DataConnectionAttrs::attrThreadSession,
    DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrKeychain, DataConnectionAttrs::attrFederatedKeychain,
    DataConnectionAttrs::attrFederatedKeychainKey, DataConnectionAttrs::attrServerUserId,
    DataConnectionAttrs::attrServerViewerId};

} // namespace

// The channel is made before any member exists. If MakeChannel throws, no protocol has been
// constructed and the destructor does not run.
LayeredProtocol::LayeredProtocol(const AttributeMap &attributes) : LayeredProtocol(attributes, MakeChannel(attributes))
{ }

LayeredProtocol::LayeredProtocol(const AttributeMap &attributes, RefCntPtr<LayeredProtocolNs::Channel> channel)
    : Protocol(attributes), m_channel(std::move(channel))
{
    // Only now: the channel keeps the attributes as the connection gave them.
    AttributeMap normalized = GetConnectionInfo();
    // The qualified name selects the base class's normaliser. The static method of the same name
    // in this class would cut the map down to its own list of kept names.
    Protocol::NormalizeConnectionAttributes(normalized);
    SetConnectionInfo(normalized);
    LogConnection();
}

LayeredProtocol::~LayeredProtocol()
{
    // A copy of the set, since RemoveTempTable changes the protocol's list while the loop runs.
    // The drops come first because they need the channel, which is released last.
    const std::set<TString> tables = GetTempTables();
    for (const TString &table : tables) {
        // An exception leaving a destructor would end the process. With the try inside the loop,
        // one failed drop is logged and the remaining tables still get their turn.
        try {
            if (m_channel->DropTable(QualifiedName::ParseUnquoted(table)))
                RemoveTempTable(table);
        } catch (const CorvaneException &failure) {
            LogMessage(TLog::Warning,
                TString(u"LayeredProtocol: temporary table ") + table + u" not dropped: " +
                    failure.CollateMessagesForLog());
        }
    }
    PurgeCachedData();
    GetWeakPointer()->Clear();
    m_channel.reset();
}

// The retry may replace m_channel, so a channel pointer taken before this call must not be used
// after it. The callers below read m_channel again for that reason.
void LayeredProtocol::EnsureConnected()
{
    LayeredProtocolNs::WithOneReconnect(
        m_channel, kLayeredProtocolName, [](LayeredProtocolNs::Channel &channel) { channel.Connect(); });
}

const BaseDialect *LayeredProtocol::GetBaseDialect()
{
    EnsureConnected();
    return m_channel->GetBaseDialect();
}

const LayeredProtocolNs::Channel::SecondaryDialects *LayeredProtocol::GetSecondaryDialects()
{
    // Checked before connecting, so a call with the feature off does not touch the channel.
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    EnsureConnected();
    return m_channel->GetSecondaryDialects();
}

LayeredProtocolNs::Channel::DialectRefs LayeredProtocol::GetDialectRefs()
{
    EnsureConnected();
    return m_channel->GetDialectRefs();
}

VersionNumber LayeredProtocol::GetServerVersion()
{
    // Asks the current channel without connecting first, unlike the dialect getters above.
    return m_channel->GetServerVersion();
}

VersionNumber LayeredProtocol::GetQueryVerison()
{
    LogMessage(TLog::Information, TString(u"LayeredProtocol::GetQueryVerison"));
    return m_channel->GetQueryVersion();
}

Collation LayeredProtocol::GetCollation()
{
    return LayeredProtocolNs::WithOneReconnect(
        m_channel, kLayeredProtocolName, [](LayeredProtocolNs::Channel &channel) { return channel.GetCollation(); });
}

RefCntPtr<TupleSource> LayeredProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    // Goes straight to the channel, with neither a connect nor a retry.
    return m_channel->ExtendedQuery(arguments);
}

RefCntPtr<TupleSource> LayeredProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    if (IsDetailTagOn(kQueryTextDetail))
        Protocol::LogCommand(query.GetQueryString(), AttributeMap(), ConnectionSecrets::Values(GetConnectionInfo()));
    // The step may run a second time on a replacement channel that has not been connected, so the
    // connect belongs inside it, next to the query. Capturing by reference is fine as the step
    // runs within this call.
    return LayeredProtocolNs::WithOneReconnect(
        m_channel, kLayeredProtocolName, [&](LayeredProtocolNs::Channel &channel) {
            // As for metadata: the query is compiled against the served dialect.
            channel.Connect();
            return channel.RunQuery(query, columns);
        });
}

void LayeredProtocol::ReadMetadataImpl(const RawQuery &, std::vector<MetadataRecord> &)
{
    ThrowLayeredFailure(kMetadataByQueryText);
}

void LayeredProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // The platform's relation reader names a table in its full form ("[sqllayered]"); the far side
    // knows the layered table by its plain name and would take the full one for a temporary table.
    AttributeMap request = attributes;
    const auto table = request.find(TString(DataConnectionAttrs::attrTablename));
    const TString layeredTable(SQLLayeredConstants::valueClassAttr);
    if (table != request.end() && table->second == QualifiedName::ParseUnquoted(layeredTable).GetFullValue())
        table->second = layeredTable;
    // The data source record states the served dialect, which a channel knows only once connected;
    // a protocol the pool made after another session closed the shared one has not been.
    LayeredProtocolNs::WithOneReconnect(m_channel, kLayeredProtocolName, [&](LayeredProtocolNs::Channel &channel) {
        channel.Connect();
        channel.ReadMetadata(request, records);
    });
    // Works on the request, not on the caller's attributes: the rewrite compares the table with
    // the plain name and would skip the records if it were given the full form. It stands outside
    // the retry, so it runs once, on the final records.
    RewriteDataSourceRecords(request, records);
}

void LayeredProtocol::RewriteDataSourceRecords(
    const AttributeMap &attributes, std::vector<MetadataRecord> &records) const
{
    // A request that names no table counts as one for the layered table. A request for another
    // table leaves the records as they were read.
    const auto table = attributes.find(TString(DataConnectionAttrs::attrTablename));
    if (table != attributes.end() && table->second != SQLLayeredConstants::valueClassAttr)
        return;
    for (MetadataRecord &record : records) {
        if (record.GetClass() != MetadataRecordClass::DataSource || !record.HasAttribute(XMLTokens::attrDatasource))
            continue;
        const DataValue definition = record.GetAttribute(XMLTokens::attrDatasource);
        DOM document;
        // A definition that does not parse, or has no connection element under its data source,
        // keeps its original text, and the loop goes on with the next record.
        if (!document.SetFromXMLString(definition.GetString(), TString()))
            continue;
        DOMElement *dataSource = document.GetElement(TString(XMLTokens::attrDatasource));
        DOMElement *connection = dataSource ? dataSource->GetChild(TString(XMLTokens::tagConnection)) : nullptr;
        if (!connection)
            continue;
        // Taken afresh for each record because the map is altered below. The protocol's own
        // connection info stays as it is.
        AttributeMap ours = GetConnectionInfo(false);
        const auto database = ours.find(TString(DataConnectionAttrs::attrDatabase));
        // The path is rewritten relative to CurrentPath(), so the record does not carry the
        // database path in the form this connection holds it.
        if (database != ours.end())
            database->second = RelativePathTransform(CurrentPath()).TransformPath(TPath(database->second));
        // A federated connection must not get this far. The exception ends the whole metadata
        // read, with records earlier in the list already rewritten.
        if (ours.count(TString(DataConnectionAttrs::attrFederatedConnection)))
            ThrowLogicException(
                TString(__FILE__), __LINE__, TString(u"!attr.count( DataConnectionAttrs::attrFederatedConnection )"));
        for (const char16_t *name : kErasedFromDataSourceRecord)
            ours.erase(TString(name));
        connection->SetAttributes(ours);
        // The children were read with the served definition and describe its connection, not ours,
        // so they go as well.
        connection->RemoveChildren();
        XMLStringFormatter formatter{TString(), TString()};
        XMLFormatter::FormatDOM(formatter, document, false, true);
        // The new text keeps the collation of the value it replaces.
        record.SetAttribute(XMLTokens::attrDatasource, DataValue(definition.GetCollation(), formatter.GetOutput()));
    }
}

bool LayeredProtocol::CreateTable(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &definition)
{
    LogMessage(TLog::Information, TString(u"LayeredProtocol::CreateTable"));
    // What a null query means is up to the channel: a FileChannel answers false and creates
    // nothing.
    if (definition.empty())
        return m_channel->CreateTable(name, columns, nullptr);
    // The query lives only for this call, so the channel must not keep the pointer it is given.
    const RawQuery query(definition, false, false, false, true);
    return m_channel->CreateTable(name, columns, &query);
}

bool LayeredProtocol::DropTable(const QualifiedName &name)
{
    LogMessage(TLog::Information, TString(u"LayeredProtocol::DropTable"));
    return m_channel->DropTable(name);
}

RefCntPtr<TupleSink> LayeredProtocol::MakeDataInserter(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows)
{
    LogMessage(TLog::Information, TString(u"LayeredProtocol::MakeDataInserter"));
    // Ownership of the rows moves to the channel. The result can be null: a FileChannel answers
    // that for a table it does not know.
    return m_channel->MakeDataInserter(name, columns, std::move(rows));
}

DataValue LayeredProtocol::GetLastModifiedDateTime()
{
    // Read before the try because it serves twice, as the argument for the channel and as the
    // answer when the channel fails.
    const DateTime created = GetCreationTime();
    try {
        return m_channel->GetLastModifiedDateTime(created);
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            TString(u"LayeredProtocol: no publish time, answering the creation time: ") +
                failure.CollateMessagesForLog());
        return DataValue(created);
    }
}

void LayeredProtocol::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    // There is nothing to list. Clearing removes whatever the caller's vector held before.
    names.clear();
}

void LayeredProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    names.clear();
}

// The one table offered is the layered table, whatever the attributes say, and the channel is not
// asked.
RefCntPtr<TupleSource> LayeredProtocol::EnumerateTables(const AttributeMap &)
{
    return Protocol::MakeEnumerateTablesTupleSource(
        {QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr))});
}

void LayeredProtocol::SetAllowableCustomizations()
{
    for (const int capability : kLayeredCustomizations)
        m_allowableCustomizations.insert(capability);
}

// Collects the names to keep, then copies them into a new map. Names added directly appear even
// when absent, as empty strings; those added through keepPresent appear only if given. For
// example, a remote connection with class, database, channel, server and username but no port ends
// up with empty port and directory entries and no password entry.
void LayeredProtocol::NormalizeConnectionAttributes(AttributeMap &attributes)
{
    std::vector<TString> kept{TString(DataConnectionAttrs::attrClass), TString(DataConnectionAttrs::attrDatabase)};
    if (SQLLayeredConnection::UsesLocalDataServer(attributes)) {
        kept.emplace_back(SQLLayeredConstants::attrLocalDataServer);
    } else {
        kept.emplace_back(SQLLayeredConstants::attrChannel);
        if (!DataConnection::IsLocalConnection(attributes)) {
            kept.emplace_back(DataConnectionAttrs::attrServer);
            kept.emplace_back(DataConnectionAttrs::attrPort);
            kept.emplace_back(DataConnectionAttrs::attrDirectory);
        }
    }
    const auto keepPresent = [&](const char16_t *name) {
        if (attributes.count(TString(name)))
            kept.emplace_back(name);
    };
    keepPresent(DataConnectionAttrs::attrUsername);
    keepPresent(DataConnectionAttrs::attrPassword);
    keepPresent(DataConnectionAttrs::attrKeychain);
    keepPresent(DataConnectionAttrs::attrServerUserId);
    // On a server the viewer id is kept unconditionally, so the entry exists there, if only as an
    // empty string, even when the connection gave none.
    if (AppConfig::GetInstance().IsServer())
        kept.emplace_back(DataConnectionAttrs::attrServerViewerId);
    keepPresent(SQLLayeredConstants::attrPublicAddress);
    keepPresent(DataConnectionAttrs::attrFederatedKeychain);

    AttributeMap normalized;
    for (const TString &name : kept) {
        const auto found = attributes.find(name);
        normalized.emplace(name, found == attributes.end() ? TString() : found->second);
    }
    // The database entry is sure to exist, as its name is in the list from the start, so the
    // lookup below adds nothing. An absent database reaches TPath as an empty string.
    if (SQLLayeredConnection::IsFileChannel(normalized)) {
        TString &database = normalized[TString(DataConnectionAttrs::attrDatabase)];
        // TPath writes '/' between components whatever the definition used.
        database = TPath(database).String();
    }
    // The caller's map is changed only here, at the end, so an exception in the steps above leaves
    // it untouched.
    attributes.swap(normalized);
}

std::set<TString> LayeredProtocol::ListAllowableCustomizations()
{
    std::set<TString> names;
    // Uses the same list as SetAllowableCustomizations, so the names given here and the
    // capabilities set there stay in step.
    for (const int capability : kLayeredCustomizations)
        names.insert(DataSourceCapabilityNames::Singleton()->GetName(capability));
    return names;
}

TString LayeredProtocol::DateTimeSerializationFormat()
{
    // The usual path once the format exists: the pointer is loaded and the string copied, with no
    // further set-up.
    if (void *format = InitOnceLoad(&g_dateTimeFormat))
        return *static_cast<const TString *>(format);
    InitOnce(&g_dateTimeFormat, &CreateDateTimeFormat, nullptr, &ExtractDateTimeFormat);
    // Loaded again because the first load gave null; the pointer is there only after InitOnce has
    // stored it.
    return *static_cast<const TString *>(InitOnceLoad(&g_dateTimeFormat));
}

VersionNumber LayeredProtocol::GetSupportedDocVersion()
{
    // The reference is held for the length of the call, so the connection cannot be destroyed
    // while its version is read.
    if (const RefCntPtr<WorkgroupConnection> server = WorkgroupConnection::GetSingleton())
        return server->GetSupportedServerDocVersion();
    return VersionNumber(XMLTokens::versionCommon, u'.', u'-', 0);
}
