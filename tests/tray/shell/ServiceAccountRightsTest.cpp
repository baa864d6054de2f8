/*
 * Checks how an account is given the right to log on as a service or interactively, through a fake
 * that records each system call and can fail a chosen one. A test first resets the fake with the
 * call to fail and its code, then runs the grant and compares the result, the logged lines, the
 * recorded calls and the number of policies left open. The last tests cover the counted strings
 * these calls take, whose 16-bit byte lengths limit how long a name may be.
 */
#include "tray/shell/ServiceAccountRights.h"

#include "platform/os/ProcessApi.h"

#include "tests/sync/core/LogCapture.h"
#include "tests/tray/shell/FailingAccountRights.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using CorTest::FailingAccountRights;

// The rights fake in place for one test, the system's form back after.
class AccountRightsFixture : public ::testing::Test
{
protected:
    void SetUp() override { VizoRuze::SetAccountRightsForTesting(rights); }
    void TearDown() override { VizoRuze::SetAccountRightsForTesting(nullptr); }

    // The test and the code under test share this one object, so a test can set the failure and
    // read the calls. GoogleTest builds a new fixture for each test, hence also a new fake.
    std::shared_ptr<FailingAccountRights> rights = std::make_shared<FailingAccountRights>();
};

// One failing step and what must come of it. A null failingCall lets every call pass. The failure
// is an NTSTATUS for the Lsa calls and a plain Windows error for the others.
struct GrantCase
{
    const char *name;
    const char *failingCall;
    int64_t failure;
    bool granted;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The calls of a full grant, in two policy sessions. The first adds the logon right and then the
// membership of the Users group, whose name is looked up from its SID; the second opens the policy
// again and removes the deny right.
const std::vector<std::string> kServiceGrantCalls = {
    "LsaOpenPolicy(2064)",
    "LsaLookupName(WORKSTATION\\tester)",
    "LsaAddAccountRights(S-1-22-1-1000,SeServiceLogonRight)",
    "ConvertStringSidToSid(S-1-5-32-545)",
    "LookupAccountSid(S-1-5-32-545)",
    "NetLocalGroupAddMembers(Users,S-1-22-1-1000)",
    "LsaClose",
    "LsaOpenPolicy(2064)",
    "LsaLookupName(WORKSTATION\\tester)",
    "LsaRemoveAccountRights(S-1-22-1-1000,SeDenyServiceLogonRight)",
    "LsaClose",
};

TEST_F(AccountRightsFixture, GrantServiceLogonAddsTheRightAndTheUsersGroupThenRemovesTheDenyRightLoggingEachFailure)
{
    // An NTSTATUS appears in two forms: a refused LsaAddAccountRights is logged as -1073741790 by
    // the failing step, but as Windows error 5 in the warning. Error 1378 from the group counts as
    // success. A failure to open the policy or find the account gives only the warning, and a deny
    // right that stays gives only the error, yet still makes the grant fail.
    const GrantCase cases[] = {
        {"all pass", nullptr, 0, true, {}, {}},
        {"already in the Users group", "NetLocalGroupAddMembers", 1378, true, {}, {}},
        {"policy not opened", "LsaOpenPolicy", Os::kStatusAccessDenied, false, {}, {"GrantServiceLogon error 5"}},
        {"account not found", "LsaLookupName", Os::kStatusNoneMapped, false, {}, {"GrantServiceLogon error 1332"}},
        {"right refused", "LsaAddAccountRights", Os::kStatusAccessDenied, false,
            {"AddPrivileges(): Failed LsaAddAccountRights: error=-1073741790"}, {"GrantServiceLogon error 5"}},
        {"group SID not made", "ConvertStringSidToSid", 87, false,
            {"AddPrivileges(): Failed ConvertStringSidToSid: error=87"}, {"GrantServiceLogon error 87"}},
        {"group not found", "LookupAccountSid", 1332, false, {"AddPrivileges(): Failed LookupAccountSid: error=1332"},
            {"GrantServiceLogon error 1332"}},
        {"group refused the member", "NetLocalGroupAddMembers", 2220, false,
            {"AddPrivileges(): Failed NetLocalGroupAddMembers: error=2220"}, {"GrantServiceLogon error 2220"}},
        {"deny right not removed", "LsaRemoveAccountRights", Os::kStatusAccessDenied, false,
            {"RemovePrivileges(): Failed LsaRemoveAccountRights: error=-1073741790"}, {}},
    };
    for (const GrantCase &row : cases) {
        SCOPED_TRACE(row.name);
        CorTest::LogCapture log;
        // Also empties the recorded calls; without that, the second granted row would find the
        // calls of the earlier rows in its list.
        rights->Reset(row.failingCall, row.failure);
        EXPECT_EQ(VizoRuze::GrantServiceLogon(TString(u"WORKSTATION\\tester")), row.granted);
        EXPECT_EQ(log.Lines("error"), row.errors);
        EXPECT_EQ(log.Lines("warn"), row.warnings);
        EXPECT_EQ(rights->OpenPolicies(), 0) << "every opened policy is closed";
        // A failing row stops part of the way, so the full list is compared for the granted ones.
        // The row with error 1378 must match it too, which shows that an existing membership does
        // not cut the sequence short.
        if (row.granted) {
            EXPECT_EQ(rights->calls, kServiceGrantCalls);
        }
    }
}

TEST_F(AccountRightsFixture, GrantInteractiveLogonRemovesTheDenyRightOnlyAfterTheGrantAndLogsNoWarningOfItsOwn)
{
    CorTest::LogCapture log;
    rights->Reset(nullptr, 0);
    ASSERT_TRUE(VizoRuze::GrantInteractiveLogon(TString(u"WORKSTATION\\tester")));
    // The positions are those in kServiceGrantCalls: index 2 is the grant in the first session,
    // index 9 the removal in the second. at() throws on a shorter list instead of reading past its
    // end.
    EXPECT_EQ(rights->calls.at(2), "LsaAddAccountRights(S-1-22-1-1000,SeInteractiveLogonRight)");
    EXPECT_EQ(rights->calls.at(9), "LsaRemoveAccountRights(S-1-22-1-1000,SeDenyInteractiveLogonRight)");

    // A refused grant must leave the deny right in place, so the second session may not reach its
    // removal.
    rights->Reset("LsaAddAccountRights", Os::kStatusAccessDenied);
    EXPECT_FALSE(VizoRuze::GrantInteractiveLogon(TString(u"WORKSTATION\\tester")));
    for (const std::string &call : rights->calls)
        EXPECT_EQ(call.find("LsaRemoveAccountRights"), std::string::npos) << "no removal after a refused grant";
    // The capture covers both runs, so it includes the refused one, for which GrantServiceLogon
    // would have logged a warning.
    EXPECT_TRUE(log.Lines("warn").empty());
    EXPECT_EQ(rights->OpenPolicies(), 0);
}

// A text of the given number of characters, or no text at all when absent is set, with the two
// lengths expected in bytes.
struct LsaStringCase
{
    const char *name;
    size_t characters;
    bool absent;
    bool made;
    uint16_t length;
    uint16_t maximumLength;
};

TEST_F(AccountRightsFixture, InitLsaStringCountsBytesAndRefusesTextsBeyond32766Characters)
{
    // A character takes two bytes; length leaves out the terminator and maximumLength counts it.
    // Three characters give 6 and 8. 32766 give 65532 and 65534, while 32767 would need 65536 with
    // the terminator, one more than 16 bits hold.
    const LsaStringCase cases[] = {
        {"absent", 0, true, true, 0, 0},
        {"empty", 0, false, true, 0, 2},
        {"short", 3, false, true, 6, 8},
        {"longest", 32766, false, true, 65532, 65534},
        {"one too long", 32767, false, false, 0, 0},
    };
    for (const LsaStringCase &row : cases) {
        SCOPED_TRACE(row.name);
        const TString text(std::u16string(row.characters, u'x'));
        // Starts with 7 in both lengths, so that a field the function did not write cannot pass
        // for an expected 0.
        Os::LsaString lsaString{7, 7, nullptr};
        ASSERT_EQ(VizoRuze::InitLsaString(row.absent ? nullptr : &text, &lsaString), row.made);
        if (!row.made)
            continue;
        EXPECT_EQ(lsaString.length, row.length);
        EXPECT_EQ(lsaString.maximumLength, row.maximumLength);
        // The buffer is the text's own memory, not a copy, so the text must outlive the LSA
        // string.
        EXPECT_EQ(lsaString.buffer, row.absent ? nullptr : text.c_str());
    }
}

TEST_F(AccountRightsFixture, NamesTooLongForAnLsaStringFailWithoutALookupAndLogTheirStep)
{
    CorTest::LogCapture log;
    rights->Reset(nullptr, 0);
    const TString longName(std::u16string(32767, u'n'));
    // The policy is opened before the name is converted, so a name that is too long still costs
    // one open and one close, but no lookup.
    EXPECT_FALSE(VizoRuze::ChangeAccountRights(longName, TString(u"SeServiceLogonRight")));
    EXPECT_EQ(rights->calls, (std::vector<std::string>{"LsaOpenPolicy(2064)", "LsaClose"}));
    EXPECT_FALSE(VizoRuze::AddPrivileges(TString(u"S-1-22-1-1000"), nullptr, longName));
    // The list holds the one line of AddPrivileges, so the failed ChangeAccountRights before it
    // logged no error of its own.
    EXPECT_EQ(log.Lines("error"), (std::vector<std::string>{"AddPrivileges(): Failed InitLsaString: error=87"}));
    EXPECT_EQ(rights->OpenPolicies(), 0);
}

} // namespace
