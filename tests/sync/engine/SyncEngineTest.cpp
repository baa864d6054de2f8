#include "sync/engine/DataSyncClient.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/os/Registry.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/DataSyncPaths.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/livequery/RemoteAgentPushClient.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/remote/Site.h"
#include "sync/storage/SecureStorage.h"

#include "tests/support/QtWait.h"
#include "tests/sync/engine/EngineTestSupport.h"
#include "tests/sync/refresh/RefreshTestSupport.h"
#include "tests/sync/refresh/ScriptedExtractAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

using namespace VizoRuze;
using namespace std::chrono_literals;
using CorStandin::RecordedRequest;
using CorStandin::ScriptedReply;
using CorTest::EngineEnvironment;
using CorTest::OutcomeOf;
using CorTest::ScriptedDialog;
using CorTest::WaitUntil;
namespace Demo = CorStandin::Demo;

const std::string kRest = CorStandin::kRemoteAgentBasePath;
// The service's path for the client registered as "client", the default name of SignInAndRegister;
// requests of a client registered under another name don't match it.
const std::string kAgent = kRest + "/sites/" + Demo::kSiteUri + "/remoteagents/client";

enum class LiveQuery { Off, Level0, Level2 };

void EnableLiveQuery(LiveQuery level)
{
    // Reset first, so a level set earlier in the same process doesn't stay on beside the new one.
    FeatureFlags::GetMutable().ResetForTesting();
    if (level == LiveQuery::Level0)
        FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    if (level == LiveQuery::Level2)
        FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQueryLevel2);
}

std::unique_ptr<UserCredentials> Credentials(const char16_t *user, const char16_t *password)
{
    return UserCredentials::MakeUnique(
        SecureString::MakeFromCopy(TString(user)), SecureString::MakeFromCopy(TString(password)));
}

bool PushConnected(const DataSyncClient &engine)
{
    // Without live query, and in mode 3, there is no push client at all; that counts as not
    // connected.
    return engine.GetPushClient() && engine.GetPushClient()->GetState() == 2;
}

constexpr std::chrono::milliseconds kWait = std::chrono::seconds(30);

bool WaitForPushConnected(const DataSyncClient &engine)
{
    return WaitUntil([&] { return PushConnected(engine); }, kWait);
}

// A registered client with user credentials, stored as a registration leaves it.
void StoreCredentialsRegistration(EngineEnvironment &environment)
{
    // Writes the record straight to the store, without a request to the service, so the engine
    // finds itself registered when it starts. User credentials take the place of tokens, and with
    // them the push channel stays closed.
    environment.engine->GetSecureStorage()->SaveClientLoginInformation(
        CorTest::ServiceEnvironment::DemoCredentialsLogin(u"client"));
}

// Whether the current user's Run key names the client, as the installation handler writes it.
bool AutoStartRegistered()
{
    Os::HKEY key = nullptr;
    // A key that can't be opened counts as not registered, and there is no handle to close then.
    if (Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), 0,
            0x2000000, &key) != 0)
        return false;
    uint32_t size = 0;
    // Passing no buffer asks for the value's size alone; success means that the value exists,
    // whatever it holds.
    const bool found = Os::RegQueryValueEx(key, TString(u"Corvane Online Sync Client"), nullptr, nullptr, &size) == 0;
    Os::RegCloseKey(key);
    return found;
}

size_t CountRequests(EngineEnvironment &environment, const std::string &method, const std::string &path)
{
    size_t count = 0;
    // Method and path must both match exactly, so counting /datasources leaves out a request to
    // /datasources/orders/refresh-report.
    for (const RecordedRequest &request : environment.service.Standin().Requests())
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

class SyncEngine : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The engine is destroyed before the flags are reset, so that it doesn't see them change
        // while it runs.
        environment.Destroy();
        FeatureFlags::GetMutable().ResetForTesting();
    }

    EngineEnvironment environment;
};

