#pragma once

#include "platform/cordata/ValidatingConnector.h"

// The validation method of the federated class: each leaf is validated by its own class's method
// (ValidatingConnector::ValidateConnection) in leaf order, so stored values reach every leaf before
// the root connects them. A leaf whose validation fails does not stop the others; the failures are
// raised together as FederatedLeafFailures raises them.
class FederatedConnectionValidator
{
public:
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};
