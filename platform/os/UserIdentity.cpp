/*
 * Looks up the current user's name and hands it out under the Windows buffer contract. Both public
 * look-ups go through Answer, which gets a text or an error from the test source if one is
 * installed and from the system otherwise, then applies the size rules in one place. The system's
 * answers follow the effective user id of the process. The test source is process-wide state
 * behind a mutex.
 */
#include "platform/os/UserIdentity.h"

#include "platform/os/ProcessApi.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Os {

namespace {

std::mutex &UserNameSourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

UserNameSource &UserNameTestSource()
{
    static UserNameSource source;
    return source;
}

std::optional<TString> LoginName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // A return of 0 with a null result means that the user id has no entry, so both are tested.
    // The name points into buffer and must be converted before buffer goes away.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return TString::fromUtf8(found->pw_name);
}

TString HostName()
{
    char name[256] = {};
    // One byte is held back so that the zero-filled array stays terminated even if a long name is
    // cut.
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return TString(u"localhost");
    // The short name, as a Windows domain or machine name is.
    std::string host = name;
    // "pc.example" becomes "pc"; a name without a dot is kept whole, since find then gives npos.
    host = host.substr(0, host.find('.'));
    return TString::fromUtf8(host.empty() ? std::string("localhost") : host);
}

UserNameAnswer SystemAnswer(int format)
{
    const std::optional<TString> login = LoginName();
    if (format == kNameUniqueId) {
        char text[64] = {};
        // The user id fills the last group as 12 hex digits: 1000 ends in 0000000003e8.
        std::snprintf(
            text, sizeof(text), "{00000000-0000-0000-0000-%012llx}", static_cast<unsigned long long>(::geteuid()));
        return UserNameAnswer{TString::fromUtf8(text), 0};
    }
    if (!login)
        return UserNameAnswer{TString(), kErrorNoneMapped};
    if (format == kNameSamCompatible)
        return UserNameAnswer{HostName() + TString(u"\\") + *login, 0};
    if (format == -1)
        return UserNameAnswer{*login, 0};
    return UserNameAnswer{TString(), kErrorNoneMapped};
}

bool Answer(int format, char16_t *buffer, uint32_t *size)
{
    UserNameSource source;
    {
        // Copied under the lock but called outside it, so a slow source doesn't hold up others.
        std::lock_guard<std::mutex> lock(UserNameSourceMutex());
        source = UserNameTestSource();
    }
    const UserNameAnswer answer = source ? source(format) : SystemAnswer(format);
    if (answer.error != 0) {
        SetLastError(answer.error);
        return false;
    }
    // For "ann" needed is 4: a buffer of 3 fails with *size set to 4, and one of 4 succeeds with
    // *size set to 3. A null buffer asks for the size, but size itself must point to a value.
    const uint32_t needed = static_cast<uint32_t>(answer.text.size()) + 1;
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(kErrorMoreData);
        return false;
    }
    std::copy(answer.text.begin(), answer.text.end(), buffer);
    buffer[answer.text.size()] = 0;
    *size = needed - 1;
    SetLastError(0);
    return true;
}

} // namespace

bool GetUserNameEx(int format, char16_t *buffer, uint32_t *size)
{
    return Answer(format, buffer, size);
}

bool GetUserName(char16_t *buffer, uint32_t *size)
{
    return Answer(-1, buffer, size);
}

void SetUserNameSourceForTesting(UserNameSource source)
{
    std::lock_guard<std::mutex> lock(UserNameSourceMutex());
    UserNameTestSource() = std::move(source);
}

} // namespace Os
