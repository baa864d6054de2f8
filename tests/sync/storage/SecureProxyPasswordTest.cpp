/*
 * Checks that a proxy password found in the configuration file reaches secure storage and comes
 * back from there once the file no longer holds it. The tests write a configuration file, drop the
 * DataSyncConfiguration instance through Restart and then ask the new instance for the password.
 * The credential folder stays in place across Restart, so what was stored outlasts the instance
 * that stored it. Failing store calls are injected to show that loading the configuration carries
 * on without the store.
 */
#include "sync/storage/SecureProxyPasswordStore.h"
#include "sync/storage/SecureStorage.h"

#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"

#include "tests/sync/config/ConfigTestSupport.h"
#include "tests/sync/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;

const std::string kServiceUrl = "https://online.example.com/";

// An empty password leaves the userPassword member out, which stands for a file that has lost it.
// The values are pasted in without JSON escaping, so they must hold no quotes or backslashes.
std::string ConfigurationWithProxy(const std::string &userName, const std::string &password,
    const std::string &host = "proxy.example.com", int port = 3128)
{
    std::string proxy = R"({"serverName": ")" + host + R"(", "serverPort": )" + std::to_string(port) +
        R"(, "protocol": "HTTP", "userName": ")" + userName + "\"";
    if (!password.empty())
        proxy += R"(, "userPassword": ")" + password + "\"";
    // The proxy object is still open at this point: the three braces close it, the connection
    // settings and the root.
    return R"({"serviceConnectionSettings": {"serviceUrl": ")" + kServiceUrl + R"(", "proxyServer": )" + proxy + "}}}";
}

TString ProxyPassword()
{
    return DataSyncConfiguration::GetInstance()
        ->GetServiceConnectionSettings()
        ->GetProxyServer()
        ->GetUserPassword()
        .Get();
}

class SecureStorageProxyPassword : public ::testing::Test
{
protected:
    SecureStorageProxyPassword()
    {
        // The store is set on the class, not on an instance, so it still serves the instance
        // created after Restart. The destructor has to take it out again for the tests that
        // follow.
        DataSyncConfiguration::SetProxyPasswordStore(std::make_shared<SecureProxyPasswordStore>());
    }
    ~SecureStorageProxyPassword() override { DataSyncConfiguration::SetProxyPasswordStore(nullptr); }

    // A new process: nothing kept in memory, the file read again.
    void Restart(const std::string &fileContent)
    {
        CorTest::WriteFile(configuration.File(), fileContent);
        DataSyncConfiguration::ResetInstanceForTesting();
    }

    CorTest::ConfigFolder configuration;
    CorTest::CredentialFolder credentials;
};

TEST_F(SecureStorageProxyPassword, SurvivesARestartOnceTheFileLostIt)
{
    std::filesystem::create_directories(configuration.DataFolder());
    Restart(ConfigurationWithProxy("proxy-user", "proxy-SECRET-41"));
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-41");
    // A separate storage object for the same service URL shows that the password reached the store
    // and is not just held by the configuration.
    const SecureStorage storage{TString::fromUtf8(kServiceUrl)};
    EXPECT_EQ(storage.LoadProxyPassword(CorTest::TestProxy(u"proxy-user"))->Get(), u"proxy-SECRET-41");

    // The next save leaves the member out, as the writer always does.
    DataSyncConfiguration::GetInstance()->Save();
    const std::string saved = configuration.Text();
    EXPECT_EQ(saved.find("proxy-SECRET-41"), std::string::npos);
    EXPECT_EQ(saved.find("userPassword"), std::string::npos);

    Restart(saved);
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-41");

    // It belongs to its proxy user, host and port only: another proxy of the same user name once
    // got it after a restart, and was offered it with Basic authentication.
    Restart(ConfigurationWithProxy("another-user", ""));
    EXPECT_EQ(ProxyPassword(), u"");
    Restart(ConfigurationWithProxy("proxy-user", "", "elsewhere.example.com"));
    EXPECT_EQ(ProxyPassword(), u"");
    Restart(ConfigurationWithProxy("proxy-user", "", "proxy.example.com", 8080));
    EXPECT_EQ(ProxyPassword(), u"");
    // The host is compared with its case, so this spelling does not match the stored
    // proxy.example.com.
    Restart(ConfigurationWithProxy("proxy-user", "", "PROXY.example.com"));
    EXPECT_EQ(ProxyPassword(), u"");
    // The lookups that found nothing left the record in place.
    Restart(ConfigurationWithProxy("proxy-user", ""));
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-41");

    // A new password in the file replaces the stored one.
    Restart(ConfigurationWithProxy("proxy-user", "proxy-SECRET-42"));
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-42");
    Restart(ConfigurationWithProxy("proxy-user", ""));
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-42");
}

TEST_F(SecureStorageProxyPassword, AFailingStoreDoesNotStopTheConfiguration)
{
    std::filesystem::create_directories(configuration.DataFolder());
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kWrite, EIO);
    Restart(ConfigurationWithProxy("proxy-user", "proxy-SECRET-43"));
    EXPECT_EQ(ProxyPassword(), u"proxy-SECRET-43");
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kWrite, 0);
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kRead, EIO);
    // Neither the file nor the store can give the password now, so the result is empty instead of
    // an exception.
    Restart(ConfigurationWithProxy("proxy-user", ""));
    EXPECT_EQ(ProxyPassword(), u"");
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kRead, 0);
    EXPECT_EQ(configuration.Log().Text().find("proxy-SECRET-43"), std::string::npos);
    EXPECT_NE(
        configuration.Log().Text().find("The proxy password could not be kept in secure storage"), std::string::npos);
}

} // namespace
