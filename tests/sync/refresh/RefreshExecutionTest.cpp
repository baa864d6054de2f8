/*
 * Drives refreshes whose extract step is scripted, so a test decides how the step ends and then
 * examines what the handler makes of it. The fixture publishes one source, "orders", with a stored
 * login. A failing test scripts a throw, starts the refresh through Failure() and inspects the
 * refresh error carried by the exception it gets back. Succeeding runs are judged by the recorded
 * calls of the scripted action, the log and the number of definition downloads. The last test
 * covers the text rules for error types on their own, without an environment.
 */
#include "sync/refresh/WorkgroupDataSourceHandler.h"

#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/ConnectionValidatorException.h"
#include "sync/refresh/ConnectionValidators.h"
#include "sync/refresh/RefreshFailureMapping.h"

#include "tests/sync/refresh/RefreshTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorTest::RefreshEnvironment;
using CorTest::ScriptedExtractAction;

// Must stay equal to the URI that SetUp publishes, as the tests refresh through this constant.
const TString kUri(u"orders");

// Makes a platform failure with a chosen error type. The connection name stays empty for failures
// that stand for a whole source, and is set where a test looks at failures per connection.
DataSourceException PlatformFailure(const char *text, int type, const char *connectionName = "")
{
    DataSourceException exception(TString::fromUtf8(text), type);
    exception.SetConnectionName(TString::fromUtf8(connectionName));
    return exception;
}

class RefreshExecutionTest : public ::testing::Test
{
protected:
    // Runs before each test of the fixture. The login is stored up front so that a refresh gets as
    // far as the scripted action and does not fail earlier for want of credentials.
    void SetUp() override
    {
        environment.Publish("orders", CorTest::PlainDefinition());
        environment.StoreCredentials("orders", "reporter", "s3cret");
    }

    // The refresh's outcome: "ok <result>" or "<category>/<code-less type> <message>" of the refresh
    // error it carries.
    DataSourceRefreshException Failure(bool scheduled = false)
    {
        try {
            // Only the refresh exception is caught. Any other type leaves this helper and fails
            // the test that called it.
            environment.dataSources->RefreshDataSource(kUri, 0, Duration(0, 0, 30), scheduled);
        } catch (const DataSourceRefreshException &exception) {
            return exception;
        }
        ADD_FAILURE() << "the refresh did not fail as a refresh";
        // Satisfies the return type after the test has already been marked as failed; the callers'
        // checks then see no real refresh error.
        return DataSourceRefreshException(0, TString());
    }

    RefreshEnvironment environment;
};

