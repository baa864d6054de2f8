/*
 * Builds the per-user names from what the operating system reports about the current user.
 * UniquifyForUser does the lookup and the other functions add a display name to its result or
 * split it. A failed lookup yields an empty string, not an exception, so callers get a name
 * without its user part.
 */
#include "tray/core/TrayNames.h"

#include "platform/corcore/TSystem.h"
#include "platform/corsys/TFormatString.h"
#include "platform/os/ProcessApi.h"
#include "platform/os/UserIdentity.h"
#include "sync/core/Logger.h"
#include "sync/service/ServiceManager.h"

#include <cstdio>
#include <vector>

namespace VizoRuze {

namespace {

constexpr int kTries = 3;
constexpr uint32_t kRetryMilliseconds = 500;

// No window can be shown this early (the application object is built on these names): the text
// goes to stderr and to the log.
void ReportFailure(const TString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().c_str());
    Logger::LogError(text);
}

} // namespace

// Starts with room for one character and lets the system say how much it needs: a reported need of
// 20 leads to a buffer of 21. When the extended lookup knows no such name, it changes once to the
// plain user name. Neither step counts as a failure.
QString UniquifyForUser(int nameFormat)
{
    uint32_t size = 0;
    bool extended = true;
    int failures = 0;
    int lastError = 0;
    std::vector<char16_t> buffer(1, 0);
    for (;;) {
        buffer.assign(size + 1, 0);
        uint32_t capacity = size + 1;
        const bool found = extended ? Os::GetUserNameEx(nameFormat, buffer.data(), &capacity)
                                    : Os::GetUserName(buffer.data(), &capacity);
        if (found)
            return QString::fromUtf16(buffer.data(), static_cast<int>(capacity));
        lastError = Os::GetLastError();
        if (lastError == Os::kErrorMoreData || lastError == Os::kErrorInsufficientBuffer) {
            size = capacity;
            continue;
        }
        if (extended && (lastError == Os::kErrorNoneMapped || lastError == Os::kErrorNoSuchDomain)) {
            extended = false;
            continue;
        }
        if (++failures >= kTries)
            break;
        // Reached after the first and second failure only, so the waits add up to one second.
        TSystem::Sleep(kRetryMilliseconds);
    }
    ReportFailure(TFormatString(u"UniquifyForUser failed to get unique name size, code %1").arg(lastError).str());
    return QString();
}

SamNameParts SplitSamName(const TString &samName)
{
    const std::vector<TString> parts = samName.split(u'\\');
    if (parts.size() == 1)
        return SamNameParts{parts[0], TString(u"local")};
    if (parts.size() == 2)
        return SamNameParts{parts[1], parts[0]};
    return SamNameParts{};
}

QString GetSingleInstanceName(const QString &displayName)
{
    return displayName + QStringLiteral("-%1").arg(UniquifyForUser(Os::kNameUniqueId));
}

QString GetRequestPipeName()
{
    return GetSingleInstanceName(TString(kServiceDisplayName).toQString());
}

// For "host\login" the part in brackets is "login@host".
TString GetServiceName()
{
    const SamNameParts parts = SplitSamName(GetUserName());
    return TFormatString(u"%1(%2@%3)").arg(TString(kServiceDisplayName)).arg(parts.user).arg(parts.domain).str();
}

TString GetUserName()
{
    return TString::fromQString(UniquifyForUser(Os::kNameSamCompatible));
}

} // namespace VizoRuze
