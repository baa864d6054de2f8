#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TString.h"
#include "sync/config/DataConnectionID.h"

#include <memory>

class DataSourceConnActions;
class IDataSourceConnWidget;

// One connection of a multi-connection data source, as its tab shows it, with the editing page
// made for it: the file path for a file-based class, the read-only view for the SQL Server SSPI
// method, the credentials otherwise. Copies of the record share the page; the last of them deletes
// it unless a Qt parent (the tabbed dialog's page stack) has taken it, so a page no dialog took,
// as when the engine raises while the records are made, is never left behind.
class DataSourceConnWidget
{
public:
    DataSourceConnWidget(const TString &connectionTypeCaption, const VizoRuze::DataConnectionID &connectionId,
        const AttributeMap &attributes, const TString &dataSourceUri, const TString &databaseName,
        const TString &errorText, DataSourceConnActions *delegate);
    DataSourceConnWidget(const DataSourceConnWidget &) = default;
    DataSourceConnWidget &operator=(const DataSourceConnWidget &) = default;
    virtual ~DataSourceConnWidget();

    // The authentication value names the SSPI method: the whole text equal, ignoring letter case.
    static bool IsSSPIAuthentication(const TString &authentication);

    IDataSourceConnWidget *m_widget = nullptr;
    TString m_dataSourceUri;
    TString m_databaseName;
    TString m_errorText;
    VizoRuze::DataConnectionID m_connectionId;
    TString m_connectionTypeCaption;
    bool m_noError = true;

private:
    class PageOwnership;

    std::unique_ptr<IDataSourceConnWidget> CreateConnWidget(
        const AttributeMap &attributes, DataSourceConnActions *delegate);

    std::shared_ptr<PageOwnership> m_pageOwnership;
};
