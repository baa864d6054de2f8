#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/RemoteDomainConnection.h"
#include "dataserver/layered/RemoteDomainProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/SQLLayeredFormatter.h"
#include "dataserver/layered/SQLLayeredParser.h"

namespace Connect {

// Both classes describe themselves with one display name.
inline constexpr uint32_t kLayeredDisplayNameId = 2141211083;

using SQLLayeredProviderBase = ProviderImpl<kLayeredDisplayNameId, DSConnectionConfig::ConnectionTypePublished,
    SQLLayeredConnection, CorvaneServerConnectionConfig, LayeredProtocol, SQLLayeredFormatter, SQLLayeredParser>;
using RemoteDomainProviderBase = ProviderImpl<kLayeredDisplayNameId, DSConnectionConfig::ConnectionTypePublished,
    RemoteDomainConnection, CorvaneServerConnectionConfig, RemoteDomainProtocol, SQLLayeredFormatter, SQLLayeredParser>;

// Where the layered provider departs from the template's answers.
template<>
bool SQLLayeredProviderBase::CanParticipateInFederatedConnection() const;
template<>
TString SQLLayeredProviderBase::GetDefaultPortNumber() const;
template<>
std::vector<TString> SQLLayeredProviderBase::GetShortCode() const;
template<>
UISort SQLLayeredProviderBase::GetUISortPreference() const;
template<>
Provider::SimpleDialectFunc SQLLayeredProviderBase::GetSimpleDialectFunc() const;
template<>
Provider::DriverEnumerator SQLLayeredProviderBase::GetDriverEnumerator() const;
template<>
Provider::BitnessDetector SQLLayeredProviderBase::GetBitnessDetector() const;
template<>
Provider::ConnectionMatcher SQLLayeredProviderBase::GetConnectionMatcher() const;
template<>
Provider::ConnectionNormalizer SQLLayeredProviderBase::GetConnectionNormalizer() const;
template<>
Provider::ConnectionValidator SQLLayeredProviderBase::GetConnectionValidator() const;
template<>
Provider::KeychainAttributeExtractor SQLLayeredProviderBase::GetKeychainAttributeExtractor() const;
template<>
Provider::TableNameFormatter SQLLayeredProviderBase::GetTableNameFormatter() const;
template<>
Provider::ConnectionGetFiles SQLLayeredProviderBase::GetConnectionGetFiles() const;
template<>
Provider::NormaliseConnectionFunc SQLLayeredProviderBase::GetNormaliseConnectionFunc() const;
template<>
bool SQLLayeredProviderBase::IsExternalProtocolSupported(ExecutableType) const;
template<>
bool SQLLayeredProviderBase::SupportsInitialSQL() const;
template<>
bool SQLLayeredProviderBase::SupportsTabbedAuthDialog() const;

// Where the remote-domain provider departs from them.
template<>
Provider::SimpleDialectFunc RemoteDomainProviderBase::GetSimpleDialectFunc() const;
template<>
Provider::DriverEnumerator RemoteDomainProviderBase::GetDriverEnumerator() const;
template<>
Provider::BitnessDetector RemoteDomainProviderBase::GetBitnessDetector() const;
template<>
Provider::ConnectionMatcher RemoteDomainProviderBase::GetConnectionMatcher() const;
template<>
Provider::ConnectionNormalizer RemoteDomainProviderBase::GetConnectionNormalizer() const;
template<>
Provider::ConnectionValidator RemoteDomainProviderBase::GetConnectionValidator() const;
template<>
Provider::KeychainAttributeExtractor RemoteDomainProviderBase::GetKeychainAttributeExtractor() const;
template<>
Provider::TableNameFormatter RemoteDomainProviderBase::GetTableNameFormatter() const;
template<>
Provider::ConnectionGetFiles RemoteDomainProviderBase::GetConnectionGetFiles() const;
template<>
Provider::NormaliseConnectionFunc RemoteDomainProviderBase::GetNormaliseConnectionFunc() const;
template<>
bool RemoteDomainProviderBase::SupportsAuxiliaryFeature() const;
template<>
bool RemoteDomainProviderBase::ShouldBuildPresModel(RefCntPtr<const DataSource> dataSource) const;
template<>
bool RemoteDomainProviderBase::SupportsInitialSQL() const;
template<>
bool RemoteDomainProviderBase::SupportsTabbedAuthDialog() const;

// The provider of the layered class (SQLLayeredConstants::valueClassAttr).
class SQLLayeredProvider final : public SQLLayeredProviderBase
{ };

// The provider of the remote-domain class (RemoteDomainConstants::valueClassAttr).
class RemoteDomainProvider final : public RemoteDomainProviderBase
{ };

// The layered class has a dialect function, but no dialect comes from a version alone: null for
// every version.
const BaseDialect *LayeredNoDialectForVersion(const VersionNumber &serverVersion);
// Both classes load no driver of their own: 64-bit (DriverBitness 1) whatever the attributes.
DriverBitness LayeredDriverBitness(const AttributeMap &attributes);

// The validation of both classes: the platform's for a class without one of its own.
RefCntPtr<DataSource> ValidateLayeredConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);

// Registers both providers whenever it is called; whether to call it is the registration's.
void RegisterLayeredProviders(IRegistry &registry);

} // namespace Connect
