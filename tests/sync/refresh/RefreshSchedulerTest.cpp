#include "sync/refresh/DataSourceRefreshManager.h"

#include "platform/corcore/CancelMgr.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/registration/ClientRegistrationHandler.h"

#include "tests/sync/definitions/DefinitionTestSupport.h"
#include "tests/sync/refresh/RefreshTestSupport.h"

#include <gtest/gtest.h>

#include <boost/thread/exceptions.hpp>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace VizoRuze;
using CorTest::RefreshEnvironment;
using CorTest::ScriptedExtractAction;
using Signals = std::vector<std::string>;

// The real registration state, with failures of any kind injected into the scheduler's own calls.
class FlakyRegistration : public ClientRegistrationHandler
{
public:
    using ClientRegistrationHandler::ClientRegistrationHandler;
    // A call uses up one queued failure from the front and throws it before the real answer is
    // looked up; once the queue is empty the base class answers. The failure is copied out under
    // the lock and run after its release, since the test's thread fills the same queue.
    bool IsClientRegistered() override
    {
        std::function<void()> failure;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failures.empty()) {
                failure = failures.front();
                failures.erase(failures.begin());
            }
        }
        if (failure)
            failure();
        return ClientRegistrationHandler::IsClientRegistered();
    }
    std::mutex mutex;
    std::vector<std::function<void()>> failures;
};

class RefreshSchedulerTest : public ::testing::Test
{
protected:
    RefreshSchedulerTest()
        : registration(std::make_shared<FlakyRegistration>(environment.handler, environment.proxy))
        , scheduler(std::make_unique<DataSourceRefreshManager>(environment.dataSources, registration))
    {
        // Zero lets one check follow another without a pause. The settings object is a shared
        // instance, so a value set by one test would otherwise carry over to the next.
        DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings()->SetCheckRefreshDataSourcesInterval(
            Duration(0, 0, 0));
    }
    ~RefreshSchedulerTest() override
    {
        // Runs before the members are destroyed, also when an ASSERT left the test early, so the
        // worker can't outlive the objects it uses.
        if (scheduler->IsRunning())
            scheduler->Stop();
    }

    size_t ListDownloads()
    {
        size_t count = 0;
        // Counts GET requests whose path ends in "/datasources", which is 12 characters long. The
        // length test comes first because size() - 12 would wrap around for a shorter path.
        for (const auto &request : environment.Standin().Requests())
            count += request.method == "GET" && request.path.size() > 12 &&
                request.path.compare(request.path.size() - 12, 12, "/datasources") == 0;
        return count;
    }

