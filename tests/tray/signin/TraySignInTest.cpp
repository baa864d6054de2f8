#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/startup/InstallationPaths.h"
#include "sync/startup/RegistryKey.h"
#include "sync/storage/SecureStorage.h"
#include "tray/signin/ErrorTextTable.h"
#include "tray/signin/ErrorTexts.h"

#include "tests/support/TextCount.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::SignInEnvironment;
namespace Demo = CorStandin::Demo;

// The same path that ScriptSites answers; the service error cases script their refusals here.
const std::string kSitesPath = std::string(CorStandin::kRemoteAgentBasePath) + "/sites/";

SecureString::Ptr Secret(const char *text)
{
    return SecureString::MakeFromCopy(TString::fromUtf8(text));
}

// Signs in the user that AddSoloUser makes, so a test that expects success has to call that first.
// Another password gives a sign-in that the service refuses.
bool SignInSolo(SignInEnvironment &environment, const char *password = SignInEnvironment::kSoloPassword)
{
    return environment.login->LoginWithPassword(QString::fromUtf8(SignInEnvironment::kSoloUser), Secret(password));
}

class TraySignIn : public ::testing::Test
{
protected:
    // The flags outlive a single test. Resetting before as well as after keeps out a flag that a
    // test outside this fixture left on, and keeps one enabled here from reaching the next test.
    void SetUp() override { FeatureFlags::GetMutable().ResetForTesting(); }
    void TearDown() override { FeatureFlags::GetMutable().ResetForTesting(); }
};

TEST_F(TraySignIn, APasswordSignInWithOneSiteRegistersWithoutTheSitesDialogAndReportsSignedIn)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    EXPECT_TRUE(environment.windows->offeredSites.empty());
    EXPECT_TRUE(environment.windows->errors.empty());
    // Comparing the whole vector also shows that the state was reported once and that no other
    // state came before it.
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
    EXPECT_TRUE(environment.engine.engine->IsClientRegistered());
    // The engine's own view was checked above; this looks at the service's side, where the agent
    // has to exist under the bare computer name.
    const auto agent = environment.engine.service.Standin().Model().FindAgent(
        SignInEnvironment::kSoloSite, environment.ComputerName());
    ASSERT_TRUE(agent.has_value());
    EXPECT_EQ(environment.login->GetSiteDisplayName().toUtf8(), SignInEnvironment::kSoloSiteName);
    EXPECT_FALSE(environment.login->IsLoginFailed());
}

TEST_F(TraySignIn, EmptyEmailOrPasswordSignsNobodyInAndShowsNothing)
{
    SignInEnvironment environment;
    EXPECT_FALSE(environment.login->LoginWithPassword(QString(), Secret("x")));
    EXPECT_FALSE(environment.login->LoginWithPassword(QStringLiteral("a@b"), Secret("")));
    EXPECT_FALSE(environment.login->LoginWithPassword(QStringLiteral("a@b"), nullptr));
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_TRUE(environment.windows->errors.empty());
    // No request at all means that the empty input is turned away before the service is contacted,
    // not refused by it.
    EXPECT_EQ(environment.engine.service.Standin().RequestCount(), 0u);
}

