#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"

#include <vector>

// The Composite server's catalogs are its databases: asked of the connection's protocol once,
// behind the entry that stands for no catalog, and kept until the database list is cleared.
class CompositeConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kComposite>
{
public:
    using TableConnectionConfig::TableConnectionConfig;

    // Not connected: the no-catalog entry alone and 1, nothing kept. The protocol's failures pass
    // on and keep nothing.
    ErrorCode EnumerateDatabases(std::vector<TString> &names) override;
    TString DatabaseName() const override;
    // The catalog goes into the attributes and the schema out, and the lists below it are forgotten.
    void SetDatabaseName(AttributeMap &attributes, const TString &name) override;
    void ClearDatabaseCache() override;

private:
    std::vector<TString> m_catalogs;
};
