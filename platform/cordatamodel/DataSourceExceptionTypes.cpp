#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

struct TypeEntry
{
    int type;
    const char16_t *name;
};

// Every type number the system raises or tests, with the platform's name. Ascending.
constexpr TypeEntry kTypes[] = {
    {0, u"AuthenticationFailure"}, // wrong user name or password
    {1, u"LinkFailure"}, // the connection was lost; a channel may reconnect once
    {2, u"Unsupported"}, // no usable driver, or one too old
    {3, u"ConnectFailure"}, // the server, data source or version is refused
    {4, u"General"}, {5, u"UnsupportedOperation"}, {7, u"DriverNotFound"}, {8, u"DataTruncated"},
    {10, u"IdentityRequired"}, // the session's user identity is missing or cannot be impersonated
    {11, u"ResourceLimitExceeded"}, // quota, rate or time limits
    {12, u"ResultTooLarge"}, {14, u"QueryCompile"}, // the query cannot be compiled
    {17, u"ObjectNotFound"}, {18, u"TableMetadataUnavailable"}, {20, u"PermissionDenied"}, {22, u"OAuthFailure"},
    {31, u"CustomOAuthFailure"}, {33, u"ServiceNotConfigured"}, {47, u"InvalidFilePath"},
    {48, u"MultipleErrors"}, // several connections of a federated data source failed
    {50, u"ExtractUnavailable"}, {51, u"ExtractAccessDenied"}, {57, u"TransientFailure"}, // worth one retry
    {58, u"ServerUnreachable"}, // the hosted service, not the database
};

constexpr char16_t kUnknownPrefix[] = u"Unknown";

} // namespace

namespace DataSourceExceptionTypes {

TString GetTypeName(int type)
{
    for (const TypeEntry &entry : kTypes) {
        if (entry.type == type)
            return TString(entry.name);
    }
    return TString(kUnknownPrefix) + TString::number(type);
}

int GetTypeFromName(const TString &name)
{
    for (const TypeEntry &entry : kTypes) {
        if (name.CompareNoCase(entry.name) == 0)
            return entry.type;
    }
    return -1;
}

int DecodeTypeName(const TString &name)
{
    const TString trimmed = name.trimmed();
    const int named = GetTypeFromName(trimmed);
    if (named >= 0)
        return named;
    TString digits = trimmed;
    if (trimmed.startsWith(kUnknownPrefix, TString::CaseInsensitive))
        digits = trimmed.mid(std::char_traits<char16_t>::length(kUnknownPrefix));
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? number : kGeneral;
}

std::vector<int> GetNamedTypes()
{
    std::vector<int> types;
    for (const TypeEntry &entry : kTypes)
        types.push_back(entry.type);
    return types;
}

} // namespace DataSourceExceptionTypes
