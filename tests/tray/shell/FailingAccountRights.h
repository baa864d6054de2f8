/*
 * Implements the account rights interface in memory, so that code using it can be led into one
 * chosen failure. Reset picks the call and its value. An override then records itself before it
 * decides whether to fail, and writes its output parameters only on success. The open policies are
 * counted, which lets a test see whether handles were closed on an error path.
 */
#pragma once

#include "platform/os/AccountRights.h"
#include "platform/os/ProcessApi.h"

#include <string>
#include <vector>

namespace CorTest {

// The policy calls of one made-up account ("S-1-22-1-1000") that fail on demand: the call named
// fails with the value given (a status, a last error or a group result, as the call reports), and
// sets the last error as Windows would (a status mapped to its error). Every call is recorded.
class FailingAccountRights : public Os::IAccountRights
{
public:
    void Reset(const char *failingCall, int64_t failure)
    {
        // Null means that no call fails. It is turned into an empty name, which matches none of
        // the calls, because a std::string must not be assigned a null pointer.
        m_failingCall = failingCall ? failingCall : "";
        m_failure = failure;
        calls.clear();
        m_openPolicies = 0;
        Os::SetLastError(0);
    }
    // Zero after a run means that opens and closes balance. A positive count is a policy left
    // open, and a negative one is a close without a successful open.
    int OpenPolicies() const { return m_openPolicies; }

    Os::NtStatus LsaOpenPolicy(uint32_t access, Os::LsaHandle *policy) override
    {
        calls.push_back("LsaOpenPolicy(" + std::to_string(access) + ")");
        if (const Os::NtStatus status = Status("LsaOpenPolicy"))
            return status;
        // Counted after the failure check, so a failed open needs no LsaClose to balance it.
        ++m_openPolicies;
        *policy = this;
        return Os::kStatusSuccess;
    }
    void LsaClose(Os::LsaHandle) override
    {
        calls.push_back("LsaClose");
        --m_openPolicies;
    }
    Os::NtStatus LsaLookupName(Os::LsaHandle, const Os::LsaString &name, TString *sid) override
    {
        calls.push_back("LsaLookupName(" + Os::LsaStringText(name).toUtf8() + ")");
        if (const Os::NtStatus status = Status("LsaLookupName"))
            return status;
        *sid = TString(u"S-1-22-1-1000");
        return Os::kStatusSuccess;
    }
    Os::NtStatus LsaAddAccountRights(Os::LsaHandle, const TString &sid, const Os::LsaString &right) override
    {
        calls.push_back("LsaAddAccountRights(" + sid.toUtf8() + "," + Os::LsaStringText(right).toUtf8() + ")");
        return Status("LsaAddAccountRights");
    }
    Os::NtStatus LsaRemoveAccountRights(Os::LsaHandle, const TString &sid, const Os::LsaString &right) override
    {
        calls.push_back("LsaRemoveAccountRights(" + sid.toUtf8() + "," + Os::LsaStringText(right).toUtf8() + ")");
        return Status("LsaRemoveAccountRights");
    }
    bool ConvertStringSidToSid(const TString &text, TString *sid) override
    {
        calls.push_back("ConvertStringSidToSid(" + text.toUtf8() + ")");
        if (Fails("ConvertStringSidToSid"))
            return false;
        *sid = text;
        return true;
    }
    bool LookupAccountSid(const TString &sid, TString *name, TString *domain) override
    {
        calls.push_back("LookupAccountSid(" + sid.toUtf8() + ")");
        if (Fails("LookupAccountSid"))
            return false;
        *name = TString(u"Users");
        *domain = TString(u"BUILTIN");
        return true;
    }
    uint32_t NetLocalGroupAddMembers(const TString &groupName, const TString &memberSid) override
    {
        calls.push_back("NetLocalGroupAddMembers(" + groupName.toUtf8() + "," + memberSid.toUtf8() + ")");
        if (m_failingCall != "NetLocalGroupAddMembers")
            return 0;
        // For an account that is already a member, the result is returned and the last error stays
        // as it was. Other failures set both.
        if (m_failure != Os::kErrorMemberInAlias)
            Os::SetLastError(static_cast<int>(m_failure));
        return static_cast<uint32_t>(m_failure);
    }

    std::vector<std::string> calls;

private:
    Os::NtStatus Status(const char *call)
    {
        if (m_failingCall != call)
            return Os::kStatusSuccess;
        // One status has its own last error here; any other failing status gives 5. On success the
        // last error is left alone.
        Os::SetLastError(m_failure == Os::kStatusNoneMapped ? Os::kErrorNoneMappedAccount : 5);
        return static_cast<Os::NtStatus>(m_failure);
    }
    bool Fails(const char *call)
    {
        if (m_failingCall != call)
            return false;
        // These calls report just true or false, so the chosen value is passed on through the last
        // error.
        Os::SetLastError(static_cast<int>(m_failure));
        return true;
    }

    std::string m_failingCall;
    int64_t m_failure = 0;
    int m_openPolicies = 0;
};

} // namespace CorTest
