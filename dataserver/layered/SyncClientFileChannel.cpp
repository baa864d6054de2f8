/*
 * Serves channel calls from a data source that it builds itself out of an encoded connection text.
 * The constructor only stores the text; LoadDataSource decodes it on first use and keeps the
 * result for later calls. Connect then checks the connection and opens it where needed, and
 * RunQuery goes through its open protocol. The const dialect getters cannot load anything, so a
 * loading call such as Connect has to come before them.
 */
#include "dataserver/layered/SyncClientFileChannel.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/layered/FileChannel.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

namespace LayeredProtocolNs {

namespace {

constexpr uint32_t kNoEncodedConnectionTextId = 583684686;
constexpr uint32_t kNoEncodedRelationTextId = 1799228004;
// Replaces the name found in the encoded text, and identifies the connection in error messages.
constexpr const char16_t *kConnectionName = u"rqs-connection";

[[noreturn]] void ThrowText(uint32_t textId)
{
    throw DataSourceException(LookupTStr(textId), DataSourceExceptionTypes::kGeneral);
}

// The root's child of that name in the text; null when the text does not parse or has none.
const DOMElement *EncodedChild(DOM &document, const TString &text, const char16_t *name)
{
    // The element returned belongs to the document, so the caller must keep the document alive
    // while using it.
    if (!document.SetFromXMLString(text, TString()))
        return nullptr;
    const DOMElement *root = document.GetDocumentElement();
    return root ? root->GetChild(TString(name)) : nullptr;
}

const RefCntPtr<DataConnection> &RequireDataConnection(const DataSource &dataSource)
{
    // Yields a reference held by the data source, so the data source has to outlive its use.
    const RefCntPtr<DataConnection> &dc = dataSource.GetDataConnection();
    COR_CHECK(dc);
    return dc;
}

// The open protocol of the data source's connection: a channel the protocol did not connect, or
// whose class is connected elsewhere, answers with a typed failure rather than an empty pointer.
IProtocol &OpenProtocol(const DataSource &dataSource)
{
    const ProtocolRef &protocol = dataSource.GetQueryContext()->GetProtocol();
    if (!protocol)
        throw DataSourceException(
            TString(u"The connection ") + kConnectionName + u" is not open.", DataSourceExceptionTypes::kGeneral);
    return *protocol;
}

} // namespace

SyncClientFileChannel::SyncClientFileChannel(const AttributeMap &attributes) : m_attr(attributes)
{
    // Only the presence of the attribute is checked here. Text that does not parse is reported by
    // the first call that loads the data source.
    const auto encoded = m_attr.find(SQLLayeredConstants::attrEncodedConnection);
    if (encoded == m_attr.end())
        ThrowText(kNoEncodedConnectionTextId);
    m_encodedConnection = encoded->second;
}

SyncClientFileChannel::~SyncClientFileChannel() = default;

AttributeMap SyncClientFileChannel::DecodeConnection(const TString &encoded)
{
    DOM document;
    const DOMElement *connection = EncodedChild(document, encoded, XMLTokens::tagConnection);
    if (!connection)
        ThrowText(kNoEncodedConnectionTextId);
    // Copied out, because the document holding the element is gone once this method returns.
    AttributeMap attributes = connection->GetAttributes();
    attributes[DataConnectionAttrs::attrName] = kConnectionName;
    return attributes;
}

RefCntPtr<SQLRelation> SyncClientFileChannel::DecodeRelation(const TString &encoded)
{
    DOM document;
    const DOMElement *relation = EncodedChild(document, encoded, XMLTokens::tagRelation);
    if (!relation)
        ThrowText(kNoEncodedRelationTextId);
    return SQLRelationParser().BuildRelation(*relation);
}

RefCntPtr<DataSource> SyncClientFileChannel::LoadDataSource()
{
    // The member is set only after decoding and building succeed, so a failure leaves it null and
    // the next call tries again.
    if (m_ds)
        return m_ds;
    m_ds = DataSourceFactory(DecodeConnection(m_encodedConnection));
    return m_ds;
}

Channel *SyncClientFileChannel::Clone() const
{
    // The clone starts from the attributes alone: it decodes its own data source and shares none
    // of this channel's state. The caller takes over the new object.
    return new SyncClientFileChannel(m_attr);
}

DataValue SyncClientFileChannel::GetLastModifiedDateTime(const DateTime &)
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    // A federated connection answers by itself, without an open protocol. For other connections
    // the protocol must be open, or OpenProtocol throws.
    if (const auto *federated =
            dynamic_cast<const FederatedSQLConnection *>(dataSource->GetQueryContext()->GetDataConnection().get()))
        return federated->GetLastModifiedDateTime();
    return OpenProtocol(*dataSource).GetLastModifiedDateTime();
}

