#include "platform/cordata/FederatedConnectionValidator.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordatamodel/DataSourceException.h"

RefCntPtr<DataSource> FederatedConnectionValidator::ValidateConnectionImpl(NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    if (connection)
        connection->UpdateConnectionInfo(attributes);
    RefCntPtr<DataSource> current = dataSource;
    std::vector<RefCntPtr<DataConnection>> leaves;
    current->ForEachLeafConnection([&leaves](DataConnection &leaf) { leaves.emplace_back(&leaf); });
    // Every leaf is tried, as connecting the root tries every leaf: the failures come together.
    FederatedLeafFailures failures;
    for (const RefCntPtr<DataConnection> &leaf : leaves) {
        // A leaf's method returns the data source to go on with (a re-parsed one has new leaves).
        RefCntPtr<DataConnection> currentLeaf = current->FindLeafConnection(leaf->GetName());
        try {
            current = ValidatingConnector::ValidateConnection(
                editor, current, currentLeaf ? currentLeaf : leaf, authenticator);
        } catch (DataSourceException &failure) {
            failures.AddCurrent(failure, leaf->GetName());
        }
    }
    failures.RaiseIfAny();
    return current;
}