// What each client mode makes, and when the second group and the push channel move.
struct ModeCase
{
    const char *name;
    uint32_t mode;
    LiveQuery liveQuery;
    bool workers; // refresh scheduler and monitors
    bool liveQueryParts; // push client and live-query monitor
    // The registration columns are read right after registering on an engine already started, the
    // start columns after a Stop and a new Start.
    bool registrationStartsSecondGroup;
    bool registrationConnects;
    bool startStartsSecondGroup; // for a registered client signed in with tokens
    bool startConnects;
};

// With live query on, modes 0 and 4 differ in what registration does: in mode 0 it starts the
// second group and connects at once, while in mode 4 the group waits for the next Start, and the
// channel opens then only at level 2. Modes 1 and 2 make the parts but leave the second group and
// the channel at rest.
const ModeCase kModeCases[] = {
    {"Mode0", 0, LiveQuery::Level0, true, true, true, true, true, true},
    {"Mode0WithoutLiveQuery", 0, LiveQuery::Off, true, false, true, false, true, false},
    {"Mode1", 1, LiveQuery::Level0, true, true, false, false, false, false},
    {"Mode2", 2, LiveQuery::Level0, true, true, false, false, false, false},
    // The push client is never made in mode 3, live query or not: Stop and the clean-up once
    // disconnected an empty pointer.
    {"Mode3WithLiveQuery", 3, LiveQuery::Level0, false, false, false, false, false, false},
    {"Mode4AtLevel0", 4, LiveQuery::Level0, true, true, false, false, true, false},
    {"Mode4AtLevel2", 4, LiveQuery::Level2, true, true, false, false, true, true},
};

class SyncEngineModes : public SyncEngine, public ::testing::WithParamInterface<ModeCase>
{ };

