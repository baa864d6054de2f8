#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

struct TypeEntry
{
    int type;
    const char16_t *name;
};

// Filled as the callers need the numbers; the names are the platform's.
constexpr TypeEntry kTypes[] = {
    {1, u"LinkFailure"},
    {2, u"Unsupported"},
    {3, u"ConnectFailure"},
    {4, u"General"},
    {7, u"DriverNotFound"},
    {14, u"QueryCompile"},
    {47, u"InvalidFilePath"},
    {48, u"MultipleErrors"},
};

} // namespace

namespace DataSourceExceptionTypes {

TString GetTypeName(int type)
{
    for (const TypeEntry &entry : kTypes) {
        if (entry.type == type)
            return TString(entry.name);
    }
    return TString(u"Unknown") + TString::number(type);
}

int GetTypeFromName(const TString &name)
{
    for (const TypeEntry &entry : kTypes) {
        if (name.CompareNoCase(entry.name) == 0)
            return entry.type;
    }
    return -1;
}

} // namespace DataSourceExceptionTypes
