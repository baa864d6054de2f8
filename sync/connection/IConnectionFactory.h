#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/core/Time.h"
#include "sync/records/ClientLoginInformation.h"

#include <memory>

namespace VizoRuze {

class Connection;

// Makes the platform's server connections and signs them in, with a token set or user credentials.
class IConnectionFactory
{
public:
    IConnectionFactory() = default;
    IConnectionFactory(const IConnectionFactory &) = delete;
    IConnectionFactory &operator=(const IConnectionFactory &) = delete;

    // Without login information the stored one is used.
    virtual std::unique_ptr<Connection> CreateConnection(
        const Duration &operationTimeout, const ClientLoginInformation::Ptr &login) = 0;
    virtual std::unique_ptr<Connection> CreateConnectionWithDefaultTimeout(
        const ClientLoginInformation::Ptr &login) = 0;
    // Not signed in yet. An empty server pod stands for the configured service URL.
    virtual RefCntPtr<WorkgroupConnection> CreateWorkgroupConnection(
        const Duration &operationTimeout, const TString &serverPod) = 0;
    virtual RefCntPtr<WorkgroupConnection> CreateWorkgroupConnectionWithDefaultTimeout() = 0;
    virtual void GetRefreshAndAccessTokens(
        const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens) = 0;
    virtual void RefreshConnectionTokens(Connection &connection, WorkgroupConnection::WorkgroupTokens &tokens) = 0;
    virtual void ConnectWithRefreshToken(
        const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens) = 0;
    virtual ~IConnectionFactory() = default;
};

} // namespace VizoRuze
