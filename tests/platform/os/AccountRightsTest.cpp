/*
 * Checks the account functions of the Os layer: validating a password through PAM, deciding who is
 * an administrator, and the LSA-style calls of SystemAccountRights. Passwords are checked against
 * a PamStack with made-up users, and a transaction counter shows whether PAM was asked at all. The
 * PAM service name and the administrators' answer are settings that outlast a call, so the tests
 * that change them put them back.
 */
#include "platform/os/AccountRights.h"

#include "platform/os/ProcessApi.h"

#include "tests/support/PamStack.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the password table. Besides the result it states whether PAM may be consulted, since
// a malformed name has to be refused before that.
struct PasswordCase
{
    const char *name;
    const char16_t *userName;
    const char16_t *password;
    bool valid;
    bool asksPam;
};

TEST(AccountRights, ValidateUserPasswordChecksTheUserPartThroughPamAndRefusesBadNamesBeforeAsking)
{
    CorTest::PamStack stack(CorTest::PamStack::Users{{"tester", "Right-Pass-1"}, {"other", "Other-Pass"}});
    // A single backslash separates the domain from the user; the domain, even an empty one, plays
    // no part in the check. More than one backslash, an empty user part or an empty password is
    // refused without asking PAM.
    const PasswordCase cases[] = {
        {"right password", u"tester", u"Right-Pass-1", true, true},
        {"right password with a domain", u"WORKSTATION\\tester", u"Right-Pass-1", true, true},
        {"empty domain part", u"\\tester", u"Right-Pass-1", true, true},
        {"wrong password", u"WORKSTATION\\tester", u"Right-Pass-2", false, true},
        {"another user's password", u"tester", u"Other-Pass", false, true},
        {"unknown user", u"WORKSTATION\\nobody", u"Right-Pass-1", false, true},
        {"case of the password counts", u"tester", u"right-pass-1", false, true},
        {"two backslashes", u"a\\b\\c", u"Right-Pass-1", false, false},
        {"two backslashes ending in the user", u"x\\y\\tester", u"Right-Pass-1", false, false},
        {"empty password", u"tester", u"", false, false},
        {"no user part", u"WORKSTATION\\", u"Right-Pass-1", false, false},
    };
    for (const PasswordCase &row : cases) {
        SCOPED_TRACE(row.name);
        // The counter keeps running across rows, so only the difference is compared: 1 when PAM
        // was asked, 0 when the input was turned down first.
        const uint64_t before = Os::GetPamTransactionCountForTesting();
        EXPECT_EQ(Os::ValidateUserPassword(TString(row.userName), TString(row.password)), row.valid);
        EXPECT_EQ(Os::GetPamTransactionCountForTesting() - before, row.asksPam ? 1u : 0u);
    }
}

TEST(AccountRights, ThePasswordCheckRunsUnderTheConfiguredPamServiceWithItsAccountChecks)
{
    CorTest::PamStack stack("tester", "Right-Pass-1");
    ASSERT_EQ(Os::GetPamServiceName(), "corsync");
    // The test stack allows its users only on "corsync": the account phase of another service
    // (whose file the wrapper lacks) refuses the same password.
    Os::SetPamServiceName("corsync-elsewhere");
    // Name and password are the right ones here, so the refusal can only come from the service
    // name.
    EXPECT_FALSE(Os::ValidateUserPassword(TString(u"tester"), TString(u"Right-Pass-1")));
    // Put back both for the counter-check on the next line and for later tests, which rely on this
    // name. The check before it is not fatal, so this is always reached.
    Os::SetPamServiceName("corsync");
    EXPECT_TRUE(Os::ValidateUserPassword(TString(u"tester"), TString(u"Right-Pass-1")));
}

// One row for the administrator decision, with the identity passed in as plain ids so that no such
// account has to exist.
struct AdministratorCase
{
    const char *name;
    uid_t user;
    gid_t primaryGroup;
    std::vector<gid_t> groups;
    const char *administratorsGroup;
    bool administrator;
};

TEST(AccountRights, AdministratorsAreRootAndTheMembersOfTheConfiguredGroup)
{
    // Group "root" (id 0) exists on every system; the users here are made up.
    const AdministratorCase cases[] = {
        {"root", 0, 0, {}, "sudo", true},
        {"root without any group configured", 0, 100, {}, "", true},
        {"primary group is the administrators'", 1000, 0, {}, "root", true},
        {"a supplementary group is the administrators'", 1000, 100, {27, 0}, "root", true},
        {"no group of the user's", 1000, 100, {27, 44}, "root", false},
        {"group that does not exist", 1000, 100, {0}, "corsync-no-such-group", false},
        {"no group configured", 1000, 0, {0}, "", false},
    };
    // User id 0 is enough by itself. Others need the configured group as their primary or a
    // supplementary one: with "root" (id 0) configured, a user with groups 27 and 0 passes and one
    // with 27 and 44 does not. An empty or unknown group name matches nobody, not even a user in
    // group 0.
    for (const AdministratorCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Os::IsAdministratorIdentity(row.user, row.primaryGroup, row.groups, row.administratorsGroup),
            row.administrator);
    }
}

