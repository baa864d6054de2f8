#include "sync/remote/RemoteAgentProxy.h"

#include "sync/core/JsonHelper.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/ErrorInformation.h"
#include "sync/records/RefreshInformation.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::HandlerEnvironment;
namespace Demo = CorStandin::Demo;

const std::string kProxyRest = CorStandin::kRemoteAgentBasePath;

class RemoteAgentProxyTest : public ::testing::Test
{
protected:
    // An empty site URI makes the proxy address the default site. The login uses agent-2, to keep
    // it distinct from the fixture's agent-1.
    static ClientLoginInformation::Ptr ServiceEnvironmentLogin()
    {
        auto credentials = CorTest::ServiceEnvironment::DemoCredentialsLogin(u"agent-2");
        credentials->SetSiteUri(TString());
        return credentials;
    }

    // The sign-in comes first, because the login is taken from its connection and the proxy's
    // calls draw on the filled pool.
    void SetUp() override
    {
        saml = environment.SignInAndFillPool(u"agent-1");
        login = saml->GetConnection()->GetClientLoginInformation();
        proxy = std::make_unique<RemoteAgentProxy>(environment.handler, nullptr);
    }

    // Searches from the newest request backwards and skips those outside the REST base path. If
    // there is none, it returns an empty request, whose blank method and path then fail the
    // comparison.
    CorStandin::RecordedRequest LastRest()
    {
        const auto requests = environment.Standin().Requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->path.rfind(kProxyRest, 0) == 0)
                return *it;
        }
        return {};
    }

    HandlerEnvironment environment;
    SAMLConnection::Ptr saml;
    ClientLoginInformation::Ptr login;
    std::unique_ptr<RemoteAgentProxy> proxy;
};

TEST_F(RemoteAgentProxyTest, EachCallReachesTheServiceWithItsVerbPathQueryAndBody)
{
    const std::string agent = kProxyRest + "/sites/" + Demo::kSiteUri + "/remoteagents/agent-1";
    struct Case
    {
        const char *name;
        std::function<void()> call;
        std::string method;
        std::string path;
        std::string query;
        std::string bodyPart;
    };
    const Case cases[] = {
        {"register", [&] { proxy->RegisterAgent(login, TString(u"Europe/Berlin")); }, "POST", agent, "",
            "\"timeZoneId\": \"Europe/Berlin\""},
        {"sites", [&] { proxy->GetSites(login); }, "GET", kProxyRest + "/sites/", "", ""},
        {"data sources",
            [&] {
                std::shared_ptr<DataSourceCollection> collection;
                proxy->GetDataSources(collection, TString(u"Europe/Berlin"), nullptr);
            },
            "GET", agent + "/datasources", "timeZoneId=Europe%2fBerlin", ""},
        {"add", [&] { proxy->AddDataSource(TString::fromUtf8(Demo::kDataSourceUri)); }, "POST",
            agent + "/datasources/" + Demo::kDataSourceUri, "", ""},
        {"refresh report",
            [&] {
                RefreshInformation information;
                proxy->SendRefreshReport(information, TString::fromUtf8(Demo::kDataSourceUri));
            },
            "POST", agent + "/datasources/" + Demo::kDataSourceUri + "/refresh-report", "", "startTime"},
        {"error",
            [&] {
                ErrorInformation error;
                proxy->ReportError(error);
            },
            "POST", agent + "/error", "", "{"},
        {"start workflow", [&] { proxy->StartWorkflowWithNewConnection(TString(u"wf-1")); }, "POST",
            agent + "/workflow/wf-1", "", ""},
        {"workflow status", [&] { proxy->GetWorkflowStatusWithNewConnection(TString(u"wf-1")); }, "GET",
            agent + "/workflow/wf-1", "", ""},
        {"remove", [&] { proxy->RemoveDataSource(TString::fromUtf8(Demo::kDataSourceUri)); }, "DELETE",
            agent + "/datasources/" + Demo::kDataSourceUri, "", ""},
        {"unregister", [&] { proxy->UnregisterAgent(); }, "DELETE", agent, "", ""},
    };
    for (const Case &testCase : cases) {
        // This must stop the test, because after a failed call LastRest could return the previous
        // case's request.
        ASSERT_EQ(CorTest::OutcomeOf(testCase.call), "ok") << testCase.name;
        const auto request = LastRest();
        EXPECT_EQ(request.method, testCase.method) << testCase.name;
        EXPECT_EQ(request.path, testCase.path) << testCase.name;
        EXPECT_EQ(request.query, testCase.query) << testCase.name;
        // Searching for an empty part succeeds on any body, so the line below does the work for
        // those cases: a body must be absent exactly when no part is given.
        EXPECT_NE(request.body.find(testCase.bodyPart), std::string::npos) << testCase.name << ": " << request.body;
        EXPECT_TRUE(testCase.bodyPart.empty() == request.body.empty()) << testCase.name;
    }
}

