#include "platform/cordata/FederatedConnectionValidator.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

#include <memory>
#include <vector>

namespace {

// The type of a failure of several connections, as FederatedConnection raises it.
constexpr int kMultipleErrors = 48;

} // namespace

RefCntPtr<DataSource> FederatedConnectionValidator::ValidateConnectionImpl(NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    if (connection)
        connection->UpdateConnectionInfo(attributes);
    RefCntPtr<DataSource> current = dataSource;
    std::vector<RefCntPtr<DataConnection>> leaves;
    current->ForEachLeafConnection([&leaves](DataConnection &leaf) { leaves.emplace_back(&leaf); });
    // Every leaf is validated even after one failed, so that the failures of all of them are told
    // at once, in leaf order, as connecting the root would tell them.
    std::vector<std::unique_ptr<DataSourceException>> failures;
    for (const RefCntPtr<DataConnection> &leaf : leaves) {
        // A leaf's method returns the data source to go on with (a re-parsed one has new leaves).
        RefCntPtr<DataConnection> currentLeaf = current->FindLeafConnection(leaf->GetName());
        try {
            current = ValidatingConnector::ValidateConnection(
                editor, current, currentLeaf ? currentLeaf : leaf, authenticator);
        } catch (const DataSourceException &failure) {
            failures.emplace_back(static_cast<DataSourceException *>(failure.Clone()));
            if (failures.back()->GetConnectionName().empty())
                failures.back()->SetConnectionName(leaf->GetName());
        }
    }
    if (failures.size() == 1)
        failures.front()->Throw();
    if (failures.size() > 1) {
        FederatedDataSourceException combined(
            TString(u"Several connections of the data source failed."), kMultipleErrors);
        for (const std::unique_ptr<DataSourceException> &failure : failures)
            combined.AddFailedConnectionException(*failure);
        throw combined;
    }
    return current;
}