// Walks one engine through its whole life: made, stopped, started, registered, stopped, started
// again and unregistered. The order matters, as the second Start finds the registration that the
// first one lacked.
TEST_P(SyncEngineModes, MakeTheirComponentsAndMoveTheSecondGroupAndThePushChannelAsTheModeSays)
{
    const ModeCase &row = GetParam();
    EnableLiveQuery(row.liveQuery);
    environment.Make(row.mode);
    DataSyncClient &engine = *environment.engine;
    EXPECT_EQ(environment.workgroup->starts, 1) << "Create starts the workgroup startable";
    EXPECT_TRUE(engine.GetDataSourceHandler());
    EXPECT_EQ(static_cast<bool>(engine.GetRefreshScheduler()), row.workers);
    EXPECT_EQ(static_cast<bool>(engine.GetPushClient()), row.liveQueryParts);
    EXPECT_EQ(static_cast<bool>(engine.GetLiveQueryMonitor()), row.liveQueryParts);

    // Stop before Start does nothing; a client that is not registered runs the first group only.
    EXPECT_EQ(OutcomeOf([&] { engine.Stop(); }), "ok");
    EXPECT_FALSE(engine.IsStarted());
    ASSERT_EQ(OutcomeOf([&] { engine.Start(); }), "ok");
    EXPECT_TRUE(engine.IsFirstGroupStarted());
    EXPECT_FALSE(engine.IsSecondGroupStarted());

    ASSERT_EQ(OutcomeOf([&] { environment.SignInAndRegister(); }), "ok");
    EXPECT_EQ(engine.IsSecondGroupStarted(), row.registrationStartsSecondGroup);
    // A connection that is expected gets up to 30 s. One that isn't is watched for 200 ms, so the
    // rows without it stay quick and pass when the wait runs out.
    EXPECT_EQ(WaitUntil([&] { return PushConnected(engine); }, row.registrationConnects ? 30s : 200ms),
        row.registrationConnects);

    ASSERT_EQ(OutcomeOf([&] { engine.Stop(); }), "ok");
    EXPECT_FALSE(engine.IsStarted());
    EXPECT_FALSE(engine.IsFirstGroupStarted());
    EXPECT_FALSE(engine.IsSecondGroupStarted());
    EXPECT_FALSE(PushConnected(engine));

    // The client is now registered with the tokens from its sign-in, so this Start takes up the
    // second group where the mode allows it.
    ASSERT_EQ(OutcomeOf([&] { engine.Start(); }), "ok");
    EXPECT_EQ(engine.IsSecondGroupStarted(), row.startStartsSecondGroup);
    EXPECT_EQ(WaitUntil([&] { return PushConnected(engine); }, row.startConnects ? 30s : 200ms), row.startConnects);

    ASSERT_EQ(OutcomeOf([&] { engine.UnregisterClient(); }), "ok");
    EXPECT_FALSE(engine.IsSecondGroupStarted());
    EXPECT_FALSE(engine.IsClientRegistered());
    EXPECT_TRUE(engine.IsStarted()) << "a registration change keeps the started flag";
    EXPECT_FALSE(environment.service.Standin().Model().FindAgent(Demo::kSiteUri, "client"));
    EXPECT_EQ(OutcomeOf([&] { engine.Stop(); }), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncEngineModes, ::testing::ValuesIn(kModeCases), [](const auto &info) { return info.param.name; });

TEST_F(SyncEngine, EmptyArgumentsFailBeforeAnyComponentIsMade)
{
    struct Case
    {
        const char *name;
        bool handler;
        bool workgroup;
        const char *outcome;
    };
    const Case cases[] = {
        {"no notification handler", false, true, "error 23"},
        {"no workgroup startable", true, false, "error 26"},
    };
    for (const Case &row : cases) {
        ClientAdmin::ResetInstanceForTesting();
        EXPECT_EQ(OutcomeOf([&] {
            DataSyncClient::Create(row.handler ? std::make_shared<CorTest::NoNotifications>() : nullptr,
                row.workgroup ? environment.workgroup : nullptr, 0);
        }),
            row.outcome)
            << row.name;
        // No start at all, in either row: the arguments are checked before the workgroup startable
        // is touched.
        EXPECT_EQ(environment.workgroup->starts, 0) << row.name;
    }
}

TEST_F(SyncEngine, ASecondStartFailsAsAlreadyStartedAndLeavesBothGroupsAsTheyWere)
{
    EnableLiveQuery(LiveQuery::Level0);
    environment.Make(0);
    ASSERT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "ok");
    // Registration starts the second group, so the failing Start has both groups running that it
    // must leave alone.
    environment.SignInAndRegister();
    try {
        environment.engine->Start();
        FAIL() << "a second Start succeeded";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 2u);
        EXPECT_EQ(exception.GetMessage(),
            DataSyncExceptionFactorySingleton::GetInstance()->CreateException(2, 2).GetMessage());
    }
    EXPECT_TRUE(environment.engine->IsStarted());
    EXPECT_TRUE(environment.engine->IsFirstGroupStarted());
    EXPECT_TRUE(environment.engine->IsSecondGroupStarted());
}

TEST_F(SyncEngine, ASecondGroupThatFailsToStartNoLongerLeavesTheFirstRunningSoALaterStartSucceeds)
{
    // The seam copies the pointer, so flipping the value later reaches the engine that was already
    // made. It is atomic in case the seam runs on the scheduler's thread.
    auto failing = std::make_shared<std::atomic<bool>>(true);
    DataSyncClient::Seams seams;
    seams.beforeSchedulerReady = [failing] {
        if (failing->load())
            throw std::runtime_error("the scheduler's worker cannot start");
    };
    environment.Make(0, seams);
    // Without a stored registration Start would run the first group alone and never reach the
    // seam.
    StoreCredentialsRegistration(environment);

    // The seam's runtime_error comes out as error 0. Start must undo the first group, which was
    // running by then, or the retry below would meet a group already started.
    EXPECT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "error 0");
    EXPECT_FALSE(environment.engine->IsStarted());
    EXPECT_FALSE(environment.engine->IsFirstGroupStarted()) << "the first group stayed started";
    EXPECT_FALSE(environment.engine->IsSecondGroupStarted());

    failing->store(false);
    ASSERT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "ok");
    EXPECT_TRUE(environment.engine->IsFirstGroupStarted());
    EXPECT_TRUE(environment.engine->IsSecondGroupStarted());
}

