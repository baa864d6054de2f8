#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TString.h"
#include "sync/config/DataConnectionID.h"

#include <cstdint>
#include <optional>

namespace VizoRuze {

// What a data source connection needs to authenticate. Exactly one of 1, 2, 4 and 12 results.
using DataSourceAuthenticationFlags = uint32_t;

namespace AuthenticationFlags {
// The connection reads a local file; no credentials are involved.
inline constexpr DataSourceAuthenticationFlags kFileBased = 1;
inline constexpr DataSourceAuthenticationFlags kIntegratedAuthentication = 2;
inline constexpr DataSourceAuthenticationFlags kCredentialsNeeded = 4;
// Only together with kCredentialsNeeded.
inline constexpr DataSourceAuthenticationFlags kCredentialsStored = 8;
} // namespace AuthenticationFlags

// Whether connections of the class read a local file (they need a file path, no credentials). The
// answer for a registered, non-federated class is kept for the process's life; it may be asked from
// several threads at once.
bool IsFileBasedConnectionClass(const TString &connectionClass);

// The authentication needs of one connection of a data source, and whether its credentials are
// stored: those of the named connection, or without an identity those of the data source. With no
// credential lookup installed in the client hub (no hub, or no engine yet) credentials count as not
// stored.
DataSourceAuthenticationFlags ComputeAuthenticationFlags(const TString &dataSourceUri, const TString &connectionClass,
    const AttributeMap &attributes, const std::optional<DataConnectionID> &connectionId);

} // namespace VizoRuze
