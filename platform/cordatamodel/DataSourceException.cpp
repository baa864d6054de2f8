/*
 * Passes the message to the base class, keeps the type number itself and leaves type names to
 * DataSourceExceptionTypes, so that names and numbers are matched in one table only.
 */
#include "platform/cordatamodel/DataSourceException.h"

#include "platform/cordatamodel/DataSourceExceptionTypes.h"

DataSourceException::DataSourceException(const TString &message, int type) : CorvaneException(message), m_type(type)
{ }

TString DataSourceException::GetTypeName() const
{
    return DataSourceExceptionTypes::GetTypeName(m_type);
}

int DataSourceException::DecodeTypeName(const TString &name)
{
    return DataSourceExceptionTypes::DecodeTypeName(name);
}

TString DataSourceException::GetAttribute(const TString &name) const
{
    auto found = m_attributes.find(name);
    return found == m_attributes.end() ? TString() : found->second;
}
