/*
 * Reads table metadata for a connection that has no protocol of its own. ReadMetadata passes a
 * reader to the base class; for a table relation the reader encodes the relation as XML, sends it
 * as a request attribute through a borrowed protocol and stores the records that come back.
 * Failures are given the table's name and a settled type before they go on to the caller.
 */
#include "dataserver/layered/RemoteDomainConnection.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

// "The metadata of the table %1 could not be read."
constexpr uint32_t kRemoteTableMetadataFormat = 253752120;

} // namespace

RemoteDomainConnection::RemoteDomainConnection(const AttributeMap &attributes)
    : SQLConnection(attributes, nullptr, false)
{
    // Set at construction, since ConnectImpl yields no protocol that could supply a dialect.
    SetDialect(DataEngineDialect::Singleton(), ReplaceDialect);
}

RemoteDomainConnection::RemoteDomainConnection(const RemoteDomainConnection &other) : SQLConnection(other)
{ }

RemoteDomainConnection::~RemoteDomainConnection() = default;

ProtocolRef RemoteDomainConnection::ConnectImpl(bool)
{
    return ProtocolRef();
}

RefCntPtr<DataConnection> RemoteDomainConnection::CloneImpl() const
{
    return new RemoteDomainConnection(*this);
}

void RemoteDomainConnection::ReadMetadata(std::vector<MetadataRecord> &records) const
{
    // The reader and the base class share one vector, so what the reader stores is what the caller
    // receives.
    RemoteDomainMetadataRelationReader reader(*this, records);
    ReadMetadataImpl(records, reader);
}

TString RemoteDomainConnection::FormatRelation(const SQLRelation *relation)
{
    if (!relation)
        return TString();
    XMLStringFormatter formatter;
    SQLRelationFormatter(formatter, true).OutputRelation(*relation);
    return formatter.GetOutput();
}

RemoteDomainConnection::RemoteDomainMetadataRelationReader::RemoteDomainMetadataRelationReader(
    const SQLConnection &connection, std::vector<MetadataRecord> &records)
    : MetadataRelationReader(connection, records)
{ }

void RemoteDomainConnection::RemoteDomainMetadataRelationReader::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    const AttributeMap request{{TString(SQLLayeredConstants::attrEncodedRelation), FormatRelation(&relation)}};
    // Filled locally, so that m_records keeps its content when the read throws.
    std::vector<MetadataRecord> records;
    try {
        ReadMetadataThroughProtocol(m_connection, request, records, nullptr);
    } catch (DataSourceException &failure) {
        PreprocessDataSourceException(failure);
        // Taken after the preprocessing, so that a type changed there is the one tested below.
        const int type = failure.GetType();
        // The extract's own failures reach the caller as the data server stated them.
        if (type != DataSourceExceptionTypes::kExtractAccessDenied &&
            type != DataSourceExceptionTypes::kExtractUnavailable) {
            const QualifiedName &table = relation.GetTableName();
            failure.StackMessage(LookupTFmtStr(kRemoteTableMetadataFormat)
                                     .arg(table.GetCount() == 1 ? table.GetLeafValue() : table.GetFullValue()));
            // A failure of type 4, for example, leaves as type 3, while one of type 18 stays 18;
            // both carry the table's name.
            if (type != DataSourceExceptionTypes::kTableMetadataUnavailable)
                failure.SetType(DataSourceExceptionTypes::kConnectFailure);
        }
        // Throws a copy of the edited failure as a plain DataSourceException, even when a derived
        // class was caught.
        throw DataSourceException(failure);
    }
    m_records = std::move(records);
}