void SyncClientFileChannel::Connect()
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    const RefCntPtr<DataConnection> &dc = RequireDataConnection(*dataSource);
    // One plain connection only: a federation would reach connections the service did not hand over.
    const bool fedConn = dynamic_cast<const FederatedSQLConnection *>(dc.get()) != nullptr;
    COR_CHECK(!fedConn);
    // Only the generic ODBC class is connected explicitly, and not twice. Other classes are left
    // as the factory made them, and OpenProtocol reports a missing protocol when one is needed.
    if (dc->GetConnectionAttribute(DataConnectionAttrs::attrClass) == GenericODBCConstants::valueClassAttr &&
        !dc->IsConnected())
        dc->Connect(false);
}

const BaseDialect *SyncClientFileChannel::GetBaseDialect() const
{
    // A const method cannot load the data source, so asking for the dialect before anything has
    // loaded it fails this check.
    COR_CHECK(m_ds);
    return RequireDataConnection(*m_ds)->GetBaseDialect();
}

const Channel::SecondaryDialects *SyncClientFileChannel::GetSecondaryDialects() const
{
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    COR_CHECK(m_ds);
    return nullptr;
}

Collation SyncClientFileChannel::GetCollation()
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    const RefCntPtr<DataConnection> &dc = RequireDataConnection(*dataSource);
    // Has to run before the read below, which returns the default collation this call makes sure
    // of.
    dc->EnsureDefaultCollation();
    return dc->GetDefaultCollation();
}

const VersionNumber &SyncClientFileChannel::GetServerVersion() const
{
    return GetDataServerVersion();
}

const VersionNumber &SyncClientFileChannel::GetQueryVersion() const
{
    return FileChannelQueryVersion();
}

RefCntPtr<TupleSource> SyncClientFileChannel::ExtendedQuery(const AttributeMap &)
{
    // Callers get a null source rather than an empty one and must test for it before reading.
    return RefCntPtr<TupleSource>();
}

RefCntPtr<TupleSource> SyncClientFileChannel::RunQuery(
    const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    // The temporary reference may go away during the call, since the member still holds the data
    // source. A protocol that is not open ends in a DataSourceException.
    return OpenProtocol(*LoadDataSource()).RunQuery(query, columns);
}

void SyncClientFileChannel::ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    const auto encoded = attributes.find(SQLLayeredConstants::attrEncodedRelation);
    if (encoded == attributes.end())
        ThrowText(kNoEncodedRelationTextId);
    // Decoded before the data source is loaded, so a bad relation text fails without touching the
    // connection.
    RefCntPtr<SQLRelation> relation = DecodeRelation(encoded->second);
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    auto *sql = dynamic_cast<SQLConnection *>(RequireDataConnection(*dataSource).get());
    if (!sql)
        throw DataSourceException(TString(u"The connection ") + kConnectionName +
                u" is not a SQL connection: it has no relations to read the metadata of.",
            DataSourceExceptionTypes::kGeneral);
    // Cleared only after all the checks above have passed, so a failure in them leaves the
    // caller's records as they were.
    records.clear();
    // This sets the relation on the connection that the channel keeps, and it remains there after
    // the call. It must precede ReadMetadata, which is meant to describe this relation.
    sql->SetRelation(std::move(relation));
    sql->ReadMetadata(records);
}

bool SyncClientFileChannel::CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const RawQuery *)
{
    return true;
}

bool SyncClientFileChannel::DropTable(const QualifiedName &)
{
    return true;
}

RefCntPtr<TupleSink> SyncClientFileChannel::MakeDataInserter(
    const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource> rows)
{
    rows.reset();
    return RefCntPtr<TupleSink>();
}

Channel::DialectRefs SyncClientFileChannel::GetDialectRefs()
{
    return NoDialectRefs();
}

} // namespace LayeredProtocolNs
