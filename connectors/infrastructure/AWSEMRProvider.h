/*
 * Describes the AWSEMR provider at compile time: an alias binds its connection, configuration,
 * protocol, formatter and parser, and a constant row adds the default port and the authentication
 * choices.
 */
#pragma once

#include "connectors/hive/AWSEMRConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace Connect {

// Its configuration joins when the Hive family's configurations land.
using AWSEMRProviderBase = ProviderImpl<1483023837, DSConnectionConfig::ConnectionTypeServer, AWSEMRConnection,
    AWSEMRConnectionConfig, AWSEMRProtocol, AWSEMRFormatter, HiveParser>;

// The specialization is keyed by the alias and has to be declared before anything instantiates
// ProviderRowOf for it, so it stays ahead of the class.
template<>
struct ProviderRowOf<AWSEMRProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"AWSEMR")
                                            .DefaultPort(AWSEMRConstants::valueDefaultPort)
                                            .AuthOptions(&BuildAWSEMRAuthOptions)
                                            .IntegratedAuth(HiveConstants::valueAuthKerberos);
};

class AWSEMRProvider final : public AWSEMRProviderBase
{ };

} // namespace Connect
