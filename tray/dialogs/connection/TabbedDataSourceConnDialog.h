#pragma once

#include "platform/cordesktopui/CorvaneDialog.h"
#include "tray/dialogs/connection/DataSourceConnWidget.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QDialogButtonBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

using DataSourceConnWidgetList = std::vector<std::shared_ptr<DataSourceConnWidget>>;

// The tab list's rows: copies of the records, in tab order.
class TabbedAuthenticationTabModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Role of the connection's caption, the tab's subtitle.
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    // The icon of a tab whose connection's last refresh failed.
    static constexpr uint32_t kErrorIcon = 1677593630;

    using QAbstractListModel::QAbstractListModel;

    void AddTab(const DataSourceConnWidget &record);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The record of an existing row.
    const DataSourceConnWidget &GetTab(int row) const { return m_tabInfoList.at(static_cast<size_t>(row)); }

private:
    std::vector<DataSourceConnWidget> m_tabInfoList;
};

// Paints one tab: the type caption over the connection caption, the error icon at the right.
class TabbedAuthenticationWidgetTabDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The title and the subtitle a tab shows: the connection's class and its caption, or, when
    // another tab of the list has the same class, the caption first, so that tabs of one class are
    // told apart by their titles.
    static std::pair<QString, QString> TabTexts(const QModelIndex &index);
};

// The dialog's content: header, tab list, page stack, test link and Save; it keeps the list and
// the stack in step and reports what the user asked for.
class TabbedWidget : public QWidget
{
    Q_OBJECT

public:
    struct Form
    {
        void setupUi(QWidget *widget);

        QVBoxLayout *verticalLayout_2;
        QGroupBox *m_headerGroup;
        QHBoxLayout *horizontalLayout;
        QLabel *m_title;
        QPushButton *m_quitButton;
        QHBoxLayout *horizontalLayout_2;
        QListView *m_tabs;
        QGroupBox *m_tabContentBox;
        QVBoxLayout *verticalLayout;
        QStackedWidget *m_tabContent;
        QGroupBox *m_buttonGroupBox;
        QHBoxLayout *horizontalLayout_3;
        QLabel *m_testConnectionButton;
        QDialogButtonBox *m_buttonBox;
    };

    // The name is neither kept nor shown.
    TabbedWidget(const TString &dataSourceName, QWidget *parent);
    ~TabbedWidget() override;

    void AddTab(const DataSourceConnWidget &record);
    void SelectFirstTab();
    // The selected tab's row; -1 before any tab was selected.
    int GetCurrentRow() const { return m_currentRow; }
    const Form &GetForm() const { return *m_ui; }
    TabbedAuthenticationTabModel *GetTabModel() const { return m_tabModel; }

Q_SIGNALS:
    void success();
    void cancel();
    void testConnection();

public Q_SLOTS:
    void OnCurrentTabChanged(const QModelIndex &currentIndex, const QModelIndex &previousIndex);
    void OnCurrentTabContentChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Form> m_ui;
    TabbedAuthenticationWidgetTabDelegate *m_tabDelegate;
    TabbedAuthenticationTabModel *m_tabModel;
    int m_currentRow = -1;
};

// A data source with several connections, one tab per connection: Save stores every page's
// changes, the test link tests the selected connection with the credentials of all of them.
class TabbedDataSourceConnDialog : public CorvaneDialog
{
    Q_OBJECT

public:
    // The records are the caller's and must outlive the dialog's use.
    TabbedDataSourceConnDialog(
        const TString &dataSourceName, const DataSourceConnWidgetList *connWidgets, QWidget *parent = nullptr);
    ~TabbedDataSourceConnDialog() override;

    void AddTabs();
    QSize sizeHint() const override;
    TabbedWidget *GetTabbedWidget() const { return m_tabbedWidget; }

public Q_SLOTS:
    void OnClickedSave();
    void centerDialog();
    void OnTestConnectionClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TabbedWidget *m_tabbedWidget;
    const DataSourceConnWidgetList *m_connWidgets;
};
