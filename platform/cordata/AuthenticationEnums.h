#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <utility>

// The platform's ways of signing in to a database. The numbers are the platform's; a connection
// selects one by the value it stores in its authentication attribute.
namespace AuthenticationEnums {
enum AuthOption : int {
    // The database's own sign-in.
    AuthDatabase = 0,
    AuthIntegrated = 2,
    AuthSSPI = 3,
    AuthLDAP = 5,
    AuthVNode = 6,
    AuthNone = 8,
    AuthKerberos = 9,
    AuthIntegratedWindows = 10,
    AuthUserName = 11,
    AuthUserNamePassword = 12,
    AuthSSL = 13,
    AuthHDIEmulator = 14,
    AuthHDIService = 15,
    AuthHTTP = 16,
    AuthHTTPS = 17,
    AuthOAuth = 20,
    AuthForms = 21,
    AuthThirdPartySSO = 22,
};
// How a connection dialog asks for credentials, and how a saved connection signs in again: the
// platform's numbers, answered by number.
enum Mode : int {};
enum ReconnectMode : int {};
} // namespace AuthenticationEnums

// A connector's sign-in options in ascending option order: the attribute value that selects each,
// then its display text (empty where it has none).
using AuthOptionMap = std::map<AuthenticationEnums::AuthOption, std::pair<TString, TString>>;

// What a reconnect with a user name and password hands the sign-in prompt: the password field's role
// under this key; hidden when the connection signs in with a user name alone.
namespace ReconnectBasicAuthConstants {
inline constexpr const char16_t *passwordRole = u"password-role";
inline constexpr const char16_t *valueHidden = u"hidden";
} // namespace ReconnectBasicAuthConstants
