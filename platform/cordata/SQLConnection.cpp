#include "platform/cordata/SQLConnection.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

SQLConnection::SQLConnection(const AttributeMap &attributes, const SQLDialect *startDialect, bool dialectCustomized)
    : DataConnection(attributes), m_dialect(startDialect), m_dialectCustomized(dialectCustomized)
{ }

SQLConnection::SQLConnection(const SQLConnection &other)
    : DataConnection(other)
    , m_dialect(other.m_dialect)
    , m_dialectCustomized(other.m_dialectCustomized)
    , m_relation(other.m_relation)
    , m_relationNames(other.m_relationNames)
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

RefCntPtr<TupleSource> SQLConnection::ReadTable(const QualifiedName &table)
{
    const TString name = m_dialect ? m_dialect->QuoteQualifiedName(table) : QuotingDialect().QuoteQualifiedName(table);
    return ReadQuery(TString(u"SELECT * FROM ") + name);
}

RefCntPtr<TupleSource> SQLConnection::ReadQuery(const TString &sql)
{
    if (!IsConnected())
        throw DataSourceException(TString(u"The connection is not open."), DataSourceExceptionTypes::kGeneral);
    return GetProtocol()->RunQuery(RawQuery(sql, QC_DATA, false, false, false, true), {});
}
