#pragma once

#include "platform/cordata/ValidatingConnector.h"

// The validation the platform gives connection classes without one of their own.
class DataClassValidator
{
public:
    // The connection takes the attributes as they stand and the data source is used unchanged
    // (ValidatingConnector::ValidateConnectionDefault).
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
    // An extract of the connection's data is used as it is: nothing here tells that it is stale.
    static ValidatingConnector::ExtractAction ValidateExtractFile(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, ValidatingConnector::Authenticator &authenticator,
        RefCntPtr<DataConnection> connection);
};
