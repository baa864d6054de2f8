/*
 * Checks how connection classes are sorted into file-based and other ones, which authentication
 * flags a connection gets, and how the system proxy becomes a ProxyServer record. The class tests
 * register factories that count the configurations they make, which shows when an answer was kept
 * and when it was asked for again. The flag tests build on registered classes and a hub with a
 * credentials table, and compare the flags before and after storing. Factories, the fallback, the
 * hub and the proxy source are static, so tests that replace a shared one put it back or clear it.
 */
#include "sync/definitions/ConnectionHelpers.h"

#include "platform/corcore/TNetworkProxy.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/config/ProxyServer.h"
#include "sync/records/DataSource.h"

#include "tests/sync/definitions/DefinitionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;
using CorTest::CountingConfigFactory;

const TString kUri(u"corvane://site/datasources/orders");

// Each test names its own classes: the answers are kept for the process's life.
class ConnectionHelpersFileBasedClass : public ::testing::Test
{
protected:
    // Registers a factory for the class and returns the count of configurations it has made. The
    // count is shared because the factory stays in the static table after the test's own pointer
    // is gone.
    std::shared_ptr<std::atomic<int>> Register(const char16_t *className, int connectionType)
    {
        auto made = std::make_shared<std::atomic<int>>(0);
        DSConnectionConfig::sConnectionConfigFactory.Register(
            TString(className), CountingConfigFactory(connectionType, made));
        return made;
    }
};

TEST_F(ConnectionHelpersFileBasedClass, FileTypeIsFileBasedAndAskedOnce)
{
    const auto made = Register(u"cortest-once-file", DSConnectionConfig::ConnectionTypeFile);
    EXPECT_TRUE(IsFileBasedConnectionClass(TString(u"cortest-once-file")));
    EXPECT_TRUE(IsFileBasedConnectionClass(TString(u"cortest-once-file")));
    // One configuration for two questions shows that the second answer was the kept one.
    EXPECT_EQ(made->load(), 1);
    // The records ask through DataSource.
    EXPECT_TRUE(VizoRuze::DataSource::IsFileBasedConnectionClass(TString(u"cortest-once-file")));
    // The count has not moved, so DataSource uses the same kept answers and does not ask the
    // factory itself.
    EXPECT_EQ(made->load(), 1);
}

TEST_F(ConnectionHelpersFileBasedClass, OtherTypesAreNotFileBasedAndAreKeptToo)
{
    for (const int type : {DSConnectionConfig::ConnectionTypeUnknown, DSConnectionConfig::ConnectionTypeServer,
             DSConnectionConfig::ConnectionTypeWeb, DSConnectionConfig::ConnectionTypePublished}) {
        // The type is part of the name because answers are kept by class: with one shared name,
        // the later passes would get the first pass's answer.
        const TString className = TString(u"cortest-type-") + TString::number(type);
        const auto made = Register(className.c_str(), type);
        EXPECT_FALSE(IsFileBasedConnectionClass(className)) << type;
        EXPECT_FALSE(IsFileBasedConnectionClass(className)) << type;
        // A negative answer must be kept just like a positive one, or each call would make another
        // configuration.
        EXPECT_EQ(made->load(), 1) << type;
    }
}

TEST_F(ConnectionHelpersFileBasedClass, FederatedClassIsNeverAskedOfItsConfiguration)
{
    // The registered type is file-based on purpose: if the configuration were asked, the answer
    // would be true and the count would rise.
    const auto made = Register(FederatedConstants::valueClassAttr, DSConnectionConfig::ConnectionTypeFile);
    ASSERT_TRUE(Connect::Registry::IsFederatedConnection(TString(FederatedConstants::valueClassAttr)));
    EXPECT_FALSE(IsFileBasedConnectionClass(TString(FederatedConstants::valueClassAttr)));
    EXPECT_FALSE(IsFileBasedConnectionClass(TString(FederatedConstants::valueClassAttr)));
    EXPECT_EQ(made->load(), 0);
    // This is the platform's own class name and not one made up for the test, so the counting
    // factory must not stay registered under it.
    DSConnectionConfig::sConnectionConfigFactory.Remove(TString(FederatedConstants::valueClassAttr));
}