    // Polls a state, bounded in time.
    static bool WaitUntil(const std::function<bool()> &state)
    {
        // The state is tested before the clock, so one that turns true during the last sleep still
        // counts. Qt events are not processed here, so a wait for a refresh signal has to use
        // WaitForSignal.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!state()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Declaration order matters: registration and scheduler are built from parts of the
    // environment and must be destroyed before it.
    RefreshEnvironment environment;
    std::shared_ptr<FlakyRegistration> registration;
    std::unique_ptr<DataSourceRefreshManager> scheduler;
};

TEST_F(RefreshSchedulerTest, OneCheckTakesTheFirstDataSourceOnlyWhenItIsDueAndMayBeRefreshed)
{
    CorTest::RegisterFixtureClasses();
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool attempted;
        Signals signals;
        std::string firstAfter; // the URI first in the list after the check
    };
    // dueIn is in seconds from now; a negative value makes the data source overdue, and the one
    // due longest comes first in the list.
    const auto publishWithCredentials = [this](const char *uri, int dueIn) {
        environment.Publish(uri, CorTest::PlainDefinition(), dueIn);
        environment.StoreCredentials(uri, "u", "p");
    };
    // A check deals with one entry. With nocreds due at -120 and stored at -60, nocreds is taken
    // and skipped, the check returns false and stored isn't refreshed, but it is now first. The
    // number after "skipped" is the reason's enum value: 2 for missing credentials, 1 for the
    // missing file.
    const Case cases[] = {
        {"empty list", [] {}, false, {}, ""},
        {"not yet due", [&] { publishWithCredentials("later", 3600); }, false, {}, "later"},
        {"due now", [&] { publishWithCredentials("now", 0); }, true, {"started now", "completed now"}, ""},
        {"credentials not stored: skipped and moved behind",
            [&] {
                environment.Publish("nocreds", CorTest::PlainDefinition(), -120);
                publishWithCredentials("stored", -60);
            },
            false, {"skipped nocreds 2"}, "stored"},
        {"file source in path error with its file missing",
            [&] {
                // No credentials are stored for either file source, yet file2 completes, so this
                // class doesn't require them. What separates the two is the recorded error: only
                // the entry marked with it has its file checked.
                environment.Publish("file", CorTest::PlainDefinition("cortest-file"), -60, "cortest-file");
                auto published = *environment.Standin().Model().FindDataSourceByUri(CorStandin::Demo::kSiteUri, "file");
                published.inErrorState = true;
                published.errorServerCode = 47;
                published.errorAt = published.lastPublishedAt;
                environment.Standin().Model().AddDataSource(published);
            },
            false, {"skipped file 1"}, "file"},
        {"file source without path error: no path check",
            [&] { environment.Publish("file2", CorTest::PlainDefinition("cortest-file"), -60, "cortest-file"); }, true,
            {"started file2", "completed file2"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's data sources; otherwise they would be downloaded again
        // and could be first in the list.
        for (const std::string &uri : environment.Standin().Model().AssignedUris(CorStandin::Demo::kSiteUri, "client"))
            environment.Standin().Model().UnassignDataSource(CorStandin::Demo::kSiteUri, "client", uri);
        c.arrange();
        environment.dataSources->DownloadDataSources();
        environment.TakeRefreshSignals();
        EXPECT_EQ(scheduler->CheckRefreshDataSources(), c.attempted);
        if (!c.signals.empty()) {
            EXPECT_TRUE(environment.WaitForSignal(c.signals.back()));
        }
        EXPECT_EQ(environment.TakeRefreshSignals(), c.signals);
        if (!c.firstAfter.empty()) {
            EXPECT_EQ(environment.dataSources->GetDataSources()->GetFirst()->GetUri().toUtf8(), c.firstAfter);
        }
    }
}

TEST_F(RefreshSchedulerTest, AClientThatIsNotRegisteredNeitherDownloadsNorRefreshes)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.StoreCredentials("orders", "u", "p");
    environment.dataSources->DownloadDataSources();
    // The login goes only after the download, so a due data source is already in the list and the
    // missing login is the one thing left to hold the scheduler back.
    environment.storage->DeleteLogin();
    const size_t downloads = ListDownloads();
    EXPECT_FALSE(scheduler->DownloadDataSources());
    EXPECT_FALSE(scheduler->CheckRefreshDataSources());
    EXPECT_EQ(ListDownloads(), downloads);
    EXPECT_TRUE(environment.extract.Calls().empty());
    const std::string log = environment.Log().Text();
    EXPECT_NE(log.find("Skipping the download process of the data sources since the client is not logged-in."),
        std::string::npos);
    EXPECT_NE(log.find("Skipping the refresh process of the next scheduled data source because the client is not "
                       "logged-in."),
        std::string::npos);
}

TEST_F(RefreshSchedulerTest, StartDownloadsAndRefreshesAtOnceAndAFailedRefreshLeavesTheScheduleRunning)
{
    environment.Publish("first", CorTest::PlainDefinition(), -120);
    environment.Publish("second", CorTest::PlainDefinition(), -60);
    environment.StoreCredentials("first", "u", "p");
    environment.StoreCredentials("second", "u", "p");
    // The data source due longest fails first with the unmapped exception, then the second with a
    // const char*, which no handler for an exception class can catch. Both must end in a failed
    // signal with category 15, and the third call succeeds.
    environment.extract.Script({ScriptedExtractAction::FailWith([] {
                                    DataSourceConnectionException failure(15, TString(u"outer"));
                                    failure.SetInnerException(CorvaneException(TString(u"unmapped")));
                                    throw failure;
                                }),
        ScriptedExtractAction::FailWith([] { throw "a thrown pointer"; }), ScriptedExtractAction::Succeed()});
    scheduler->Start();
    EXPECT_TRUE(environment.WaitForSignal("failed first 15"));
    EXPECT_TRUE(environment.WaitForSignal("failed second 15"));
    bool completed = false;
    // Either data source may be the one that succeeds. A signal stays in the record once seen, so
    // waiting for the two in turn misses nothing; with 30 seconds per wait the loop gives up after
    // about 120.
    for (int attempt = 0; attempt < 2 && !completed; ++attempt)
        completed = environment.WaitForSignal("completed first") || environment.WaitForSignal("completed second");
    EXPECT_TRUE(completed);
    scheduler->Stop();
    // Lower bounds, since with a zero interval the worker may do further rounds before Stop takes
    // hold.
    EXPECT_GE(environment.extract.Calls().size(), 3u);
    EXPECT_GE(ListDownloads(), 2u);
}

TEST_F(RefreshSchedulerTest, AThrownPointerOrAnInterruptionInAHandlerNoLongerEndsTheSchedule)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.StoreCredentials("orders", "u", "p");
    // The scheduler's own first download fails below, so the list is there before it starts.
    environment.dataSources->DownloadDataSources();
    {
        std::lock_guard<std::mutex> lock(registration->mutex);
        // The download and the check both draw from this queue, so which of them meets which
        // failure isn't fixed; the test only asks that each text turns up in some warning.
        // boost::thread_interrupted and the thrown pointer aren't derived from std::exception, so
        // a handler for that class would miss them.
        registration->failures = {[] { throw boost::thread_interrupted(); }, [] { throw "a thrown pointer"; },
            [] { throw std::runtime_error("standard"); }, [] { throw DataSyncException(3, TString(u"sync")); }};
    }
    scheduler->Start();
    EXPECT_TRUE(environment.WaitForSignal("completed orders"));
    scheduler->Stop();
    const auto warnings = environment.Log().Lines("warn");
    for (const char *text : {"the worker thread was interrupted", "an exception of unknown type", "standard", "sync"}) {
        bool found = false;
        for (const std::string &line : warnings)
            found = found || line.find(text) != std::string::npos;
        EXPECT_TRUE(found) << text;
    }
}

