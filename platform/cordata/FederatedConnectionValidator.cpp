#include "platform/cordata/FederatedConnectionValidator.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordata/FederatedConnection.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <memory>
#include <vector>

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
    FederatedConnection::ThrowLeafFailures(failures);
    return current;
}
