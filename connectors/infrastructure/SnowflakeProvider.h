/*
 * Ties Snowflake's connection, configuration, protocol and formatter classes into one provider
 * type and states that provider's row of constants.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/infrastructure/SnowflakeConnectionConfig.h"
#include "connectors/snowflake/SnowflakeConnection.h"

namespace Connect {

using SnowflakeProviderBase = ProviderImpl<1831764079, DSConnectionConfig::ConnectionTypeServer, SnowflakeConnection,
    SnowflakeConnectionConfig, SnowflakeProtocol, SnowflakeFormatter, impl::Empty>;

// Stands between the alias and the derived class because a specialisation must be declared before
// a use would instantiate the general template.
template<>
struct ProviderRowOf<SnowflakeProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"SNOW").Keychain(&SnowflakeConnection::ExtractUnknownKeychainAttributes);
};

class SnowflakeProvider final : public SnowflakeProviderBase
{ };

} // namespace Connect
