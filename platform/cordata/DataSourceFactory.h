#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

class DataSource;

// A data source made from attributes alone: named by DataConnectionAttrs::attrName, over one
// connection of those attributes (a plain connection when they name no class). Used for the data
// sources a workbook holds without a file, such as its parameters.
RefCntPtr<DataSource> DataSourceFactory(const AttributeMap &attributes);
