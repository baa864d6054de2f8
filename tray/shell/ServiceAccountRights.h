#pragma once

#include "platform/corsys/TString.h"
#include "platform/os/AccountRights.h"

#include <memory>
#include <optional>

// The account functions the service mode runs before installing the service under the user's
// account: the rights to log on as a service and interactively (with their deny rights removed)
// and the membership of the built-in Users group. None throws; each failure is logged and answered
// with false.
namespace VizoRuze {

// The rights and the group of the grants.
inline constexpr char16_t kServiceLogonRight[] = u"SeServiceLogonRight";
inline constexpr char16_t kDenyServiceLogonRight[] = u"SeDenyServiceLogonRight";
inline constexpr char16_t kInteractiveLogonRight[] = u"SeInteractiveLogonRight";
inline constexpr char16_t kDenyInteractiveLogonRight[] = u"SeDenyInteractiveLogonRight";
inline constexpr char16_t kBuiltinUsersGroupSid[] = u"S-1-5-32-545";

// The policy calls go to this object: the system's form unless a test put another in.
Os::IAccountRights &AccountRights();
// Test seam: an empty pointer puts the system's form back.
void SetAccountRightsForTesting(std::shared_ptr<Os::IAccountRights> rights);

// False for a text longer than 32766 characters; no text gives the empty string.
bool InitLsaString(const TString *text, Os::LsaString *lsaString);
// The account's SID, or none when the name cannot be put in an LSA string or is not found.
std::optional<TString> GetAccountSid(const TString &accountName, Os::LsaHandle policy);
// Adds the right, then the account to the built-in Users group (already a member counts).
bool AddPrivileges(const TString &accountSid, Os::LsaHandle policy, const TString &rightName);
bool ChangeAccountRights(const TString &accountName, const TString &rightName);
bool RemovePrivileges(const TString &accountName, const TString &rightName);
bool GrantServiceLogon(const TString &accountName);
bool GrantInteractiveLogon(const TString &accountName);

} // namespace VizoRuze
