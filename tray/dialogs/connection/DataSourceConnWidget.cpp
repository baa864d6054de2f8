/*
 * Chooses the editing page for one connection and ties the page's lifetime to the records that
 * refer to it. The constructor stores the texts, lets CreateConnWidget read the attributes and
 * build a page without a parent, and hands that page to a shared guard. Callers reach the page
 * through the plain pointer m_widget, while the guard decides at the end whether it still has to
 * be deleted.
 */
#include "tray/dialogs/connection/DataSourceConnWidget.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "sync/records/DataSource.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"

#include <QChar>
#include <QPointer>

// Deletes a page no Qt parent took; guarded, as a parent that took it may delete it first.
class DataSourceConnWidget::PageOwnership
{
public:
    // The page must not be null: release() gives up the owning pointer and AsQWidget() is called
    // on the result at once. From here the QPointer follows the widget and turns null when
    // anything else deletes it.
    explicit PageOwnership(std::unique_ptr<IDataSourceConnWidget> page) : m_page(page.release()->AsQWidget()) { }
    // A copied guard would delete the page at its own end, while records sharing the first guard
    // still point to it.
    PageOwnership(const PageOwnership &) = delete;
    PageOwnership &operator=(const PageOwnership &) = delete;
    ~PageOwnership()
    {
        if (m_page && !m_page->parent())
            delete m_page.data();
    }

private:
    QPointer<QWidget> m_page;
};

DataSourceConnWidget::DataSourceConnWidget(const TString &connectionTypeCaption,
    const VizoRuze::DataConnectionID &connectionId, const AttributeMap &attributes, const TString &dataSourceUri,
    const TString &databaseName, const TString &errorText, DataSourceConnActions *delegate)
    : m_dataSourceUri(dataSourceUri)
    , m_databaseName(databaseName)
    , m_errorText(errorText)
    , m_connectionId(connectionId)
    , m_connectionTypeCaption(connectionTypeCaption)
    , m_noError(errorText.empty())
{
    std::unique_ptr<IDataSourceConnWidget> page = CreateConnWidget(attributes, delegate);
    // Taken before the move, which leaves page empty.
    m_widget = page.get();
    m_pageOwnership = std::make_shared<PageOwnership>(std::move(page));
}

DataSourceConnWidget::~DataSourceConnWidget() = default;

bool DataSourceConnWidget::IsSSPIAuthentication(const TString &authentication)
{
    const TString sspi(SQLServerConstants::valueSSPIAttr);
    // The length test comes first, so that the loop can index both texts by the same position and
    // a longer text that merely begins with the value is refused.
    if (authentication.size() != sspi.size())
        return false;
    for (size_t position = 0; position < sspi.size(); ++position) {
        if (QChar(authentication[position]).toUpper() != QChar(sspi[position]).toUpper())
            return false;
    }
    return true;
}

std::unique_ptr<IDataSourceConnWidget> DataSourceConnWidget::CreateConnWidget(
    const AttributeMap &attributes, DataSourceConnActions *delegate)
{
    // The class is asked first, so a file-based connection gets the path page whatever its
    // authentication says.
    const TString connectionClass = LookupString(attributes, DataConnectionAttrs::attrClass);
    if (VizoRuze::DataSource::IsFileBasedConnectionClass(connectionClass)) {
        // Without a delegate the page refuses to be made; nothing is asked of the engine first.
        TString path = delegate ? delegate->GetConnectionFilePath(m_dataSourceUri, m_connectionId).String() : TString();
        // A path saved for the connection wins; the file name attribute is read only when that
        // path is empty.
        if (path.empty())
            path = LookupString(attributes, DataConnectionAttrs::attrFilename);
        return std::make_unique<DataSourceEditPathWidget>(
            m_dataSourceUri, m_connectionId, m_connectionTypeCaption, path, m_errorText, delegate, nullptr);
    }
    const QString database = LookupString(attributes, DataConnectionAttrs::attrDatabase).toQString();
    if (IsSSPIAuthentication(LookupString(attributes, DataConnectionAttrs::attrAuthentication))) {
        // This page is given no error text, unlike the other two.
        return std::make_unique<DataSourceViewCredentialsWidget>(
            m_dataSourceUri.toQString(), m_connectionId, m_connectionTypeCaption, database, delegate, nullptr);
    }
    return std::make_unique<DataSourceCredentialsWidget>(m_dataSourceUri.toQString(), m_connectionId,
        m_connectionTypeCaption.toQString(), database, m_errorText, delegate, nullptr);
}
