#pragma once

#include "platform/corsys/TString.h"

#include <QString>

// The names the tray program and the sync service of one user agree on. They need no windows, so
// the service links them too.
namespace VizoRuze {

inline constexpr char16_t kClientDisplayName[] = u"Corvane Online sync client";

// The user's name in the given format (Os::kNameUniqueId, Os::kNameSamCompatible), tried three
// times 500 ms apart; empty after the third failure, which is reported.
QString UniquifyForUser(int nameFormat);

// A SAM-compatible name split at its backslash: "host\login" gives the domain host and the user
// login; a name without one is the user of the domain "local"; more backslashes give two empties.
struct SamNameParts
{
    TString user;
    TString domain;
};
SamNameParts SplitSamName(const TString &samName);

// The display name, "-" and the user's unique identifier: the single-instance server's name.
QString GetSingleInstanceName(const QString &displayName);
// The sync service's display name, "-" and the user's unique identifier: its request pipe.
QString GetRequestPipeName();
// "Corvane Online sync service(user@domain)": the user's own service.
TString GetServiceName();
// The SAM-compatible user name.
TString GetUserName();

} // namespace VizoRuze
