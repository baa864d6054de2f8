#include "platform/cordata/SQLConnection.h"

#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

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

TString SQLConnection::QuoteIdentifier(const TString &name) const
{
    const TString quote = GetIdentifierQuote();
    if (quote.isEmpty() || quote == u" ") {
        const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char16_t character) {
            return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
                (character >= u'0' && character <= u'9') || character == u'_';
        });
        if (!plain)
            throw DataSourceException(
                TFormatString(u"The name %1 needs quoting, which the server offers none for.").arg(name));
        return name;
    }
    // The closing quote of a pair ("[" opens, "]" closes); for most servers both are the same.
    const TString closing = quote == u"[" ? TString(u"]") : quote;
    TString quoted = quote;
    for (char16_t character : name) {
        if (closing.size() == 1 && character == closing[0])
            quoted += closing;
        quoted += character;
    }
    return quoted + closing;
}

RefCntPtr<TupleSource> SQLConnection::ReadTable(const QualifiedName &table)
{
    TString name;
    for (const TString &component : table.GetComponents()) {
        if (!name.isEmpty())
            name += u".";
        name += QuoteIdentifier(component);
    }
    return ReadQuery(TString(u"SELECT * FROM ") + name);
}

RefCntPtr<TupleSource> SQLConnection::ReadQuery(const TString &sql)
{
    if (!IsConnected())
        throw DataSourceException(TString(u"The connection is not open."), DataSourceExceptionTypes::kGeneral);
    return GetProtocol()->RunQuery(RawQuery(sql, QC_DATA, false, false, false, true), {});
}
