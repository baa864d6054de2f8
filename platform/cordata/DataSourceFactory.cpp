#include "platform/cordata/DataSourceFactory.h"

#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

RefCntPtr<DataSource> DataSourceFactory(const AttributeMap &attributes)
{
    const TString name = LookupString(attributes, DataConnectionAttrs::attrName);
    RefCntPtr<DataConnection> connection = LookupString(attributes, DataConnectionAttrs::attrClass).isEmpty()
        ? RefCntPtr<DataConnection>(new DataConnection(attributes))
        : DataConnectionFactory(attributes);
    return new DataSource(name, connection);
}

TString Parameter::GetDataSourceName()
{
    return TString(u"Parameters");
}
