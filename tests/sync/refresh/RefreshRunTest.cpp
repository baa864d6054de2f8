#include "sync/refresh/DataSourceHandler.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/DataSyncException.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/ConnectionValidatorException.h"
#include "sync/refresh/RefreshFailureMapping.h"

#include "tests/support/TempDir.h"
#include "tests/sync/definitions/DefinitionTestSupport.h"
#include "tests/sync/refresh/RefreshTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace VizoRuze;
using CorTest::RefreshEnvironment;
using CorTest::ScriptedExtractAction;
using Signals = std::vector<std::string>;

const Duration kWait(0, 0, 30);

class RefreshRunTest : public ::testing::Test
{
protected:
    // The data source and its credentials must be in place before the list is downloaded, and the
    // last call empties the signal record so that a test's expected sequence starts with its own
    // refresh.
    void SetUp() override
    {
        environment.Publish("orders", CorTest::PlainDefinition());
        environment.StoreCredentials("orders", "reporter", "s3cret");
        environment.dataSources->DownloadDataSources();
        environment.TakeRefreshSignals();
    }

    // Runs a forced refresh; "ok" or the failure's kind.
    std::string Refresh(const char16_t *uri = u"orders")
    {
        // The first matching handler wins, so a class derived from another has to be caught above
        // it to keep its own word and category. The unmapped connection failures further down come
        // out as "platform".
        try {
            environment.dataSources->RefreshDataSourceForced(TString(uri), 0, kWait);
            return "ok";
        } catch (const DataSourceRefreshException &exception) {
            return "refresh " + std::to_string(exception.GetCategory());
        } catch (const DataSyncException &exception) {
            return "sync " + std::to_string(exception.GetCategory());
        } catch (const CorvaneException &) {
            return "platform";
        } catch (...) {
            return "other";
        }
    }

    size_t Reports() { return environment.Standin().Model().RefreshReports().size(); }
    size_t ErrorReports() { return environment.Standin().Model().ErrorReports().size(); }

    RefreshEnvironment environment;
};

TEST_F(RefreshRunTest, ASuccessfulRunIsStartedThenCompletedAndReportedWithoutError)
{
    EXPECT_EQ(Refresh(), "ok");
    // Waiting runs the Qt event loop but leaves the signals in the record, so the next line can
    // still check the full sequence and its order.
    EXPECT_TRUE(environment.WaitForSignal("completed orders"));
    EXPECT_EQ(environment.TakeRefreshSignals(), (Signals{"started orders", "completed orders"}));
    const auto reports = environment.Standin().Model().RefreshReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].hasError);
    EXPECT_EQ(ErrorReports(), 0u);
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
}

TEST_F(RefreshRunTest, ARefreshWhileAnotherHoldsTheTaskFailsAtOnceAndSaysNothing)
{
    {
        ClientAdmin::Lock other(ClientTask::Refresh);
        try {
            environment.dataSources->RefreshScheduledDataSource(TString(u"orders"), 0, kWait);
            FAIL() << "a second refresh ran";
        } catch (const DataSourceRefreshNotAllowedException &exception) {
            EXPECT_EQ(exception.GetCategory(), 28u);
            EXPECT_EQ(exception.GetMessage().toUtf8(),
                "Cannot refresh data source: orders because another refresh task is in progress.");
        }
    }
    // The refusal comes before anything is announced: not even a "started" signal goes out, the
    // extract action isn't called and the service gets no report.
    EXPECT_TRUE(environment.TakeRefreshSignals().empty());
    EXPECT_TRUE(environment.extract.Calls().empty());
    EXPECT_EQ(Reports(), 0u);
}

