/*
 * Supplies the answers in which the layered and the remote-domain provider differ from the
 * provider template, and registers one of each. Many answers are function pointers that the caller
 * runs later, so those getters do no work on a connection. The two classes share matching,
 * validation, bitness, table naming and connection-file handling, but part on dialect, attribute
 * normalisation and keychain extraction. Each member defined here is an explicit specialisation,
 * so it also needs its declaration in the header, ahead of any use that would instantiate the
 * template's own version.
 */
#include "connectors/infrastructure/LayeredProviders.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/DataClassFormatter.h"
#include "platform/cordata/DataClassValidator.h"

namespace Connect {

namespace {

// Lets the remote-domain class return a callable normaliser while its attributes stay as they
// came.
void LeaveAttributesUnchanged(AttributeMap &)
{ }

} // namespace

const BaseDialect *LayeredNoDialectForVersion(const VersionNumber &)
{
    return nullptr;
}

DriverBitness LayeredDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

RefCntPtr<DataSource> ValidateLayeredConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    // The connection arrives by value and is moved on, so this function keeps no reference of its
    // own during validation; the parameter must not be used after this call.
    return DataClassValidator::ValidateConnectionImpl(
        editor, attributes, dataSource, std::move(connection), authenticator);
}

template<>
bool SQLLayeredProviderBase::CanParticipateInFederatedConnection() const
{
    // The flag is read on each call and not stored, so the answer can change between calls if the
    // flag does.
    return FeatureFlags::Get().IsOn(FeatureIds::kLayeredFederation);
}

template<>
TString SQLLayeredProviderBase::GetDefaultPortNumber() const
{
    return TString(SQLLayeredConstants::valueDefaultPort);
}

template<>
std::vector<TString> SQLLayeredProviderBase::GetShortCode() const
{
    return {TString(u"SQLPX")};
}

template<>
UISort SQLLayeredProviderBase::GetUISortPreference() const
{
    return UISortFirst;
}

// The pointer is non-null although the function it names yields null. A caller that tests the
// pointer alone therefore sees a dialect function here, but none for the remote-domain class.
template<>
Provider::SimpleDialectFunc SQLLayeredProviderBase::GetSimpleDialectFunc() const
{
    return &LayeredNoDialectForVersion;
}

// A null enumerator has to be tested for before it is called.
template<>
Provider::DriverEnumerator SQLLayeredProviderBase::GetDriverEnumerator() const
{
    return nullptr;
}

template<>
Provider::BitnessDetector SQLLayeredProviderBase::GetBitnessDetector() const
{
    return &LayeredDriverBitness;
}

template<>
Provider::ConnectionMatcher SQLLayeredProviderBase::GetConnectionMatcher() const
{
    return &ProtocolBase::MatchesConnectionAttr;
}

// Layered attributes go through LayeredProtocol's own rules, while the matcher above comes from
// ProtocolBase.
template<>
Provider::ConnectionNormalizer SQLLayeredProviderBase::GetConnectionNormalizer() const
{
    return &LayeredProtocol::NormalizeConnectionAttributes;
}

template<>
Provider::ConnectionValidator SQLLayeredProviderBase::GetConnectionValidator() const
{
    return &ValidateLayeredConnection;
}

template<>
Provider::KeychainAttributeExtractor SQLLayeredProviderBase::GetKeychainAttributeExtractor() const
{
    return &SQLLayeredConnection::ExtractKeychainAttributes;
}

template<>
Provider::TableNameFormatter SQLLayeredProviderBase::GetTableNameFormatter() const
{
    return &DataClassFormatter::FormatTableName;
}

template<>
Provider::ConnectionGetFiles SQLLayeredProviderBase::GetConnectionGetFiles() const
{
    return &DataClassFormatter::GetConnectionFiles;
}

template<>
Provider::NormaliseConnectionFunc SQLLayeredProviderBase::GetNormaliseConnectionFunc() const
{
    return &DataClassFormatter::NormaliseConnection;
}

// The executable type is left unnamed because the answer is no for every one.
template<>
bool SQLLayeredProviderBase::IsExternalProtocolSupported(ExecutableType) const
{
    return false;
}

template<>
bool SQLLayeredProviderBase::SupportsInitialSQL() const
{
    return false;
}

template<>
bool SQLLayeredProviderBase::SupportsTabbedAuthDialog() const
{
    return false;
}

template<>
Provider::SimpleDialectFunc RemoteDomainProviderBase::GetSimpleDialectFunc() const
{
    return nullptr;
}

template<>
Provider::DriverEnumerator RemoteDomainProviderBase::GetDriverEnumerator() const
{
    return nullptr;
}

template<>
Provider::BitnessDetector RemoteDomainProviderBase::GetBitnessDetector() const
{
    return &LayeredDriverBitness;
}

template<>
Provider::ConnectionMatcher RemoteDomainProviderBase::GetConnectionMatcher() const
{
    return &ProtocolBase::MatchesConnectionAttr;
}

template<>
Provider::ConnectionNormalizer RemoteDomainProviderBase::GetConnectionNormalizer() const
{
    return &LeaveAttributesUnchanged;
}

template<>
Provider::ConnectionValidator RemoteDomainProviderBase::GetConnectionValidator() const
{
    return &ValidateLayeredConnection;
}

// Null here, where the layered class names an extractor, so code handling both classes must test
// the pointer.
template<>
Provider::KeychainAttributeExtractor RemoteDomainProviderBase::GetKeychainAttributeExtractor() const
{
    return nullptr;
}

template<>
Provider::TableNameFormatter RemoteDomainProviderBase::GetTableNameFormatter() const
{
    return &DataClassFormatter::FormatTableName;
}

template<>
Provider::ConnectionGetFiles RemoteDomainProviderBase::GetConnectionGetFiles() const
{
    return &DataClassFormatter::GetConnectionFiles;
}

template<>
Provider::NormaliseConnectionFunc RemoteDomainProviderBase::GetNormaliseConnectionFunc() const
{
    return &DataClassFormatter::NormaliseConnection;
}

template<>
bool RemoteDomainProviderBase::SupportsAuxiliaryFeature() const
{
    return false;
}

// The data source is not looked at, so a null one gets the same answer.
template<>
bool RemoteDomainProviderBase::ShouldBuildPresModel(RefCntPtr<const DataSource>) const
{
    return false;
}

template<>
bool RemoteDomainProviderBase::SupportsInitialSQL() const
{
    return false;
}

template<>
bool RemoteDomainProviderBase::SupportsTabbedAuthDialog() const
{
    return false;
}

// Each call creates two new providers and passes on bare pointers; nothing here keeps or frees
// them. A second call offers the registry another pair under the same keys.
void RegisterLayeredProviders(IRegistry &registry)
{
    registry.RegisterProvider(TString(SQLLayeredConstants::valueClassAttr), new SQLLayeredProvider());
    registry.RegisterProvider(TString(RemoteDomainConstants::valueClassAttr), new RemoteDomainProvider());
}

} // namespace Connect
