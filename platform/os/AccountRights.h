#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The account services the client expects of Windows for running its service under the user's own
// account: the password check of LogonUserW, the administrators' membership test of the process
// token, and the local security policy's account rights with the local groups.
namespace Os {

// ValidateUserPassword: splits the SAM-compatible name at '\' ("user" or "domain\user"; any other
// count fails at once, before any password check) and checks the password of the user through
// PAM (authentication, then the account's own checks), as the network logon of LogonUserW does.
// The domain has no meaning here. An empty password never passes.
bool ValidateUserPassword(const TString &userName, const TString &password);
// The PAM service the check runs under ("corsync" unless set; without a service file of that name
// PAM applies its "other" stack).
void SetPamServiceName(const std::string &serviceName);
std::string GetPamServiceName();
// Test seam: how many PAM transactions this process has started.
uint64_t GetPamTransactionCountForTesting();

// Administrators are root and the members of the administrators' group ("sudo" unless set).
bool IsUserInAdministratorsGroup();
void SetAdministratorsGroup(const std::string &groupName);
// The rule itself for one identity: the user id, the primary group and the supplementary groups.
bool IsAdministratorIdentity(
    uid_t user, gid_t primaryGroup, const std::vector<gid_t> &groups, const std::string &administratorsGroup);
// Test seam: replaces the answer; an empty value puts the system's back.
void SetAdministratorsAnswerForTesting(std::optional<bool> answer);

// The LSA_UNICODE_STRING of the policy calls: lengths in bytes, the text not owned.
struct LsaString
{
    uint16_t length = 0;
    uint16_t maximumLength = 0;
    const char16_t *buffer = nullptr;
};

using LsaHandle = void *;
using NtStatus = int32_t;
constexpr NtStatus kStatusSuccess = 0;
constexpr NtStatus kStatusAccessDenied = static_cast<NtStatus>(0xC0000022);
constexpr NtStatus kStatusNoneMapped = static_cast<NtStatus>(0xC0000073);
// POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES.
constexpr uint32_t kPolicyCreateAndLookup = 0x810;
// NetLocalGroupAddMembers: the account is already in the group.
constexpr uint32_t kErrorMemberInAlias = 1378;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorNoneMappedAccount = 1332;

// The calls of the local security policy and the local groups, with their Windows contracts:
// statuses as NTSTATUS, NetLocalGroupAddMembers's result as NET_API_STATUS, the others false with
// the calling thread's last error set. A SID travels in its string form.
class IAccountRights
{
public:
    virtual ~IAccountRights() = default;

    virtual NtStatus LsaOpenPolicy(uint32_t access, LsaHandle *policy) = 0;
    virtual void LsaClose(LsaHandle policy) = 0;
    // LsaLookupNames2 of one name: the SID of the account, or a failing status.
    virtual NtStatus LsaLookupName(LsaHandle policy, const LsaString &name, TString *sid) = 0;
    virtual NtStatus LsaAddAccountRights(LsaHandle policy, const TString &sid, const LsaString &right) = 0;
    // Not all rights: the one right.
    virtual NtStatus LsaRemoveAccountRights(LsaHandle policy, const TString &sid, const LsaString &right) = 0;
    virtual bool ConvertStringSidToSid(const TString &text, TString *sid) = 0;
    // The name and domain of a SID on the local machine.
    virtual bool LookupAccountSid(const TString &sid, TString *name, TString *domain) = 0;
    // Level 0, one member.
    virtual uint32_t NetLocalGroupAddMembers(const TString &groupName, const TString &memberSid) = 0;
};

// This system's form: it has no account rights, so a grant gives nothing and says so in one line
// (through the log function); removing a right, which no account holds, succeeds. An account's SID
// is the user id's ("S-1-22-1-<uid>"), the built-in Users group is "BUILTIN\Users", and every
// account is already one of its members.
class SystemAccountRights : public IAccountRights
{
public:
    using LogLine = std::function<void(const TString &line)>;
    explicit SystemAccountRights(LogLine log) : m_log(std::move(log)) { }

    NtStatus LsaOpenPolicy(uint32_t access, LsaHandle *policy) override;
    void LsaClose(LsaHandle policy) override;
    NtStatus LsaLookupName(LsaHandle policy, const LsaString &name, TString *sid) override;
    NtStatus LsaAddAccountRights(LsaHandle policy, const TString &sid, const LsaString &right) override;
    NtStatus LsaRemoveAccountRights(LsaHandle policy, const TString &sid, const LsaString &right) override;
    bool ConvertStringSidToSid(const TString &text, TString *sid) override;
    bool LookupAccountSid(const TString &sid, TString *name, TString *domain) override;
    uint32_t NetLocalGroupAddMembers(const TString &groupName, const TString &memberSid) override;

private:
    LogLine m_log;
};

// The text of an LSA string (empty for none).
TString LsaStringText(const LsaString &text);

} // namespace Os
