/*
 * Checks how sign-ins saved in the credential store are used at start and how their text form is
 * written and read. The first group saves password and token records under a service address,
 * calls LoginWithSavedCredentials and then compares the keys still stored with the states and
 * errors reported. Records are tried by ascending time stamp, and the one that signs in is removed
 * while the others stay. The second group works on OnlineCredentialRecord alone: a round trip, and
 * a table of damaged texts that must be refused whole. The last test puts an unreadable entry into
 * the store itself.
 */
#include "platform/corworkgroup/OnlineCredentialRecord.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "platform/os/CredentialManager.h"
#include "sync/records/ClientLoginInformation.h"

#include "tests/support/ScriptedSignIn.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

namespace {

using namespace VizoRuze;
using CorTest::SignInEnvironment;
using OnlineCredential = WorkgroupConnection::OnlineCredential;

// The time stamp is in milliseconds since the epoch. The tests pass small numbers because only
// their order matters, not the dates they give.
OnlineCredential PasswordRecord(const char *user, const char *password, qint64 savedAt)
{
    OnlineCredential record;
    record.m_displayName = TString::fromUtf8(SignInEnvironment::kSoloSiteName);
    record.m_hasUserCredentials = true;
    record.m_siteUri = TString::fromUtf8(SignInEnvironment::kSoloSite);
    record.m_userName = TString::fromUtf8(user);
    record.m_password = TString::fromUtf8(password);
    record.m_timeStamp = QDateTime::fromMSecsSinceEpoch(savedAt, Qt::UTC);
    return record;
}

// Leaves user name, password and site address unset, so the token sets are all such a record
// offers for signing in. They are taken by value and moved in, which leaves a caller's named
// vector intact.
OnlineCredential TokenRecord(std::vector<WorkgroupConnection::WorkgroupTokens> tokens, qint64 savedAt)
{
    OnlineCredential record;
    record.m_displayName = TString::fromUtf8(SignInEnvironment::kSoloSiteName);
    record.m_timeStamp = QDateTime::fromMSecsSinceEpoch(savedAt, Qt::UTC);
    record.m_tokens = std::move(tokens);
    return record;
}

// Makes exactly as many sets as a token record needs, the pool size plus one. The count is right
// and only the refresh tokens are worthless, so such a record is tried and turned down by the
// service instead of being skipped beforehand.
std::vector<WorkgroupConnection::WorkgroupTokens> BogusTokenSets(const std::string &serviceUrl)
{
    std::vector<WorkgroupConnection::WorkgroupTokens> sets(WorkgroupConnection::OnlineTokensPoolSize + 1);
    for (std::size_t index = 0; index < sets.size(); ++index) {
        sets[index].serverPod = TString::fromUtf8(serviceUrl);
        sets[index].deviceId = TString(u"device-") + TString::number(static_cast<int>(index));
        sets[index].authorizationId = TString(u"authorization-") + TString::number(static_cast<int>(index));
        sets[index].refreshToken = TString(u"never-issued-") + TString::number(static_cast<int>(index));
        sets[index].useSsl = true;
    }
    return sets;
}

// Collects the keys of the records that could be read; an entry whose content is no record does
// not show up. The set makes comparisons independent of the order of reading. EXPECT is used
// because ASSERT needs a function returning void.
std::set<std::string> SavedKeys(const std::string &serviceUrl)
{
    std::set<std::string> keys;
    EXPECT_TRUE(WorkgroupConnection::ReadOnlineCredentialInfo(TString::fromUtf8(serviceUrl),
        [&keys](const std::shared_ptr<OnlineCredential> &, const TString &key) { keys.insert(key.toUtf8()); }));
    return keys;
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
// record.
void Save(const std::string &serviceUrl, const char *key, const OnlineCredential &record)
{
    ASSERT_TRUE(
        WorkgroupConnection::SaveOnlineCredentialInfo(TString::fromUtf8(serviceUrl), TString::fromUtf8(key), record));
}

// Returns the number of requests when nothing matches, an index past the end. In a "comes before"
// comparison a missing first request therefore fails: with 5 requests its index is 5, which is
// less than no other result.
std::size_t FirstRequestIndex(
    SignInEnvironment &environment, const std::function<bool(const CorStandin::RecordedRequest &)> &match)
{
    const auto requests = environment.engine.service.Standin().Requests();
    for (std::size_t index = 0; index < requests.size(); ++index) {
        if (match(requests[index]))
            return index;
    }
    return requests.size();
}

// The stamps decide, not the order of saving. At 500 and 1000 the records without user or password
// are passed over silently; at 2000 the token record is tried and fails, giving the single error
// and the failed state; at 3000 "good" signs in and is removed; at 4000 "later" is never reached.
TEST(SavedSignIns, RecordsAreTriedEarliestFirstAndOnlyTheOneThatSignsInIsRemoved)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    const std::string url = environment.ServiceUrl();
    Save(url, "later", PasswordRecord(SignInEnvironment::kSoloUser, SignInEnvironment::kSoloPassword, 4000));
    Save(url, "good", PasswordRecord(SignInEnvironment::kSoloUser, SignInEnvironment::kSoloPassword, 3000));
    Save(url, "spent-token", TokenRecord(BogusTokenSets(url), 2000));
    Save(url, "no-password", PasswordRecord(SignInEnvironment::kSoloUser, "", 1000));
    Save(url, "no-user", PasswordRecord("", "something", 500));
    // Another server's record is not this one's.
    Save(url + "other/", "foreign", PasswordRecord(SignInEnvironment::kSoloUser, SignInEnvironment::kSoloPassword, 1));

    ASSERT_TRUE(environment.login->LoginWithSavedCredentials());
    EXPECT_EQ(SavedKeys(url), (std::set<std::string>{"later", "spent-token", "no-password", "no-user"}));
    // This record has stamp 1, the earliest of all, and valid credentials. Had the address not
    // kept it apart, it would have been used first and removed.
    EXPECT_EQ(SavedKeys(url + "other/"), std::set<std::string>{"foreign"});
    ASSERT_EQ(environment.windows->errors.size(), 1u) << "only the token record's failure is shown";
    EXPECT_EQ(environment.application.states,
        (std::vector<int>{VizoRuze::kServerStateSignInFailed, VizoRuze::kServerStateSignedIn}));
    // The refresh request stands for the attempt with the token record, and the POST below for the
    // registration after the good password. Their positions in the service's log show the order of
    // the attempts.
    const std::size_t refresh = FirstRequestIndex(environment, [](const CorStandin::RecordedRequest &request) {
        return request.path.find("/auth/refresh") != std::string::npos;
    });
    const std::size_t registration = FirstRequestIndex(environment, [](const CorStandin::RecordedRequest &request) {
        return request.method == "POST" && request.path.find("/remoteagents/") != std::string::npos;
    });
    EXPECT_LT(refresh, registration) << "the earlier token record was tried first";
    EXPECT_TRUE(environment.engine.engine->IsClientRegistered());
    EXPECT_EQ(
        environment.engine.engine->GetClientLoginInformation()->GetSiteUri().toUtf8(), SignInEnvironment::kSoloSite);
}

// Guards against records being merged by their time stamp. Which of the two goes first is left
// open, so only the number left is checked: two saved, one used, one remaining.
TEST(SavedSignIns, OfTwoRecordsWithEqualTimeStampsOneSignsInAndTheOtherStays)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    const std::string url = environment.ServiceUrl();
    Save(url, "first", PasswordRecord(SignInEnvironment::kSoloUser, SignInEnvironment::kSoloPassword, 7000));
    Save(url, "second", PasswordRecord(SignInEnvironment::kSoloUser, SignInEnvironment::kSoloPassword, 7000));
    ASSERT_TRUE(environment.login->LoginWithSavedCredentials());
    EXPECT_EQ(SavedKeys(url).size(), 1u);
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
}