TEST_F(ConnectionHelpersFileBasedClass, UnregisteredClassTakesTheFallbackAndAnEmptyOneIsNotKept)
{
    // No factory is registered as "?", so this returns the current fallback, which is put back at
    // the end.
    const DSConnectionConfig::Factory fallback = DSConnectionConfig::GetConnectionConfigFactory(TString(u"?"));
    // The platform's own fallback makes a configuration of unknown type.
    EXPECT_FALSE(IsFileBasedConnectionClass(TString(u"cortest-unregistered")));

    // An empty factory means that no configuration can be made. The answer is then false, but it
    // must not be kept, as a factory may come later.
    DSConnectionConfig::SetFallbackFactory(DSConnectionConfig::Factory());
    EXPECT_FALSE(IsFileBasedConnectionClass(TString(u"cortest-later")));
    auto made = std::make_shared<std::atomic<int>>(0);
    DSConnectionConfig::SetFallbackFactory(CountingConfigFactory(DSConnectionConfig::ConnectionTypeFile, made));
    // Not kept while there was no factory: the question is asked again.
    EXPECT_TRUE(IsFileBasedConnectionClass(TString(u"cortest-later")));
    // The count proves that the answer came from the new fallback.
    EXPECT_EQ(made->load(), 1);
    DSConnectionConfig::SetFallbackFactory(fallback);
}

TEST_F(ConnectionHelpersFileBasedClass, FactoryThatMakesNothingIsALogicFault)
{
    DSConnectionConfig::sConnectionConfigFactory.Register(TString(u"cortest-empty-factory"),
        [](RefCntPtr<const ::DataSource>, std::shared_ptr<const DataSourceInfoProvider>, const TString &) {
            // The null pointer has to end in a LogicException that names the failed pointer check,
            // and not in a crash or a quiet false.
            return RefCntPtr<DSConnectionConfig>();
        });
    try {
        IsFileBasedConnectionClass(TString(u"cortest-empty-factory"));
        FAIL() << "no exception";
    } catch (const LogicException &exception) {
        EXPECT_EQ(exception.GetExpression(), TString(u"m_ptr"));
    }
}

// Definitions are read on the windows' thread and the refresh thread at once.
TEST_F(ConnectionHelpersFileBasedClass, TwoThreadsAskForNewClassesTogether)
{
    // The names are new to the process, so both threads really have to add answers while the other
    // one reads.
    std::vector<TString> classes;
    for (int index = 0; index < 40; ++index) {
        classes.push_back(TString(u"cortest-threads-") + TString::number(index));
        Register(classes.back().c_str(),
            index % 2 == 0 ? DSConnectionConfig::ConnectionTypeFile : DSConnectionConfig::ConnectionTypeServer);
    }
    // The promise is a starting gate: both threads wait on it, so that their lookups overlap
    // instead of running one after the other.
    std::promise<void> start;
    std::shared_future<void> started = start.get_future().share();
    // One thread walks forwards and the other backwards, so each meets classes the other has not
    // asked for yet, and later ones it has. Wrong answers are counted and returned, which leaves
    // the checks to the test's own thread.
    auto ask = [&](bool backwards) {
        started.wait();
        int wrong = 0;
        for (size_t step = 0; step < classes.size(); ++step) {
            const size_t index = backwards ? classes.size() - 1 - step : step;
            if (IsFileBasedConnectionClass(classes[index]) != (index % 2 == 0))
                ++wrong;
        }
        return wrong;
    };
    // The async policy matters: a deferred task would not start until get, and the two walks would
    // never overlap.
    std::future<int> windows = std::async(std::launch::async, ask, false);
    std::future<int> refresh = std::async(std::launch::async, ask, true);
    // The gate must open before the first get, or both threads and the test would wait for ever.
    start.set_value();
    EXPECT_EQ(windows.get(), 0);
    EXPECT_EQ(refresh.get(), 0);
}

