/*
 * Checks how the service connection settings are read from JSON, validated by their setters and
 * written back. Most tests feed a small JSON text through Read, then look at the getters, at the
 * text from Written, or at the failure that FailureText turns into a string. Expected failures
 * have the form code/message, and "ok" stands for a call that went through. Tests that count
 * warnings or measure log output hold a LogCapture, which must exist before the settings are read.
 * No state is shared between tests, since each builds its own settings.
 */
#include "sync/config/ServiceConnectionSettings.h"

#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/ConnectionSettings.h"
#include "sync/config/ProxyServer.h"
#include "sync/hosted/UriBuilder.h"

#include "tests/sync/config/ConfigTestSupport.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using boost::posix_time::seconds;
using CorTest::FailureText;
using CorTest::ParseJson;

// Parses the text and hands the object to FromJson. Failures are not caught here, so a test that
// expects one has to wrap the call in FailureText.
std::shared_ptr<ServiceConnectionSettings> Read(const std::string &json)
{
    return ServiceConnectionSettings::FromJson(ParseJson(json));
}

// Gives the serialised text rather than the object, so that a test can search the whole output,
// nested objects included, for a key or value that must be absent.
std::string Written(const ServiceConnectionSettings &settings)
{
    return JsonHelper::ToUtf8String(settings.ToJson());
}

TEST(ServiceSettingsRead, OnlyTheServiceUrlGivesTheDefaults)
{
    const auto settings = Read(R"({"serviceUrl": "https://online.example.com/base"})");
    EXPECT_EQ(settings->GetServiceUrl(), u"https://online.example.com/base");
    EXPECT_EQ(settings->GetRemoteAgentServiceUrl(), u"https://online.example.com/base");
    // With neither remote agent address given, the push address is derived from the service URL:
    // https becomes wss, while host and path stay the same.
    EXPECT_EQ(settings->GetRemoteAgentPushServiceUrl(), u"wss://online.example.com/base");
    EXPECT_TRUE(settings->GetProxyServer()->GetServerName().empty());
    // Protocol 0 means that none was chosen. The proxy object itself is present even when the JSON
    // has no proxyServer, so callers test the server name rather than the pointer.
    EXPECT_EQ(settings->GetProxyServer()->GetProtocol(), 0u);
    EXPECT_EQ(settings->GetConnectionSettings()->GetConnectTimeout(), seconds(60));
    EXPECT_EQ(settings->GetConnectionSettings()->GetOperationTimeout(), seconds(900));
    EXPECT_EQ(settings->GetConnectionSettings()->GetMaxAttemptsToRedirectHttpRequests(), 20);
    EXPECT_FALSE(settings->GetConnectionSettings()->GetIgnoreCertificatesErrors());
    EXPECT_EQ(settings->GetConnectionPoolSettings()->GetDefaultSize(), 5u);
}

TEST(ServiceSettingsRead, RemoteAgentAddresses)
{
    // An empty remote agent address counts as not set: the getter falls back to the service URL,
    // and the key is not written, so the fallback is not frozen into the saved settings.
    const auto cleared = Read(R"({"serviceUrl": "https://a.example.com", "remoteAgentServiceUrl": ""})");
    EXPECT_EQ(cleared->GetRemoteAgentServiceUrl(), u"https://a.example.com");
    EXPECT_EQ(Written(*cleared).find("remoteAgentServiceUrl"), std::string::npos);

    // The push address follows the remote agent address when there is one, not the service URL;
    // port 8443 and the path /ra carry over and only the scheme changes.
    const auto agent = Read(R"({"serviceUrl": "https://a.example.com",
        "remoteAgentServiceUrl": "https://agent.example.com:8443/ra"})");
    EXPECT_EQ(agent->GetRemoteAgentServiceUrl(), u"https://agent.example.com:8443/ra");
    EXPECT_EQ(agent->GetRemoteAgentPushServiceUrl(), u"wss://agent.example.com:8443/ra");

    // A push address given explicitly is returned as it stands, with nothing derived from the
    // other two.
    const auto push = Read(R"({"serviceUrl": "https://a.example.com",
        "remoteAgentPushServiceUrl": "wss://push.example.com/ws/push"})");
    EXPECT_EQ(push->GetRemoteAgentPushServiceUrl(), u"wss://push.example.com/ws/push");
}