TEST_F(RemoteAgentProxyTest, RefusesDotSegmentsBeforeSending)
{
    // URL rules collapse dot segments, so a delete of datasources/.. could end up at the agent's
    // own path, which is the unregister request. Such names must therefore fail before a request
    // is built.
    for (const char16_t *name : {u".", u".."}) {
        const size_t before = environment.Standin().RequestCount();
        EXPECT_EQ(CorTest::OutcomeOf([&] { proxy->RemoveDataSource(TString(name)); }), "error 0");
        EXPECT_EQ(CorTest::OutcomeOf([&] { proxy->StartWorkflowWithNewConnection(TString(name)); }), "error 0");
        size_t restRequests = 0;
        const auto requests = environment.Standin().Requests();
        // Looks just at what was recorded since the two calls began, and counts REST requests
        // alone, as token traffic is of no interest here.
        for (size_t index = before; index < requests.size(); ++index)
            restRequests += requests[index].path.rfind(kProxyRest, 0) == 0 ? 1 : 0;
        EXPECT_EQ(restRequests, 0u);
        // Carries a valid authorization, so that the dot name is what gets refused. The empty
        // agent list at the end of the test covers this call.
        auto renamed = std::make_shared<ClientLoginInformation>();
        renamed->SetClientName(TString(name));
        renamed->SetAuthorization(login->GetAuthorization()->Clone());
        EXPECT_EQ(CorTest::OutcomeOf([&] { proxy->RegisterAgent(renamed, TString(u"UTC")); }), "error 0");
    }
    EXPECT_TRUE(environment.Standin().Model().Agents().empty());
}

TEST_F(RemoteAgentProxyTest, ANameConflictIsItsOwnFailureOnlyForTheRegistration)
{
    environment.Log();
    // The same status 409 is tried three ways: a service error on registration gives the name
    // conflict, one on adding a data source stays a plain response failure, and a registration
    // reply that is not JSON gives error 30.
    environment.Standin().Script("POST", kProxyRest + "/sites/*/remoteagents/*",
        ScriptedReply::ServiceError(409, "RemoteAgentServiceErrors.NAME_TAKEN", "taken"));
    try {
        proxy->RegisterAgent(login, TString(u"UTC"));
        FAIL() << "a taken name registered";
    } catch (const ClientNameConflictException &exception) {
        EXPECT_EQ(exception.GetCategory(), 6u);
    }
    const auto errors = environment.Log().Lines("error");
    // Stops here if there are fewer than two lines, as the next check indexes the last but one.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_NE(errors[errors.size() - 2].find("taken"), std::string::npos) << "message 108 first";
    environment.Standin().Script("POST", kProxyRest + "/sites/*/remoteagents/*/datasources/*",
        ScriptedReply::ServiceError(409, "RemoteAgentServiceErrors.CONFLICT", "conflict"));
    EXPECT_EQ(CorTest::OutcomeOf([&] { proxy->AddDataSource(TString(u"x")); }), "response 29 status=409");
    ScriptedReply notJson;
    notJson.status = 409;
    notJson.body = "not json";
    environment.Standin().Script("POST", kProxyRest + "/sites/*/remoteagents/*", notJson);
    EXPECT_EQ(CorTest::OutcomeOf([&] { proxy->RegisterAgent(login, TString(u"UTC")); }), "error 30");
}

