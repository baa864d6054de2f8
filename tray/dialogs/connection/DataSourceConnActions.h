#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include <functional>
#include <memory>

class QString;

namespace VizoRuze {
class DataConnectionID;
class IDataSourceHandler;
} // namespace VizoRuze

// What the connection dialogs and pages do with a data source, each over the engine's data source
// handler taken afresh for every call: the user's actions on data sources carry these out, and the
// handler's exceptions pass to the caller. Virtual, so that a test can watch them.
class DataSourceConnActions
{
public:
    using HandlerGetter = std::function<std::shared_ptr<VizoRuze::IDataSourceHandler>()>;

    explicit DataSourceConnActions(HandlerGetter handler);
    virtual ~DataSourceConnActions();

    // The stored credentials; empty ones when none are stored.
    virtual std::unique_ptr<VizoRuze::UserCredentials> GetDataSourceCredentials(const TString &uri);
    virtual std::unique_ptr<VizoRuze::UserCredentials> GetConnectionCredentials(
        const TString &uri, const VizoRuze::DataConnectionID &connection);
    // The typed texts go straight into secure strings; nothing keeps them.
    virtual void SetDataSourceCredentials(const TString &uri, const QString &userName, const QString &password);
    virtual void SetConnectionCredentials(const TString &uri, const VizoRuze::DataConnectionID &connection,
        const QString &userName, const QString &password);
    virtual void SetDataSourceFilePath(const TString &uri, const TString &path);
    virtual void SetConnectionFilePath(
        const TString &uri, const VizoRuze::DataConnectionID &connection, const TString &path);
    virtual bool TestDataSourceCredentials(const TString &uri, std::unique_ptr<VizoRuze::UserCredentials> credentials);
    // Tests with the credentials stored for the data source.
    virtual bool TestDataSourceConnection(const TString &uri);
    virtual bool TestConnection(const TString &uri, const ConnectionCredentialsMap &credentials);
    // The data source's words for refusing the last test, empty when it gave none.
    virtual TString GetConnectionTestRefusal();
    // The path in use: the saved one, else the definition's.
    virtual TPath GetDataSourceFilePath(const TString &uri);
    // The path saved for the connection; empty when none is.
    virtual TPath GetConnectionFilePath(const TString &uri, const VizoRuze::DataConnectionID &connection);

protected:
    // A logic exception when there is no engine to ask.
    std::shared_ptr<VizoRuze::IDataSourceHandler> Handler() const;

private:
    HandlerGetter m_handler;
};
