#pragma once

#include "tools/hosted-standin/HostedStandin.h"

#include "sync/http/IHttpRequestHandler.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/ClientLoginInformation.h"

#include "tests/support/TempDir.h"
#include "tests/sync/config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace CorTest {

enum class Transport { Platform, Curl };
std::string TransportName(const ::testing::TestParamInfo<Transport> &info);

// What a test changes in the configuration file; the rest keeps the defaults.
struct ConfigurationText
{
    std::string serviceUrl;
    std::string connectTimeout = "00:00:05";
    std::string operationTimeout = "00:00:10";
    bool ignoreCertificatesErrors = false;
    int maxRedirects = 20;
    std::optional<unsigned short> proxyPort; // a proxy on 127.0.0.1
    std::string proxyProtocol = "HTTP"; // or "SOCKS5"
    std::string proxyUserName; // its password is the configuration's proxy password store's
    std::optional<unsigned> poolSize;
};

// A running stand-in (TLS and plain HTTP on one port) and everything a request of the engine reads,
// held in folders of the test: the configuration file, the persisted settings, the certificate
// stores ("Root" trusts the stand-in's CA), no system proxy, the client hub, and the platform
// requestor's settings.
class TransportEnvironment
{
public:
    explicit TransportEnvironment(CorStandin::HostedStandinOptions options = {});
    ~TransportEnvironment();
    TransportEnvironment(const TransportEnvironment &) = delete;
    TransportEnvironment &operator=(const TransportEnvironment &) = delete;

    // Rewrites the file and drops the shared record, so that the next request reads it.
    void WriteConfiguration(const ConfigurationText &text);
    ConfigurationText DefaultConfiguration() const;
    // Replaces a store's certificates with the PEM text (empty: the store has no file).
    void WriteStore(const std::string &storeName, const std::string &pem);
    void SetCaStoresSetting(const std::string &value);
    // The system's proxy for every address: an HTTP proxy on 127.0.0.1, or none.
    void SetSystemProxy(std::optional<unsigned short> port);

    std::shared_ptr<VizoRuze::IHttpRequestHandler> Handler(Transport transport) const;
    // Sends one request on the transport.
    std::shared_ptr<VizoRuze::HttpResponse> Send(Transport transport, const std::string &url, uint32_t verb,
        const VizoRuze::ClientLoginInformation::Ptr &login = nullptr, const TString &body = TString()) const;

    // A login with a token set whose access token is given, or with user credentials.
    static VizoRuze::ClientLoginInformation::Ptr TokenLogin(const char16_t *accessToken);
    static VizoRuze::ClientLoginInformation::Ptr CredentialsLogin(const char16_t *user, const char16_t *password);

    // The connection states posted to the hub since the last call, as "true"/"false" joined by ",".
    std::string TakeConnectionStates();

    CorStandin::HostedStandin &Standin() { return m_standin; }
    LogCapture &Log() { return m_configuration.Log(); }
    std::string Https(const std::string &path) const { return m_standin.HttpsUrl(path); }
    std::string Http(const std::string &path) const { return m_standin.HttpUrl(path); }

private:
    TempDir m_folder;
    ConfigFolder m_configuration;
    CorStandin::HostedStandin m_standin;
    std::shared_ptr<VizoRuze::ClientAdmin> m_hub;
    std::unique_ptr<QObject> m_listener;
    std::shared_ptr<std::vector<bool>> m_states;
};

// The outcome of one call as one comparable text: "ok", or the exception's kind, category and
// codes ("web 16 code=47", "response 29 status=404", "unauthorized 5", "protocol 30").
std::string OutcomeOf(const std::function<void()> &call);

// A loopback port that nothing listens on.
unsigned short ClosedLoopbackPort();

} // namespace CorTest