TEST_F(TraySignIn, SeveralSitesAreOfferedInTheServicesOrderAndTheChosenSiteIsRegistered)
{
    SignInEnvironment environment;
    // The scripted reply stands in for the list from the model, so the test fixes both the sites
    // and their order.
    environment.ScriptSites(
        {{"", "Default"}, {Demo::kSecondSiteUri, Demo::kSecondSiteName}, {Demo::kSiteUri, Demo::kSiteName}});
    // Picks the second entry, because the scripted windows choose the first by default and a
    // choice of that one would prove nothing.
    environment.windows->chooseSite = [](const SignInUi::SiteList &sites, TString &uri, TString &name) {
        uri = sites[1].first;
        name = sites[1].second;
        return true;
    };
    ASSERT_TRUE(environment.login->LoginWithPassword(QString::fromUtf8(Demo::kUserName), Secret(Demo::kPassword)));
    ASSERT_EQ(environment.windows->offeredSites.size(), 1u);
    const SignInUi::SiteList &offered = environment.windows->offeredSites.front();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], SignInUi::SiteList::value_type(TString(), TString(u"Default")));
    EXPECT_EQ(offered[1].first.toUtf8(), Demo::kSecondSiteUri);
    EXPECT_TRUE(environment.windows->preselected.front().isEmpty());
    EXPECT_TRUE(environment.engine.service.Standin()
                    .Model()
                    .FindAgent(Demo::kSecondSiteUri, environment.ComputerName())
                    .has_value());
    // The user was offered this site too, so its absence shows that only the chosen site got an
    // agent.
    EXPECT_FALSE(
        environment.engine.service.Standin().Model().FindAgent(Demo::kSiteUri, environment.ComputerName()).has_value());
    EXPECT_EQ(environment.login->GetSiteUri().toUtf8(), Demo::kSecondSiteUri);
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
}

TEST_F(TraySignIn, CancellingTheSitesDialogEndsTheSignInWithoutMessageOrState)
{
    SignInEnvironment environment;
    // Returning false is the cancel. The outputs are left alone, as the controller must not use
    // them then.
    environment.windows->chooseSite = [](const SignInUi::SiteList &, TString &, TString &) { return false; };
    EXPECT_FALSE(environment.login->LoginWithPassword(QString::fromUtf8(Demo::kUserName), Secret(Demo::kPassword)));
    EXPECT_EQ(environment.windows->offeredSites.size(), 1u);
    EXPECT_TRUE(environment.windows->errors.empty());
    // A cancel differs from a failure: a refused sign-in reports kServerStateSignInFailed and sets
    // IsLoginFailed, while a cancel does neither.
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
    EXPECT_FALSE(environment.login->IsLoginFailed());
}

struct ConflictCase
{
    const char *name;
    // Counts the bare computer name as well: 2 means that NAME and NAME_1 are taken.
    int takenNames;
    // 0 expects the bare name, and N above 0 expects the suffix _N.
    int expectedCounter; // -1: the sign-in fails
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const ConflictCase &row, std::ostream *out)
{
    *out << row.name;
}

class TraySignInNameConflicts : public ::testing::TestWithParam<ConflictCase>
{ };

// Each row takes names in the service first and then signs in once; the controller has to find the
// free name by itself. A row with a negative counter checks the failure and returns early, since
// there is no agent to look up.
TEST_P(TraySignInNameConflicts, TakenNamesAreCountedUpAndTheLastConflictFailsWithItsText)
{
    const ConflictCase &row = GetParam();
    SignInEnvironment environment;
    environment.AddSoloUser();
    environment.TakeClientNames(SignInEnvironment::kSoloSite, row.takenNames);
    const bool signedIn = SignInSolo(environment);
    if (row.expectedCounter < 0) {
        EXPECT_FALSE(signedIn);
        EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
        // However many names were tried, the user sees one message, for the last conflict, and not
        // one for each.
        ASSERT_EQ(environment.windows->errors.size(), 1u);
        EXPECT_EQ(environment.windows->errors.front(), LookupTStr(1493246382)) << "the conflict's text";
        EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignInFailed});
        EXPECT_TRUE(environment.login->IsLoginFailed());
        return;
    }
    ASSERT_TRUE(signedIn);
    const std::string expected = row.expectedCounter == 0
        ? environment.ComputerName()
        : environment.ComputerName() + "_" + std::to_string(row.expectedCounter);
    const auto agent = environment.engine.service.Standin().Model().FindAgent(SignInEnvironment::kSoloSite, expected);
    ASSERT_TRUE(agent.has_value());
    // The agents from TakeClientNames carry "another-computer", so an empty device id tells this
    // client's agent from those made up beforehand.
    EXPECT_TRUE(agent->deviceId.empty()) << "registered by this client, not the other computer";
    EXPECT_EQ(environment.engine.engine->GetClientLoginInformation()->GetClientName().toUtf8(), expected);
}

