/*
 * Turns a table of connector rows into entries in the platform's registries, one phase at a time
 * over all rows. Empty fields in a row mean that the phase has nothing to register for it.
 * Implementations go first, because the parser, extract-validation and dialog phases later ask
 * whether the class is registered. Test-mode rows are dropped from every phase outside test mode,
 * while feature flags gate just the implementation and protocol phases directly.
 */
#include "connectors/infrastructure/ProConnectorRow.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/DataSource.h"
#include "platform/cormixins/RegisterDataSources.h"

namespace ProConnectorPhases {

namespace {

bool RowTakesPart(const ProConnectorRow &row)
{
    return !row.testModeOnly || AppConfig::GetInstance().IsTestMode();
}

// Feature 0 means no gate, so the flags are not consulted for it.
bool FeatureAllows(FeatureId feature)
{
    return feature == 0 || FeatureFlags::Get().IsOn(feature);
}

// Rows that take part in the run; the guards are read anew for every phase.
template<typename Phase>
void ForEachRow(const ProConnectorRows &rows, Phase &&phase)
{
    for (std::size_t index = 0; index < rows.count; ++index) {
        if (RowTakesPart(rows.rows[index]))
            phase(rows.rows[index]);
    }
}

} // namespace

// Skips the row when it has no factory, does not take part, or has its feature off. The key is
// made known before the implementation is registered under it.
void RegisterImplementation(const ProConnectorRow &row, RegisterDataSources &registrar, RegisterDataSources &self)
{
    if (!row.connectionFactory || !RowTakesPart(row) || !FeatureAllows(row.implementationFeature))
        return;
    DataConnection::AddKnownDataConnection(TString(row.key));
    // The row picks which of the two registrars receives the implementation; both may be the same
    // object.
    RegisterDataSources &target = row.throughOwnRegistrar ? self : registrar;
    target.RegisterConnectionImpl(TString(row.key), row.connectionFactory, row.simpleDialect, row.fullDialect);
}

// The protocol has a feature of its own. With implementationFeature 0 and protocolFeature switched
// off, the connection is registered but its protocol is not.
void RegisterProtocol(const ProConnectorRow &row)
{
    if (!row.protocol.constructor || !RowTakesPart(row) || !FeatureAllows(row.protocolFeature))
        return;
    Protocol::RegisterProtocol(TString(row.key), row.protocol.constructor, row.protocol.normalizer,
        row.protocol.bitnessDetector, row.protocol.matcher);
}

// No feature is checked, so an extractor is registered even when the row's implementation was held
// back.
void RegisterKeychain(const ProConnectorRow &row)
{
    if (row.keychainExtractor && RowTakesPart(row))
        ValidatingConnector::sKeychainAttributeRegistry.Register(TString(row.key), row.keychainExtractor);
}

void RegisterParser(const ProConnectorRow &row)
{
    // The registration test makes this depend on the implementation phase: run earlier, it would
    // skip classes not yet registered.
    if (row.parser && RowTakesPart(row) && DataConnection::DataConnectionRegistered(TString(row.key)))
        DataConnectionParser::RegisterConnectionParser(TString(row.key), row.parser);
}

// The row's own function receives the key and does the work; no registry is touched here directly.
void RegisterFormatters(const ProConnectorRow &row)
{
    if (row.formatterSet && RowTakesPart(row))
        row.formatterSet(TString(row.key));
}

void RegisterValidation(const ProConnectorRow &row, RegisterDataSources &registrar)
{
    if (row.validator && RowTakesPart(row))
        registrar.RegisterValidationMethods(TString(row.key), row.validator);
}

// Keep the implementation phase ahead of those that test DataConnectionRegistered. Each phase
// finishes for all rows before the next begins, so a row's place in the table does not decide
// whether its class is registered in time.
void RegisterAll(const ProConnectorRows &rows, RegisterDataSources &registrar, RegisterDataSources &self)
{
    ForEachRow(rows, [&](const ProConnectorRow &row) { RegisterImplementation(row, registrar, self); });
    ForEachRow(rows, [](const ProConnectorRow &row) { RegisterProtocol(row); });
    // The inline phases rely on ForEachRow for the test-mode check, whereas the named functions
    // repeat it and so also hold when called on their own.
    ForEachRow(rows, [](const ProConnectorRow &row) {
        if (row.driverList)
            DataConnectionDiagnostics::sDriverEnumerators.Register(TString(row.key), row.driverList);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        // Unset registers nothing, while No registers an explicit false; the two must stay
        // distinct.
        if (row.authRequired != ProConnectorRow::AuthRequired::Unset)
            DataConnectionAuthentication::sAuthRequired.Register(
                TString(row.key), row.authRequired == ProConnectorRow::AuthRequired::Yes);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        if (row.integratedAuthValue)
            DataConnectionAuthentication::sIntegratedAuthAttrs.Register(
                TString(row.key), TString(row.integratedAuthValue));
    });
    ForEachRow(rows, [](const ProConnectorRow &row) { RegisterKeychain(row); });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        if (row.mustImpersonate)
            DataConnectionAuthentication::sMustImpersonateValidators.Register(TString(row.key), row.mustImpersonate);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        // One function of the three is enough to register, and the others are passed on as they
        // are, null included.
        if (row.database.creator || row.database.destroyer || row.database.configurer)
            Protocol::RegisterDatabase(
                TString(row.key), row.database.creator, row.database.destroyer, row.database.configurer);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        if (row.extDestructor)
            Protocol::RegisterExtDestructor(TString(row.key), row.extDestructor);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) { RegisterParser(row); });
    ForEachRow(rows, [](const ProConnectorRow &row) { RegisterFormatters(row); });
    ForEachRow(rows, [&](const ProConnectorRow &row) { RegisterValidation(row, registrar); });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        if (row.extractValidator && DataConnection::DataConnectionRegistered(TString(row.key)))
            ValidatingConnector::sExtractValidators.Register(TString(row.key), row.extractValidator);
    });
    ForEachRow(rows, [](const ProConnectorRow &row) {
        // The row's field just switches this on; what gets registered is a default-constructed
        // configuration.
        if (row.dialogConfig && DataConnection::DataConnectionRegistered(TString(row.key)))
            DataConnection::sDataConnectionDialogConfigs.Register(TString(row.key), DataConnection::DialogConfig());
    });
    // Whatever the feature flags say: a definition naming a class whose feature is off still gets
    // its configuration.
    ForEachRow(rows, [&](const ProConnectorRow &row) {
        if (row.configFactory)
            registrar.RegisterConnectionConfig(TString(row.key), DSConnectionConfig::Factory(row.configFactory));
    });
}

} // namespace ProConnectorPhases
