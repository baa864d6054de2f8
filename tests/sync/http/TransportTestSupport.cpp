#include "tests/sync/http/TransportTestSupport.h"

#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/http/HttpDataSyncRequestHandler.h"
#include "sync/http/HttpRequestHandler.h"

#include "tests/sync/hub/CoreApplication.h"

#include <curl/curl.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace CorTest {

using namespace VizoRuze;

namespace {

// Ties libcurl's global setup to an object's lifetime, so that the cleanup runs exactly once for
// the one init.
struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

SecureString::Ptr Secret(const char16_t *text)
{
    return SecureString::MakeFromCopy(TString(text));
}

// The client name, site and email are the same for each login, so two logins differ only in their
// authorization.
ClientLoginInformation::Ptr LoginWith(AuthorizationData::Ptr authorization)
{
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetClientName(TString(u"client"));
    login->SetSiteUri(TString(u"site"));
    login->SetUserEmail(TString(u"ann@example.com"));
    login->SetAuthorization(std::move(authorization));
    return login;
}

} // namespace

// GoogleTest accepts only letters, digits and underscores in such a name, so the texts have no
// blanks or dashes.
std::string TransportName(const ::testing::TestParamInfo<Transport> &info)
{
    return info.param == Transport::Platform ? "PlatformRequestor" : "Libcurl";
}

TransportEnvironment::TransportEnvironment(CorStandin::HostedStandinOptions options)
    : m_states(std::make_shared<std::vector<bool>>())
{
    // Being a function-local static, it is set up by the first environment and lives until the
    // process exits, so later environments share it.
    static CurlGlobal curlGlobal;
    CoreApplication();
    m_standin.Start(options);

    TCertificate::SetStoresFolderForTesting(TPath(m_folder / "stores"));
    WriteStore("Root", m_standin.CaCertificatePem());
    TSettings::SetFileForTesting(TPath(m_folder / "settings.ini"));
    SetSystemProxy(std::nullopt);
    HTTPRequestor::Settings settings;
    settings.connectTimeout = std::chrono::seconds(5);
    settings.operationTimeout = std::chrono::seconds(10);
    HTTPRequestor::SetSettingsForTesting(settings);
    WriteConfiguration(DefaultConfiguration());

    // CreateInstance refuses a second hub, so one left from an earlier test has to go first.
    ClientAdmin::ResetInstanceForTesting();
    m_hub = ClientAdmin::CreateInstance(nullptr);
    m_listener = std::make_unique<QObject>();
    // The slot captures this shared pointer by value and not the environment, so the vector it
    // appends to stays alive as long as the connection does.
    std::shared_ptr<std::vector<bool>> states = m_states;
    // The listener is the context object: a signal raised on another thread is queued to the
    // listener's thread, which keeps push_back on one thread, and destroying the listener ends the
    // connection.
    QObject::connect(m_hub.get(), &ClientAdmin::OnClientConnectionUpdate, m_listener.get(),
        [states](bool state) { states->push_back(state); });
}

// The listener goes first so that nothing is recorded while the hub is torn down. The process-wide
// overrides are then lifted before the members, and with them the test's folders, are destroyed.
TransportEnvironment::~TransportEnvironment()
{
    m_listener.reset();
    m_hub.reset();
    ClientAdmin::ResetInstanceForTesting();
    HTTPRequestor::SetSettingsForTesting(std::nullopt);
    TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
    TSettings::SetFileForTesting(TPath());
    TCertificate::SetStoresFolderForTesting(TPath());
    m_standin.Stop();
}

ConfigurationText TransportEnvironment::DefaultConfiguration() const
{
    ConfigurationText text;
    text.serviceUrl = m_standin.ServiceUrl();
    return text;
}

void TransportEnvironment::WriteConfiguration(const ConfigurationText &text)
{
    std::string proxy;
    if (text.proxyPort)
        proxy = R"("proxyServer": {"serverName": "127.0.0.1", "serverPort": )" + std::to_string(*text.proxyPort) +
            R"(, "protocol": ")" + text.proxyProtocol + "\"" +
            (text.proxyUserName.empty() ? std::string() : R"(, "userName": ")" + text.proxyUserName + "\"") + "}, ";
    // Shares the string with the proxy piece. Both pieces end in a comma because the "connection"
    // object always follows them.
    if (text.poolSize)
        proxy += R"("connectionPool": {"size": )" + std::to_string(*text.poolSize) + "}, ";
    const std::string json = R"({"serviceConnectionSettings": {"serviceUrl": ")" + text.serviceUrl + R"(", )" + proxy +
        R"("connection": {"connectTimeout": ")" + text.connectTimeout + R"(", "operationTimeout": ")" +
        text.operationTimeout + R"(", "maxAttemptsToRedirectHttpRequests": )" + std::to_string(text.maxRedirects) +
        R"(, "ignoreCertificatesErrors": )" + (text.ignoreCertificatesErrors ? "true" : "false") + "}}}";
    std::filesystem::create_directories(m_configuration.DataFolder());
    WriteFile(m_configuration.File(), json);
    // Has to come after the write: dropped earlier, the record could be read again from the old
    // file.
    DataSyncConfiguration::ResetInstanceForTesting();
}

