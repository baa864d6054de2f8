/*
 * Checks the way a pushed live-query request takes before any data server sees it. JSON attributes
 * become an LQARequest, which keeps only texts and is valid only with a text dispatch-action; the
 * dispatcher puts a valid one in its queue and logs and refuses the others, and a worker takes
 * requests out in push order or sleeps until one comes or it is told to stop. The last test covers
 * the process-wide slot that holds the installed data server, which has to be empty when that test
 * begins and is left empty by it.
 */
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/IDataServer.h"
#include "sync/livequery/LQARequestDispatcher.h"
#include "sync/livequery/LQARequestQueue.h"

#include "tests/sync/core/LogCapture.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using VizoRuze::LQARequest;
using VizoRuze::LQARequestDispatcher;
using VizoRuze::LQARequestQueue;

namespace {

// Both calls throw on malformed JSON or on a value that is not an object, so a mistyped case shows
// up as an exception in its test and not as an invalid request.
boost::json::object Attributes(const char *json)
{
    return boost::json::parse(json).as_object();
}

struct ParseCase
{
    const char *name;
    const char *attributes;
    bool valid;
    // Compared for invalid rows too, where it is empty: a request without a usable action gives
    // out no attributes, even if it was sent some, as with a = x in MissingAction.
    LQARequest::AttributeMap expected;
};

// In the first row six attributes go in and two come out: the number, the object, the boolean and
// the null are dropped without making the request invalid. Presence and type decide validity, not
// content, so an empty action is accepted while the number 7 is not.
const ParseCase kParseCases[] = {
    {"OnlyStringsKept", R"({"dispatch-action":"prepare.xml","a":"x","n":5,"o":{"k":"v"},"b":true,"z":null})", true,
        {{u"dispatch-action", u"prepare.xml"}, {u"a", u"x"}}},
    {"MissingAction", R"({"a":"x"})", false, {}},
    {"ActionNotAString", R"({"dispatch-action":7,"a":"x"})", false, {}},
    {"EmptyAttributes", R"({})", false, {}},
    {"EmptyActionIsPresent", R"({"dispatch-action":""})", true, {{u"dispatch-action", u""}}},
    {"TextsKeptAsSent", R"({"dispatch-action":"create.xml",":id":"ds \"1\"\n\\","dbname":"db"})", true,
        {{u"dispatch-action", u"create.xml"}, {u":id", u"ds \"1\"\n\\"}, {u"dbname", u"db"}}},
    // The data server would open whatever file a pushed path named.
    {"PushedDataSourcePathIsEmptiedSoNoLocalFileOpens",
        R"({"dispatch-action":"create.xml","datasource":"/etc/passwd","temp-file":"t","data-file":"d"})", true,
        {{u"dispatch-action", u"create.xml"}, {u"datasource", u""}, {u"temp-file", u"t"}, {u"data-file", u"d"}}},
};

class LiveQueryQueueParse : public ::testing::TestWithParam<ParseCase>
{ };

} // namespace

TEST_P(LiveQueryQueueParse, KeepsTheTextAttributesOfAValidRequest)
{
    const ParseCase &parseCase = GetParam();
    // The id and the frame size, 77 here, are expected back from invalid requests as well, since
    // they do not depend on the attributes.
    const LQARequest request(TString(u"frame-1"), Attributes(parseCase.attributes), 77);
    EXPECT_EQ(request.IsValid(), parseCase.valid);
    EXPECT_EQ(request.GetAttributes(), parseCase.expected);
    EXPECT_EQ(request.GetId(), TString(u"frame-1"));
    EXPECT_EQ(request.GetFrameSize(), 77u);
}