// Runs once with an empty store and once with two records that cannot be used. In neither case may
// an error be shown or a state be reported, and the unusable records are not cleaned away.
TEST(SavedSignIns, NoRecordsOrOnlyUnusableOnesSignNobodyIn)
{
    SignInEnvironment environment;
    const std::string url = environment.ServiceUrl();
    EXPECT_FALSE(environment.login->LoginWithSavedCredentials());
    Save(url, "empty", PasswordRecord("", "", 1));
    // A token record with too few token sets is no sign-in and asks nobody.
    auto tooFew = BogusTokenSets(url);
    // One set fewer than needed: the pool size itself instead of the pool size plus one.
    tooFew.pop_back();
    Save(url, "few", TokenRecord(tooFew, 2));
    environment.engine.service.Standin().ClearRequests();
    EXPECT_FALSE(environment.login->LoginWithSavedCredentials());
    EXPECT_TRUE(environment.windows->errors.empty());
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_EQ(SavedKeys(url).size(), 2u);
}

// Uses tokens the service really issued, so the whole path runs: refresh, registration under a
// free client name, and removal of the record.
TEST(SavedSignIns, ATokenRecordSignsInRegistersUnderTheNextFreeNameAndIsRemoved)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    const std::string url = environment.ServiceUrl();
    // The token sets a browser sign-in of the user would have saved.
    RefCntPtr<WorkgroupConnection> session(
        new WorkgroupConnection(TString::fromUtf8(url), &CorTest::NoDialogAuthenticator(), TString(u"Corvane"), true));
    const auto info = session->DoGetAuthInformation(nullptr, nullptr);
    // Signs the separate session in with the password; the token sets below are requested through
    // it. The engine under test has no part in this.
    session->DoUserLogin(*info,
        WorkgroupCredentials(
            TString::fromUtf8(SignInEnvironment::kSoloUser), TString::fromUtf8(SignInEnvironment::kSoloPassword)),
        nullptr, nullptr, {});
    // One set more than the pool size, each with its own device and authorization id. The ids are
    // filled in before the call that fetches the tokens for that set.
    std::vector<WorkgroupConnection::WorkgroupTokens> sets(WorkgroupConnection::OnlineTokensPoolSize + 1);
    for (std::size_t index = 0; index < sets.size(); ++index) {
        sets[index].deviceId = TString(u"saved-device-") + TString::number(static_cast<int>(index));
        sets[index].authorizationId = TString(u"saved-authorization-") + TString::number(static_cast<int>(index));
        session->GetRefreshAndAccessTokens(sets[index], AuthTarget::SyncClient, 1);
    }
    Save(url, "tokens", TokenRecord(sets, 10));
    // Occupies one client name at the site, so the plain computer name is no longer free and the
    // registration must move on to the name ending in "_1".
    environment.TakeClientNames(SignInEnvironment::kSoloSite, 1);

    ASSERT_TRUE(environment.login->LoginWithSavedCredentials());
    EXPECT_TRUE(SavedKeys(url).empty());
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
    const auto login = environment.engine.engine->GetClientLoginInformation();
    EXPECT_EQ(login->GetClientName().toUtf8(), environment.ComputerName() + "_1");
    // The registration has to carry tokens as its authorization, matching the kind of record it
    // came from.
    EXPECT_EQ(login->GetAuthorization()->GetType(), AuthorizationData::AUTHORIZATION_TOKENS);
    EXPECT_EQ(environment.login->GetSiteDisplayName().toUtf8(), SignInEnvironment::kSoloSiteName);
}

