#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// The type numbers of DataSourceException and their names. The names travel in exception documents
// between data servers and clients, so a name decodes back to its number.
namespace DataSourceExceptionTypes {

// Wrong user name or password.
constexpr int kAuthenticationFailure = 0;
// The connection was lost; the layered protocol reconnects once on a fresh channel.
constexpr int kLinkFailure = 1;
// The server, data source, folder or version is refused.
constexpr int kConnectFailure = 3;
// The ordinary failure, also the type of a name nobody knows.
constexpr int kGeneral = 4;
// What was asked cannot be done by this connection.
constexpr int kUnsupportedOperation = 5;
// A driver or client library that cannot be loaded, or lacks a function.
constexpr int kDriverNotFound = 7;
// A value did not fit where it was to go.
constexpr int kDataTruncated = 8;
// The session's user identity is missing or cannot be impersonated.
constexpr int kIdentityRequired = 10;
// A quota, rate or time limit was exceeded.
constexpr int kResourceLimitExceeded = 11;
// The query cannot be compiled.
constexpr int kQueryCompile = 14;
// A table's metadata cannot be had now; the table itself may be fine.
constexpr int kTableMetadataUnavailable = 18;
// The extract of a published data source is missing, or the user may not read it.
constexpr int kExtractUnavailable = 50;
constexpr int kExtractAccessDenied = 51;

// The name of a type number; a number without a name gives "Unknown" followed by the number.
TString GetTypeName(int type);
// The number of a type name (any case); -1 when the name is unknown.
int GetTypeFromName(const TString &name);
// As GetTypeFromName, and also "Unknown<n>" and plain decimal numbers; anything else is kGeneral.
int DecodeTypeName(const TString &name);
// Every number that has a name, ascending.
std::vector<int> GetNamedTypes();

} // namespace DataSourceExceptionTypes
