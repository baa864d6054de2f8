/*
 * Gives an account a logon right, puts it in the built-in Users group and takes the matching deny
 * right away, through the LSA policy calls. Each change opens the local policy, turns the account
 * name into a SID and works on that SID; a grant does this twice, once to add and once to remove.
 * The steps stop at the first failure, and what was done before it stays done. All system calls go
 * through one object that a test may replace, chosen anew under a mutex at each request for it.
 */
#include "tray/shell/ServiceAccountRights.h"

#include "platform/corsys/TFormatString.h"
#include "platform/os/ProcessApi.h"
#include "sync/core/Logger.h"

#include <mutex>

namespace VizoRuze {

namespace {

// LSA strings count bytes in 16 bits, with room for a final zero.
constexpr size_t kMaxLsaStringCharacters = 32766;

// A static inside a function is built at its first use, so the mutex exists even for a caller that
// runs during static initialisation.
std::mutex &AccountRightsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Os::IAccountRights> &InjectedAccountRights()
{
    static std::shared_ptr<Os::IAccountRights> rights;
    return rights;
}

// The opened local policy, closed on every way out.
class OpenedPolicy
{
public:
    OpenedPolicy() : m_rights(AccountRights())
    {
        // A failed open leaves the handle null whatever the call wrote to it; Get then tells the
        // caller to stop, and the destructor closes nothing.
        if (m_rights.LsaOpenPolicy(Os::kPolicyCreateAndLookup, &m_handle) != Os::kStatusSuccess)
            m_handle = nullptr;
    }
    ~OpenedPolicy()
    {
        if (m_handle)
            m_rights.LsaClose(m_handle);
    }
    OpenedPolicy(const OpenedPolicy &) = delete;
    OpenedPolicy &operator=(const OpenedPolicy &) = delete;

