#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

class DataConnection;
class DataSource;
class NamespaceEditor;

namespace VizoRuze {

// The sync client's connection validators: while a refresh (or a connection test) holds them, the
// classes below write the stored credentials or configured file paths of the connection resources
// (ConnectionResourceRecord) into a connection's attributes before it opens. The registry and the
// saved functions are process-wide; client task 5 keeps their users apart.
namespace ConnectionValidators {

using ValidationMethod = ValidatingConnector::ValidationMethod;

struct ClassValidator
{
    TString connectionClass;
    ValidationMethod method;
};

// The 49 classes in their order of registration (the federated class first).
const std::vector<ClassValidator> &GetClassValidators();

// Replaces each class's function, saving the registry's entry first (its default entry for a class
// without one) the first time a class is replaced: a repeated replacement never saves our own.
void OverrideValidationMethods();
// Puts every saved function back, in class order; the saved functions are kept.
void RestoreValidationMethods();
void OverrideConnectionValidator(const TString &connectionClass, ValidationMethod method);

RefCntPtr<DataSource> ValidateDatabaseConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);
RefCntPtr<DataSource> ValidateFileConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);
RefCntPtr<DataSource> ValidateExcelDirectConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);
RefCntPtr<DataSource> ValidateTextFileConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);
RefCntPtr<DataSource> ValidateTextScanConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);

// The stored values, written into a connection's attributes (each a no-op without resources).
void ApplyConnectionCredentials(AttributeMap &attributes);
void ApplyConnectionFilename(AttributeMap &attributes);
void ApplyAccessDriver(AttributeMap &attributes);
void ApplyTextFilePath(AttributeMap &attributes);

} // namespace ConnectionValidators

} // namespace VizoRuze
