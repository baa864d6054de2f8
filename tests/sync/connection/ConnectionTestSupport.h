#pragma once

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/storage/SecureStorage.h"

#include "tests/sync/http/TransportTestSupport.h"
#include "tests/sync/storage/StorageTestSupport.h"

#include <memory>
#include <string>

namespace CorTest {

// The stand-in over TLS, the configuration pointing at it, a credential store and a log of the
// test's own, and the secure storage of the configured service.
class ServiceEnvironment
{
public:
    explicit ServiceEnvironment(CorStandin::HostedStandinOptions options = {});
    ~ServiceEnvironment();

    // A signed-in session of the demo user, not yet holding a token set.
    RefCntPtr<WorkgroupConnection> SignInDemoUser(const std::string &site = {}) const;
    // A token set the stand-in issued, as the login information of a pooled connection.
    VizoRuze::ClientLoginInformation::Ptr IssueTokenLogin(
        const char16_t *clientName, const char16_t *authorizationId, const char16_t *deviceId = u"device-1") const;
    static VizoRuze::ClientLoginInformation::Ptr LoginOf(const char16_t *clientName,
        const WorkgroupConnection::WorkgroupTokens &tokens, const TString &siteUri, bool withAccessToken);
    // A login of the demo user's name and password.
    static VizoRuze::ClientLoginInformation::Ptr DemoCredentialsLogin(const char16_t *clientName);
    static TString Text(const VizoRuze::ClientLoginInformation::Ptr &login, VizoRuze::AuthorizationData::FIELD field);

    TransportEnvironment transport;
    CredentialFolder credentials;
    std::shared_ptr<VizoRuze::SecureStorage> storage;

    CorStandin::HostedStandin &Standin() { return transport.Standin(); }
    LogCapture &Log() { return transport.Log(); }
};

} // namespace CorTest