TEST_F(SyncEngine, StartForAClientSignedInWithUserCredentialsRunsTheSecondGroupWithoutThePushChannel)
{
    EnableLiveQuery(LiveQuery::Level0);
    environment.Make(0);
    StoreCredentialsRegistration(environment);
    ASSERT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "ok");
    EXPECT_TRUE(environment.engine->IsSecondGroupStarted());
    // Expects the wait to run out. The count of openings also catches a channel that opened and
    // closed again, which the state read afterwards wouldn't show.
    EXPECT_FALSE(WaitUntil([&] { return environment.service.Standin().Push().Openings() > 0; }, 300ms));
    EXPECT_EQ(environment.engine->GetPushClient()->GetState(), 0);
}

TEST_F(SyncEngine, ARegisteredClientWithTokensConnectsThePushChannelToTheStandin)
{
    EnableLiveQuery(LiveQuery::Level0);
    environment.Make(0);
    environment.SignInAndRegister();
    // Registration starts the scheduler, whose first list download borrows a pooled connection and
    // signs it in, rotating its stored token; the process ends only when every connection is back,
    // as a process that stops mid-sign-in may leave a token the service has already replaced.
    const size_t poolSize = DataSyncConfiguration::GetInstance()
                                ->GetServiceConnectionSettings()
                                ->GetConnectionPoolSettings()
                                ->GetDefaultSize();
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool listed = false;
            for (const RecordedRequest &request : environment.service.Standin().Requests())
                listed |= request.path.find("/datasources") != std::string::npos;
            // Both are needed: the pool can also be full before the download has borrowed from it.
            return listed && environment.engine->GetConnectionHandler()->GetPoolSize() == poolSize;
        },
        kWait));
    environment.engine->Stop();
    // Forgets the hub, the engine and the loaded configuration; what was written to the
    // environment's files and stores stays for the next Make.
    environment.Destroy();

    // A new process: the stored registration and tokens are all it has.
    EnableLiveQuery(LiveQuery::Level0);
    environment.Make(0);
    ASSERT_TRUE(environment.engine->IsClientRegistered());
    // Taken before Start, because registering may already have opened the channel in the first
    // process.
    const size_t openings = environment.service.Standin().Push().Openings();
    ASSERT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "ok");
    ASSERT_TRUE(WaitForPushConnected(*environment.engine));
    EXPECT_EQ(environment.service.Standin().Push().Openings(), openings + 1);
    bool connectSeen = false;
    // Searches the raw text, so it depends on the spaces the client writes around the colon in
    // "agent" : "client".
    for (const CorStandin::PushFrame &frame : environment.service.Standin().Push().Frames())
        connectSeen |= frame.payload.find("\"CONNECT\"") != std::string::npos &&
            frame.payload.find("\"agent\" : \"client\"") != std::string::npos;
    EXPECT_TRUE(connectSeen);

    environment.engine->Stop();
    EXPECT_TRUE(WaitUntil([&] { return environment.service.Standin().Push().OpenConnectionCount() == 0; }, kWait));
}

TEST_F(SyncEngine, RegisteringAgainWhileTheSecondGroupRunsIgnoresItsAlreadyStarted)
{
    environment.Make(0);
    environment.SignInAndRegister();
    // No Start was called: registering alone starts the second group in mode 0.
    ASSERT_TRUE(environment.engine->IsSecondGroupStarted());
    ScriptedDialog dialog;
    const std::shared_ptr<SAMLConnection> saml = environment.engine->SignIn(TString(u"client-2"), TString(), &dialog,
        [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) { return true; });
    // The second group is still running from the first registration; its already-started error
    // must not come out of this call.
    EXPECT_EQ(OutcomeOf([&] { environment.engine->RegisterClient(*saml->GetConnection(), true); }), "ok");
    EXPECT_TRUE(environment.engine->IsSecondGroupStarted());
}

