#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "platform/cordata/ValidatingConnector.h"

// The SharePoint Lists connector: a site's lists as tables through the SharePoint ODBC driver, in
// the OData dialect. Its connect has no handler of its own: a failure passes to the caller as the
// driver manager reported it.
class SharepointListsConnection : public ConnectorConnection
{
public:
    explicit SharepointListsConnection(const AttributeMap &attributes);
    SharepointListsConnection(const SharepointListsConnection &other) = default;

    // The OData dialect, whatever the version.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The platform's (DataClassValidator), with a reference of its own to the connection.
    static RefCntPtr<DataSource> ValidateConnection(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"SharepointListsConnection"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

class SharepointListsODBCProtocol : public ConnectorProtocol
{
public:
    explicit SharepointListsODBCProtocol(const AttributeMap &attributes);

    // DRIVER, URL (the server), the fixed naming and column options, the edition ("SharePoint
    // OnPremise" only for the on-premise value), the authentication parts of the kind (none for an
    // unknown kind), Other, then the extras. User name and password are kept only for the kinds
    // that sign in, the single sign-on domain only for third-party single sign-on.
    static void SharepointListsDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The first installed name, in order, that begins with the driver's name; the requested one is
    // not read.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};