// With 998 names taken, NAME to NAME_997 are gone and the sign-in gets NAME_998. With 999 taken,
// NAME to NAME_998 are gone and the sign-in is expected to fail, which puts the limit between
// these two rows.
INSTANTIATE_TEST_SUITE_P(Table, TraySignInNameConflicts,
    ::testing::Values(ConflictCase{"NoConflict", 0, 0}, ConflictCase{"TwoConflicts", 2, 2},
        ConflictCase{"NineHundredNinetyEightConflicts", 998, 998},
        ConflictCase{"NineHundredNinetyNineConflictsFail", 999, -1}),
    [](const ::testing::TestParamInfo<ConflictCase> &info) { return std::string(info.param.name); });

TEST_F(TraySignIn, AWrongPasswordFailsWithTheServicesTextAndKeepsTheDialogsTexts)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    EXPECT_FALSE(SignInSolo(environment, "not-the-password"));
    ASSERT_EQ(environment.windows->errors.size(), 1u);
    // Only the presence of a text is checked here; the next test looks at its wording.
    EXPECT_FALSE(environment.windows->errors.front().isEmpty());
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignInFailed});
    EXPECT_TRUE(environment.login->IsLoginFailed());
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
    // A later sign-in that succeeds clears the failure.
    ASSERT_TRUE(SignInSolo(environment));
    EXPECT_FALSE(environment.login->IsLoginFailed());
}

// A mistyped password at the first sign-in is not a client that lost its authorization: the text
// says the service did not take the sign-in and what to check.
TEST_F(TraySignIn, AWrongPasswordAtTheFirstSignInIsToldToCheckTheAddressAndPasswordNotThatTheClientLostItsRights)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    EXPECT_FALSE(SignInSolo(environment, "not-the-password"));
    ASSERT_EQ(environment.windows->errors.size(), 1u);
    const std::string text = environment.windows->errors.front().toUtf8();
    // Looks for fragments instead of the full text, so the wording may change as long as it names
    // both things to check and does not speak of a lost authorization.
    EXPECT_EQ(text.find("no longer authorized"), std::string::npos) << text;
    EXPECT_NE(text.find("e-mail address"), std::string::npos) << text;
    EXPECT_NE(text.find("password"), std::string::npos) << text;
}

TEST_F(TraySignIn, RenewingASignInChecksItAndStoresTheNewPasswordWithoutRegisteringAgain)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    // Drops the requests of the first sign-in, whose registration would otherwise be found by the
    // loop below.
    environment.engine.service.Standin().ClearRequests();
    environment.login->ShowLoginForReauthentication(false);
    EXPECT_TRUE(environment.login->IsReauthenticating());
    EXPECT_EQ(environment.windows->loginShown, 1);
    ASSERT_TRUE(SignInSolo(environment));
    // A registration is recognised as a POST with "/remoteagents/" in its path. Other requests are
    // allowed, because the renewal has to check the password at the service.
    for (const CorStandin::RecordedRequest &request : environment.engine.service.Standin().Requests())
        EXPECT_FALSE(request.method == "POST" && request.path.find("/remoteagents/") != std::string::npos)
            << "registered again: " << request.path;
    EXPECT_FALSE(environment.login->IsReauthenticating());

    // A failing check keeps the renewal pending and shows its text.
    environment.login->ShowLoginForReauthentication(true);
    EXPECT_FALSE(SignInSolo(environment, "wrong"));
    EXPECT_TRUE(environment.login->IsReauthenticating());
    // The log covers the whole test, so a count of one also shows that the successful renewal
    // before it displayed no error.
    EXPECT_EQ(environment.windows->errors.size(), 1u);
}

