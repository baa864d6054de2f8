#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

class DataSource;

// A data source made from attributes alone: named by DataConnectionAttrs::attrName, over one
// connection of those attributes. Attributes that name no class give the workbook's parameters
// data source (a ParameterDataSource) when the name is Parameter::GetDataSourceName(), else a data
// source over a plain connection. A SQL connection whose attributes name a table
// (DataConnectionAttrs::attrTablename, in the schema of attrSchema when given) reads that table.
// A class without a registered factory is a DataSourceException (type 2).
RefCntPtr<DataSource> DataSourceFactory(const AttributeMap &attributes);
