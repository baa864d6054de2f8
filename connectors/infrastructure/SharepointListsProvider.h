/*
 * Defines the Sharepoint lists connector's provider from a ProviderImpl instance and the row that
 * states where its answers differ from the template's.
 */
#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/sharepoint/SharepointListsConnection.h"

namespace Connect {

using SharepointListsProviderBase =
    ProviderImpl<228877368, DSConnectionConfig::ConnectionTypeServer, SharepointListsConnection,
        SharepointListsConnectionConfig, SharepointListsODBCProtocol, SharepointListsFormatter, impl::Empty>;

template<>
struct ProviderRowOf<SharepointListsProviderBase>
{
    // A stated false is not the same as a missing column: Federated, InitialSQL and
    // TabbedAuthDialog answer false here whatever the template would say, so dropping one of these
    // calls may change the answer. No default port is given, so that column stays null, and the
    // protocol constructor is left to the template.
    static constexpr ProviderRow kRow = ProviderRow(u"SHAREPOINT")
                                            .AuthOptions(&BuildSharepointListsAuthOptions)
                                            .IntegratedAuth(SharepointListsConstants::valueAuthIntegrated)
                                            .Keychain(&SharepointListsConnection::ExtractUnknownKeychainAttributes)
                                            .Validator(&SharepointListsConnection::ValidateConnection)
                                            .Federated(false)
                                            .ExtractOnly(true)
                                            .InitialSQL(false)
                                            .TabbedAuthDialog(false);
};

class SharepointListsProvider final : public SharepointListsProviderBase
{ };

} // namespace Connect