void TransportEnvironment::WriteStore(const std::string &storeName, const std::string &pem)
{
    const std::filesystem::path folder = m_folder / "stores" / storeName;
    // Removes the whole folder so that no certificate of an earlier call remains; a folder that
    // does not exist yet is no error here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!pem.empty())
        WriteFile(folder / "certificates.pem", pem);
}

void TransportEnvironment::SetCaStoresSetting(const std::string &value)
{
    TSettings::SetString(SettingsGroup::kUser, TString(u"CAStores"), TString::fromUtf8(value));
}

void TransportEnvironment::SetSystemProxy(std::optional<unsigned short> port)
{
    // The port is captured by value because the source is called after this method has returned.
    // The address asked for is ignored.
    TNetworkProxy::SetSystemProxySourceForTesting([port](const TString &) {
        if (!port)
            return TNetworkProxy();
        return TNetworkProxy(TNetworkProxy::HttpProxy, TString(u"127.0.0.1"), *port);
    });
}

// Makes a new handler on each call, so requests made through Send do not share a handler object.
std::shared_ptr<IHttpRequestHandler> TransportEnvironment::Handler(Transport transport) const
{
    const TString serviceUrl = TString::fromUtf8(m_standin.ServiceUrl());
    if (transport == Transport::Platform)
        return std::make_shared<HttpRequestHandler>(serviceUrl, nullptr, nullptr);
    return std::make_shared<HttpDataSyncRequestHandler>(serviceUrl, nullptr, nullptr);
}

std::shared_ptr<HttpResponse> TransportEnvironment::Send(Transport transport, const std::string &url, uint32_t verb,
    const ClientLoginInformation::Ptr &login, const TString &body) const
{
    return Handler(transport)->SendRequest(TString::fromUtf8(url), verb, login, body);
}

ClientLoginInformation::Ptr TransportEnvironment::TokenLogin(const char16_t *accessToken)
{
    return LoginWith(AuthorizationTokens::Create(
        Secret(u"device-1"), Secret(u"auth-1"), Secret(u"pod-1"), true, Secret(u"refresh-1"), Secret(accessToken)));
}

ClientLoginInformation::Ptr TransportEnvironment::CredentialsLogin(const char16_t *user, const char16_t *password)
{
    return LoginWith(UserCredentials::Create(Secret(user), Secret(password)));
}

std::string TransportEnvironment::TakeConnectionStates()
{
    // Delivers the signals queued from other threads to the listener; without it their states
    // would be missing from the text.
    QCoreApplication::processEvents();
    std::string text;
    for (bool state : *m_states)
        text += std::string(text.empty() ? "" : ",") + (state ? "true" : "false");
    m_states->clear();
    return text;
}

// The first matching handler wins, so the order matters: the types above DataSyncException all
// convert to it, as the category lambda requires, and would be swallowed if it stood earlier.
// Something thrown that is not a std::exception and matches no other handler passes through to the
// caller.
std::string OutcomeOf(const std::function<void()> &call)
{
    const auto category = [](const DataSyncException &exception) { return std::to_string(exception.GetCategory()); };
    try {
        call();
        return "ok";
    } catch (const ClientIsUnauthorizedException &exception) {
        return "unauthorized " + category(exception);
    } catch (const ClientIsNotFoundException &exception) {
        return "not-found " + category(exception);
    } catch (const DataSyncWebResponseException &exception) {
        return "response " + category(exception) + " status=" + std::to_string(exception.GetResponseCode());
    } catch (const DataSyncConnectionException &exception) {
        return "connection " + category(exception) + " code=" + std::to_string(exception.GetTransportErrorCode());
    } catch (const DataSyncWebException &exception) {
        return "web " + category(exception) + " code=" + std::to_string(exception.GetTransportErrorCode());
    } catch (const DataSyncException &exception) {
        return "error " + category(exception);
    } catch (const std::exception &exception) {
        return std::string("other ") + exception.what();
    }
}

unsigned short ClosedLoopbackPort()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(listener);
    // getsockname has replaced the 0 with the chosen port in network byte order. The socket was
    // bound but never put into listening state, and it is closed by now.
    return ntohs(address.sin_port);
}

} // namespace CorTest