TEST(SavedSignIns, AStoredRecordReadsBackWholeAndItsTextHoldsNoAccessToken)
{
    // The password holds a double quote and a non-ASCII letter, so escaping and encoding are both
    // part of the round trip.
    OnlineCredential record = PasswordRecord("user@example.com", "pa\"ss\u00e9", 1234567);
    record.m_tokens = BogusTokenSets("https://127.0.0.1:1/");
    // Set on purpose, so that its absence from the text shows that writing leaves it out, and not
    // that there was nothing to write.
    record.m_tokens[0].accessToken = TString(u"access-secret");
    record.m_tokens[0].site = TString(u"s\u00fcd");
    record.m_tokens[0].userEmail = TString(u"user@example.com");
    const std::string text = OnlineCredentialRecord::Write(record);
    EXPECT_EQ(text.find("access-secret"), std::string::npos);
    OnlineCredential read;
    ASSERT_TRUE(OnlineCredentialRecord::TryRead(text, read));
    EXPECT_EQ(read.m_displayName, record.m_displayName);
    EXPECT_TRUE(read.m_hasUserCredentials);
    EXPECT_EQ(read.m_siteUri, record.m_siteUri);
    EXPECT_EQ(read.m_userName, record.m_userName);
    EXPECT_EQ(read.m_password, record.m_password);
    EXPECT_EQ(read.m_timeStamp, record.m_timeStamp);
    ASSERT_EQ(read.m_tokens.size(), record.m_tokens.size());
    EXPECT_EQ(read.m_tokens[0].refreshToken, record.m_tokens[0].refreshToken);
    EXPECT_EQ(read.m_tokens[0].site, record.m_tokens[0].site);
    EXPECT_TRUE(read.m_tokens[0].accessToken.isEmpty());
    // Writing the read record again must give the same text, which also covers written members
    // that are not compared one by one above.
    EXPECT_EQ(OnlineCredentialRecord::Write(read), text);
}

// One row of the table of refused texts. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct RecordTextCase
{
    const char *name;
    std::string text;
};

// googletest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const RecordTextCase &row, std::ostream *out)
{
    *out << row.name;
}

class SavedSignInsRecordText : public ::testing::TestWithParam<RecordTextCase>
{ };

