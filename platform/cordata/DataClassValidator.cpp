/*
 * Fallback validation that keeps no state: connections go through the platform's default routine,
 * and extracts are accepted without being looked at.
 */
#include "platform/cordata/DataClassValidator.h"

#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"

RefCntPtr<DataSource> DataClassValidator::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return ValidatingConnector::ValidateConnectionDefault(
        editor, attributes, dataSource, std::move(connection), authenticator);
}

// No parameter is read, so the answer is the same for every extract and the authenticator is never
// asked.
ValidatingConnector::ExtractAction DataClassValidator::ValidateExtractFile(NamespaceEditor &, AttributeMap &,
    const RefCntPtr<DataSource> &, ValidatingConnector::Authenticator &, RefCntPtr<DataConnection>)
{
    return ValidatingConnector::ExtractUse;
}
