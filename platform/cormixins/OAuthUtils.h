#pragma once

#include "platform/cordata/AttributeMap.h"

#include <vector>

// The OAuth routines of the web connectors: which OAuth client a connection signs in through, the
// defaults of its OAuth attributes, and taking its secrets out of an attribute map (by key only:
// no secret is read, compared or copied anywhere else).
namespace OAuthHelpers {
// Moves the attributes of those names out of the map and returns them.
AttributeMap ExtractSecretAttrs(AttributeMap &attributes, const std::vector<TString> &secretKeys);
} // namespace OAuthHelpers

// With feature 1150861165 on: clients of a connection's own are known.
namespace OAuthUtils {
// Every OAuth secret a web connection may hold: the password, both tokens and the client secret.
const std::vector<TString> &GetSecretKeys();
AttributeMap ExtractSecretAttrs(AttributeMap &attributes);
// The client the connection signs in through (OAuthConstants::ATTR_OAUTH_ENTITY): the one it
// names when that is a known one, else its own when it names a client id, else the server's
// (forServer) or the desktop's.
TString ReconcileOAuthFlavor(const AttributeMap &attributes, bool forServer);
// Sets the attribute when it is missing or empty; a value already there stays.
void ApplyDefault(AttributeMap &attributes, const TString &key, const TString &value);
// The desktop's client unless one is named, and the default user name when one is given.
void AddOAuthDefaults(AttributeMap &attributes, const TString &defaultUserName);
} // namespace OAuthUtils

// The earlier rule, with feature 1150861165 off: only the desktop's and the server's clients exist.
namespace OAuthValidator {
// The client the connection names when it is one of the two, else the server's (forServer) or
// the desktop's.
TString ReconcileOAuthFlavor(const AttributeMap &attributes, bool forServer);
} // namespace OAuthValidator
