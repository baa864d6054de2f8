/*
 * Describes the COMPST connector: the alias joins its connection, dialog configuration, protocol
 * and formatter types, and the constexpr row adds the port, the sign-in options, the keychain
 * function and a dialog setting.
 */
#pragma once

#include "connectors/composite/CompositeConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/CompositeConnectionConfig.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using CompositeProviderBase = ProviderImpl<1984733581, DSConnectionConfig::ConnectionTypeServer, CompositeConnection,
    CompositeConnectionConfig, CompositeProtocol, CompositeFormatter, impl::Empty>;

template<>
struct ProviderRowOf<CompositeProviderBase>
{
    // The options builder is passed as a function pointer, so no map is allocated when the row is
    // evaluated at compile time.
    static constexpr ProviderRow kRow = ProviderRow(u"COMPST")
                                            .DefaultPort(CompositeConstants::valueDefaultPort)
                                            .AuthOptions(&BuildCompositeAuthOptions)
                                            .IntegratedAuth(CompositeConstants::valueAuthLDAP)
                                            .Keychain(&CompositeConnection::ExtractUnknownKeychainAttributes)
                                            .TabbedAuthDialog(false);
};

class CompositeProvider final : public CompositeProviderBase
{ };

} // namespace Connect