// The case name becomes part of the test's name, so it has to be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LiveQueryQueueParse, ::testing::ValuesIn(kParseCases),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(LiveQueryQueue, PopsInPushOrderAndAnswersEmptyAtOnce)
{
    LQARequestQueue queue;
    // Pop does not block: an empty queue answers null, both before the first push and after the
    // last request is taken.
    EXPECT_EQ(queue.Pop(), nullptr);
    for (const char16_t *id : {u"1", u"2", u"3"})
        queue.Push(std::make_shared<LQARequest>(TString(id), Attributes(R"({"dispatch-action":"a"})"), 0));
    for (const char16_t *id : {u"1", u"2", u"3"}) {
        const std::shared_ptr<LQARequest> request = queue.Pop();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetId(), TString(id));
    }
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(LiveQueryQueue, AWaitEndsAtOnceWhenARequestIsPushedOrTheWorkerIsToStop)
{
    LQARequestQueue queue;
    std::atomic<bool> running{true};
    // One start time covers both waits. Each may last 60 seconds, so if either ran to its timeout
    // the 30-second limit at the end would fail.
    const auto started = std::chrono::steady_clock::now();
    std::thread pusher(
        [&] { queue.Push(std::make_shared<LQARequest>(TString(u"1"), Attributes(R"({"dispatch-action":"a"})"), 0)); });
    // The push may land before the wait begins or during it; the wait has to end early in both
    // orders.
    queue.WaitForRequest(std::chrono::seconds(60), running);
    pusher.join();
    EXPECT_NE(queue.Pop(), nullptr);

    std::thread stopper([&] {
        // The flag is cleared before the wake, so that a woken waiter finds it false. The queue is
        // empty again by now, so no request can be what ends this second wait.
        running = false;
        queue.Wake();
    });
    queue.WaitForRequest(std::chrono::seconds(60), running);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(LiveQueryQueue, DispatcherQueuesValidRequestsAndLogsInvalidOnes)
{
    CorTest::LogCapture log;
    LQARequestDispatcher dispatcher;
    EXPECT_EQ(dispatcher.GetRequestCapture(), nullptr);
    const boost::json::object body = Attributes(R"({"type":"DataServerDispatch"})");

    EXPECT_FALSE(dispatcher.Dispatch(TString(u"f1"), body, Attributes(R"({"a":"x"})"), 10));
    EXPECT_EQ(dispatcher.GetRequestQueue()->Pop(), nullptr);
    // The whole list is compared, so the order of the two lines counts and a further error line
    // would fail the test as well.
    const std::vector<std::string> errors = log.Lines("error");
    EXPECT_EQ(errors,
        (std::vector<std::string>{"LQS request is missing dispatch-action", "DataServerDispatch message is invalid"}));

    EXPECT_TRUE(dispatcher.Dispatch(TString(u"f2"), body, Attributes(R"({"dispatch-action":"prepare.xml"})"), 10));
    const std::shared_ptr<LQARequest> request = dispatcher.GetRequestQueue()->Pop();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetId(), TString(u"f2"));
    EXPECT_EQ(request->GetDispatchAction(), TString(u"prepare.xml"));
}

TEST(LiveQueryQueue, BaseDispatcherAnswersNothingAndHasNoDefinitions)
{
    LQARequestDispatcher dispatcher;
    // The base class accepts both kinds of answer and does nothing visible with them; the test
    // only needs the calls to return.
    dispatcher.SendDispatchResponse(TString(u"r"), TString(u"<x/>"));
    dispatcher.SendQueryResultData(TString(u"r"), TString(u"<x/>"), {'a'});
    EXPECT_EQ(dispatcher.GetDataSourceDefinition(TString(u"ds")), nullptr);
}

namespace {

class EchoServer : public VizoRuze::IDataServer
{
public:
    // Returning the action shows the caller that its call reached this very server.
    TString Dispatch(const TString &action, AttributeMap &) override { return action; }
    std::shared_ptr<const std::vector<char>> GetQueryResult(const TString &, const TString &) override
    {
        return nullptr;
    }
};

} // namespace

TEST(LiveQueryQueue, DataServerIsEmptyUntilInstalledAndAfterShutdown)
{
    EXPECT_EQ(VizoRuze::IDataServer::GetInstance(), nullptr);
    VizoRuze::IDataServer::Install(std::make_shared<EchoServer>());
    // This pointer keeps the server alive past the shutdown below, which empties the slot but
    // cannot destroy an object still held here.
    const std::shared_ptr<VizoRuze::IDataServer> server = VizoRuze::IDataServer::GetInstance();
    ASSERT_NE(server, nullptr);
    VizoRuze::IDataServer::AttributeMap attributes;
    EXPECT_EQ(server->Dispatch(TString(u"create.xml"), attributes), TString(u"create.xml"));
    VizoRuze::IDataServer::ShutdownInstance();
    EXPECT_EQ(VizoRuze::IDataServer::GetInstance(), nullptr);
}
