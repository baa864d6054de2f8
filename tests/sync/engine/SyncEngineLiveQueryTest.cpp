#include "sync/engine/DataSyncClient.h"

#include "platform/corcore/FeatureFlags.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/livequery/IDataServer.h"
#include "sync/livequery/RemoteAgentPushClient.h"

#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDataServer.h"
#include "tests/sync/engine/EngineTestSupport.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace VizoRuze;
using namespace std::chrono_literals;
using CorTest::WaitUntil;

const char *kTable = "cor_engine_live_rows";
const char *kUri = "engine-live-rows";

// The session id the client's answer to the request names, or nothing while there is no answer.
std::string AnsweredSessionId(CorStandin::PushHub &push, const std::string &requestId)
{
    for (const CorStandin::PushFrame &frame : push.Frames()) {
        // Parsing with an error code turns a frame that isn't JSON into one to skip, where the
        // throwing overload would end the test.
        boost::system::error_code error;
        const boost::json::value parsed = boost::json::parse(frame.payload, error);
        if (error || !parsed.is_object())
            continue;
        const boost::json::object &object = parsed.as_object();
        const auto *responseTo = object.if_contains("responseTo");
        if (!responseTo || !responseTo->is_string() || responseTo->as_string() != requestId)
            continue;
        const std::string answer(object.at("body").at("attrs").at("responseXml").as_string());
        const size_t at = answer.find("session-id='");
        // An answer without a session gives a text that isn't empty, so the wait ends at once and
        // the test's search for "no session" fails it.
        if (at == std::string::npos)
            return "no session in " + answer;
        // The marker has 12 characters. In <r session-id='41'/> it starts at 3, so begin is 15,
        // the closing quote is at 17, and the 2 characters between are 41.
        const size_t begin = at + std::string("session-id='").size();
        return answer.substr(begin, answer.find('\'', begin) - begin);
    }
    return std::string();
}

class SyncEngineLiveQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto table = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        table->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
        table->ExecuteCommand(
            OdbcRealServers::Utf8(std::string("CREATE TABLE ") + kTable + " (id bigint, label varchar(24))"));
        table->ExecuteCommand(
            OdbcRealServers::Utf8(std::string("INSERT INTO ") + kTable + " VALUES (1, 'one'), (2, NULL)"));
        FeatureFlags::GetMutable().ResetForTesting();
        FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
        server = CorTest::TestDataServer::Install();
    }

    void TearDown() override
    {
        // The engine stops before the data server it queries is shut down and the table dropped.
        environment.Destroy();
        IDataServer::ShutdownInstance();
        FeatureFlags::GetMutable().ResetForTesting();
        auto table = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        table->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
    }

    void SendCreate(const std::string &requestId)
    {
        // The id is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
        environment.service.Standin().Push().SendToAll(R"({"type":"SEND","id":")" + requestId +
                R"(","frameSize":65536,"body":{"type":"DataServerDispatch","attrs":{"dispatch-action":"create.xml",)"
                R"(":id":"","dbname":")" +
                kUri + R"("}}})",
            false);
    }

    CorTest::EngineEnvironment environment;
    std::shared_ptr<CorTest::TestDataServer> server;
};

TEST_F(SyncEngineLiveQuery, InMode0AfterMode1AndBackTo0ALiveQueryThroughTheStandinIsAnswered)
{
    environment.Make(0);
    ASSERT_EQ(CorTest::OutcomeOf([&] { environment.engine->Start(); }), "ok");
    environment.SignInAndRegister();
    environment.Publish(kUri, CorTest::PostgresTableDefinition(kTable));
    CorStandin::PushHub &push = environment.service.Standin().Push();
    // A request sent before the channel is connected would have no client to receive it.
    ASSERT_TRUE(WaitUntil([&] { return environment.engine->GetPushClient()->GetState() == 2; }, 30s));

    SendCreate("before");
    ASSERT_TRUE(WaitUntil([&] { return !AnsweredSessionId(push, "before").empty(); }, 30s));
    EXPECT_EQ(AnsweredSessionId(push, "before").find("no session"), std::string::npos);

    // Another mode stops the live-query worker but keeps the channel: a request waits in the queue.
    ClientAdmin::GetInstance()->SetClientMode(1);
    EXPECT_FALSE(environment.engine->IsSecondGroupStarted());
    EXPECT_EQ(environment.engine->GetPushClient()->GetState(), 2);
    SendCreate("while-silent");
    // Expects the wait to run out: no answer may come during the 500 ms.
    EXPECT_FALSE(WaitUntil([&] { return !AnsweredSessionId(push, "while-silent").empty(); }, 500ms));

    ClientAdmin::GetInstance()->SetClientMode(0);
    EXPECT_TRUE(environment.engine->IsSecondGroupStarted());
    SendCreate("after");
    ASSERT_TRUE(WaitUntil([&] { return !AnsweredSessionId(push, "after").empty(); }, 30s));
    EXPECT_EQ(AnsweredSessionId(push, "after").find("no session"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return !AnsweredSessionId(push, "while-silent").empty(); }, 30s))
        << "the request queued while the worker stood was lost";
    // One session each for before, after and while-silent; a request that opened two would raise
    // the count.
    EXPECT_EQ(server->OpenSessionCount(), 3u);
}

} // namespace