// All three failures reach the caller and the listeners as category 15; the cause shows in the
// errorType sent to the service.
TEST_F(RefreshRunTest, AFailureWithARefreshErrorIsReportedTwiceAndMarksTheRecord)
{
    struct Case
    {
        const char *name;
        std::function<void()> thrower;
        std::string reportedType;
    };
    // The first exception carries type 3 and is reported with it, the validator's refusal is
    // translated to 3, and the third is built from text alone, which leads to 20.
    const Case cases[] = {
        {"platform failure", [] { throw DataSourceException(TString(u"timeout"), 3); }, "\"errorType\": 3"},
        {"validator refusal of type 5 goes out as 3", [] { throw ConnectionValidatorException(TString(u"two")); },
            "\"errorType\": 3"},
        {"permission text", [] { throw CorvaneException(TString(u"Not enough permissions")); }, "\"errorType\": 20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model keeps the reports of earlier cases, so each case is measured as a growth of
        // one: the second case starts at 1 and must end at 2.
        const size_t reportsBefore = Reports();
        const size_t errorsBefore = ErrorReports();
        environment.extract.Script({ScriptedExtractAction::FailWith(c.thrower)});
        EXPECT_EQ(Refresh(), "refresh 15");
        EXPECT_TRUE(environment.WaitForSignal("failed orders 15"));
        EXPECT_EQ(environment.TakeRefreshSignals(), (Signals{"started orders", "failed orders 15"}));
        ASSERT_EQ(ErrorReports(), errorsBefore + 1);
        EXPECT_NE(environment.Standin().Model().ErrorReports().back().body.find(c.reportedType), std::string::npos)
            << environment.Standin().Model().ErrorReports().back().body;
        ASSERT_EQ(Reports(), reportsBefore + 1);
        EXPECT_TRUE(environment.Standin().Model().RefreshReports().back().hasError);
        const auto errorData =
            environment.dataSources->GetDataSources()->Get(TString(u"orders"))->GetRefreshErrorData();
        ASSERT_TRUE(errorData);
        EXPECT_EQ(
            errorData->errorServerCode, environment.dataSources->GetRefreshError(TString(u"orders"))->GetErrorType());
    }
}

// A failure that can't be mapped to a refresh error reaches the caller as a platform exception and
// sends no report, yet the listeners still get an end for their "started" signal and the task is
// freed.
TEST_F(RefreshRunTest, AnUnmappedFailureNoLongerLeavesTheRunStartedWithoutAnEnd)
{
    struct Case
    {
        const char *name;
        std::function<void()> thrower;
        std::string outcome;
    };
    const Case cases[] = {
        {"unmapped connection failure",
            [] {
                DataSourceConnectionException failure(15, TString(u"outer"));
                failure.SetInnerException(CorvaneException(TString(u"socket closed")));
                throw failure;
            },
            "platform"},
        {"unmapped connection failure without an inner failure",
            [] { throw DataSourceConnectionException(15, TString(u"outer")); }, "platform"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        environment.extract.Script({ScriptedExtractAction::FailWith(c.thrower)});
        EXPECT_EQ(Refresh(), c.outcome);
        EXPECT_TRUE(environment.WaitForSignal("failed orders 15"));
        EXPECT_EQ(environment.TakeRefreshSignals(), (Signals{"started orders", "failed orders 15"}));
        EXPECT_EQ(Reports(), 0u);
        EXPECT_EQ(ErrorReports(), 0u);
        EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
    }
}

// The URI is unknown to the service, so the run ends before the extract action is called. The
// caller gets a DataSyncException with category 0 in place of the refresh exception with 15, and
// the failed signal carries the same 0.
TEST_F(RefreshRunTest, AFailureBeforeTheExtractRefreshSendsNoReportButTellsTheWindows)
{
    EXPECT_EQ(Refresh(u"not-published"), "sync 0");
    EXPECT_TRUE(environment.WaitForSignal("failed not-published 0"));
    EXPECT_EQ(environment.TakeRefreshSignals(), (Signals{"started not-published", "failed not-published 0"}));
    EXPECT_TRUE(environment.extract.Calls().empty());
    EXPECT_EQ(Reports(), 0u);
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(RefreshRunTest, TheValidatorsGetTheStoredCredentialsOfEachConnection)
{
    // leafNamesAsked lists the connection names for which the scripted extract asks for
    // credentials, and seen holds the answers in the same order as user/password. For the pair,
    // "sales" gives sales-user/sales-pw and "budget" gives budget-user/budget-pw, while the
    // request for the whole gives a bare "/", since two connections leave no single login to hand
    // out.
    struct Case
    {
        const char *name;
        std::vector<std::string> leaves;
        std::vector<std::string> leafNamesAsked;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        // A federated data source of one connection: its connection's credentials, for the whole.
        {"federated single", {"sales"}, {"", "sales"}, {"sales-user/sales-pw", "sales-user/sales-pw"}},
        {"federated pair", {"sales", "budget"}, {"sales", "budget", ""},
            {"sales-user/sales-pw", "budget-user/budget-pw", "/"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The URIs become fed-1 and fed-2, so credentials stored for one case can't answer for the
        // other.
        const std::string uri = std::string("fed-") + std::to_string(c.leaves.size());
        environment.Publish(uri, CorTest::FederatedDefinition(c.leaves));
        for (const std::string &leaf : c.leaves)
            environment.StoreConnectionCredentials(uri, leaf, leaf + "-user", leaf + "-pw");
        environment.extract.leafNames = c.leafNamesAsked;
        EXPECT_EQ(Refresh(TString::fromUtf8(uri).c_str()), "ok");
        EXPECT_EQ(environment.extract.Calls().back().credentialsSeen, c.seen);
    }
}

// In these cases the answer is true when three things meet: a failure of type 3 or 4, a connection
// of the file class and a file that isn't there. Each of the last three cases breaks one of them.
TEST_F(RefreshRunTest, OnlyAMissingFileOfAFileConnectionCountsAsAWrongPath)
{
    CorTest::RegisterFixtureClasses();
    CorTest::TempDir folder;
    const std::filesystem::path existing = folder.StdPath() / "orders.csv";
    // The temporary stream is closed at the end of this statement, so orders.csv is on disk before
    // the cases run; gone.csv, named in the definition, is never created.
    std::ofstream(existing) << "id\n1\n";
    environment.Publish("file-plain",
        CorTest::PlainDefinition("cortest-file", "directory='" + folder.StdPath().string() + "' filename='gone.csv'"));
    environment.Publish("server-plain", CorTest::PlainDefinition("cortest-server"));
    auto &handler = *environment.dataSources;
    const auto definition = [&](const char16_t *uri) { return handler.GetDefinition(TString(uri)); };
    struct Case
    {
        const char *name;
        const char16_t *uri;
        int type;
        std::string configuredPath;
        bool invalid;
    };
    const Case cases[] = {
        {"file connection, path from the definition missing", u"file-plain", 3, "", true},
        {"type 4 counts too", u"file-plain", 4, "", true},
        {"another type does not", u"file-plain", 1, "", false},
        {"configured file exists", u"file-plain", 3, existing.string(), false},
        {"server connection", u"server-plain", 3, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, even to an empty path, so that no case depends on the one before. In
        // the fourth case the configured orders.csv takes precedence over the definition's missing
        // gone.csv, which turns the answer to false.
        handler.SetDataSourceFilePath(TString(c.uri), TPath(TString::fromUtf8(c.configuredPath)));
        const DataSourceException failure(TString(u"cannot open"), c.type);
        EXPECT_EQ(DataSourceHandler::IsConnectionFilePathInvalid(
                      failure, handler, TString(c.uri), TString(u"orders name"), definition(c.uri)),
            c.invalid);
    }
}

// The stand-in stopped: a failure of the hosted service, not of the database login. The record
// names it with its own type and keeps the transport's words for the details.
TEST_F(RefreshRunTest, AServiceThatCannotBeReachedFailsTheRefreshWithItsOwnTypeNotALoginsZero)
{
    // Stopped only now, because SetUp still needs the service to download the list.
    environment.Standin().Stop();
    EXPECT_EQ(Refresh(), "refresh 15");
    EXPECT_TRUE(environment.WaitForSignal("failed orders 15"));
    const auto record = environment.dataSources->GetRefreshError(TString(u"orders"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetErrorType(), RefreshFailureMapping::kServiceUnreachableType);
    EXPECT_EQ(record->GetErrorTypeName(), TString(u"ServerUnreachable"));
    ASSERT_GT(record->GetErrorArguments().size(), 1u);
    EXPECT_FALSE(record->GetErrorArguments()[1].empty());
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));

    // Read back as the tray reads the service's record, the type stays.
    JsonHelper::Object written;
    record->ToJson(written);
    DataSourceRefreshError read;
    read.FromJson(written);
    EXPECT_EQ(read.GetErrorType(), RefreshFailureMapping::kServiceUnreachableType);
}

// A refusal of the service that states its reason keeps the reason for the row's details, where a
// failure of no known kind said only "Unexpected error".
TEST_F(RefreshRunTest, TheServicesStatedRefusalIsTheRecordsReason)
{
    const TString reason(u"The request body is larger than the stand-in accepts.");
    // The lambda refers to the local reason, which must therefore outlive the refresh below. The
    // thrown category 3 isn't passed on: the caller sees 15 and the record gets type 4, with the
    // text in argument 1, the slot that held the transport's words in the test above.
    environment.extract.Script({ScriptedExtractAction::FailWith([&reason] { throw DataSyncException(3, reason); })});
    EXPECT_EQ(Refresh(), "refresh 15");
    const auto record = environment.dataSources->GetRefreshError(TString(u"orders"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetErrorType(), 4u);
    ASSERT_GT(record->GetErrorArguments().size(), 1u);
    EXPECT_EQ(record->GetErrorArguments()[1], reason);
}

} // namespace