TEST_F(RefreshSchedulerTest, StopCancelsARefreshInProgressAndWaitsForIt)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.StoreCredentials("orders", "u", "p");
    std::promise<void> entered;
    std::atomic<bool> ended{false};
    // Blocks inside the refresh until the cancel event is set or the timeout runs out. ended is
    // set before ThrowIfCancelled, because that call leaves the lambda by an exception, and the
    // test reads it right after Stop to prove that Stop waited.
    environment.extract.Script({[&](ScriptedExtractAction::Context &context) -> std::int64_t {
        const std::shared_ptr<void> guard = context.guard();
        entered.set_value();
        CancelMgr::WaitForSignal(CancelMgr::GetCancelEvent(), 60000);
        ended = true;
        CancelMgr::ThrowIfCancelled();
        return 0;
    }});
    scheduler->Start();
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const size_t downloads = ListDownloads();
    scheduler->Stop();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(scheduler->IsRunning());
    // The check that ran the refresh neither downloads the list again nor re-arms.
    EXPECT_EQ(ListDownloads(), downloads);
    EXPECT_NE(environment.Log().Text().find("The DataSourceRefreshManager::CheckRefreshDataSourcesTimerCallback "
                                            "aborted because the refresh manager is not running."),
        std::string::npos);
}

// The download's sign-in is on the wire when the engine stops: the log tells of the stop, at
// information severity, and names no failure to connect.
TEST_F(RefreshSchedulerTest, AStopThatCancelsTheListDownloadsSignInIsLoggedAsTheStop)
{
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    environment.Standin().ScriptHandler("POST", std::string(CorStandin::kPlatformBasePath) + "/auth/refresh",
        [arrived](const CorStandin::RecordedRequest &) {
            CorStandin::ScriptedReply silent;
            silent.neverAnswer = true;
            arrived->store(true);
            return silent;
        });
    scheduler->Start();
    // Without this wait Stop could come before the sign-in is sent, and there would be nothing to
    // cancel.
    ASSERT_TRUE(WaitUntil([&] { return arrived->load(); }));
    scheduler->Stop();
    for (const std::string &line : environment.Log().Lines("error"))
        EXPECT_EQ(line.find("cancel"), std::string::npos) << line;
    for (const std::string &line : environment.Log().Lines("warn"))
        EXPECT_EQ(line.find("cancel"), std::string::npos) << line;
    bool toldTheStop = false;
    for (const std::string &line : environment.Log().Lines("info"))
        toldTheStop = toldTheStop ||
            (line.find("The sign-in to") != std::string::npos && line.find("was cancelled") != std::string::npos);
    EXPECT_TRUE(toldTheStop) << environment.Log().Text();
}

TEST_F(RefreshSchedulerTest, ARestartAbortsTheEarlierWaitsAndDownloadsAtOnce)
{
    // Replaces the constructor's zero: the re-armed check must still be waiting when Stop comes,
    // or there would be no wait to abort.
    DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings()->SetCheckRefreshDataSourcesInterval(
        Duration(0, 0, 60));
    scheduler->Start();
    // Both handlers have run once and wait on their re-armed timers.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string log = environment.Log().Text();
        return log.find("DownloadDataSourcesTimerCallback Ended.") != std::string::npos &&
            log.find("CheckRefreshDataSourcesTimerCallback Ended.") != std::string::npos;
    }));
    scheduler->Stop();
    const size_t beforeRestart = ListDownloads();
    scheduler->Start();
    EXPECT_TRUE(WaitUntil([&] { return ListDownloads() > beforeRestart; }));
    scheduler->Stop();
    const std::string log = environment.Log().Text();
    EXPECT_NE(log.find("The DataSourceRefreshManager::DownloadDataSourcesTimerCallback aborted as requested. This is "
                       "not an error."),
        std::string::npos);
    EXPECT_NE(log.find("The DataSourceRefreshManager::CheckRefreshDataSourcesTimerCallback aborted as requested. This "
                       "is not an error."),
        std::string::npos);
}

TEST_F(RefreshSchedulerTest, AWorkerThatFailsBeforeItIsReadyMakesStartRaise)
{
    // A separate manager whose worker throws at once. Start must carry the failure over to the
    // calling thread, as a DataSyncException of category 0 that contains the worker's message, and
    // leave the manager not running.
    DataSourceRefreshManager failing(environment.dataSources, registration,
        DataSourceRefreshManager::Seams{[] { throw CorvaneException(TString(u"no thread context")); }});
    try {
        failing.Start();
        FAIL() << "Start returned";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 0u);
        EXPECT_NE(exception.GetMessage().toUtf8().find("Failed to execute the worker thread for refreshing data "
                                                       "sources due to the following error: no thread context"),
            std::string::npos)
            << exception.GetMessage().toUtf8();
    }
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_NE(environment.Log().Text().find(
                  "Exception thrown in DataSource Refresh manager worker thread, error message is no thread context"),
        std::string::npos);
}

} // namespace