// http and ws would carry the tokens and Basic credentials in clear; only loopback hosts (tests)
// may use them.
TEST(ServiceSettingsUrls, RefuseInvalidAndClearTextAddresses)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://online.example.com", true},
        {"wss://push.example.com/ws/push", true},
        {"http://127.0.0.1:41000", true},
        {"ws://localhost:41000/ws/push", true},
        {"http://online.example.com", false},
        {"ws://online.example.com/ws/push", false},
        {"ftp://online.example.com", false},
        {"https://online.example.com/a b", false},
        {"", false},
    };
    for (const Case &testCase : cases) {
        // The three setters and the constructor share this wording, so a refused remote agent
        // address is also reported as "The service URL".
        const std::string refused = std::string("21/The service URL: ") + testCase.url + " is invalid.";
        const std::string expected = testCase.accepted ? "ok" : refused;
        ServiceConnectionSettings settings;
        const TString url(testCase.url);
        EXPECT_EQ(FailureText([&] { settings.SetServiceUrl(url); }), expected) << testCase.url;
        // Empty is refused only for the service URL. For the remote agent addresses it means "use
        // the fallback", as the constructor call below shows by passing two empty strings, so the
        // remaining checks would not fit this case.
        if (*testCase.url == '\0')
            continue;
        EXPECT_EQ(FailureText([&] { settings.SetRemoteAgentServiceUrl(url); }), expected) << testCase.url;
        EXPECT_EQ(FailureText([&] { settings.SetRemoteAgentPushServiceUrl(url); }), expected) << testCase.url;
        // The constructor must apply the same URL check as the setter, otherwise it would be a way
        // round it. Null records are accepted here, although the setters refuse them.
        EXPECT_EQ(FailureText([&] { ServiceConnectionSettings(url, TString(), TString(), nullptr, nullptr, nullptr); }),
            expected)
            << testCase.url;
    }
    // A refused value must leave the object as it was: after the failed call the getter still
    // returns the default. That default has to pass the validator too.
    ServiceConnectionSettings settings;
    EXPECT_EQ(FailureText([&] { settings.SetServiceUrl(TString(u"http://online.example.com")); }),
        "21/The service URL: http://online.example.com is invalid.");
    EXPECT_EQ(settings.GetServiceUrl(), ServiceConnectionSettings::GetDefaultServiceUrl());
    EXPECT_TRUE(UriBuilder::IsValidServiceUrl(ServiceConnectionSettings::GetDefaultServiceUrl()));
}

TEST(ServiceSettingsUrls, ARefusedUrlIsQuotedShortAndOnOneLine)
{
    CorTest::LogCapture log;
    // The URL is 25 characters of prefix plus 1048576 letters. The message must quote only its
    // start and give the full length, 1048601, so that neither the exception nor the log grows
    // with the input.
    const std::string huge = "ftp://online.example.com/" + std::string(1024u * 1024u, 'a');
    ServiceConnectionSettings settings;
    const std::string refused = FailureText([&] { settings.SetServiceUrl(TString::fromUtf8(huge)); });
    EXPECT_LT(refused.size(), 1000u) << "the whole URL went into the message";
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that does not scan the rest.
    EXPECT_EQ(refused.rfind("21/The service URL: ftp://online.example.com/aaa", 0), 0u) << refused.substr(0, 200);
    EXPECT_NE(refused.find("(" + std::to_string(huge.size()) + " characters) is invalid."), std::string::npos)
        << refused.substr(0, 400);
    EXPECT_LT(log.Text().size(), 4000u) << "the whole URL went into the log";

    // The line break must come out as a backslash and an n. Written raw, the text after it would
    // look like a separate log record with its own time and level.
    const std::string forged =
        FailureText([&] { settings.SetServiceUrl(TString(u"ftp://h/\n2026-01-01 00:00:00.000 [1] error: x")); });
    EXPECT_EQ(forged, "21/The service URL: ftp://h/\\n2026-01-01 00:00:00.000 [1] error: x is invalid.");
}