TEST(AccountRights, TheAdministratorsAnswerCanBeSetAndPutBack)
{
    // The real answer depends on who runs the test, so it is remembered instead of assumed, and
    // compared again at the end.
    const bool system = Os::IsUserInAdministratorsGroup();
    if (::geteuid() == 0) {
        EXPECT_TRUE(system) << "root is always an administrator";
    }
    for (const bool answer : {true, false}) {
        Os::SetAdministratorsAnswerForTesting(answer);
        EXPECT_EQ(Os::IsUserInAdministratorsGroup(), answer);
    }
    // An empty optional removes the override, after which the system is asked again.
    Os::SetAdministratorsAnswerForTesting(std::nullopt);
    EXPECT_EQ(Os::IsUserInAdministratorsGroup(), system);
}

TEST(AccountRights, TheSystemsFormGrantsNothingSaysSoInOneLineAndFindsTheUsersOwnSid)
{
    std::vector<std::string> lines;
    // The callback appends to a local vector held by reference, which must therefore be declared
    // before the rights object and outlive it.
    Os::SystemAccountRights rights([&lines](const TString &line) { lines.push_back(line.toUtf8()); });
    Os::LsaHandle policy = nullptr;
    ASSERT_EQ(rights.LsaOpenPolicy(Os::kPolicyCreateAndLookup, &policy), Os::kStatusSuccess);
    ASSERT_NE(policy, nullptr);

    const passwd *self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    const TString account = TString(u"WORKSTATION\\") + TString::fromUtf8(self->pw_name);
    // Both lengths count bytes, not characters, at two per UTF-16 unit; the second has room for
    // the closing null. A 15-character account gives 30 and 32. The struct only points into the
    // string, which must stay alive.
    const Os::LsaString accountName{
        static_cast<uint16_t>(account.size() * 2), static_cast<uint16_t>(account.size() * 2 + 2), account.c_str()};
    TString sid;
    ASSERT_EQ(rights.LsaLookupName(policy, accountName, &sid), Os::kStatusSuccess);
    // A local user's SID is the fixed prefix followed by the user id, so id 1000 gives
    // S-1-22-1-1000.
    EXPECT_EQ(sid.toUtf8(), "S-1-22-1-" + std::to_string(::geteuid()));
    const TString unknown(u"corsync-no-such-user");
    const Os::LsaString unknownName{static_cast<uint16_t>(unknown.size() * 2), 0, unknown.c_str()};
    TString none;
    EXPECT_EQ(rights.LsaLookupName(policy, unknownName, &none), Os::kStatusNoneMapped);

    const TString right(u"SeServiceLogonRight");
    // The maximum length is left at 0, and the name is still read correctly by its length, as the
    // logged line shows.
    const Os::LsaString rightName{static_cast<uint16_t>(right.size() * 2), 0, right.c_str()};
    EXPECT_TRUE(lines.empty());
    // Reports success although no right is granted, so callers written for Windows carry on; the
    // log line is what tells an administrator.
    EXPECT_EQ(rights.LsaAddAccountRights(policy, sid, rightName), Os::kStatusSuccess);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("SeServiceLogonRight"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("not granted"), std::string::npos) << lines.front();
    EXPECT_EQ(rights.LsaRemoveAccountRights(policy, sid, rightName), Os::kStatusSuccess);
    EXPECT_EQ(lines.size(), 1u) << "removing a right no account holds says nothing";

    TString users;
    // This is the well-known SID of the built-in Users group, and it has to translate back to that
    // name.
    ASSERT_TRUE(rights.ConvertStringSidToSid(TString(u"S-1-5-32-545"), &users));
    TString groupName;
    TString domain;
    ASSERT_TRUE(rights.LookupAccountSid(users, &groupName, &domain));
    EXPECT_EQ(groupName.toUtf8(), "Users");
    // Adding a member answers that the account already belongs to the group.
    EXPECT_EQ(rights.NetLocalGroupAddMembers(groupName, sid), Os::kErrorMemberInAlias);
    EXPECT_FALSE(rights.ConvertStringSidToSid(TString(u"not a sid"), &users));
    EXPECT_EQ(Os::GetLastError(), Os::kErrorInvalidParameter);
    rights.LsaClose(policy);
}

} // namespace