// The program's value under the user's Run key, which starts it with the session.
bool AutoStartIsRegistered()
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    // The key is tested first, and the short circuit keeps OpenKey from being called for a key
    // that does not exist.
    return user.KeyExists(TString(kAutoStartKey)) &&
        user.OpenKey(TString(kAutoStartKey))->ValueExists(TString(kAutoStartValueName));
}

TEST_F(TraySignIn, LogOutUnregistersAtTheServiceAndReportsSignedOut)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    EXPECT_TRUE(AutoStartIsRegistered()) << "a sign-in starts the program with the session";
    // Removes the signed-in state, so that the comparison below sees only what the log-out
    // reports.
    environment.application.states.clear();
    environment.login->LogoutClient();
    EXPECT_FALSE(AutoStartIsRegistered()) << "a log-out kept the automatic start";
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedOut});
    // The log-out passes 0 to the setUiState hook; a start with a stored registration passes 1.
    EXPECT_EQ(environment.application.uiStates, std::vector<int>{0});
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
    EXPECT_FALSE(environment.engine.service.Standin().Model().FindAgent(
        SignInEnvironment::kSoloSite, environment.ComputerName()));
}

// The click on the icon after a log-out opens the sign-in for a renewal; the client it would
// renew was unregistered by the log-out, so the sign-in registers it again.
TEST_F(TraySignIn, SigningInAgainAfterALogOutRegistersTheClientThatTheLogOutUnregistered)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    environment.login->LogoutClient();
    ASSERT_FALSE(environment.engine.engine->IsClientRegistered());
    environment.engine.service.Standin().ClearRequests();
    environment.application.states.clear();
    // Opens the sign-in for a renewal although no client is registered any more. The controller
    // has to notice this and register, where a plain renewal would only check the password.
    environment.login->ShowLoginForReauthentication(false);
    ASSERT_TRUE(SignInSolo(environment));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(environment.windows->errors.empty()) << environment.windows->errors.front().toUtf8();
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
    EXPECT_TRUE(environment.engine.engine->IsClientRegistered());
    EXPECT_TRUE(environment.engine.service.Standin()
                    .Model()
                    .FindAgent(SignInEnvironment::kSoloSite, environment.ComputerName())
                    .has_value())
        << "the service does not know the client again";
    // The renewal counts as finished even though it ended in a registration; if it stayed pending,
    // the next sign-in would be taken for a renewal as well.
    EXPECT_FALSE(environment.login->IsReauthenticating());
}

TEST_F(TraySignIn, LogOutWithTheServiceDownStillReportsSignedOutAfterTheLocalLogOut)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    environment.application.states.clear();
    // Stopped only after the sign-in, so there is a registration to remove and the log-out alone
    // meets the missing service.
    environment.engine.service.Standin().Stop();
    environment.login->Logout();
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedOut});
    EXPECT_TRUE(environment.application.uiStates.empty()) << "the UI state changes only after a clean log-out";
    // The local registration goes even though the service could not be told, so the client does
    // not stay registered on this side.
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
    EXPECT_TRUE(environment.windows->errors.empty()) << "log-out failures are never shown";
}

TEST_F(TraySignIn, AStoredRegistrationSkipsTheDialogAtStartUp)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    // Starts at a value that the check below does not accept, so the test shows that
    // LoginOnStartup wrote the kind.
    int32_t kind = -1;
    environment.login->LoginOnStartup(kind);
    EXPECT_EQ(kind, AuthorizationData::USER_CREDENTIALS);
    EXPECT_EQ(environment.windows->loginShown, 0);
    // The stored registration leads straight to OnStarted, with no dialog in between; the start
    // without one, in the next test, shows the tray and the dialog and leaves this count at 0.
    EXPECT_EQ(environment.application.started, 1);
    EXPECT_EQ(environment.application.uiStates, std::vector<int>{1});
    EXPECT_TRUE(ClientAdmin::GetInstance()->IsClientLoggedIn());
}