TEST(ServiceSettingsRead, FailuresOfTheObject)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *json;
        const char *failure;
    };
    // A missing serviceUrl fails in the JSON reader with code 0, while values that are present but
    // not allowed fail with code 21. Protocol names match in any case, as "socks5" and "Http"
    // show, and a pool size of 25 is one above the upper limit.
    const Case cases[] = {
        {R"({})", "0/Failed to read the JSON field: serviceUrl because it does not exist."},
        {R"({"serviceUrl": "https://h", "proxyServer": {"serverName": "p", "protocol": "SOCKS4"}})",
            "21/The network protocol is invalid. The valid protocol types are: HTTP, and SOCKS5."},
        {R"({"serviceUrl": "https://h", "proxyServer": {"serverName": "p", "protocol": "socks5"}})", "ok"},
        {R"({"serviceUrl": "https://h", "proxyServer": {"serverName": "p", "protocol": "Http"}})", "ok"},
        {R"({"serviceUrl": "https://h", "connectionPool": {"size": 25}})",
            "21/The size of the connection pool is invalid.The allowed range is between: 5 to 24."},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(FailureText([&] { Read(testCase.json); }), testCase.failure) << testCase.json;
    EXPECT_EQ(Read(R"({"serviceUrl": "https://h", "proxyServer": {"serverName": "p", "protocol": "socks5"}})")
                  ->GetProxyServer()
                  ->GetProtocol(),
        ProxyServer::PROTOCOL_SOCKS5);
}

TEST(ServiceSettingsRead, OlderTopLevelKeysOverrideTheConnectionObject)
{
    // Each value that appears twice differs, so the result shows which one won: 2 minutes against
    // 3, 20 against 25, 7 against 9. The nested "7" is a string, which must be readable as a
    // number. ignoreCertificatesErrors has no top-level rival and keeps its nested value.
    const auto settings = Read(R"({"serviceUrl": "https://h",
        "connection": {"connectTimeout": "00:02:00", "operationTimeout": "00:20:00",
                       "maxAttemptsToRedirectHttpRequests": "7", "ignoreCertificatesErrors": true},
        "connectionTimeout": "00:03:00", "requestTimeout": "00:25:00", "maxAttemptsToRedirectHttpRequests": 9})");
    const auto connection = settings->GetConnectionSettings();
    EXPECT_EQ(connection->GetConnectTimeout(), seconds(180));
    EXPECT_EQ(connection->GetOperationTimeout(), seconds(1500));
    EXPECT_EQ(connection->GetMaxAttemptsToRedirectHttpRequests(), 9);
    EXPECT_TRUE(connection->GetIgnoreCertificatesErrors());

    // Written back in the connection object only.
    const std::string written = Written(*settings);
    // A text search works for these two keys because the nested ones are spelled differently:
    // "connectTimeout" does not contain "connectionTimeout".
    EXPECT_EQ(written.find("requestTimeout"), std::string::npos);
    EXPECT_EQ(written.find("connectionTimeout"), std::string::npos);
    const JsonHelper::Object object = ParseJson(written);
    JsonHelper::Object nested;
    ASSERT_TRUE(JsonHelper::TryGetObject(object, TString(u"connection"), nested));
    EXPECT_EQ(JsonHelper::GetString(nested, TString(u"operationTimeout")), u"00:25:00");
    EXPECT_EQ(JsonHelper::GetString(nested, TString(u"connectTimeout")), u"00:03:00");
    EXPECT_TRUE(JsonHelper::GetBool(nested, TString(u"ignoreCertificatesErrors")));
    // maxAttemptsToRedirectHttpRequests has the same name at both levels, so a text search could
    // not tell them apart. The exact member count catches it, or any other old key, if it is
    // written at the top level again.
    EXPECT_EQ(object.size(), 3u);
}

// A negative time-out reached libcurl, and every request failed with a bare "setopt failed"; a
// negative port became a huge unsigned one.
TEST(ServiceSettingsRead, NegativeTimeOutsAndPortsAreLeftOutWithAWarning)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *members;
        const char *warnedKey; // null: no warning
        int connectSeconds;
        int operationSeconds;
        uint32_t port;
    };
    // A value that is left out keeps what was there before, which need not be the default: a
    // connectionTimeout of minus one second leaves the 120 seconds from the connection object.
    // Zero is a legal time-out and gives no warning. For ports the edge is 65535, which is kept,
    // while 65536 is dropped and the port stays 0.
    const Case cases[] = {
        {R"("connection": {"connectTimeout": "-00:00:05"})", "connectTimeout", 60, 900, 0},
        {R"("connection": {"operationTimeout": "-00:10:00"})", "operationTimeout", 60, 900, 0},
        {R"("connection": {"connectTimeout": "00:02:00"}, "connectionTimeout": "-00:00:01")", "connectionTimeout", 120,
            900, 0},
        {R"("requestTimeout": "-00:00:01")", "requestTimeout", 60, 900, 0},
        {R"("connection": {"connectTimeout": "00:00:00"})", nullptr, 0, 900, 0},
        {R"("proxyServer": {"serverName": "p", "serverPort": -1})", "serverPort", 60, 900, 0},
        {R"("proxyServer": {"serverName": "p", "serverPort": 65536})", "serverPort", 60, 900, 0},
        {R"("proxyServer": {"serverName": "p", "serverPort": 65535})", nullptr, 60, 900, 65535},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.members);
        // The capture collects over the whole loop, so the count before each read is needed to see
        // whether this case added exactly one warning or none.
        const size_t warningsBefore = log.Lines("warn").size();
        const auto settings = Read(std::string(R"({"serviceUrl": "https://h", )") + testCase.members + "}");
        const auto connection = settings->GetConnectionSettings();
        EXPECT_EQ(connection->GetConnectTimeout(), seconds(testCase.connectSeconds));
        EXPECT_EQ(connection->GetOperationTimeout(), seconds(testCase.operationSeconds));
        EXPECT_EQ(settings->GetProxyServer()->GetServerPort(), testCase.port);
        const std::vector<std::string> warnings = log.Lines("warn");
        // This has to be an ASSERT: it stops the test before back() could be called on an empty
        // list or would return the warning of an earlier case.
        ASSERT_EQ(warnings.size(), warningsBefore + (testCase.warnedKey ? 1 : 0));
        if (testCase.warnedKey) {
            EXPECT_NE(warnings.back().find(std::string("\"") + testCase.warnedKey + "\""), std::string::npos)
                << warnings.back();
        }
    }
}

TEST(ServiceSettingsRead, TimeOutsBeyondWhatLibcurlTakesAreClampedWithAWarning)
{
    CorTest::LogCapture log;
    // libcurl refuses a time-out above INT_MAX / 1000 seconds, and then sends nothing at all.
    const int longest = 2147483;
    struct Case
    {
        const char *members;
        const char *warnedKey; // null: no warning
        int connectSeconds;
        int operationSeconds;
    };
    // The limit is met exactly by 596:31:23, which is 2145600 + 1860 + 23 = 2147483 seconds, and
    // passes without a warning. One second more is cut back to the same value with a warning. The
    // older top-level keys must be clamped as well, and the warning names the key that was
    // actually used.
    const Case cases[] = {
        {R"("connection": {"operationTimeout": "1000:00:00"})", "operationTimeout", 60, longest},
        {R"("connection": {"connectTimeout": "99999:00:00"})", "connectTimeout", longest, 900},
        {R"("connection": {"operationTimeout": "596:31:23"})", nullptr, 60, longest},
        {R"("connection": {"operationTimeout": "596:31:24"})", "operationTimeout", 60, longest},
        {R"("requestTimeout": "600:00:00")", "requestTimeout", 60, longest},
        {R"("connectionTimeout": "600:00:00")", "connectionTimeout", longest, 900},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.members);
        const size_t warningsBefore = log.Lines("warn").size();
        const auto settings = Read(std::string(R"({"serviceUrl": "https://h", )") + testCase.members + "}");
        const auto connection = settings->GetConnectionSettings();
        EXPECT_EQ(connection->GetConnectTimeout().total_seconds(), testCase.connectSeconds);
        EXPECT_EQ(connection->GetOperationTimeout().total_seconds(), testCase.operationSeconds);
        const std::vector<std::string> warnings = log.Lines("warn");
        ASSERT_EQ(warnings.size(), warningsBefore + (testCase.warnedKey ? 1 : 0));
        if (testCase.warnedKey) {
            EXPECT_NE(warnings.back().find(std::string("\"") + testCase.warnedKey + "\""), std::string::npos)
                << warnings.back();
        }
    }
}

TEST(ServiceSettingsWrite, TheProxyOnlyWithAServerAndNeverItsPassword)
{
    // A user name alone does not make a proxy: without a server name the whole proxyServer object
    // is left out.
    const auto withoutServer = Read(R"({"serviceUrl": "https://h", "proxyServer": {"userName": "alice"}})");
    EXPECT_EQ(Written(*withoutServer).find("proxyServer"), std::string::npos);

    const auto proxy = Read(R"({"serviceUrl": "https://h", "proxyServer": {"serverName": "proxy.example.com",
        "serverPort": "3128", "protocol": "SOCKS5", "userName": "alice", "userPassword": "s3cret"}})");
    // The password is read and kept for use, but must not appear in the output, so settings that
    // are written and read again come back without it.
    EXPECT_EQ(proxy->GetProxyServer()->GetUserPassword().Get(), u"s3cret");
    EXPECT_EQ(proxy->GetProxyServer()->GetServerPort(), 3128u);
    // The exact text fixes member order and indentation, and shows that the port, read from the
    // string "3128", is written as a number.
    EXPECT_EQ(JsonHelper::ToUtf8String(proxy->GetProxyServer()->ToJson()),
        "{\n    \"serverName\": \"proxy.example.com\",\n    \"serverPort\": 3128,\n    \"protocol\": \"SOCKS5\",\n"
        "    \"userName\": \"alice\"\n}");
    EXPECT_EQ(Written(*proxy).find("s3cret"), std::string::npos);

    // A protocol number without a name is left out: its empty text would not read back.
    ProxyServer odd(TString(u"p"), 0, 7, TString(), nullptr);
    // The zero port and the empty user name are left out in the same way, which leaves the server
    // name as the only member.
    EXPECT_EQ(JsonHelper::ToUtf8String(odd.ToJson()), "{\n    \"serverName\": \"p\"\n}");
    EXPECT_EQ(ProxyServer::ProtocolToString(1), u"HTTP");
    EXPECT_EQ(ProxyServer::ProtocolToString(0), u"");
    EXPECT_TRUE(IsNotEmpty(TString(u"x")));
    EXPECT_FALSE(IsNotEmpty(TString()));
}

TEST(ServiceSettingsSetters, RefuseEmptyRecords)
{
    CorTest::LogCapture log;
    ServiceConnectionSettings settings;
    EXPECT_EQ(FailureText([&] { settings.SetProxyServer(nullptr); }), "21/The proxy server can not be null.");
    EXPECT_EQ(
        FailureText([&] { settings.SetConnectionSettings(nullptr); }), "21/The connection settings can not be null.");
    EXPECT_EQ(FailureText([&] { settings.SetConnectionPoolSettings(nullptr); }),
        "21/The connection pool settings can not be null.");
    // The refused null must not have replaced the existing proxy, since other code calls through
    // this pointer without a check.
    EXPECT_NE(settings.GetProxyServer(), nullptr);

    ConnectionPoolSettings pool;
    EXPECT_EQ(pool.GetDefaultSize(), ConnectionPoolSettings::GetMinSize());
    // 24 is the upper limit and must be accepted. The refused 4, one below the lower limit, then
    // has to leave that 24 in place.
    pool.SetDefaultSize(24);
    EXPECT_EQ(FailureText([&] { pool.SetDefaultSize(4); }),
        "21/The size of the connection pool is invalid.The allowed range is between: 5 to 24.");
    EXPECT_EQ(pool.GetDefaultSize(), 24u);
}

} // namespace