TEST_F(SyncEngine, UnregisteringWritesTheConfigurationWithoutDataSourceSettingsBeforeTheServiceForgetsTheClient)
{
    environment.Make(0);
    environment.SignInAndRegister();
    environment.engine->GetDataSourceHandler()->SetDataSourceFilePath(TString(u"orders"), TPath(u"/data/orders.csv"));
    DataSyncConfiguration::GetInstance()->Save();
    const std::filesystem::path file = GetConfigurationFilePath().StdPath();
    // Proves that the path was in the file to begin with, or its absence later would prove
    // nothing.
    ASSERT_NE(CorTest::ReadFile(file).find("orders.csv"), std::string::npos);

    auto fileAtUnregister = std::make_shared<std::string>();
    environment.service.Standin().ScriptHandler(
        "DELETE", kRest + "/sites/*/remoteagents/*", [file, fileAtUnregister](const RecordedRequest &) {
            *fileAtUnregister = CorTest::ReadFile(file);
            ScriptedReply reply;
            reply.status = 204;
            return reply;
        });
    ASSERT_EQ(OutcomeOf([&] { environment.engine->UnregisterClient(); }), "ok");
    ASSERT_FALSE(fileAtUnregister->empty()) << "the service was not asked";
    EXPECT_EQ(fileAtUnregister->find("orders"), std::string::npos) << *fileAtUnregister;
    EXPECT_TRUE(DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings()->GetDataSources()->empty());
}

TEST_F(SyncEngine, EachForwardedOperationReachesItsComponent)
{
    environment.Make(0);
    ASSERT_EQ(OutcomeOf([&] { environment.engine->Start(); }), "ok");
    environment.SignInAndRegister();
    environment.Publish("orders", CorTest::PlainDefinition());
    CorTest::ScriptedExtractAction extract;
    CorStandin::WorkflowState workflow;
    workflow.id = "wf-1";
    environment.service.Standin().Model().SetWorkflow(workflow);
    DataSyncClient &engine = *environment.engine;

    struct Case
    {
        const char *name;
        std::function<void()> call;
        std::string method;
        std::string path;
    };
    // The rows build on each other: the download brings in orders, which the refresh uses, and
    // auto start is switched on before it is switched off. The monitor comes last, as it goes on
    // sending GETs to the path that the status row counts.
    const Case cases[] = {
        {"initiate workflow", [&] { engine.InitiateWorkflow(TString(u"wf-1")); }, "POST", kAgent + "/workflow/wf-1"},
        {"workflow status",
            [&] {
                const auto [status, pollRate] = engine.GetWorkflowStatus(TString(u"wf-1"));
                EXPECT_EQ(status, 1u);
                EXPECT_EQ(pollRate.total_milliseconds(), 1000);
            },
            "GET", kAgent + "/workflow/wf-1"},
        {"download data sources",
            [&] {
                engine.DownloadDataSources();
                EXPECT_TRUE(engine.GetDataSourceHandler()->GetDataSources()->Get(TString(u"orders")));
            },
            "GET", kAgent + "/datasources"},
        {"refresh data source",
            [&] {
                engine.GetDataSourceHandler()->SaveDataSourceCredentials(
                    TString(u"orders"), Credentials(u"reporter", u"s3cret"));
                EXPECT_EQ(engine.RefreshDataSource(TString(u"orders"), 1, Duration(0, 0, 30)), 7u);
                // In a lambda ASSERT leaves just the lambda, which is enough to keep Calls()[0]
                // from being read on an empty list.
                ASSERT_EQ(extract.Calls().size(), 1u);
                EXPECT_EQ(extract.Calls()[0].refreshType, 1);
            },
            "POST", kAgent + "/datasources/orders/refresh-report"},
        {"sites",
            [&] {
                const auto sites = engine.GetSites(
                    CorTest::ServiceEnvironment::DemoCredentialsLogin(u"client")->GetAuthorization()->Clone());
                EXPECT_TRUE(sites);
            },
            "GET", kRest + "/sites/"},
        {"enable auto start",
            [&] {
                engine.EnableAutoStart();
                EXPECT_TRUE(AutoStartRegistered());
            },
            "", ""},
        {"disable auto start",
            [&] {
                engine.DisableAutoStart();
                EXPECT_FALSE(AutoStartRegistered());
            },
            "", ""},
        {"monitor workflow", [&] { engine.StartMonitoringWorkflow(TString(u"wf-1")); }, "", ""},
    };
    for (const Case &row : cases) {
        // Rows with an empty method have no request to count; their check is in the call itself,
        // or for the monitor after the loop.
        const size_t before = row.method.empty() ? 0 : CountRequests(environment, row.method, row.path);
        ASSERT_EQ(OutcomeOf(row.call), "ok") << row.name;
        if (!row.method.empty()) {
            EXPECT_EQ(CountRequests(environment, row.method, row.path), before + 1) << row.name;
        }
    }

    // The workflow monitor runs with the first group and polls the workflow added.
    const size_t polls = CountRequests(environment, "GET", kAgent + "/workflow/wf-1");
    // polls is taken after the loop, so the status row's own GET isn't mistaken for the monitor's.
    EXPECT_TRUE(WaitUntil([&] { return CountRequests(environment, "GET", kAgent + "/workflow/wf-1") > polls; }, kWait));

    // Signing out keeps the registration's record out of the pool and the saved data-source
    // credentials in the store.
    ASSERT_EQ(OutcomeOf([&] { engine.Logout(); }), "ok");
    EXPECT_FALSE(engine.GetConnectionHandler()->HasPool());
    EXPECT_FALSE(engine.IsClientRegistered());
}