TEST_F(TraySignIn, WithoutARegistrationOrSavedSignInStartUpShowsTheTrayAndTheSignInDialog)
{
    SignInEnvironment environment;
    // Nobody has signed in within this environment, so start-up finds nothing to go on with.
    int32_t kind = -1;
    environment.login->LoginOnStartup(kind);
    EXPECT_EQ(environment.application.trayShown, 1);
    EXPECT_EQ(environment.windows->loginShown, 1);
    EXPECT_EQ(environment.application.started, 0);
    // The dialog was opened for an ordinary first registration. The live query test below reaches
    // the same dialog with the registration forced.
    EXPECT_FALSE(environment.login->IsRegistrationForced());
}

TEST_F(TraySignIn, WithLiveQueryAStoredPasswordRegistrationIsSignedInAgainAndRegisteredByForce)
{
    SignInEnvironment environment;
    environment.AddSoloUser();
    ASSERT_TRUE(SignInSolo(environment));
    // Enabled after the sign-in, so the registration is the same kind that skips the dialog when
    // the flag is off. The flag alone makes the difference.
    FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    int32_t kind = -1;
    environment.login->LoginOnStartup(kind);
    EXPECT_EQ(environment.application.trayShown, 1);
    EXPECT_EQ(environment.windows->loginShown, 1);
    EXPECT_TRUE(environment.login->IsRegistrationForced());
    EXPECT_EQ(environment.application.started, 0);
    // A notice of an unauthorized client being handled keeps the dialog away.
    environment.login->ClearLoginRequests();
    // The first call claims the handling and returns true; a second call while it is still claimed
    // returns false, so two notices do not both act.
    ASSERT_TRUE(environment.login->BeginUnauthorizedHandling());
    EXPECT_FALSE(environment.login->BeginUnauthorizedHandling());
    environment.login->ShowLoginForRegistration();
    // Still the one dialog from start-up: the call above was suppressed while the notice is being
    // handled.
    EXPECT_EQ(environment.windows->loginShown, 1);
    EXPECT_FALSE(environment.login->IsRegistrationForced());
}

TEST_F(TraySignIn, DismissingRejectsTheVisibleSignInDialogAndQuitGoesToTheApplication)
{
    SignInEnvironment environment;
    environment.login->ShowServerLostDialog();
    EXPECT_EQ(environment.windows->serverLostShown, 1);
    environment.login->ShowLoginForRegistration();
    // Quitting rejects the dialog only if it is visible, so this step makes sure that there is one
    // to reject.
    EXPECT_TRUE(environment.login->IsLoginUiActive());
    // Has to do two things: close the open dialog and pass the quit on to the application's hook.
    environment.login->QuitApplication();
    EXPECT_EQ(environment.windows->loginRejected, 1);
    EXPECT_FALSE(environment.login->IsLoginDialogVisible());
    EXPECT_EQ(environment.application.quits, 1);
}

TEST_F(TraySignIn, TheClientNameGeneratorCountsFromOneToNineHundredNinetyNine)
{
    SignInEnvironment environment;
    // The counter belongs to the caller and carries the position from one call to the next. From 0
    // the first call gives NAME_1; the bare name does not come from the generator.
    int counter = 0;
    TString name;
    ASSERT_TRUE(environment.login->MakeClientName(name, counter));
    EXPECT_EQ(name.toUtf8(), environment.ComputerName() + "_1");
    // The call above used up 1, so these 998 calls bring the counter to 999, the last value that
    // gives a name.
    for (int expected = 2; expected <= 999; ++expected)
        ASSERT_TRUE(environment.login->MakeClientName(name, counter));
    EXPECT_EQ(name.toUtf8(), environment.ComputerName() + "_999");
    // The thousandth call finds the range used up and reports that by returning false.
    EXPECT_FALSE(environment.login->MakeClientName(name, counter));
}

