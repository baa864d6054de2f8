/*
 * Fills the platform's per-class registries, which are shared by the whole process, with the
 * desktop data sources and those of an optional extra set. Execute drives it: its own RegisterAll
 * first, then the extra set's. Connections go in through small registration helpers, keyed by
 * class name, while four desktop connectors enter the connector registry as providers.
 * ForgetClassForTesting undoes the per-class entries for one class.
 */
#include "platform/cormixins/RegisterDataSources.h"

#include "platform/corcore/StandInCallLog.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/FederatedConnectionValidator.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/TextConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "platform/cormixins/GenericODBCConnection.h"

// Null until a program installs its set; Execute then simply stops after its own registration.
std::atomic<RegisterDataSources *> RegisterDataSources::extraDataSources{nullptr};

namespace {

// One row per connector: the class name it is registered under and the name its provider is given
// to show.
struct DesktopConnectorClass
{
    const char16_t *connectionClass;
    const char16_t *displayName;
};

// The classes the platform describes with providers of its own; the catalogue wraps each.
constexpr DesktopConnectorClass kDesktopConnectorClasses[] = {
    {EssbaseConstants::valueClassAttr, u"Essbase"},
    {FirebirdConstants::valueClassAttr, u"Firebird"},
    {NetezzaConstants::valueClassAttr, u"Netezza"},
    {SalesforceConstants::valueClassAttr, u"Salesforce"},
};

} // namespace

void RegisterDataSources::RegisterProviders(Connect::IRegistry &)
{ }

void RegisterDataSources::RegisterConnections(RegisterDataSources &)
{ }

// The extra set's own Execute is not called, so the extra set does not lead to another one in
// turn.
void RegisterDataSources::Execute()
{
    RegisterAll();
    RegisterDataSources *extra = extraDataSources.load();
    // Without the second test, a set that is itself installed as the extra one would register
    // everything twice.
    if (!extra || extra == this)
        return;
    // The extra set comes second, so where it registers a connection class the platform also has,
    // its implementation is the one that stays.
    extra->RegisterAll();
    extra->RegisterProviders(Connect::Registry::Instance());
    // The extra set receives this object as registrar, so its connections pass through this
    // object's RegisterConnectionImpl, including any override of it.
    extra->RegisterConnections(*this);
}

void RegisterDataSources::RegisterConnectionImpl(
    const TString &className, ConnectionFactory factory, SimpleDialectFunc simpleDialect, FullDialectFunc fullDialect)
{
    DataConnectionImpls::Register(className, factory, simpleDialect, fullDialect);
}

void RegisterDataSources::RegisterValidationMethods(
    const TString &className, ValidatingConnector::ValidationMethod method)
{
    ValidatingConnector::sValidationMethods.Register(className, method);
}

void RegisterDataSources::RegisterConnectionConfig(const TString &className, DSConnectionConfig::Factory factory)
{
    DSConnectionConfig::sConnectionConfigFactory.Register(className, std::move(factory));
}

// Each line clears the class from one registry. A new per-class registry needs its line here, or
// an old entry survives into the next registration. For example, RegisterValidationMethods is
// undone by the removal from sValidationMethods.
void RegisterDataSources::ForgetClassForTesting(const TString &className)
{
    DataConnection::ForgetKnownDataConnectionForTesting(className);
    DataConnectionImpls::Remove(className);
    Protocol::ForgetClassForTesting(className);
    DataConnectionParser::ForgetConnectionParserForTesting(className);
    DataConnectionDiagnostics::sDriverEnumerators.Remove(className);
    DataConnectionAuthentication::sAuthRequired.Remove(className);
    DataConnectionAuthentication::sIntegratedAuthAttrs.Remove(className);
    DataConnectionAuthentication::sMustImpersonateValidators.Remove(className);
    ValidatingConnector::sKeychainAttributeRegistry.Remove(className);
    ValidatingConnector::sValidationMethods.Remove(className);
    ValidatingConnector::sExtractValidators.Remove(className);
    ConnectionPropertyFormatter::sDataFormatters.Remove(className);
    ConnectionPropertyFormatter::sTableNameFormatters.Remove(className);
    DataConnectionFormatter::sGetConnectionFiles.Remove(className);
    DataConnectionFormatter::sFormatters.Remove(className);
    DataSourceParserUtils::sResolveConnectionRegistry.Remove(className);
    DataSourceDOMCompare::sNormaliseConnectionRegistry.Remove(className);
    DataConnection::sDataConnectionDialogConfigs.Remove(className);
    DSConnectionConfig::sConnectionConfigFactory.Remove(className);
}

void RegisterDesktopDataSources::RegisterAll()
{
    // Comes before the first registration, so a failure raised here leaves the registries as they
    // were.
    StandInCallLog::Enter("RegisterDesktopDataSources");

    const TString genericOdbc(GenericODBCConstants::valueClassAttr);
    // Generic ODBC has no fixed dialect, hence the two null functions.
    RegisterConnectionImpl(genericOdbc, &GenericODBCConnection::Create, nullptr, nullptr);
    Protocol::RegisterProtocol(genericOdbc, &GenericODBCProtocol::Construct, &GenericODBCProtocol::Normalize, nullptr,
        &SQLODBCProtocol::MatchesConnectionAttr);
    DataConnection::AddKnownDataConnection(genericOdbc);

    // The federated root is made by the parser over its leaves; only its validation is registered.
    const TString federated = Connect::Registry::GetClassForFederatedConnection();
    RegisterValidationMethods(federated, &FederatedConnectionValidator::ValidateConnectionImpl);
    DataConnection::AddKnownDataConnection(federated);

    // Both text classes share TextConnection's factory and protocol constructor and differ only in
    // the class name they are registered under.
    for (const char16_t *textClass : {TextFileConstants::valueClassAttr, TextScanConstants::valueClassAttr}) {
        RegisterConnectionImpl(TString(textClass), &TextConnection::Create, nullptr, nullptr);
        Protocol::RegisterProtocol(TString(textClass), &TextConnection::ConstructProtocol, nullptr, nullptr, nullptr);
        DataConnection::AddKnownDataConnection(TString(textClass));
    }

    // Each row gets a provider object of its own, so a further connector of this kind takes just
    // one more row in the table.
    for (const DesktopConnectorClass &desktopClass : kDesktopConnectorClasses)
        Connect::Registry::Instance().RegisterProvider(TString(desktopClass.connectionClass),
            new Connect::DesktopConnectorProvider(TString(desktopClass.displayName)));
}
