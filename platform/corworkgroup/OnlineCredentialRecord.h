#pragma once

#include "platform/corworkgroup/WorkgroupConnection.h"

#include <string>
#include <string_view>

// The stored form of a saved sign-in: one JSON object, the secret of one credential of the user's
// store. Its members: "displayName" (text) and "hasUserCredentials" (Boolean), both required;
// "siteUri", "userName", "password" (texts), "savedAt" (milliseconds since 1970 UTC) and "tokens"
// (an array of token sets: "serverPod", "site", "userEmail", "refreshToken", "deviceId",
// "authorizationId" as texts and "useSsl" as Boolean). Access tokens are not kept: a sign-in with
// the refresh token brings a new one.
namespace OnlineCredentialRecord {

// More token sets than any sign-in hands out: a longer list is damage, not a record.
constexpr std::size_t kMaxTokenSets = 64;

// The text to store; the caller wipes it.
std::string Write(const WorkgroupConnection::OnlineCredential &record);
// True with the record filled only when the text is a record as written above: a missing required
// member, a member of another type or too many token sets refuse the whole text, and the record is
// then left as it was. Every parsed copy of the text's secrets is wiped.
bool TryRead(std::string_view utf8, WorkgroupConnection::OnlineCredential &record);

} // namespace OnlineCredentialRecord
