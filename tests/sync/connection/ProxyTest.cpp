#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/Connection.h"
#include "sync/connection/ConnectionFactory.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpResponse.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/sync/connection/ConnectionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorTest::LoopbackProxy;
using CorTest::ServiceEnvironment;
using CorTest::Transport;

// The kind sets how the loopback proxy behaves and the protocol what the client is told, so the
// two must agree within a case. The name becomes the test's suffix and must be unique and free of
// blanks and punctuation.
struct ProxyCase
{
    const char *name;
    LoopbackProxy::Kind kind;
    uint32_t protocol;
    Transport transport;
};

class ProxyTest : public ::testing::TestWithParam<ProxyCase>
{
protected:
    ServiceEnvironment environment;
    // The password contains "@" and ":", which are separators in a proxy URL, so a login pasted
    // into a URL unescaped would arrive altered. GetParam() works in this initialiser because the
    // framework sets the parameter before it constructs the fixture.
    LoopbackProxy proxy{GetParam().kind, "proxy-user", "proxy-p@ss:word"};

    void ConfigureProxy(const std::string &password)
    {
        TString secret = TString::fromUtf8(password);
        DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->SetProxyServer(
            std::make_shared<ProxyServer>(TString(u"127.0.0.1"), proxy.Port(), GetParam().protocol,
                TString(u"proxy-user"), SecureString::Make(secret)));
    }
};

TEST_P(ProxyTest, RestCallsAndThePlatformSignInPassThroughTheProxyWithItsLogin)
{
    ConfigureProxy("proxy-p@ss:word");
    ConnectionFactory factory(environment.storage);

    const auto login = environment.IssueTokenLogin(u"client", u"authorization-1");
    const size_t before = proxy.Handshakes().size();
    EXPECT_GT(before, 0u) << "the platform's token issue went through the proxy";
    const auto connection = factory.CreateConnectionWithDefaultTimeout(login);
    EXPECT_TRUE(connection->HasWorkgroupConnection());

    const auto reply = environment.transport.Send(GetParam().transport,
        environment.transport.Https(std::string(CorStandin::kRemoteAgentBasePath) + "/sites/"), HTTP_VERB_GET,
        connection->GetClientLoginInformation());
    EXPECT_NE(reply->GetBody().toUtf8().find(CorStandin::Demo::kSiteUri), std::string::npos);

    // libcurl may first ask without a login and answer the proxy's 407 with one.
    size_t accepted = 0;
    for (const auto &handshake : proxy.Handshakes()) {
        EXPECT_NE(handshake.target.find(std::to_string(environment.Standin().Port())), std::string::npos);
        if (!handshake.accepted) {
            EXPECT_TRUE(handshake.userName.empty()) << "a login the proxy refused";
            continue;
        }
        ++accepted;
        EXPECT_EQ(handshake.userName, "proxy-user");
        EXPECT_EQ(handshake.password, "proxy-p@ss:word");
    }
    EXPECT_GE(accepted, 3u) << "token issue, token sign-in and the REST call";
}

TEST_P(ProxyTest, AWrongProxyPasswordFailsTheRequests)
{
    ConfigureProxy("wrong");
    ConnectionFactory factory(environment.storage);
    EXPECT_THROW(environment.SignInDemoUser(), CorvaneException);
    EXPECT_NE(CorTest::OutcomeOf([&] {
        environment.transport.Send(GetParam().transport,
            environment.transport.Https(std::string(CorStandin::kRemoteAgentBasePath) + "/sites/"), HTTP_VERB_GET);
    }),
        "ok");
    // A client that fell back to a direct connection after the proxy's refusal would raise this
    // count.
    EXPECT_EQ(environment.Standin().RequestCount(), 0u);
    for (const auto &handshake : proxy.Handshakes())
        EXPECT_FALSE(handshake.accepted);
}

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyTest,
    ::testing::Values(
        ProxyCase{"HttpPlatform", LoopbackProxy::Kind::HttpConnect, ProxyServer::PROTOCOL_HTTP, Transport::Platform},
        ProxyCase{"HttpCurl", LoopbackProxy::Kind::HttpConnect, ProxyServer::PROTOCOL_HTTP, Transport::Curl},
        ProxyCase{"Socks5Platform", LoopbackProxy::Kind::Socks5, ProxyServer::PROTOCOL_SOCKS5, Transport::Platform},
        ProxyCase{"Socks5Curl", LoopbackProxy::Kind::Socks5, ProxyServer::PROTOCOL_SOCKS5, Transport::Curl}),
    [](const ::testing::TestParamInfo<ProxyCase> &info) { return std::string(info.param.name); });

} // namespace
