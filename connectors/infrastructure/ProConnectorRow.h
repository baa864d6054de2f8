#pragma once

#include "platform/corcore/FeatureIds.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ValidatingConnector.h"

#include <cstddef>
#include <memory>

class DataSourceInfoProvider;
class RegisterDataSources;

// What the registration enters for one connection class, phase by phase; a null entry (or an
// unset one) means the class has none in that phase. The rows are constants built with the
// builders below, one line per phase the class takes part in.
struct ProConnectorRow
{
    using ConfigFactory = RefCntPtr<DSConnectionConfig> (*)(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    using FormatterSet = void (*)(const TString &key);
    enum class AuthRequired { Unset, Yes, No };

    const char16_t *key = nullptr;
    // The whole row counts only in test mode.
    bool testModeOnly = false;
    // Phase 1, and phase 2, only while the feature is on; 0 for always.
    FeatureId implementationFeature = 0;
    FeatureId protocolFeature = 0;
    // Phase 1 through the registration object's own RegisterConnectionImpl, not the registrar's.
    bool throughOwnRegistrar = false;

    ConnectionFactory connectionFactory = nullptr;
    SimpleDialectFunc simpleDialect = nullptr;
    FullDialectFunc fullDialect = nullptr;
    Protocol::Registration protocol{};
    DataConnectionDiagnostics::DriverEnumerator driverList = nullptr;
    AuthRequired authRequired = AuthRequired::Unset;
    const char16_t *integratedAuthValue = nullptr;
    ValidatingConnector::KeychainExtractor keychainExtractor = nullptr;
    DataConnectionAuthentication::MustImpersonateValidator mustImpersonate = nullptr;
    Protocol::DatabaseFunctions database{};
    Protocol::ExtDestructor extDestructor = nullptr;
    DataConnectionParser::ConnectionParser parser = nullptr;
    FormatterSet formatterSet = nullptr;
    ValidatingConnector::ValidationMethod validator = nullptr;
    ValidatingConnector::ExtractValidator extractValidator = nullptr;
    bool dialogConfig = false;
    ConfigFactory configFactory = nullptr;

    constexpr explicit ProConnectorRow(const char16_t *className) : key(className) { }

    constexpr ProConnectorRow OnlyInTestMode() const
    {
        ProConnectorRow row = *this;
        row.testModeOnly = true;
        return row;
    }
    constexpr ProConnectorRow Implementation(ConnectionFactory factory, SimpleDialectFunc simple, FullDialectFunc full,
        FeatureId feature = 0, bool ownRegistrar = false) const
    {
        ProConnectorRow row = *this;
        row.connectionFactory = factory;
        row.simpleDialect = simple;
        row.fullDialect = full;
        row.implementationFeature = feature;
        row.throughOwnRegistrar = ownRegistrar;
        return row;
    }
    constexpr ProConnectorRow ProtocolFunctions(ProtocolConstructor constructor, ConnectionNormalizer normalizer,
        BitnessDetector bitness, ConnectionMatcher matcher, FeatureId feature = 0) const
    {
        ProConnectorRow row = *this;
        row.protocol = {constructor, normalizer, bitness, matcher};
        row.protocolFeature = feature;
        return row;
    }
    constexpr ProConnectorRow DriverList(DataConnectionDiagnostics::DriverEnumerator enumerator) const
    {
        ProConnectorRow row = *this;
        row.driverList = enumerator;
        return row;
    }
    constexpr ProConnectorRow Authentication(AuthRequired required) const
    {
        ProConnectorRow row = *this;
        row.authRequired = required;
        return row;
    }
    constexpr ProConnectorRow IntegratedAuth(const char16_t *value) const
    {
        ProConnectorRow row = *this;
        row.integratedAuthValue = value;
        return row;
    }
    constexpr ProConnectorRow Keychain(ValidatingConnector::KeychainExtractor extractor) const
    {
        ProConnectorRow row = *this;
        row.keychainExtractor = extractor;
        return row;
    }
    constexpr ProConnectorRow Impersonation(DataConnectionAuthentication::MustImpersonateValidator validator) const
    {
        ProConnectorRow row = *this;
        row.mustImpersonate = validator;
        return row;
    }
    constexpr ProConnectorRow Database(Protocol::DatabaseCreator creator, Protocol::DatabaseDestroyer destroyer,
        Protocol::DatabaseOperator operation) const
    {
        ProConnectorRow row = *this;
        row.database = {creator, destroyer, operation};
        return row;
    }
    constexpr ProConnectorRow CleanUp(Protocol::ExtDestructor destructor) const
    {
        ProConnectorRow row = *this;
        row.extDestructor = destructor;
        return row;
    }
    constexpr ProConnectorRow Parser(DataConnectionParser::ConnectionParser connectionParser) const
    {
        ProConnectorRow row = *this;
        row.parser = connectionParser;
        return row;
    }
    constexpr ProConnectorRow Formatters(FormatterSet set) const
    {
        ProConnectorRow row = *this;
        row.formatterSet = set;
        return row;
    }
    constexpr ProConnectorRow Validation(ValidatingConnector::ValidationMethod method) const
    {
        ProConnectorRow row = *this;
        row.validator = method;
        return row;
    }
    constexpr ProConnectorRow ExtractValidation(ValidatingConnector::ExtractValidator method) const
    {
        ProConnectorRow row = *this;
        row.extractValidator = method;
        return row;
    }
    constexpr ProConnectorRow DialogConfiguration() const
    {
        ProConnectorRow row = *this;
        row.dialogConfig = true;
        return row;
    }
    constexpr ProConnectorRow Configuration(ConfigFactory factory) const
    {
        ProConnectorRow row = *this;
        row.configFactory = factory;
        return row;
    }
};

// The rows of the connectors compiled in (ProConnectorTable.cpp), and the layered class's, which
// is registered after them in its own order.
struct ProConnectorRows
{
    const ProConnectorRow *rows;
    std::size_t count;
};
ProConnectorRows GetProConnectorRows();
const ProConnectorRow &GetLayeredConnectorRow();

// Each phase's entries of one row, when its guards let the row take part. Nothing is caught: a
// registry's exception ends the run, and what was entered before stays.
namespace ProConnectorPhases {

// Known class, then its connection implementation (phase 1).
void RegisterImplementation(const ProConnectorRow &row, RegisterDataSources &registrar, RegisterDataSources &self);
void RegisterProtocol(const ProConnectorRow &row);
void RegisterKeychain(const ProConnectorRow &row);
// Only for a class known by then (phase 6).
void RegisterParser(const ProConnectorRow &row);
void RegisterFormatters(const ProConnectorRow &row);
void RegisterValidation(const ProConnectorRow &row, RegisterDataSources &registrar);

// The eleven phases over the rows, in order.
void RegisterAll(const ProConnectorRows &rows, RegisterDataSources &registrar, RegisterDataSources &self);

} // namespace ProConnectorPhases