// The record is filled beforehand to show that a refusal leaves the caller's data alone: nothing
// of a half-read text may reach it.
TEST_P(SavedSignInsRecordText, ADamagedRecordIsRefusedWhole)
{
    OnlineCredential record = PasswordRecord("kept@example.com", "kept", 5);
    EXPECT_FALSE(OnlineCredentialRecord::TryRead(GetParam().text, record));
    EXPECT_EQ(record.m_userName, TString(u"kept@example.com"));
    EXPECT_EQ(record.m_password, TString(u"kept"));
}

// Builds a valid record text with the given number of empty token sets; a count of 2 gives
// "tokens":[{},{}]. With the limit plus one, the number is the only thing wrong with the text.
std::string ManyTokenSets(std::size_t count)
{
    std::string sets;
    for (std::size_t index = 0; index < count; ++index)
        sets += std::string(index ? "," : "") + "{}";
    return R"({"displayName":"d","hasUserCredentials":false,"tokens":[)" + sets + "]}";
}

// The rows go from text that is no JSON, through missing required members, to members of the wrong
// type and finally too many sets. A time stamp of 1.5 is refused too: a number is not enough, it
// must be whole.
INSTANTIATE_TEST_SUITE_P(Table, SavedSignInsRecordText,
    ::testing::Values(RecordTextCase{"NotJson", "displayName"}, RecordTextCase{"NotAnObject", "[1,2]"},
        RecordTextCase{"Empty", ""}, RecordTextCase{"NoDisplayName", R"({"hasUserCredentials":true})"},
        RecordTextCase{"NoFlag", R"({"displayName":"d"})"},
        RecordTextCase{"FlagNotBoolean", R"({"displayName":"d","hasUserCredentials":"yes"})"},
        RecordTextCase{"PasswordNotText", R"({"displayName":"d","hasUserCredentials":true,"password":7})"},
        RecordTextCase{"TimeStampText", R"({"displayName":"d","hasUserCredentials":true,"savedAt":"today"})"},
        RecordTextCase{"TimeStampReal", R"({"displayName":"d","hasUserCredentials":true,"savedAt":1.5})"},
        RecordTextCase{"TokensNotArray", R"({"displayName":"d","hasUserCredentials":false,"tokens":{}})"},
        RecordTextCase{"TokenSetNotObject", R"({"displayName":"d","hasUserCredentials":false,"tokens":[1]})"},
        RecordTextCase{
            "TokenMemberWrongType", R"({"displayName":"d","hasUserCredentials":false,"tokens":[{"useSsl":"true"}]})"},
        RecordTextCase{"TooManyTokenSets", ManyTokenSets(OnlineCredentialRecord::kMaxTokenSets + 1)}),
    [](const ::testing::TestParamInfo<RecordTextCase> &info) { return std::string(info.param.name); });

// One bad entry must not hide the good ones: reading still reports success and passes on the rest.
TEST(SavedSignIns, ARecordTheStoreCannotReadBackIsSkippedAndTheOthersAreRead)
{
    SignInEnvironment environment;
    const std::string url = environment.ServiceUrl();
    Save(url, "good", PasswordRecord("a@example.com", "p", 1));
    // A credential of the same prefix whose secret is no record.
    TString server = TString::fromUtf8(url);
    // The store's entry names carry the server without trailing slashes. If they were left on, the
    // entry would not have the prefix being searched, and the test would pass without ever meeting
    // the broken record.
    while (server.endsWith(u"/"))
        server.pop_back();
    const TString target = TString(u"Corvane Online saved sign-in|") + server + u"|broken";
    // JSON cut off after the first member's name, so the entry is found but cannot be parsed.
    std::string garbage = "{\"displayName\":";
    Os::CREDENTIALW credential;
    credential.Type = Os::CRED_TYPE_GENERIC;
    // The structure wants a non-const pointer although the name is only input. It holds bare
    // pointers, so target and garbage must stay alive until CredWriteW returns.
    credential.TargetName = const_cast<char16_t *>(target.c_str());
    credential.CredentialBlobSize = static_cast<uint32_t>(garbage.size());
    credential.CredentialBlob = reinterpret_cast<uint8_t *>(garbage.data());
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(Os::CredWriteW(&credential, 0));
    EXPECT_EQ(SavedKeys(url), std::set<std::string>{"good"});
    // Removing an unknown key, or an empty one, reports false instead of throwing.
    EXPECT_FALSE(WorkgroupConnection::RemoveOnlineCredentialInfo(TString::fromUtf8(url), TString(u"missing")));
    EXPECT_FALSE(WorkgroupConnection::RemoveOnlineCredentialInfo(TString::fromUtf8(url), TString()));
}

} // namespace