TEST_F(TraySignIn, TheSiteChooserShowsItsMessageFirstOnlyWhenItNamesOne)
{
    SignInEnvironment environment;
    const SignInUi::SiteList sites{{TString(u"a"), TString(u"A")}, {TString(u"b"), TString(u"B")}};
    // The URI argument works both ways: it goes in as the name to preselect, here "B", and comes
    // out as the URI of the chosen site. The scripted windows answer with the first site whatever
    // is preselected, so "a" and "A" come back.
    TString uri(u"B");
    TString name;
    // A message id of 0 means no warning before the dialog; the second call below passes a real id
    // and gets its text shown.
    ASSERT_TRUE(environment.login->ChooseSite(sites, uri, name, 0));
    EXPECT_TRUE(environment.windows->warnings.empty());
    EXPECT_EQ(environment.windows->preselected.back(), TString(u"B"));
    EXPECT_EQ(uri, TString(u"a"));
    EXPECT_EQ(name, TString(u"A"));
    environment.windows->chooseSite = [](const SignInUi::SiteList &, TString &, TString &) { return false; };
    TString keptUri(u"kept");
    EXPECT_FALSE(environment.login->ChooseSite(sites, keptUri, name, 1589031725));
    EXPECT_EQ(environment.windows->warnings, std::vector<TString>{LookupTStr(1589031725)});
    // A cancelled choice leaves the caller's URI as it was, so the caller can go on using the
    // value it passed in.
    EXPECT_EQ(keptUri, TString(u"kept"));
}

// The service's error replies as the box shows them, with the log line the text writes.
struct ServiceErrorCase
{
    const char *name;
    unsigned status;
    const char *errorId; // null: a reply without an error body
    // The string id of the text that belongs to errorId, or the general server text when the id is
    // unknown.
    uint32_t expectedServerText; // 0: no server text, only the category's
    // Selects the second part of the message, or all of it when there is no server text.
    int32_t expectedCategory;
};

void PrintTo(const ServiceErrorCase &row, std::ostream *out)
{
    *out << row.name;
}

class TraySignInServiceErrors : public ::testing::TestWithParam<ServiceErrorCase>
{ };

// Lets the request for the user's sites fail with the row's reply and checks the box and the log
// together. A reply with an error id gives the server's text followed by the category's; a reply
// without one gives the category's text alone and no WebResponseError line.
TEST_P(TraySignInServiceErrors, EachErrorShowsItsTextAndLogsItsIds)
{
    const ServiceErrorCase &row = GetParam();
    SignInEnvironment environment;
    ScriptedReply reply;
    if (row.errorId) {
        // The response id is set here so that it can be found again in the log line at the end.
        reply = ScriptedReply::ServiceError(row.status, row.errorId, "refused").WithHeader("X-Response-ID", "resp-77");
    } else {
        reply.status = row.status;
    }
    // The sign-in needs the list of sites, so a refusal of this one request ends it before a site
    // is chosen or registered.
    environment.engine.service.Standin().Script("GET", kSitesPath, reply);
    EXPECT_FALSE(environment.login->LoginWithPassword(QString::fromUtf8(Demo::kUserName), Secret(Demo::kPassword)));
    ASSERT_EQ(environment.windows->errors.size(), 1u);
    const TString categoryText = ErrorTexts::GetErrorTypeText(row.expectedCategory);
    const std::string log = environment.engine.service.Log().Text();
    if (row.expectedServerText == 0) {
        EXPECT_EQ(environment.windows->errors.front(), categoryText);
        EXPECT_EQ(log.find("WebResponseError:"), std::string::npos);
        return;
    }
    // The two texts are separated by a blank line, the server's own first.
    EXPECT_EQ(environment.windows->errors.front(), LookupTStr(row.expectedServerText) + u"\n\n" + categoryText);
    // Ends at "reqID=" because the request id is not known to the test; the response id, which it
    // does know, is checked separately.
    const std::string line =
        "WebResponseError: " + LookupTStr(row.expectedServerText).toUtf8() + ", errorID=" + row.errorId + ", reqID=";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("respID=resp-77"), std::string::npos);
}

