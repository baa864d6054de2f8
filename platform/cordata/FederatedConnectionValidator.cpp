#include "platform/cordata/FederatedConnectionValidator.h"

#include "platform/cordata/DataSource.h"

RefCntPtr<DataSource> FederatedConnectionValidator::ValidateConnectionImpl(NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    if (connection)
        connection->UpdateConnectionInfo(attributes);
    RefCntPtr<DataSource> current = dataSource;
    std::vector<RefCntPtr<DataConnection>> leaves;
    current->ForEachLeafConnection([&leaves](DataConnection &leaf) { leaves.emplace_back(&leaf); });
    for (const RefCntPtr<DataConnection> &leaf : leaves) {
        // A leaf's method returns the data source to go on with (a re-parsed one has new leaves).
        RefCntPtr<DataConnection> currentLeaf = current->FindLeafConnection(leaf->GetName());
        current =
            ValidatingConnector::ValidateConnection(editor, current, currentLeaf ? currentLeaf : leaf, authenticator);
    }
    return current;
}