TEST_F(SyncEngine, DestructionStopsTheWorkgroupStartableWhileBothGroupsStillRun)
{
    environment.Make(0);
    environment.engine->Start();
    environment.SignInAndRegister();
    ASSERT_TRUE(environment.engine->IsSecondGroupStarted());
    // Destroys the engine without a Stop first, so the groups are still running when the workgroup
    // startable notes their state.
    environment.Destroy();
    EXPECT_EQ(environment.workgroup->stops, 1);
    EXPECT_TRUE(environment.workgroup->firstGroupRanAtStop);
    EXPECT_TRUE(environment.workgroup->secondGroupRanAtStop);
}

TEST_F(SyncEngine, AProxyPasswordInTheConfigurationFileSurvivesTheFilesNextSaveAndANewProcess)
{
    const std::filesystem::path file = GetConfigurationFilePath().StdPath();
    std::string text = CorTest::ReadFile(file);
    const std::string proxy = R"("proxyServer": {"serverName": "127.0.0.1", "serverPort": 9, "protocol": "HTTP", )"
                              R"("userName": "proxy-user", "userPassword": "proxy-SECRET-77"}, )";
    const size_t settings = text.find("\"serviceConnectionSettings\"");
    ASSERT_NE(settings, std::string::npos) << text;
    // Goes in right behind the brace that opens the section, as its first member; that is why the
    // proxy text ends with a comma, with the section's other members following it.
    text.insert(text.find('{', settings) + 1, proxy);
    CorTest::WriteFile(file, text);
    // A configuration loaded before the edit doesn't have it; forgetting that one makes the next
    // GetInstance read the file.
    DataSyncConfiguration::SetProxyPasswordStore(nullptr);
    DataSyncConfiguration::ResetInstanceForTesting();

    // Goes through GetInstance at every call, since Destroy drops the instance and a kept pointer
    // would show the old one.
    const auto password = [] {
        return DataSyncConfiguration::GetInstance()
            ->GetServiceConnectionSettings()
            ->GetProxyServer()
            ->GetUserPassword()
            .Get()
            .toUtf8();
    };
    environment.Make(0);
    EXPECT_EQ(password(), "proxy-SECRET-77");
    DataSyncConfiguration::GetInstance()->Save();
    // After a save the password is no longer in the file, so the value read in the new process
    // below must come from outside it.
    EXPECT_EQ(CorTest::ReadFile(file).find("proxy-SECRET-77"), std::string::npos) << "the file holds the password";

    environment.Destroy();
    environment.Make(0);
    EXPECT_EQ(password(), "proxy-SECRET-77") << "the next save lost the password";
}

