/*
 * Supplies the shared behaviour of two families of connection dialogs, Hive and MySQL, on top of
 * RelationalDSConnectionConfig. The constructors set the fixed traits, and the overrides answer
 * from constants, a feature flag or the current authentication attribute, passing the remaining
 * cases to the base class.
 */
#include "connectors/infrastructure/ConnectionConfigBases.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

HiveConnectionConfig::HiveConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : RelationalDSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
    SetHasSchemas(true);
    SetHasDatabases(false);
}

HiveConnectionConfig::~HiveConnectionConfig() = default;

AuthenticationEnums::Mode HiveConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(8);
}

AuthenticationEnums::ReconnectMode HiveConnectionConfig::GetReconnectAuthMode() const
{
    const TString authType = GetConnectionAttribute(DataConnectionAttrs::attrAuthType);
    // User name, user name with password, and SSL sign-in give mode 1; the others, Kerberos for
    // example, give 0.
    const bool asksAgain = authType == HiveConstants::valueAuthUserName ||
        authType == HiveConstants::valueAuthUsernameAndPassword || authType == HiveConstants::valueAuthSSL;
    return AuthenticationEnums::ReconnectMode(asksAgain ? 1 : 0);
}

AttributeMap HiveConnectionConfig::GetReconnectAuthParams() const
{
    // Starts from the base class's parameters and adds one entry only for user name sign-in, which
    // has no password to ask for, so that field is hidden.
    AttributeMap params = RelationalDSConnectionConfig::GetReconnectAuthParams();
    if (GetConnectionAttribute(DataConnectionAttrs::attrAuthType) == HiveConstants::valueAuthUserName)
        params[ReconnectBasicAuthConstants::passwordRole] = ReconnectBasicAuthConstants::valueHidden;
    return params;
}

TString HiveConnectionConfig::GetDefaultPort() const
{
    return TString(HiveConstants::valueDefaultPort);
}

bool HiveConnectionConfig::ShowSSLCheckbox() const
{
    // Read on each call, so the answer follows the flag's current state.
    return FeatureFlags::Get().IsOn(FeatureIds::kHiveTransportAndSSL);
}

MySQLBaseConnectionConfig::MySQLBaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : RelationalDSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
    AddRemovableFailedConnectionAttribute(TString(DataConnectionAttrs::attrDatabase));
}

MySQLBaseConnectionConfig::~MySQLBaseConnectionConfig() = default;

AuthenticationEnums::Mode MySQLBaseConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(2);
}

TString MySQLBaseConnectionConfig::GetDefaultPort() const
{
    return TString(MySQLConstants::valueDefaultPort);
}

TString MySQLBaseConnectionConfig::ValueForProperty(const TString &table, const TString &property)
{
    // Cross-database joins are refused for every table, without asking the base class; other
    // properties are left to it.
    if (property == JoinDescription::AllowCrossDatabaseJoin)
        return GetPropertyTruthValue(false);
    return RelationalDSConnectionConfig::ValueForProperty(table, property);
}
