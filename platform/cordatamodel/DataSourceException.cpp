#include "platform/cordatamodel/DataSourceException.h"

#include "platform/cordatamodel/DataSourceExceptionTypes.h"

DataSourceException::DataSourceException(const TString &message, int type) : CorvaneException(message), m_type(type)
{ }

TString DataSourceException::GetTypeName() const
{
    return DataSourceExceptionTypes::GetTypeName(m_type);
}
