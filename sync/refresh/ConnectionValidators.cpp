/*
 * Puts stored credentials or file paths into a connection's attributes just before it opens, by
 * swapping the platform's per-class validation functions for the ones here.
 * OverrideValidationMethods saves what the registry held and registers the replacements;
 * RestoreValidationMethods reverses that. In between, the platform calls a Validate function,
 * which reads ConnectionResourceRecord through the Apply functions and ends in FinishValidation.
 * The record has to be filled before that, since without resources the attributes pass through
 * unchanged.
 */
#include "sync/refresh/ConnectionValidators.h"

#include "platform/cordata/AccessConnection.h"
#include "platform/cordata/ConnectConfigUtils.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/ConnectionResources.h"
#include "sync/refresh/SingleTableEditor.h"

#include <map>
#include <mutex>
#include <optional>

namespace VizoRuze {
namespace ConnectionValidators {
namespace {

// What the registry held for a class before the sync client first replaced it; nothing when the
// registry had neither an entry nor a default. Kept for the process.
struct SavedValidators
{
    std::mutex mutex;
    // A missing key means the class was never replaced, a key with an empty optional that
    // restoring must remove the entry, and a key with a function that restoring must register it
    // again.
    std::map<TString, std::optional<ValidationMethod>> methods;
};

SavedValidators &Saved()
{
    static SavedValidators saved;
    return saved;
}

void LogAttributeSet(const char16_t *attribute, const TString &value)
{
    Logger::LogInfo(TFormatString(TString(u"Connection attribute[%1] is set to %2")).arg(attribute).arg(value));
}

// An empty result covers both no resources and resources without a path; the callers treat the two
// alike.
TPath StoredPath(const AttributeMap &attributes)
{
    TPath path;
    ConnectionResourceRecord::GetConnectionFilePath(attributes, path);
    return path;
}

// The end every function shares once the stored values are in the attributes. fileConnection: a
// leaf's failure to open becomes the sync client's connection exception for a data source of one
// connection.
RefCntPtr<DataSource> FinishValidation(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, const RefCntPtr<DataConnection> &connection, bool fileConnection)
{
    // Compares the objects themselves. For the root connection the whole data source is refreshed
    // and the parser's result is returned; a leaf is only opened, and the caller gets back the
    // data source it passed in.
    if (connection.get() == dataSource->GetRootConnection().get()) {
        dataSource->SetModified(true);
        connection->UpdateConnectionInfo(attributes);
        SimpleNamespaceEditor simple(editor);
        return DataSourceParser::Refresh(
            simple, dataSource, nullptr, false, TString(), DataSourceParser::kValidateClasses, nullptr);
    }
    // The attributes go in before the connection opens; the other way round, the stored values
    // would come too late for this attempt.
    connection->UpdateConnectionInfo(attributes);
    if (!fileConnection) {
        connection->ConnectWithoutSchemaValidation(false);
        return dataSource;
    }
    try {
        connection->ConnectWithoutSchemaValidation(false);
    } catch (const DataSourceException &exception) {
        // With several connections the bare throw passes on the original exception, its dynamic
        // type included.
        if (!ConnectConfigUtils::IsSingleConnectionDataSource(*dataSource))
            throw;
        const ConnectionFullName fullName = ConnectionFullName::LeafConnection(
            dataSource->GetName(), LookupString(attributes, DataConnectionAttrs::attrLeafConnectionName), TString());
        const TString caption = LookupString(attributes, DataSourceAttrs::attrCaption);
        // The caught exception is const, so the names go onto a copy. That copy becomes the inner
        // exception with the full connection name, while the outer one carries the short name and
        // the joined messages.
        DataSourceException named(exception);
        named.SetConnectionName(fullName.ToString());
        named.SetDataSourceCaption(caption);
        DataSourceConnectionException failure(15, exception.GetConcatenatedMessages());
        failure.SetConnectionName(fullName.GetConnectionName());
        failure.SetDataSourceCaption(caption);
        failure.SetInnerException(named);
        throw failure;
    }
    return dataSource;
}

} // namespace

void OverrideConnectionValidator(const TString &connectionClass, ValidationMethod method)
{
    {
        SavedValidators &saved = Saved();
        std::lock_guard<std::mutex> lock(saved.mutex);
        if (saved.methods.count(connectionClass) == 0)
            saved.methods[connectionClass] = ValidatingConnector::sValidationMethods.FindOrDefault(connectionClass);
    }
    // Runs on every call, also for a class saved earlier, so an override after a restore takes
    // effect again.
    ValidatingConnector::sValidationMethods.Register(connectionClass, method);
}

void OverrideValidationMethods()
{
    for (const ClassValidator &validator : GetClassValidators())
        OverrideConnectionValidator(validator.connectionClass, validator.method);
}

void RestoreValidationMethods()
{
    SavedValidators &saved = Saved();
    std::lock_guard<std::mutex> lock(saved.mutex);
    for (const auto &entry : saved.methods) {
        // A class that had only the default function comes out of this with that function
        // registered as its own entry.
        if (entry.second)
            ValidatingConnector::sValidationMethods.Register(entry.first, *entry.second);
        else
            ValidatingConnector::sValidationMethods.Remove(entry.first);
    }
}

void ApplyConnectionCredentials(AttributeMap &attributes)
{
    // This shared pointer must outlive the raw credentials pointer taken from it: another thread
    // may replace the record's entry while the values are being copied.
    const ConnectionResourceRecord::ResourcesPtr resources =
        ConnectionResourceRecord::FindConnectionResources(attributes);
    const UserCredentials *credentials = resources ? resources->GetUserCredentials() : nullptr;
    if (!credentials)
        return;
    // User name and password are handled separately. An empty one leaves the attribute as it was,
    // so a stored password without a name still goes in.
    if (!credentials->GetUserName().isEmpty())
        attributes[DataConnectionAttrs::attrUsername] = credentials->GetUserName().Get();
    if (!credentials->GetPassword().isEmpty())
        attributes[DataConnectionAttrs::attrPassword] = credentials->GetPassword().Get();
}

void ApplyConnectionFilename(AttributeMap &attributes)
{
    const TPath path = StoredPath(attributes);
    // Without a configured path the file name already in the attributes stays in force.
    if (path.IsEmpty())
        return;
    attributes[DataConnectionAttrs::attrFilename] = path.String();
    LogAttributeSet(DataConnectionAttrs::attrFilename, path.String());
}

void ApplyAccessDriver(AttributeMap &attributes)
{
    const TPath path = StoredPath(attributes);
    if (path.IsEmpty())
        return;
    // The driver follows from the configured file, not from the one the attributes named before.
    attributes[JetConstants::attrDriver] = AccessConnection::DriverForFile(path);
}

void ApplyTextFilePath(AttributeMap &attributes)
{
    const TPath path = StoredPath(attributes);
    if (path.IsEmpty())
        return;
    // The path is split in two: "/data/in/sales.csv" gives the file name "sales.csv" and the
    // directory "/data/in/", with the closing slash added when it is missing.
    const TString fileName = path.Filename();
    TString directory = path.Parent().String();
    // A path without a folder part keeps an empty directory: there is no last character to test.
    if (!directory.empty() && directory.back() != u'/')
        directory += u'/';
    // Both attributes are written even when one part is empty, so an old directory is not combined
    // with the new file name.
    attributes[DataConnectionAttrs::attrFilename] = fileName;
    attributes[DataConnectionAttrs::attrDirectory] = directory;
    if (!fileName.empty())
        LogAttributeSet(DataConnectionAttrs::attrFilename, fileName);
    if (!directory.empty())
        LogAttributeSet(DataConnectionAttrs::attrDirectory, directory);
}

RefCntPtr<DataSource> ValidateDatabaseConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    // The authenticator parameter is left unused; user name and password come from the record
    // alone.
    ApplyConnectionCredentials(attributes);
    return FinishValidation(editor, attributes, dataSource, connection, false);
}

RefCntPtr<DataSource> ValidateFileConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    ApplyConnectionFilename(attributes);
    ApplyAccessDriver(attributes);
    return FinishValidation(editor, attributes, dataSource, connection, true);
}

RefCntPtr<DataSource> ValidateExcelDirectConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    ApplyConnectionFilename(attributes);
    return FinishValidation(editor, attributes, dataSource, connection, true);
}

RefCntPtr<DataSource> ValidateTextFileConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    ApplyTextFilePath(attributes);
    return FinishValidation(editor, attributes, dataSource, connection, true);
}

RefCntPtr<DataSource> ValidateTextScanConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    ApplyTextFilePath(attributes);
    // The lookup goes by the leaf connection name, which ApplyTextFilePath does not change, so it
    // finds the same entry again.
    const TPath path = StoredPath(attributes);
    // A text-scan connection that is no SQL connection has no relation to narrow to one file.
    auto *sqlConnection = dynamic_cast<SQLConnection *>(connection.get());
    if (!path.IsEmpty() && !path.Filename().empty() && sqlConnection) {
        Workgroup::SingleTableEditor singleTable(path.Filename());
        // The relation has to be replaced before FinishValidation, which opens the connection with
        // it.
        sqlConnection->SetRelation(singleTable.Clone(sqlConnection->GetRelation()));
    }
    return FinishValidation(editor, attributes, dataSource, connection, true);
}

} // namespace ConnectionValidators
} // namespace VizoRuze
