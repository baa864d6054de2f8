#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"

// SAP HANA's configuration asks its HANA connection whether federated queries leave a table out
// (analytic views) and whether a table offers its editing command (it has variables).
class HanaConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kHana>
{
public:
    using TableConnectionConfig::TableConnectionConfig;

    // The logic exception "hanaConnection" without a HANA data connection.
    bool ShouldDisableTableForFederation(const QualifiedName &table) override;
    // HasTableEditingCommand: the yes text when the table named by its alias has variables, else
    // the empty text (also without a HANA connection); the rest the row's and the base's.
    TString ValueForProperty(const TString &table, const TString &property) override;

private:
    // The relation's table of that alias, else the enumerated table that alias would be generated
    // for first; an empty name when none is.
    QualifiedName FindTableByAlias(const TString &alias);
};
