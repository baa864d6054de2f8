#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"

// Splunk's saved searches (the tables its connection enumerates) are offered as standard
// connections, and choosing one builds a table relation on it.
class SplunkConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSplunk>
{
public:
    using TableConnectionConfig::TableConnectionConfig;

    bool ShouldEnumerateStandardConnections() const override { return IsConnected(); }
    // Appends the saved searches' names to the list as it is.
    ErrorCode EnumerateStandardConnections(std::vector<TString> &names) override;
    // A relation over the saved search of that name, on a copy of the data source's connection: a
    // name no saved search has is the logic exception "savedSearchIter != tables.end()".
    RefCntPtr<SQLRelation> GetStandardConnectionSQLRelation(const DataSource *dataSource, const TString &name) override;

private:
    RefCntPtr<SQLConnection> CloneSQLConnection(const DataSource &dataSource) const;
};
