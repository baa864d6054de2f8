#include "platform/cordata/SQLConnection.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corsys/TFormatString.h"

SQLConnection::SQLConnection(const AttributeMap &attributes, const SQLDialect *startDialect, bool dialectCustomized)
    : DataConnection(attributes), m_dialect(startDialect), m_dialectCustomized(dialectCustomized)
{ }

SQLConnection::SQLConnection(const SQLConnection &other)
    : DataConnection(other)
    , m_dialect(other.m_dialect)
    , m_dialectCustomized(other.m_dialectCustomized)
    , m_relation(other.m_relation)
    , m_relationNames(other.m_relationNames)
    , m_paramDS(other.m_paramDS)
    , m_relationDependencies(other.m_relationDependencies)
{ }

void SQLConnection::SetDialect(const SQLDialect *dialect, int behavior)
{
    if (m_dialectCustomized && behavior == KeepCustomizedDialect)
        return;
    m_dialect = dialect;
}

void SQLConnection::SetAllowableCustomizations()
{
    AddAllowableCustomizationName(TString(DataConnectionCustomization::kUseNativeProtocol));
}

RefCntPtr<DataConnection> SQLConnection::CloneImpl() const
{
    return new SQLConnection(*this);
}

TString SQLConnection::GetIdentifierQuote() const
{
    return TString(u"\"");
}

SQLDialect SQLConnection::QuotingDialect() const
{
    const TString quote = GetIdentifierQuote();
    if (quote.isEmpty() || quote == u" ")
        return SQLDialect(GetClass(), VersionNumber(), TString(), TString());
    // The closing quote of a pair ("[" opens, "]" closes); for most servers both are the same.
    return SQLDialect(GetClass(), VersionNumber(), quote, quote == u"[" ? TString(u"]") : quote);
}

TString SQLConnection::QuoteIdentifier(const TString &name) const
{
    return m_dialect ? m_dialect->QuoteIdentifier(name) : QuotingDialect().QuoteIdentifier(name);
}

TString SQLConnection::QuoteQualifiedName(const QualifiedName &name) const
{
    return m_dialect ? m_dialect->QuoteQualifiedName(name) : QuotingDialect().QuoteQualifiedName(name);
}

RefCntPtr<TupleSource> SQLConnection::ReadTable(const QualifiedName &table)
{
    return ReadQuery(TString(u"SELECT * FROM ") + QuoteQualifiedName(table));
}

RefCntPtr<TupleSource> SQLConnection::ReadQuery(const TString &sql)
{
    return GetOpenProtocol().RunQuery(RawQuery(sql, QC_DATA, false, false, false, true), {});
}

IProtocol &SQLConnection::GetOpenProtocol() const
{
    // A federated root is connected without a protocol of its own.
    if (!IsConnected() || !GetProtocol())
        throw DataSourceException(
            TFormatString(u"The connection %1 is not open.").arg(GetName()), DataSourceExceptionTypes::kGeneral);
    return *GetProtocol();
}

const SQLConnection &SQLConnection::GetReadingConnection(const SQLRelation &) const
{
    return *this;
}

void SQLConnection::ReadMetadata(std::vector<MetadataRecord> &records) const
{
    MetadataRelationReader reader(*this, records);
    ReadMetadataImpl(records, reader);
}

void SQLConnection::ReadMetadataImpl(std::vector<MetadataRecord> &records, MetadataRelationReader &reader) const
{
    if (!m_relation)
        throw DataSourceException(
            TFormatString(u"The connection %1 reads no relation.").arg(GetName()), DataSourceExceptionTypes::kGeneral);
    records.clear();
    m_relation->Accept(reader);
}

SQLConnection::MetadataRelationReader::MetadataRelationReader(
    const SQLConnection &connection, std::vector<MetadataRecord> &records)
    : m_connection(connection), m_records(records)
{ }

void SQLConnection::MetadataRelationReader::VisitSQLJoinRelation(const SQLJoinRelation &relation)
{
    for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
        child->Accept(*this);
}

