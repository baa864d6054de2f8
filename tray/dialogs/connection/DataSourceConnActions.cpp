/*
 * Passes the requests of the connection dialogs and pages on to the engine's data source handler.
 * Handler() runs the stored getter and either yields a usable handler or throws, so the forwarding
 * methods need no null check of their own. Around that call they only convert or copy: typed texts
 * become credentials, text paths become TPath, and the credentials for a connection test are
 * duplicated. The getter is the one piece of state, so no result is kept between calls.
 */
#include "tray/dialogs/connection/DataSourceConnActions.h"

#include "platform/corsys/CorvaneException.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/IDataSourceHandler.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"

#include <QString>

using VizoRuze::DataConnectionID;
using VizoRuze::SecureString;
using VizoRuze::UserCredentials;

namespace {

// The new object gets secure strings of its own, so it can be given away while the source keeps
// its user name and password.
std::unique_ptr<UserCredentials> CopyCredentials(const UserCredentials &credentials)
{
    return UserCredentials::MakeUnique(SecureString::MakeFromCopy(credentials.GetUserName().Get()),
        SecureString::MakeFromCopy(credentials.GetPassword().Get()));
}

} // namespace

DataSourceConnActions::DataSourceConnActions(HandlerGetter handler) : m_handler(std::move(handler))
{ }

DataSourceConnActions::~DataSourceConnActions() = default;

std::shared_ptr<VizoRuze::IDataSourceHandler> DataSourceConnActions::Handler() const
{
    // An unset getter and a getter that returns null end alike, in the exception below. The caller
    // holds the returned pointer for the length of its call, which keeps the handler alive even if
    // its other owners let go meanwhile.
    std::shared_ptr<VizoRuze::IDataSourceHandler> handler = m_handler ? m_handler() : nullptr;
    if (!handler)
        ThrowLogicException(TString::fromUtf8(__FILE__), __LINE__, TString(u"handler"));
    return handler;
}

std::unique_ptr<UserCredentials> DataSourceConnActions::GetDataSourceCredentials(const TString &uri)
{
    return Handler()->LoadDataSourceCredentials(uri, true);
}

std::unique_ptr<UserCredentials> DataSourceConnActions::GetConnectionCredentials(
    const TString &uri, const DataConnectionID &connection)
{
    return Handler()->LoadConnectionCredentials(uri, connection, true);
}

void DataSourceConnActions::SetDataSourceCredentials(
    const TString &uri, const QString &userName, const QString &password)
{
    Handler()->SaveDataSourceCredentials(uri, ConnDialogSupport::TypedCredentials(userName, password));
}

void DataSourceConnActions::SetConnectionCredentials(
    const TString &uri, const DataConnectionID &connection, const QString &userName, const QString &password)
{
    Handler()->SaveConnectionCredentials(uri, connection, ConnDialogSupport::TypedCredentials(userName, password));
}

void DataSourceConnActions::SetDataSourceFilePath(const TString &uri, const TString &path)
{
    Handler()->SetDataSourceFilePath(uri, TPath(path));
}

void DataSourceConnActions::SetConnectionFilePath(
    const TString &uri, const DataConnectionID &connection, const TString &path)
{
    Handler()->SetConnectionFilePath(uri, connection, TPath(path));
}

bool DataSourceConnActions::TestDataSourceCredentials(const TString &uri, std::unique_ptr<UserCredentials> credentials)
{
    return Handler()->TestConnection(uri, std::move(credentials));
}

bool DataSourceConnActions::TestDataSourceConnection(const TString &uri)
{
    // Both steps are virtual and each fetches the handler for itself; the loaded credentials are
    // moved on, so nothing here holds them after the test.
    return TestDataSourceCredentials(uri, GetDataSourceCredentials(uri));
}

bool DataSourceConnActions::TestConnection(const TString &uri, const ConnectionCredentialsMap &credentials)
{
    // The handler owns what it is handed; the pages keep theirs, so it gets copies.
    VizoRuze::IDataSourceHandler::CredentialsByConnection copies;
    for (const auto &[name, connectionCredentials] : credentials) {
        // A connection without credentials is left out instead of being passed as null: of three
        // entries with one null, the handler receives two.
        if (connectionCredentials)
            copies.emplace(name, CopyCredentials(*connectionCredentials));
    }
    return Handler()->TestConnection(uri, std::move(copies));
}

TString DataSourceConnActions::GetConnectionTestRefusal()
{
    return Handler()->GetConnectionTestRefusal();
}

TPath DataSourceConnActions::GetDataSourceFilePath(const TString &uri)
{
    return Handler()->GetFilePath(uri);
}

TPath DataSourceConnActions::GetConnectionFilePath(const TString &uri, const DataConnectionID &connection)
{
    return Handler()->GetConfiguredFilePath(uri, connection);
}