    Os::LsaHandle Get() const { return m_handle; }

private:
    Os::IAccountRights &m_rights;
    Os::LsaHandle m_handle = nullptr;
};

// The last error stays for the caller's own line: writing the log may change it.
void LogAccountRightsError(const char16_t *format, long long error)
{
    const int lastError = Os::GetLastError();
    Logger::LogError(TFormatString(format).arg(error));
    Os::SetLastError(lastError);
}

} // namespace

Os::IAccountRights &AccountRights()
{
    // Built once, at the first call, even when a test object is in place.
    static Os::SystemAccountRights systemRights([](const TString &line) { Logger::LogInfo(line); });
    std::lock_guard<std::mutex> lock(AccountRightsMutex());
    if (InjectedAccountRights())
        return *InjectedAccountRights();
    return systemRights;
}

// The lock covers the swap alone, while callers go on using the reference they got, so swap only
// when no rights call is running.
void SetAccountRightsForTesting(std::shared_ptr<Os::IAccountRights> rights)
{
    std::lock_guard<std::mutex> lock(AccountRightsMutex());
    InjectedAccountRights() = std::move(rights);
}

// The result borrows the text's characters: the text must outlive the LSA string. Lengths are in
// bytes, so "abc" gives a length of 6 and a maximum of 8 with the final zero.
bool InitLsaString(const TString *text, Os::LsaString *lsaString)
{
    if (!text) {
        *lsaString = Os::LsaString{0, 0, nullptr};
        return true;
    }
    // 32766 characters take 65532 bytes and 65534 with the zero, which fits in 16 bits; one
    // character more would make 65536 and wrap to 0.
    if (text->size() > kMaxLsaStringCharacters) {
        Os::SetLastError(Os::kErrorInvalidParameter);
        return false;
    }
    const auto bytes = static_cast<uint16_t>(text->size() * sizeof(char16_t));
    *lsaString = Os::LsaString{bytes, static_cast<uint16_t>(bytes + sizeof(char16_t)), text->c_str()};
    return true;
}

std::optional<TString> GetAccountSid(const TString &accountName, Os::LsaHandle policy)
{
    Os::LsaString name;
    if (!InitLsaString(&accountName, &name))
        return std::nullopt;
    TString sid;
    if (AccountRights().LsaLookupName(policy, name, &sid) != Os::kStatusSuccess)
        return std::nullopt;
    return sid;
}

bool AddPrivileges(const TString &accountSid, Os::LsaHandle policy, const TString &rightName)
{
    Os::IAccountRights &rights = AccountRights();
    Os::LsaString right;
    if (!InitLsaString(&rightName, &right)) {
        LogAccountRightsError(u"AddPrivileges(): Failed InitLsaString: error=%1", Os::GetLastError());
        return false;
    }
    if (const Os::NtStatus status = rights.LsaAddAccountRights(policy, accountSid, right);
        status != Os::kStatusSuccess) {
        LogAccountRightsError(u"AddPrivileges(): Failed LsaAddAccountRights: error=%1", status);
        return false;
    }
    // The group call takes a name, and the name of the Users group differs with the system's
    // language, so it is looked up from the fixed SID.
    TString usersSid;
    if (!rights.ConvertStringSidToSid(TString(kBuiltinUsersGroupSid), &usersSid)) {
        LogAccountRightsError(u"AddPrivileges(): Failed ConvertStringSidToSid: error=%1", Os::GetLastError());
        return false;
    }
    TString groupName;
    TString groupDomain;
    if (!rights.LookupAccountSid(usersSid, &groupName, &groupDomain)) {
        LogAccountRightsError(u"AddPrivileges(): Failed LookupAccountSid: error=%1", Os::GetLastError());
        return false;
    }
    const uint32_t added = rights.NetLocalGroupAddMembers(groupName, accountSid);
    // An account that is already a member is the normal case when a grant is repeated.
    if (added != 0 && added != Os::kErrorMemberInAlias) {
        LogAccountRightsError(u"AddPrivileges(): Failed NetLocalGroupAddMembers: error=%1", added);
        return false;
    }
    return true;
}

bool ChangeAccountRights(const TString &accountName, const TString &rightName)
{
    const OpenedPolicy policy;
    if (!policy.Get())
        return false;
    const std::optional<TString> sid = GetAccountSid(accountName, policy.Get());
    // Without a SID nothing is added; the policy stays open until both steps are over.
    return sid && AddPrivileges(*sid, policy.Get(), rightName);
}

bool RemovePrivileges(const TString &accountName, const TString &rightName)
{
    const OpenedPolicy policy;
    if (!policy.Get())
        return false;
    const std::optional<TString> sid = GetAccountSid(accountName, policy.Get());
    if (!sid)
        return false;
    Os::LsaString right;
    if (!InitLsaString(&rightName, &right)) {
        LogAccountRightsError(u"RemovePrivileges(): Failed InitLsaString: error=%1", Os::GetLastError());
        return false;
    }
    if (const Os::NtStatus status = AccountRights().LsaRemoveAccountRights(policy.Get(), *sid, right);
        status != Os::kStatusSuccess) {
        LogAccountRightsError(u"RemovePrivileges(): Failed LsaRemoveAccountRights: error=%1", status);
        return false;
    }
    return true;
}

// A deny right outweighs the granted one, so the grant succeeds only when the deny right has been
// removed as well.
bool GrantServiceLogon(const TString &accountName)
{
    if (!ChangeAccountRights(accountName, TString(kServiceLogonRight))) {
        // The error code is still that of the failed step, because LogAccountRightsError restores
        // it after writing its own line.
        Logger::LogWarning(TFormatString(u"GrantServiceLogon error %1").arg(Os::GetLastError()));
        return false;
    }
    return RemovePrivileges(accountName, TString(kDenyServiceLogonRight));
}

bool GrantInteractiveLogon(const TString &accountName)
{
    // The deny right is left alone when the grant itself failed.
    return ChangeAccountRights(accountName, TString(kInteractiveLogonRight)) &&
        RemovePrivileges(accountName, TString(kDenyInteractiveLogonRight));
}

} // namespace VizoRuze
