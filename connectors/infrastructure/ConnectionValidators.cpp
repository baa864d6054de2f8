/*
 * Runs the platform's validation for four connectors, reached through one replaceable function
 * pointer, and adds two things around it. Prompt deferral changes the caller's connection and
 * attribute map before validation starts. The retry works on clones after an identity failure, so
 * its as-is mode never gets into the connection or data source the caller goes on using. SAP HANA
 * uses both, SAP BW only the deferral, SQL Server and Sybase ASE only the retry.
 */
#include "connectors/infrastructure/ConnectionValidators.h"

#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>

namespace {

// Atomic, so a replacement and a reading from different threads do not race on the pointer. It is
// never null: it starts at the platform's function, and SetBaseValidationForTesting turns null
// into that function.
std::atomic<ValidatingConnector::ValidationMethod> s_baseValidation{&DataClassValidator::ValidateConnectionImpl};

// The pointer is loaded on each call, so a first attempt and its retry both go through whatever is
// installed at that moment.
RefCntPtr<DataSource> BaseValidation(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return s_baseValidation.load()(editor, attributes, dataSource, std::move(connection), authenticator);
}

// On a server the prompts are answered later, by the viewer's request.
void DeferConnectPrompts(AttributeMap &attributes, const RefCntPtr<DataConnection> &connection)
{
    if (!AppConfig::GetInstance().IsServer() || !connection)
        return;
    connection->SetConnectionAttribute(
        DataConnectionAttrs::attrDeferConnectPromptValidation, DataConnectionAttrs::valueYesAttr);
    // The platform's validation hands the map to the connection, which would undo it there.
    attributes[TString(DataConnectionAttrs::attrDeferConnectPromptValidation)] = DataConnectionAttrs::valueYesAttr;
}

// Whether an identity failure under SAML client impersonation may be retried as-is. SAP HANA
// passes NotRetried, SQL Server and Sybase ASE pass Retried.
enum class SAMLClient { Retried, NotRetried };

bool ShouldRetryAsIs(const DataSourceException &failure, const AttributeMap &attributes,
    const RefCntPtr<DataConnection> &connection, SAMLClient samlClient)
{
    // All three must hold: the attributes demand impersonation, the failure is about identity, and
    // there is a connection to copy. A wrong password of another failure type is therefore raised
    // and not hidden by a second attempt.
    if (!DataConnectionAuthentication::MustImpersonate(attributes) ||
        failure.GetType() != DataSourceExceptionTypes::kIdentityRequired || !connection)
        return false;
    return samlClient == SAMLClient::Retried ||
        LookupString(attributes, DataConnectionAttrs::attrWorkgroupAuthMode) !=
        DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient;
}

// Validates copies of the data source and connection with the connection's own sign-in; the
// copies and the result are dropped.
void RetryAsIs(NamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource, const DataConnection &connection,
    ValidatingConnector::Authenticator &authenticator)
{
    // A null data source stays null, and the connection is then validated alone.
    RefCntPtr<DataSource> sourceCopy = dataSource ? dataSource->Clone() : RefCntPtr<DataSource>();
    RefCntPtr<DataConnection> connectionCopy = connection.Clone();
    AttributeMap attributes = connectionCopy->GetConnectionInfo();
    // The mode has to be in both places: in the map handed to the validation, and, through
    // UpdateConnectionInfo, in the copied connection. The connection is updated before it is
    // attached to the source copy, so the validation meets one consistent state.
    attributes[TString(DataConnectionAttrs::attrWorkgroupAuthMode)] = DataConnectionAuthentication::valueAuthModeAsIs;
    connectionCopy->UpdateConnectionInfo(attributes);
    if (sourceCopy)
        sourceCopy->AttachConnection(connectionCopy);
    BaseValidation(editor, attributes, sourceCopy, connectionCopy, authenticator);
}

RefCntPtr<DataSource> ValidateWithAsIsRetry(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, const RefCntPtr<DataConnection> &connection,
    ValidatingConnector::Authenticator &authenticator, SAMLClient samlClient)
{
    // The connection is passed on as a copy of the reference and not moved, because the handler
    // still needs it for the test, the log and the retry.
    try {
        return BaseValidation(editor, attributes, dataSource, connection, authenticator);
    } catch (const DataSourceException &failure) {
        if (!ShouldRetryAsIs(failure, attributes, connection, samlClient))
            throw;
        // The failure's text may quote connection values, so it is scrubbed against the secrets in
        // the attributes before it reaches the log.
        const TString text =
            SecretRedaction::ScrubSecretValues(failure.GetMessage(), ConnectionSecrets::Values(attributes));
        // The connection cannot be null here, as ShouldRetryAsIs answers false for a null one.
        LogMessage(TLog::Warning,
            TFormatString(u"Validating the %1 connection as the viewer failed (%2); it is validated again as-is.")
                .arg(connection->GetClass())
                .arg(text));
        RetryAsIs(editor, dataSource, *connection, authenticator);
        // The result of the retry belongs to the clones, so the caller gets its own data source
        // back, which is null if it passed null.
        return dataSource;
    }
}

} // namespace

ValidatingConnector::ValidationMethod Connect::validators::SetBaseValidationForTesting(
    ValidatingConnector::ValidationMethod validation)
{
    // Null puts the platform's validation back, so a test can end by passing either null or the
    // pointer it was given.
    return s_baseValidation.exchange(validation ? validation : &DataClassValidator::ValidateConnectionImpl);
}

RefCntPtr<DataSource> HanaFormatter::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    // Deferral comes first so that it is on the connection when the retry clones it. Done later,
    // the first attempt would still run without it.
    DeferConnectPrompts(attributes, connection);
    return ValidateWithAsIsRetry(editor, attributes, dataSource, connection, authenticator, SAMLClient::NotRetried);
}

RefCntPtr<DataSource> SapBWFormatter::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    DeferConnectPrompts(attributes, connection);
    // No retry here: an identity failure reaches the caller after this single attempt, so the
    // reference can be moved.
    return BaseValidation(editor, attributes, dataSource, std::move(connection), authenticator);
}

RefCntPtr<DataSource> SQLServerFormatter::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return ValidateWithAsIsRetry(editor, attributes, dataSource, connection, authenticator, SAMLClient::Retried);
}

RefCntPtr<DataSource> SybaseASEFormatter::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return ValidateWithAsIsRetry(editor, attributes, dataSource, connection, authenticator, SAMLClient::Retried);
}
