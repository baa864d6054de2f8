/*
 * Answers questions about connections: how many a data source has, whether one can connect, and
 * how it signs in.
 */
#include "platform/cordata/ConnectConfigUtils.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

bool ConnectConfigUtils::IsSingleConnectionDataSource(const DataSource &dataSource)
{
    return !dataSource.IsFederated() || dataSource.GetLeafConnectionCount() == 1;
}

bool ConnectConfigUtils::CanBeConnected(
    const RefCntPtr<DataConnection> &connection, const TString &userName, const TString &password)
{
    if (!connection)
        return false;
    // Giving either a user name or a password forces a trial, even when the connection is already
    // open, because an open connection proves nothing about another login.
    const bool ownLogin = userName.isEmpty() && password.isEmpty();
    if (ownLogin && connection->IsConnected())
        return true;
    const RefCntPtr<DataConnection> trial = connection->Clone();
    // Each part is replaced separately, so a password given alone is tried with the connection's
    // own user name.
    if (!userName.isEmpty())
        trial->SetConnectionAttribute(DataConnectionAttrs::attrUsername, userName);
    if (!password.isEmpty())
        trial->SetConnectionAttribute(DataConnectionAttrs::attrPassword, password);
    try {
        trial->Connect(false);
    } catch (const CorvaneException &) {
        return false;
    }
    const bool connected = trial->IsConnected();
    trial->Disconnect();
    return connected;
}

bool ConnectConfigUtils::IsUsingOAuth(const AttributeMap &attributes)
{
    return LookupString(attributes, DataConnectionAttrs::attrAuthentication) == OAuthConstants::valueAuthOAuth;
}