TEST_F(RemoteAgentProxyTest, ReadsWorkflowStatusAndPollRate)
{
    struct Case
    {
        const char *body;
        uint32_t status;
        int64_t intervalMs;
    };
    // Status words are case-sensitive, so "Started" reads as 0 where "started" reads as 1. The
    // rate may be a number or a numeric string, so "40" gives 40 ms, while a negative or
    // unreadable rate gives 0 without spoiling the status. A body that is no object gives zeros
    // for both.
    const Case cases[] = {
        {R"({"status": "started", "pollRateMs": 250})", 1, 250},
        {R"({"status": "complete", "pollRateMs": "40"})", 2, 40},
        {R"({"status": "Started", "pollRateMs": 5})", 0, 5},
        {R"({"pollRateMs": -5})", 0, 0},
        {R"({"status": "started", "pollRateMs": "soon"})", 1, 0},
        {"not an object", 0, 0},
    };
    for (const Case &testCase : cases) {
        environment.Standin().Script(
            "GET", kProxyRest + "/sites/*/remoteagents/*/workflow/*", ScriptedReply::Json(200, testCase.body));
        const auto [status, interval] = proxy->GetWorkflowStatusWithNewConnection(TString(u"wf"));
        EXPECT_EQ(status, testCase.status) << testCase.body;
        EXPECT_EQ(interval.total_milliseconds(), testCase.intervalMs) << testCase.body;
    }
}

TEST_F(RemoteAgentProxyTest, PollsWorkflowsThatAreDueAndNeverOnesThatFailedToStart)
{
    environment.Standin().Script("POST", kProxyRest + "/sites/*/remoteagents/*/workflow/wf-bad",
        ScriptedReply::ServiceError(500, "Broken", "cannot start"));
    // An hour's rate, so that "nothing is due" holds however slowly the machine runs.
    CorStandin::WorkflowState good;
    good.id = "wf-good";
    good.pollRateMs = 3600 * 1000;
    environment.Standin().Model().SetWorkflow(good);
    proxy->RegisterAgent(login, TString(u"UTC"));
    std::vector<TrackedWorkflow> workflows{{TString(u"wf-good"), 0, Time()}, {TString(u"wf-bad"), 0, Time()}};
    proxy->StartWorkflows(workflows);
    // Starting leaves a good workflow at 0 until its first poll, while a failed start is marked 4
    // at once, without an exception reaching the caller.
    EXPECT_EQ(workflows[0].status, 0u) << environment.Log().Text();
    EXPECT_EQ(workflows[1].status, 4u);
    // Moves the poll time into the past instead of waiting. The poll then reads status 1 and sets
    // the next time about an hour ahead, so the second poll finds nothing to do and returns false.
    workflows[0].nextPollAt = GetUtcNow() - boost::posix_time::seconds(1);
    EXPECT_TRUE(proxy->PollWorkflows(workflows));
    EXPECT_EQ(workflows[0].status, 1u);
    EXPECT_GT(workflows[0].nextPollAt, GetUtcNow()) << "a started workflow is polled again after its rate";
    EXPECT_FALSE(proxy->PollWorkflows(workflows)) << "nothing is due and the failed one is never polled";
    std::vector<TrackedWorkflow> none;
    EXPECT_FALSE(proxy->PollWorkflows(none));
}

TEST_F(RemoteAgentProxyTest, RegistersUserCredentialsOnTheDefaultSiteWithoutADeviceId)
{
    const auto credentials = ServiceEnvironmentLogin();
    proxy->RegisterAgent(credentials, TString(u"UTC"));
    const auto request = LastRest();
    EXPECT_EQ(request.path, kProxyRest + "/sites/default/remoteagents/agent-2");
    EXPECT_EQ(request.body.find("deviceId"), std::string::npos) << request.body;
    // Shows that the body was really sent, so the missing device id above is not just the result
    // of an empty body.
    EXPECT_NE(request.body.find("timeZoneId"), std::string::npos) << request.body;
}

TEST_F(RemoteAgentProxyTest, HandsEachDataSourceOfTheListToTheDefinitionLoader)
{
    // The service lists a data source for this agent only after both calls, so they must come
    // before the list is fetched.
    proxy->RegisterAgent(login, TString(u"UTC"));
    proxy->AddDataSource(TString::fromUtf8(Demo::kDataSourceUri));
    std::vector<std::string> loaded;
    std::shared_ptr<DataSourceCollection> collection;
    // The loader returns no definition, yet the data source must still be counted in the
    // collection. Calling the getter inside the loader proves that a connection is available at
    // that moment.
    proxy->GetDataSources(collection, TString(u"UTC"),
        [&](const RemoteAgentProxy::WorkgroupConnectionGetter &connection, const TString &uri, const Time &) {
            EXPECT_TRUE(connection()) << "the getter signs the held connection in";
            loaded.push_back(uri.toUtf8());
            return std::shared_ptr<DataSourceDefinition>();
        });
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->GetCount(), 1u);
    EXPECT_EQ(loaded, std::vector<std::string>{Demo::kDataSourceUri});
}

} // namespace
