/*
 * Answers Windows-style account questions on a Unix system. Passwords go through a PAM transaction
 * whose conversation callback supplies the secret, and administrators are recognised by comparing
 * group ids. The policy and local-group calls give computed or fixed results and change nothing on
 * the system. The PAM service name, the administrators' group name and the test answer are shared
 * by all threads behind one mutex; the functions copy them out under the lock and make their
 * system calls after it is released. A name looked up here becomes a SID string, which the other
 * policy calls take as plain text.
 */
#include "platform/os/AccountRights.h"

#include "platform/os/ProcessApi.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Os {

namespace {

// The settings live in function-local statics, so each is built on first use and may be reached
// from another file's static initialisation. This mutex is not recursive: a function holding it
// must not call one that takes it.
std::mutex &AccountSettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &PamServiceName()
{
    static std::string name = "corsync";
    return name;
}

std::string &AdministratorsGroupName()
{
    static std::string name = "sudo";
    return name;
}

// Three states: empty asks the system, while true or false is returned as it is.
std::optional<bool> &AdministratorsAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

// Atomic because it is counted outside the settings mutex.
std::atomic<uint64_t> g_pamTransactions{0};

// The UTF-8 copy of a password, wiped when it goes.
class WipedUtf8
{
public:
    explicit WipedUtf8(const TString &text) : m_text(text.toUtf8()) { }
    // Runs before m_text releases its buffer. explicit_bzero is used because a plain memset on
    // memory about to be freed may be optimised away.
    ~WipedUtf8() { ::explicit_bzero(m_text.data(), m_text.size()); }
    // Copying is deleted so that no second buffer with the password arises unnoticed.
    WipedUtf8(const WipedUtf8 &) = delete;
    WipedUtf8 &operator=(const WipedUtf8 &) = delete;
    const std::string &Get() const { return m_text; }

private:
    std::string m_text;
};

// Answers the password prompt with the password and the informational messages with nothing;
// any other question (a new password, a one-time code) fails the check, as no user is there to
// answer it.
int AnswerPamConversation(int count, const pam_message **messages, pam_response **responses, void *context)
{
    // The count comes from the PAM module and sizes the allocation below, so it is bounded first.
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const std::string &password = static_cast<const WipedUtf8 *>(context)->Get();
    // PAM releases the array and each text in it with free, hence calloc and strdup rather than
    // new. The zeroed entries also give informational messages their null answer.
    auto *answers = static_cast<pam_response *>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int index = 0; index < count; ++index) {
        switch (messages[index]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answers[index].resp = ::strdup(password.c_str());
            if (answers[index].resp)
                break;
            // A failed strdup ends like an unexpected question: the whole conversation is refused.
            [[fallthrough]];
        default:
            // Answers before this index may hold password copies, so they are wiped before they
            // are freed. The entry at index itself is still null here, and *responses is left
            // unset.
            for (int filled = 0; filled < index; ++filled) {
                if (answers[filled].resp) {
                    ::explicit_bzero(answers[filled].resp, ::strlen(answers[filled].resp));
                    std::free(answers[filled].resp);
                }
            }
            std::free(answers);
            return PAM_CONV_ERR;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

std::vector<TString> SplitAtBackslash(const TString &text)
{
    // There is at least one part, so back() is valid for callers even with empty text. "a\b" gives
    // two parts, and "user\" gives "user" and an empty one.
    std::vector<TString> parts(1);
    for (char16_t character : text) {
        if (character == u'\\')
            parts.emplace_back();
        else
            parts.back().push_back(character);
    }
    return parts;
}

std::optional<uid_t> UserIdOf(const TString &login)
{
    const std::string name = login.toUtf8();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // getpwnam_r returns 0 with a null result for an unknown name, so both outcomes are tested.
    // The id is returned by value because the entry's texts point into the local buffer.
    if (name.empty() || ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

constexpr char16_t kUnixUserSidPrefix[] = u"S-1-22-1-";
constexpr char16_t kBuiltinUsersSid[] = u"S-1-5-32-545";
// Any handle that is not null: the policy has no state here.
int g_policyHandle = 0;

} // namespace

bool ValidateUserPassword(const TString &userName, const TString &password)
{
    const std::vector<TString> parts = SplitAtBackslash(userName);
    if (parts.size() > 2) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const TString &login = parts.back();
    if (login.empty() || password.empty()) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // The conversation holds a bare pointer to this object, so it has to outlive pam_end. It is
    // wiped on every way out.
    const WipedUtf8 secret(password);
    const std::string user = login.toUtf8();
    const std::string service = GetPamServiceName();
    const pam_conv conversation{&AnswerPamConversation, const_cast<WipedUtf8 *>(&secret)};
    pam_handle_t *handle = nullptr;
    // Counted before pam_start, so a transaction that fails to start is counted too.
    ++g_pamTransactions;
    int status = ::pam_start(service.c_str(), user.c_str(), &conversation, &handle);
    if (status == PAM_SUCCESS)
        status = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // The account checks run only after the password was accepted; they can still refuse the user,
    // for instance when the account has expired.
    if (status == PAM_SUCCESS)
        status = ::pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // pam_end takes the last status, so that the modules' clean-up knows how the transaction
    // ended.
    if (handle)
        ::pam_end(handle, status);
    if (status != PAM_SUCCESS) {
        // ERROR_LOGON_FAILURE, whatever PAM's reason.
        SetLastError(1326);
        return false;
    }
    return true;
}

void SetPamServiceName(const std::string &serviceName)
{
    std::lock_guard<std::mutex> lock(AccountSettingsMutex());
    PamServiceName() = serviceName;
}

std::string GetPamServiceName()
{
    std::lock_guard<std::mutex> lock(AccountSettingsMutex());
    return PamServiceName();
}

uint64_t GetPamTransactionCountForTesting()
{
    return g_pamTransactions.load();
}

bool IsAdministratorIdentity(
    uid_t user, gid_t primaryGroup, const std::vector<gid_t> &groups, const std::string &administratorsGroup)
{
    // User id 0 passes without a group lookup, so root is an administrator even when the group
    // does not exist or its name is empty.
    if (user == 0)
        return true;
    if (administratorsGroup.empty())
        return false;
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    if (::getgrnam_r(administratorsGroup.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    // Only the ids passed in are compared; the group's own member list is not read. A user added
    // to the group therefore counts once the process carries the new group id.
    if (found->gr_gid == primaryGroup)
        return true;
    for (gid_t member : groups) {
        if (member == found->gr_gid)
            return true;
    }
    return false;
}

bool IsUserInAdministratorsGroup()
{
    std::string groupName;
    {
        // The lock covers only the test answer and the copy of the group name, not the system
        // calls that follow.
        std::lock_guard<std::mutex> lock(AccountSettingsMutex());
        if (AdministratorsAnswer())
            return *AdministratorsAnswer();
        groupName = AdministratorsGroupName();
    }
    // A size of 0 makes getgroups return the number of supplementary groups without writing any.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) < 0)
        return false;
    return IsAdministratorIdentity(::geteuid(), ::getegid(), groups, groupName);
}

void SetAdministratorsGroup(const std::string &groupName)
{
    std::lock_guard<std::mutex> lock(AccountSettingsMutex());
    AdministratorsGroupName() = groupName;
}

void SetAdministratorsAnswerForTesting(std::optional<bool> answer)
{
    std::lock_guard<std::mutex> lock(AccountSettingsMutex());
    AdministratorsAnswer() = answer;
}

TString LsaStringText(const LsaString &text)
{
    if (!text.buffer)
        return TString();
    // The length counts bytes, so 10 gives 5 units. The text needs no terminating NUL.
    return TString(std::u16string(text.buffer, text.length / sizeof(char16_t)));
}

NtStatus SystemAccountRights::LsaOpenPolicy(uint32_t, LsaHandle *policy)
{
    *policy = &g_policyHandle;
    return kStatusSuccess;
}

void SystemAccountRights::LsaClose(LsaHandle)
{ }

NtStatus SystemAccountRights::LsaLookupName(LsaHandle, const LsaString &name, TString *sid)
{
    const std::vector<TString> parts = SplitAtBackslash(LsaStringText(name));
    // More than two parts, an empty login and an unknown user all end in kStatusNoneMapped, with
    // *sid untouched.
    const std::optional<uid_t> user = parts.size() <= 2 ? UserIdOf(parts.back()) : std::nullopt;
    if (!user)
        return kStatusNoneMapped;
    // Room for any user id: a 32-bit one has at most 10 digits. User id 1000 becomes
    // "S-1-22-1-1000".
    char digits[24] = {};
    const auto converted = std::to_chars(digits, digits + sizeof(digits), *user);
    *sid = TString(kUnixUserSidPrefix) + TString::fromUtf8(std::string_view(digits, converted.ptr - digits));
    return kStatusSuccess;
}

NtStatus SystemAccountRights::LsaAddAccountRights(LsaHandle, const TString &sid, const LsaString &right)
{
    // The log function may be empty, and calling an empty std::function throws.
    if (m_log)
        m_log(TString(u"This system has no account rights: ") + LsaStringText(right) + u" is not granted to " + sid +
            u", which needs none to run the service.");
    return kStatusSuccess;
}

NtStatus SystemAccountRights::LsaRemoveAccountRights(LsaHandle, const TString &, const LsaString &)
{
    return kStatusSuccess;
}

bool SystemAccountRights::ConvertStringSidToSid(const TString &text, TString *sid)
{
    // Only the prefix is compared; the rest of the text is handed on as it came.
    if (!text.startsWith(u"S-1-")) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *sid = text;
    return true;
}

bool SystemAccountRights::LookupAccountSid(const TString &sid, TString *name, TString *domain)
{
    // Only the built-in Users SID has a name here. The SIDs that LsaLookupName makes are not
    // turned back into user names.
    if (sid != kBuiltinUsersSid) {
        SetLastError(kErrorNoneMappedAccount);
        return false;
    }
    *name = TString(u"Users");
    *domain = TString(u"BUILTIN");
    return true;
}

uint32_t SystemAccountRights::NetLocalGroupAddMembers(const TString &, const TString &)
{
    // The same status for any group and member, and not zero: callers have to accept "already a
    // member" as success.
    return kErrorMemberInAlias;
}

} // namespace Os
