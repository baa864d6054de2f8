#include "platform/cordata/SQLConnection.h"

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
