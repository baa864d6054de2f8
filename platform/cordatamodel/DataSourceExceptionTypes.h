#pragma once

#include "platform/corsys/TString.h"

// The type numbers of DataSourceException and their names.
namespace DataSourceExceptionTypes {
// The name of a type number; an unknown number gives "Unknown" followed by the number.
TString GetTypeName(int type);
// The number of a type name (any case); -1 when the name is unknown.
int GetTypeFromName(const TString &name);
} // namespace DataSourceExceptionTypes
