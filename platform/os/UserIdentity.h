#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <optional>

// The user names the client expects of Windows' GetUserNameExW and GetUserNameW, with their
// contracts: a buffer of *size characters; on success the characters copied without the final
// zero go to *size; a buffer too small fails with kErrorMoreData and the size needed (with the
// zero) in *size. Failures set the calling thread's last error.
namespace Os {

// EXTENDED_NAME_FORMAT values used here.
constexpr int kNameSamCompatible = 2;
constexpr int kNameUniqueId = 6;

// The Windows error numbers the callers tell apart.
constexpr int kErrorMoreData = 234;
constexpr int kErrorNoneMapped = 1332;
constexpr int kErrorNoSuchDomain = 1355;

// kNameUniqueId: the user's unique identifier, a brace-enclosed GUID made from the user id;
// kNameSamCompatible: "host\login". Other formats fail with kErrorNoneMapped.
bool GetUserNameEx(int format, char16_t *buffer, uint32_t *size);
// The login name alone.
bool GetUserName(char16_t *buffer, uint32_t *size);

// What a look-up answers: the text, or the error it fails with.
struct UserNameAnswer
{
    TString text;
    int error = 0;
};
// Test seam: answers every look-up; format -1 stands for GetUserName. An empty source puts the
// system's back. The buffer rules above still apply to an answered text.
using UserNameSource = std::function<UserNameAnswer(int format)>;
void SetUserNameSourceForTesting(UserNameSource source);

} // namespace Os