TEST_F(RefreshExecutionTest, EachKindOfFailureBecomesARefreshErrorOfItsType)
{
    using Thrower = std::function<void()>;
    struct Case
    {
        const char *name;
        Thrower thrower;
        uint32_t errorType;
        // Looked for directly behind the fixed prefix of the message, so it has to be the
        // beginning of the reason and not just some part of it.
        std::string messagePart;
        int connectionErrors;
    };
    // The table covers the mapping by exception kind first and by text second. A connection
    // exception takes the inner failure's type 0, a federated failure gives 48 whatever its parts
    // say, and a data source failure keeps its 7. Plain platform exceptions are sorted by wording:
    // permissions 20, path 47, anything else 4. Where both phrases occur, 20 wins.
    const Case cases[] = {
        {"connection exception with a platform failure inside",
            [] {
                DataSourceConnectionException failure(15, TString(u"outer"));
                failure.SetConnectionName(TString(u"orders.leaf"));
                // The inner failure supplies both the type and the text of the result: 0 and
                // "password authentication failed", not 15 and "outer". The outer exception's
                // connection name is why one connection error is expected.
                failure.SetInnerException(PlatformFailure("password authentication failed", 0));
                throw failure;
            },
            0, "password authentication failed", 1},
        {"validator refusal", [] { throw ConnectionValidatorException(TString(u"two tables")); }, 5, "two tables", 0},
        {"several failed connections",
            [] {
                FederatedDataSourceException failure(TString(u"2 connections failed"));
                // The two parts carry types 3 and 1, and neither becomes the type of the whole,
                // which is 48. They survive as the two connection errors.
                failure.AddFailedConnectionException(PlatformFailure("first down", 3, "a"));
                failure.AddFailedConnectionException(PlatformFailure("second down", 1, "b"));
                throw failure;
            },
            48, "2 connections failed", 2},
        {"data source failure keeps its type", [] { throw PlatformFailure("driver missing", 7); }, 7, "driver missing",
            0},
        {"permission text", [] { throw CorvaneException(TString(u"Not enough permissions on table")); }, 20,
            "Not enough permissions", 0},
        {"path text in lower case", [] { throw CorvaneException(TString(u"path does not exist: /x")); }, 47,
            "path does not exist", 0},
        {"both texts: permissions first",
            [] { throw CorvaneException(TString(u"PATH DOES NOT EXIST, NOT ENOUGH PERMISSIONS")); }, 20,
            "PATH DOES NOT EXIST", 0},
        {"other platform text", [] { throw CorvaneException(TString(u"disk full")); }, 4, "disk full", 0},
        // The service's words are the reason; a failure to connect to it has a type of its own.
        {"sync failure of the upload", [] { throw DataSyncException(0, TString(u"no pool")); }, 4, "no pool", 0},
        {"service not reached at the upload", [] { throw DataSyncException(11, TString(u"refused")); },
            RefreshFailureMapping::kServiceUnreachableType, "refused", 0},
        {"no known kind", [] { throw 42; }, 4, "Unexpected error", 0},
    };
    // All cases share one environment, so anything a failed refresh left registered or locked
    // would disturb the next round.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        environment.extract.Script({ScriptedExtractAction::FailWith(c.thrower)});
        const DataSourceRefreshException failure = Failure();
        // Category 15 marks a failed refresh of any cause; the cause itself is told by the refresh
        // error's type.
        EXPECT_EQ(failure.GetCategory(), 15u);
        EXPECT_NE(failure.GetMessage().toUtf8().find(
                      "Failed to refresh data source: orders due to the following error: " + c.messagePart),
            std::string::npos)
            << failure.GetMessage().toUtf8();
        // An assertion and not an expectation, because the following lines dereference the refresh
        // error.
        ASSERT_TRUE(failure.GetRefreshError());
        EXPECT_EQ(failure.GetRefreshError()->GetErrorType(), c.errorType);
        EXPECT_EQ(failure.GetRefreshError()->GetConnectionErrorCount(), c.connectionErrors);
        EXPECT_EQ(failure.GetRefreshError()->GetDataSourceName(), TString(u"orders name"));
        // The handler keeps it, the validators are the platform's again and task 5 is free.
        EXPECT_EQ(environment.dataSources->GetRefreshError(kUri), failure.GetRefreshError());
        // During a refresh the handler puts its own validation method into this process-wide
        // table. Leaving it there would send later, unrelated connections through the refresh's
        // validator.
        EXPECT_NE(*ValidatingConnector::sValidationMethods.FindOrDefault(TString(PostgreSQLConstants::valueClassAttr)),
            &ConnectionValidators::ValidateDatabaseConnection);
        EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::DataServer));
        // Recorded while the scripted action ran: the refresh held its guard at that moment, even
        // though it has let it go by now.
        EXPECT_TRUE(environment.extract.Calls().back().guardHeld);
    }
}

TEST_F(RefreshExecutionTest, SeveralFailedConnectionsAreReportedInThePlatformsOrder)
{
    environment.extract.Script({ScriptedExtractAction::FailWith([] {
        FederatedDataSourceException failure(TString(u"3 failed"));
        // The order c, a, b is neither ascending nor descending, so any sorting on the way to the
        // refresh error would show.
        for (const char *name : {"c", "a", "b"})
            failure.AddFailedConnectionException(PlatformFailure(name, 3, name));
        throw failure;
    })});
    const auto refreshError = Failure().GetRefreshError();
    ASSERT_EQ(refreshError->GetConnectionErrorCount(), 3);
    EXPECT_EQ(refreshError->GetConnectionError(0)->GetConnection().GetName(), TString(u"c"));
    EXPECT_EQ(refreshError->GetConnectionError(1)->GetConnection().GetName(), TString(u"a"));
    EXPECT_EQ(refreshError->GetConnectionError(2)->GetConnection().GetName(), TString(u"b"));
}

TEST_F(RefreshExecutionTest, AConnectionFailureWithoutAPlatformFailureInsideLeavesAsThePlatformsOwn)
{
    environment.extract.Script({ScriptedExtractAction::FailWith([] {
        DataSourceConnectionException failure(15, TString(u"outer"));
        // The inner exception is a plain CorvaneException and not a data source failure. The
        // handler has no error type to take from it, so no refresh error is made and the inner
        // exception itself reaches the caller.
        failure.SetInnerException(CorvaneException(TString(u"socket closed")));
        throw failure;
    })});
    try {
        environment.dataSources->RefreshDataSource(kUri, 0, Duration(0, 0, 30), false);
        FAIL() << "no failure";
    } catch (const DataSyncException &) {
        // This handler stands ahead of the one for CorvaneException, so a failure that was mapped
        // after all is reported as such and does not reach the checks below.
        FAIL() << "mapped as a sync failure";
    } catch (const CorvaneException &exception) {
        EXPECT_EQ(exception.GetConcatenatedMessages(), TString(u"socket closed"));
        // typeid on a reference gives the dynamic type, so a derived exception that merely carries
        // the same text would be noticed.
        EXPECT_EQ(typeid(exception), typeid(CorvaneException));
    }
}