// One connection with the flags expected before and after credentials are stored for it. When
// "named" is set, the owner of the credentials is a named connection, otherwise the data source
// itself.
struct FlagsCase
{
    const char *name;
    const char16_t *connectionClass;
    const char16_t *authentication;
    bool named;
    DataSourceAuthenticationFlags before;
    DataSourceAuthenticationFlags afterStoring;
};

// GoogleTest finds this by argument type and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const FlagsCase &flagsCase, std::ostream *out)
{
    *out << flagsCase.name;
}

class ConnectionHelpersAuthenticationFlags : public ::testing::TestWithParam<FlagsCase>
{
protected:
    void SetUp() override { CorTest::RegisterFixtureClasses(); }
    CorTest::HubWithCredentials m_hub;
};

// Asks three times: with nothing stored, with credentials stored for the wrong kind of owner, and
// with credentials stored for the right one. The first two must give the same flags.
TEST_P(ConnectionHelpersAuthenticationFlags, GivesOneOfTheFourSets)
{
    const FlagsCase &flagsCase = GetParam();
    AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), TString(flagsCase.connectionClass)},
        {TString(DataConnectionAttrs::attrAuthentication), TString(flagsCase.authentication)}};
    const DataConnectionID connection(TString(u"sales.1a2b"), TString(u"Sales"));
    const std::optional<DataConnectionID> identity =
        flagsCase.named ? std::optional<DataConnectionID>(connection) : std::nullopt;

    EXPECT_EQ(
        ComputeAuthenticationFlags(kUri, TString(flagsCase.connectionClass), attributes, identity), flagsCase.before);
    // Stored for the other kind of owner only: must not count.
    if (flagsCase.named)
        m_hub.Table().Store(kUri);
    else
        m_hub.Table().Store(kUri, connection.GetName());
    EXPECT_EQ(
        ComputeAuthenticationFlags(kUri, TString(flagsCase.connectionClass), attributes, identity), flagsCase.before);
    // An empty connection name stores the credentials for the data source itself.
    m_hub.Table().Store(kUri, flagsCase.named ? connection.GetName() : TString());
    EXPECT_EQ(ComputeAuthenticationFlags(kUri, TString(flagsCase.connectionClass), attributes, identity),
        flagsCase.afterStoring);
}

// Storing credentials adds 8 to the 4 of a username and password connection, giving 12, and leaves
// the other sets alone. The file-based row names "sspi" as well and still gives 1, so the class is
// decided before the authentication. The integrated row uses upper case, which must be recognised
// too.
INSTANTIATE_TEST_SUITE_P(Connections, ConnectionHelpersAuthenticationFlags,
    ::testing::Values(FlagsCase{"FileBased", u"cortest-file", u"sspi", false, 1, 1},
        FlagsCase{"IntegratedEvenWhenStored", u"cortest-server", u"SSPI", false, 2, 2},
        FlagsCase{"DataSourceCredentials", u"cortest-server", u"username-password", false, 4, 12},
        FlagsCase{"NamedConnectionCredentials", u"cortest-server", u"username-password", true, 4, 12}),
    [](const ::testing::TestParamInfo<FlagsCase> &info) { return std::string(info.param.name); });

TEST(ConnectionHelpersNoEngine, CredentialsCountAsNotStored)
{
    CorTest::RegisterFixtureClasses();
    const AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), TString(u"cortest-server")}};
    ClientAdmin::ResetInstanceForTesting();
    // There is no hub to ask, so the flags stay at 4 and nothing is raised. The attributes name no
    // authentication, and that also falls into the set with credentials.
    EXPECT_EQ(ComputeAuthenticationFlags(kUri, TString(u"cortest-server"), attributes, std::nullopt), 4u);
    {
        // A hub before the data source handler installed its lookup.
        const std::shared_ptr<ClientAdmin> hub = ClientAdmin::CreateInstance(nullptr);
        // Here a named connection is asked for, so both kinds of owner are covered without a
        // working lookup.
        EXPECT_EQ(ComputeAuthenticationFlags(
                      kUri, TString(u"cortest-server"), attributes, DataConnectionID(TString(u"a"), TString(u"A"))),
            4u);
    }
    // The block above has released its own pointer by now, and the reset leaves no half-built hub
    // to later tests.
    ClientAdmin::ResetInstanceForTesting();
}

