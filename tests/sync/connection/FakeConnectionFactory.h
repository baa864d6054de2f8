#pragma once

#include "sync/connection/Connection.h"
#include "sync/connection/IConnectionFactory.h"
#include "sync/core/DataSyncException.h"

#include <atomic>
#include <memory>

namespace CorTest {

// Signs nothing in over the network: each new connection gets a fresh access token and a platform
// connection to a loopback address nothing is sent to. It can be told to refuse.
class FakeConnectionFactory : public VizoRuze::IConnectionFactory
{
public:
    std::unique_ptr<VizoRuze::Connection> CreateConnection(
        const VizoRuze::Duration &, const VizoRuze::ClientLoginInformation::Ptr &login) override;
    std::unique_ptr<VizoRuze::Connection> CreateConnectionWithDefaultTimeout(
        const VizoRuze::ClientLoginInformation::Ptr &login) override
    {
        return CreateConnection(VizoRuze::Duration(), login);
    }
    RefCntPtr<WorkgroupConnection> CreateWorkgroupConnection(const VizoRuze::Duration &, const TString &) override;
    RefCntPtr<WorkgroupConnection> CreateWorkgroupConnectionWithDefaultTimeout() override
    {
        return CreateWorkgroupConnection(VizoRuze::Duration(), TString());
    }
    void GetRefreshAndAccessTokens(
        const RefCntPtr<WorkgroupConnection> &, WorkgroupConnection::WorkgroupTokens &) override
    { }
    void RefreshConnectionTokens(VizoRuze::Connection &, WorkgroupConnection::WorkgroupTokens &) override { }
    void ConnectWithRefreshToken(
        const RefCntPtr<WorkgroupConnection> &, WorkgroupConnection::WorkgroupTokens &) override
    { }

    std::atomic<int> signIns{0};
    std::atomic<bool> refuse{false};
};

// A token login with an access token.
VizoRuze::ClientLoginInformation::Ptr FakeTokenLogin(const char16_t *authorizationId);

} // namespace CorTest