void SQLConnection::MetadataRelationReader::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    std::vector<MetadataRecord> columns;
    m_connection.GetReadingConnection(relation).GetOpenProtocol().ReadMetadata(
        RawQuery(relation.GetSQL(), QC_DATA, false, false, false, true), columns);
    AddColumns(relation, std::move(columns));
}

void SQLConnection::MetadataRelationReader::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    std::vector<MetadataRecord> columns;
    m_connection.GetReadingConnection(relation).GetOpenProtocol().ReadMetadata(
        AttributeMap{{TString(DataConnectionAttrs::attrTablename), relation.GetTableName().GetFullValue()}}, columns);
    // A missing table lists no columns; reading it would fail later and less clearly.
    if (columns.empty())
        throw DataSourceException(TFormatString(u"The table %1 of the relation %2 has no columns or does not exist.")
                                      .arg(relation.GetTableName().GetFullValue())
                                      .arg(relation.GetName()),
            DataSourceExceptionTypes::kGeneral);
    AddColumns(relation, std::move(columns));
}

void SQLConnection::MetadataRelationReader::AddColumns(const SQLRelation &relation, std::vector<MetadataRecord> columns)
{
    const QualifiedName parent({relation.GetName()});
    for (MetadataRecord &column : columns) {
        column.SetParentName(parent);
        TString localName = column.GetRemoteName();
        if (m_localNames.count(QualifiedName({localName})))
            localName += u" (" + relation.GetName() + u")";
        column.SetLocalName(QualifiedName({localName}));
        m_localNames.insert(column.GetLocalName());
        m_records.push_back(std::move(column));
    }
}

void SQLConnection::MetadataRelationReader::ReadMetadataThroughProtocol(const SQLConnection &connection,
    const AttributeMap &attributes, std::vector<MetadataRecord> &records, IProtocol *protocol)
{
    if (!protocol && connection.IsConnected())
        protocol = connection.GetProtocolIfAvailable();
    if (protocol) {
        protocol->ReadMetadata(attributes, records);
        return;
    }
    std::uint32_t protocolId = 0;
    const ProtocolRef borrowed = DataConnection::BorrowProtocol(connection.GetConnectionAttributes(), protocolId);
    borrowed->ReadMetadata(attributes, records);
}

void SQLConnection::MetadataRelationReader::PreprocessDataSourceException(DataSourceException &failure) const
{
    if (failure.GetConnectionName().isEmpty())
        failure.SetConnectionName(m_connection.GetName());
}

namespace {

[[noreturn]] void RefuseSQLConnectionOperation(const SQLConnection &connection, const char16_t *operation)
{
    DataSourceException refused(
        TFormatString(u"The connection class %1 does not support %2.").arg(connection.GetClass()).arg(operation),
        DataSourceExceptionTypes::kUnsupportedOperation);
    refused.SetConnectionName(connection.GetName());
    throw refused;
}

} // namespace

void SQLConnection::LoadMetadata(std::list<MetadataRecord> &records)
{
    std::vector<MetadataRecord> read;
    ReadMetadata(read);
    records.assign(read.begin(), read.end());
}

void SQLConnection::DropTable(const QualifiedName &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

TString SQLConnection::FormatQueryExpression(RefCntPtr<const QueryExpression>, bool, RefCntPtr<ProtocolState>) const
{
    RefuseSQLConnectionOperation(*this, u"formatting query expressions");
}

void SQLConnection::FormatQueryFunction(SQLQuery &, RefCntPtr<QueryFunction>, const QueryTableSpace &,
    RefCntPtr<ProtocolState>, const QualifiedName &) const
{
    RefuseSQLConnectionOperation(*this, u"formatting query functions");
}

DataValue SQLConnection::ComputeServerTime(const char16_t *) const
{
    return GetServerTime();
}

void SQLConnection::CreateTableImpl(const QualifiedName &, const LiteralQuery &, const std::vector<MetadataRecord> &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

void SQLConnection::CreateTableImpl(const QualifiedName &, const std::vector<MetadataRecord> &)
{
    RefuseSQLConnectionOperation(*this, u"temporary tables");
}

void SQLConnection::InsertDataImpl(
    const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>, const AttributeMap &)
{
    RefuseSQLConnectionOperation(*this, u"inserting rows");
}