struct ProxyCase
{
    const char *name;
    TNetworkProxy::ProxyType type;
    uint32_t protocol;
};

void PrintTo(const ProxyCase &proxyCase, std::ostream *out)
{
    *out << proxyCase.name;
}

class ConnectionHelpersSystemProxy : public ::testing::TestWithParam<ProxyCase>
{
protected:
    // The source set by a test may refer to that test's local variables, so it must not remain
    // once the body has returned.
    void TearDown() override { TNetworkProxy::SetSystemProxySourceForTesting(nullptr); }
};

TEST_P(ConnectionHelpersSystemProxy, CopiesTheProxyAndMapsItsType)
{
    const ProxyCase &proxyCase = GetParam();
    TString askedFor;
    // Replaces the machine's own proxy settings, so the result does not depend on where the test
    // runs, and records which address was asked about.
    TNetworkProxy::SetSystemProxySourceForTesting([&](const TString &url) {
        askedFor = url;
        return TNetworkProxy(
            proxyCase.type, TString(u"proxy.example.test"), 3128, TString(u"agent"), TString(u"proxy-secret"));
    });

    const std::shared_ptr<ProxyServer> proxy = ProxyServer::FromSystemProxy(TString(u"https://online.example.test"));

    // The address must arrive unchanged, since a system may choose a different proxy for each
    // address.
    EXPECT_EQ(askedFor, TString(u"https://online.example.test"));
    EXPECT_EQ(proxy->GetProtocol(), proxyCase.protocol);
    EXPECT_EQ(proxy->GetServerName(), TString(u"proxy.example.test"));
    EXPECT_EQ(proxy->GetServerPort(), 3128u);
    EXPECT_EQ(proxy->GetUserName(), TString(u"agent"));
    EXPECT_EQ(proxy->GetUserPassword().Get(), TString(u"proxy-secret"));
}

// The default and both HTTP kinds map to HTTP. An FTP caching proxy has no matching protocol and
// gives PROTOCOL_NONE, yet its server, port and user are still copied.
INSTANTIATE_TEST_SUITE_P(Types, ConnectionHelpersSystemProxy,
    ::testing::Values(ProxyCase{"Default", TNetworkProxy::DefaultProxy, ProxyServer::PROTOCOL_HTTP},
        ProxyCase{"Http", TNetworkProxy::HttpProxy, ProxyServer::PROTOCOL_HTTP},
        ProxyCase{"HttpCaching", TNetworkProxy::HttpCachingProxy, ProxyServer::PROTOCOL_HTTP},
        ProxyCase{"Socks5", TNetworkProxy::Socks5Proxy, ProxyServer::PROTOCOL_SOCKS5},
        ProxyCase{"FtpCaching", TNetworkProxy::FtpCachingProxy, ProxyServer::PROTOCOL_NONE}),
    [](const ::testing::TestParamInfo<ProxyCase> &info) { return std::string(info.param.name); });

// Shares the fixture for its clean-up but runs once without a parameter, so GetParam must not be
// called here.
TEST_F(ConnectionHelpersSystemProxy, NoSystemProxyGivesAnEmptyRecord)
{
    // The other fields are filled in on purpose: the type alone has to decide, and none of these
    // values may reach the record.
    TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) {
        return TNetworkProxy(
            TNetworkProxy::NoProxy, TString(u"ignored.example.test"), 8080, TString(u"user"), TString(u"secret"));
    });

    const std::shared_ptr<ProxyServer> proxy = ProxyServer::FromSystemProxy(TString(u"https://online.example.test"));

    EXPECT_TRUE(proxy->GetServerName().empty());
    EXPECT_EQ(proxy->GetServerPort(), 0u);
    EXPECT_EQ(proxy->GetProtocol(), ProxyServer::PROTOCOL_NONE);
    EXPECT_TRUE(proxy->GetUserName().empty());
    EXPECT_TRUE(proxy->GetUserPassword().isEmpty());
}

} // namespace