// LockedSite and CaseMatters differ only in the case of the id's first part. The second is treated
// like UnknownId and gets the general text 57035252, so ids are compared exactly. The reply
// without a body also falls into another category, 30 instead of 29.
INSTANTIATE_TEST_SUITE_P(Table, TraySignInServiceErrors,
    ::testing::Values(ServiceErrorCase{"PublisherPermission", 403,
                          "RemoteAgentServiceErrors.PUBLISHER_PERMISSION_REQUIRED", 1109277017, 29},
        ServiceErrorCase{"LockedSite", 403, "UserErrorCode.USER_LOGIN_FAILED_LOCKED_SITE", 746863693, 29},
        ServiceErrorCase{"CaseMatters", 403, "usererrorcode.USER_LOGIN_FAILED_LOCKED_SITE", 57035252, 29},
        ServiceErrorCase{"UnknownId", 400, "RemoteAgentServiceErrors.SOMETHING_NEW", 57035252, 29},
        ServiceErrorCase{"ServerErrorWithoutBody", 500, nullptr, 0, 30}),
    [](const ::testing::TestParamInfo<ServiceErrorCase> &info) { return std::string(info.param.name); });

TEST(TraySignInErrorTexts, EveryCategoryHasItsTextAndTheOthersTheGeneralOne)
{
    // Collecting the rows in a map makes a category that is listed twice count once, so the size
    // below is the number of different categories.
    std::map<int32_t, uint32_t> expected;
    for (std::size_t index = 0; index < ErrorTextTable::kCategoryCount; ++index)
        expected[ErrorTextTable::kCategories[index].category] = ErrorTextTable::kCategories[index].stringId;
    // The engine's 28 categories, and the tray's own for a refresh the sync service's end cut short.
    EXPECT_EQ(expected.size(), 29u);
    // These numbers have no row of their own and have to fall back to the general text in the loop
    // below.
    for (int32_t category : {18, 19, 24, 25})
        EXPECT_EQ(expected.count(category), 0u);
    EXPECT_EQ(expected[5], 1835325306u);
    EXPECT_EQ(expected[29], 896477166u);
    EXPECT_EQ(expected[ErrorTextTable::kServiceStoppedCategory], 1200515119u);
    // The range starts below zero and runs past the listed numbers, so values outside the table
    // are tried on both sides. For 18 there is no row and kUnknownCategoryText is expected; for 29
    // it is the row's 896477166.
    for (int32_t category = -2; category <= 40; ++category) {
        const auto row = expected.find(category);
        const uint32_t id = row == expected.end() ? ErrorTextTable::kUnknownCategoryText : row->second;
        EXPECT_EQ(ErrorTexts::GetErrorTypeText(category), LookupTStr(id)) << category;
        // A leading "[[" marks an id for which no text was found. The comparison above would pass
        // with such a marker on both sides, so it needs this check as well.
        EXPECT_FALSE(ErrorTexts::GetErrorTypeText(category).startsWith(u"[[")) << "no text for " << category;
    }
    EXPECT_EQ(ErrorTexts::GetErrorTypeText(-1), ErrorTexts::GetErrorTypeText(18));
}

TEST(TraySignInErrorTexts, EveryServerErrorHasATextOfItsOwn)
{
    EXPECT_EQ(ErrorTextTable::kServerErrorCount, 16u);
    for (std::size_t index = 0; index < ErrorTextTable::kServerErrorCount; ++index) {
        // Every exception gets category 29, so the second part of each message is the same,
        // 896477166, and only the error id decides the first.
        DataSyncWebResponseException exception(29, TString(u"refused"));
        exception.SetErrorId(TString(ErrorTextTable::kServerErrors[index].errorId));
        const TString text = ErrorTexts::GetServerErrorText(exception);
        // Takes the expected text from the same table row as the error id, so a lookup that fell
        // back to the general text would fail for every row with a string id of its own.
        EXPECT_EQ(text, LookupTStr(ErrorTextTable::kServerErrors[index].stringId) + u"\n\n" + LookupTStr(896477166));
        EXPECT_FALSE(text.startsWith(u"[["));
    }
}

} // namespace