TEST_F(RefreshExecutionTest, TheRefreshTypeAndItsKindReachTheActionAndTheLog)
{
    struct Case
    {
        uint32_t refreshType;
        bool scheduled;
        int extractType;
        const char *word;
    };
    // Refresh type 0 reaches the action as 0, while 1, 2 and 7 all become 1. The word in the log
    // depends on the `scheduled` flag alone: type 2 with the flag set still logs "Scheduled".
    const Case cases[] = {
        {0, true, 0, "Scheduled"}, {1, false, 1, "Forced"}, {2, true, 1, "Scheduled"}, {7, false, 1, "Forced"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refreshType);
        environment.Log();
        environment.dataSources->RefreshDataSource(kUri, c.refreshType, Duration(0, 0, 30), c.scheduled);
        EXPECT_EQ(environment.extract.Calls().back().refreshType, c.extractType);
        const std::string log = environment.Log().Text();
        // The three lines mark the start, the moment before the upload and the end, so together
        // they show that the chosen word is kept through the whole run.
        for (const std::string &line : {std::string(c.word) + " refresh of data source orders is started",
                 std::string(c.word) + " refresh of data source orders - extract is about to upload to server",
                 std::string(c.word) + " refresh of data source orders is done"})
            EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(RefreshExecutionTest, ARefreshDownloadsTheDefinitionAgainAndASuccessForgetsTheStoredError)
{
    const std::shared_ptr<DataSourceDefinition> cached = environment.dataSources->GetDefinition(kUri);
    // Plants an error beforehand; otherwise its absence after the successful refresh would prove
    // nothing.
    environment.dataSources->SetRefreshError(kUri, std::make_shared<DataSourceRefreshError>());
    const auto definitionDownloads = [this] {
        size_t count = 0;
        for (const auto &request : environment.Standin().Requests())
            count += request.path.find("/definition") != std::string::npos;
        return count;
    };
    const size_t before = definitionDownloads();
    // Asking for the definition answers from the cache and sends no request. Only the refresh
    // below adds a download, and it adds exactly one.
    EXPECT_EQ(environment.dataSources->GetDefinition(kUri), cached);
    EXPECT_EQ(definitionDownloads(), before);

    EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(kUri, 0, Duration(0, 0, 30)), 7u);
    EXPECT_EQ(definitionDownloads(), before + 1);
    EXPECT_FALSE(environment.dataSources->GetRefreshError(kUri));
    const auto call = environment.extract.Calls().back();
    EXPECT_TRUE(call.guardHeld);
    EXPECT_TRUE(call.uploaded);
    EXPECT_EQ(call.credentialsSeen, std::vector<std::string>{"reporter/s3cret"});
    // The refresh's resources are gone once it is over.
    AttributeMap attributes;
    // Started with an empty map, the call adds the credentials registered for a refresh. The map
    // staying empty shows that no login remains registered.
    ConnectionValidators::ApplyConnectionCredentials(attributes);
    EXPECT_TRUE(attributes.empty());
}

// Tests the mapping function by itself, so it needs neither the fixture nor a refresh.
TEST(RefreshFailureMapping, TextRulesTestPermissionsBeforePathsInAnyCase)
{
    struct Case
    {
        const char16_t *text;
        uint32_t type;
    };
    // Case is ignored and the phrase may stand anywhere in the text, but it must be complete:
    // "permissions" alone falls through to 4, as does an empty text. With both phrases present the
    // answer is 20, even though the path comes first in the text.
    const Case cases[] = {{u"Not enough permissions", 20}, {u"not enough PERMISSIONS here", 20},
        {u"Path does not exist", 47}, {u"x path DOES not exist y", 47},
        {u"Path does not exist; Not enough permissions", 20}, {u"permissions", 4}, {u"", 4}};
    for (const Case &c : cases)
        EXPECT_EQ(RefreshFailureMapping::ErrorTypeFromText(TString(c.text)), c.type) << TString(c.text).toUtf8();
}

} // namespace