TEST_F(SyncEngine, SigningOutWithDeletionRemovesThisClientsCredentialsOfAUriWithUnderscores)
{
    environment.Make(0);
    environment.SignInAndRegister();
    environment.Publish("sales_2024", CorTest::PlainDefinition());
    environment.engine->DownloadDataSources();
    const std::shared_ptr<DataSourceHandler> handler = environment.engine->GetDataSourceHandler();
    const DataConnectionID leaf(TString(u"leaf"), TString());
    handler->SaveDataSourceCredentials(TString(u"sales_2024"), Credentials(u"u", u"p"));
    handler->SaveConnectionCredentials(TString(u"sales_2024"), leaf, Credentials(u"u", u"p"));
    const std::shared_ptr<SecureStorage> storage = environment.engine->GetSecureStorage();
    const TString loginKey = storage->GetLoginKey();
    const TString targets[] = {storage->DataSourceTarget(loginKey, TString(u"sales_2024")),
        storage->DataConnectionTarget(loginKey, TString(u"sales_2024"), leaf)};
    // Another client whose name begins with this one's: "client_x" over "client", URI "other".
    const TString foreign = storage->DataSourceTarget(loginKey + TString(u"_x"), TString(u"other"));
    // Its key begins with the whole login key, so a deletion that matched on that prefix alone
    // would take this record along, and the check on it below would fail.
    storage->WriteCredential(foreign, TString(u"u"), TString(u"p"));

    SecureStorage::CredentialPtr record;
    for (const TString &target : targets) {
        // Proves that the records exist before the sign-out; otherwise their absence afterwards
        // would say nothing.
        ASSERT_TRUE(storage->ReadCredential(target, record)) << target.toUtf8();
    }
    ASSERT_EQ(OutcomeOf([&] { environment.engine->LogOutAndUnregister(); }), "ok");
    for (const TString &target : targets)
        EXPECT_FALSE(storage->ReadCredential(target, record)) << target.toUtf8();
    EXPECT_TRUE(storage->ReadCredential(foreign, record)) << "another client's record went";
    EXPECT_FALSE(environment.engine->IsClientRegistered());
}

TEST_F(SyncEngine, ACredentialSavedThroughTheHandlerTurnsAConnectionsFlagsFrom4To12)
{
    environment.Make(0);
    environment.SignInAndRegister();
    environment.Publish("combined", CorTest::FederatedDefinition({"sales", "budget"}));
    environment.engine->DownloadDataSources();
    const std::shared_ptr<DataSourceHandler> handler = environment.engine->GetDataSourceHandler();
    // The same definition object is asked before and after the save, so the change has to come
    // through the reset, not through a fresh load.
    const std::shared_ptr<DataSourceDefinition> definition = handler->GetDefinition(TString(u"combined"));
    ASSERT_TRUE(definition);
    ASSERT_EQ(definition->GetConnections().size(), 2u);
    EXPECT_EQ(definition->GetConnections()[0]->GetAuthenticationFlags(), 4u);

    handler->SaveConnectionCredentials(
        TString(u"combined"), DataConnectionID(TString(u"sales"), TString()), Credentials(u"s", u"sp"));
    // The flags are kept once computed; without this reset the first connection would still answer
    // 4.
    handler->ResetDefinitionFlags(TString(u"combined"));
    EXPECT_EQ(definition->GetConnections()[0]->GetAuthenticationFlags(), 12u);
    // The save names sales alone: its flags go from 4 to 4 + 8 = 12, and budget keeps 4.
    EXPECT_EQ(definition->GetConnections()[1]->GetAuthenticationFlags(), 4u);
}

} // namespace
