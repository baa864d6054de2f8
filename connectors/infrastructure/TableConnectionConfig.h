/*
 * Turns one constant row into a configuration class. The row is a template parameter taken by
 * reference, so it must be an object with static storage, and each row yields a type of its own.
 * The constructor pushes the row's structural settings into the base once; after that each
 * override reads the row when asked and falls back to the base where the row is silent. Text
 * columns use 0 for silence, while yes/no columns carry a separate stated mark.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigRow.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordata/RelationalDSConnectionConfig.h"

#include <memory>
#include <vector>

namespace Connect {

// The configuration class of one row of the configuration table: it answers what its row states
// and passes every other question to its base (the platform's relational base or a family's shared
// base). A class with answers of its own derives from it and overrides those operations.
template<const ConnectionConfigRow &row, typename Base = RelationalDSConnectionConfig>
class TableConnectionConfig : public SignInAnswers<row, Base>
{
public:
    // The base is complete before the body runs, so the row's settings come after whatever the
    // base's constructor set. A class derived from this one can in turn adjust them in its own
    // constructor body.
    TableConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
        : SignInAnswers<row, Base>(std::move(dataSource), std::move(infoProvider), name)
    {
        // A row that does not ask for this keeps the connection type the base started with.
        if (row.setsConnectionType)
            this->SetConnectionType(DSConnectionConfig::ConnectionTypeServer);
        // The calls are made in the row's order, so if a row names one flag twice the later call
        // comes last.
        for (std::size_t callIndex = 0; callIndex < row.structureCount; ++callIndex)
            SetStructure(row.structure[callIndex]);
        // A null column means the row has no such attribute; the test also keeps a TString from
        // being built from null.
        if (row.removableFailedAttribute)
            this->AddRemovableFailedConnectionAttribute(TString(row.removableFailedAttribute));
    }

    static constexpr const ConnectionConfigRow &Row() { return row; }

    TString GetConnectionClass() const override { return TString(row.connectionClass); }
    // The base's text is an argument, so it is fetched even when the row has its own; the prompts
    // below work the same way.
    TString GetServerPrompt() const override { return TextOr(row.serverPrompt, Base::GetServerPrompt()); }
    TString GetDBNamePrompt() const override { return TextOr(row.dbNamePrompt, Base::GetDBNamePrompt()); }
    TString GetServicePrompt() const override { return TextOr(row.servicePrompt, Base::GetServicePrompt()); }
    TString GetDBWHNamePrompt() const override { return TextOr(row.dbwhNamePrompt, Base::GetDBWHNamePrompt()); }
    TString ConnectionTypeLabel() const override { return TextOr(row.typeLabel, Base::ConnectionTypeLabel()); }
    TString GetDefaultServerName() const override
    {
        // The stated mark, not the text, decides, so a row can state an empty server name and have
        // it win. The base is asked only when the column is unstated.
        return row.defaultServerName.stated ? TString(row.defaultServerName.answer) : Base::GetDefaultServerName();
    }
    TString GetDefaultPort() const override
    {
        return row.defaultPort.stated ? TString(row.defaultPort.answer) : Base::GetDefaultPort();
    }
    bool DatabaseNameOptional() const override
    {
        // A stated no beats the base's yes: with stated true and answer false, Or(true) gives
        // false; with stated false, Or(true) gives true. The yes/no overrides below follow the
        // same rule.
        return row.Answer(ConfigAnswer::DatabaseNameOptional).Or(Base::DatabaseNameOptional());
    }
    bool ShowServerPrompt() const override
    {
        return row.Answer(ConfigAnswer::ShowServerPrompt).Or(Base::ShowServerPrompt());
    }
    bool ShowPortPrompt() const override { return row.Answer(ConfigAnswer::ShowPortPrompt).Or(Base::ShowPortPrompt()); }
    bool ShowDBNamePrompt() const override
    {
        return row.Answer(ConfigAnswer::ShowDBNamePrompt).Or(Base::ShowDBNamePrompt());
    }
    bool ShowDBBrowseButton() const override
    {
        return row.Answer(ConfigAnswer::ShowDBBrowseButton).Or(Base::ShowDBBrowseButton());
    }
    bool ShowServicePrompt() const override
    {
        return row.Answer(ConfigAnswer::ShowServicePrompt).Or(Base::ShowServicePrompt());
    }
    bool ServiceNameOptional() const override
    {
        return row.Answer(ConfigAnswer::ServiceNameOptional).Or(Base::ServiceNameOptional());
    }
    bool ShowDBWHNamePrompt() const override
    {
        return row.Answer(ConfigAnswer::ShowDBWHNamePrompt).Or(Base::ShowDBWHNamePrompt());
    }
    bool ShowConnectionPrompt() const override
    {
        return row.Answer(ConfigAnswer::ShowConnectionPrompt).Or(Base::ShowConnectionPrompt());
    }
    bool ShowUncommittedDataCheckbox() const override
    {
        return row.Answer(ConfigAnswer::ShowUncommittedDataCheckbox).Or(Base::ShowUncommittedDataCheckbox());
    }
    bool ShowSSLCheckbox() const override
    {
        return row.Answer(ConfigAnswer::ShowSSLCheckbox).Or(Base::ShowSSLCheckbox());
    }
    bool ShowImportSSLCertLabel() const override
    {
        return row.Answer(ConfigAnswer::ShowImportSSLCertLabel).Or(Base::ShowImportSSLCertLabel());
    }
    bool SSLRequiresCertificate() const override
    {
        return row.Answer(ConfigAnswer::SSLRequiresCertificate).Or(Base::SSLRequiresCertificate());
    }
    bool ShouldEnumerateDatabases() const override
    {
        return row.Answer(ConfigAnswer::ShouldEnumerateDatabases).Or(Base::ShouldEnumerateDatabases());
    }
    bool AllowCustomDatabase() const override
    {
        return row.Answer(ConfigAnswer::AllowCustomDatabase).Or(Base::AllowCustomDatabase());
    }
    bool AllowCustomSchema() const override
    {
        return row.Answer(ConfigAnswer::AllowCustomSchema).Or(Base::AllowCustomSchema());
    }
    TString GetStandardConnectionPlaceholderText() const override
    {
        return TextOr(row.standardConnectionPlaceholder, Base::GetStandardConnectionPlaceholderText());
    }
    bool IsSchemaOptional() const override
    {
        return row.Answer(ConfigAnswer::IsSchemaOptional).Or(Base::IsSchemaOptional());
    }
    // A stated answer here hides the base's, whatever the constructor passed to SetHasSchemas. A
    // row that relies on the structure call has to leave this answer unstated.
    bool HasSchemas() const override { return row.Answer(ConfigAnswer::HasSchemas).Or(Base::HasSchemas()); }
    bool HasPreConnectDatabase() const override
    {
        return row.Answer(ConfigAnswer::HasPreConnectDatabase).Or(Base::HasPreConnectDatabase());
    }
    // The row's properties in its order, then the base's answer; the table goes on unchanged.
    TString ValueForProperty(const TString &table, const TString &property) override
    {
        // Comes ahead of the property list, so a list entry for the same property is reached only
        // when the row's label is 0.
        if (row.label != 0 && property == JoinDescription::ConnectionTypeLabel)
            return LookupTStr(row.label);
        // Tests the stated mark and not the answer, so a stated no is returned as such and does
        // not fall through to the base.
        if (row.crossDatabaseJoin.stated && property == JoinDescription::AllowCrossDatabaseJoin)
            return this->GetPropertyTruthValue(row.crossDatabaseJoin.answer);
        // The first entry that matches wins; a second entry for the same property would have no
        // effect.
        for (std::size_t propertyIndex = 0; propertyIndex < row.propertyCount; ++propertyIndex) {
            if (property == row.properties[propertyIndex].property)
                return LookupTStr(row.properties[propertyIndex].stringId);
        }
        return Base::ValueForProperty(table, property);
    }

private:
    // Takes the base's text by value so that it can be moved out; without the move the conditional
    // expression would copy it.
    static TString TextOr(std::uint32_t stringId, TString baseText)
    {
        return stringId != 0 ? LookupTStr(stringId) : std::move(baseText);
    }

    void SetStructure(const ConfigStructureCall &call)
    {
        // There is no default case, so a compiler that warns about unhandled enumerators points
        // here when ConfigStructure gains one. Until it has a case, such a flag would be dropped
        // without effect.
        switch (call.flag) {
        case ConfigStructure::Databases:
            this->SetHasDatabases(call.value);
            return;
        case ConfigStructure::Schemas:
            this->SetHasSchemas(call.value);
            return;
        case ConfigStructure::PreConnectDatabase:
            this->SetHasPreConnectDatabase(call.value);
            return;
        case ConfigStructure::Warehouses:
            this->SetHasWarehouses(call.value);
            return;
        case ConfigStructure::StandardConnections:
            this->SetHasStandardConnections(call.value);
            return;
        case ConfigStructure::Tables:
            this->SetHasTables(call.value);
            return;
        }
    }
};

} // namespace Connect
