#pragma once

#include "platform/corsys/TString.h"
#include "platform/corwidgets/TIcon.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/DialogFrame.h"

#include <QPointer>

#include <memory>

class QAction;
class QGraphicsOpacityEffect;
class QMenu;

namespace VizoRuze {

class DataSourceActions;
class DataSourceListItem;
class DataSourceListModel;
class DataSourceStyledItemDelegate;

// The tray's main window: a pop-up without a title bar next to the tray icon with the site's
// data sources (a one-column table on the list model, drawn by the delegate's pooled rows), a
// banner that offers to run the engine as a service, a link to the site's data source page, an
// invitation for an empty list, and an overlay that dims the list while a child dialog runs. It
// follows its own rule on deactivation, not the frame's.
class DataSourceListDialog : public DialogFrame
{
    Q_OBJECT

public:
    struct Form;

    static constexpr int kSettingsGroup = 30;
    static const char16_t kBannerOffSetting[];

    DataSourceListDialog(DataSourceActions *owner, QWidget *parent = nullptr);
    ~DataSourceListDialog() override;

    // Shows the hidden window; hides a shown one unless a child dialog runs. True when it shows.
    virtual bool ShowDialog();
    void SetHeader(const QString &title);
    void SetPendingMessage(const TString &text);
    // Runs the child modally over the dimmed list; true when it was accepted.
    bool ExecDialog(QDialog *child);

    DataSourceStyledItemDelegate *GetDelegate() const { return m_delegate.get(); }
    const Form &GetForm() const { return *m_ui; }
    QMenu *GetSettingsMenu() const;
    bool IsOverlayVisible() const;
    int GetMaxListHeight() const { return m_maxListHeight; }
    int GetMessagePageHeight() const { return m_messagePageHeight; }
    int GetCollapsedRowHeight() const { return m_collapsedRowHeight; }
    // The height the list takes now: the window's less the content's top and the link box.
    int GetListHeight() const;

public Q_SLOTS:
    void OnQuitAction();
    void OnLogoutAction();
    void OnHelpAction();
    void OnDataSourcesListLinkClicked();
    void OnCurrentDataSourcesUpdated(VizoRuze::DataSourceListCompareResult dsStatus);
    void OnItemUpdated(VizoRuze::DataSourceListItem *fromItem, int minHeight = 0);
    void OnRunAsLinkClicked(QString link);
    void OnServiceStateChanged();
    void OnDismissRunAsSvcBox();
    void OnRunAsSvcAction();
    void OnUpdateSettingsMenu();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void UpdateRunAsBanner();
    // Returns the previous list height.
    int SetListHeight(int height);
    int ContentTop() const;
    int BottomBoxHeight() const;
    void AttachModel();

    std::unique_ptr<Form> m_ui;
    std::shared_ptr<DataSourceListModel> m_model;
    std::unique_ptr<DataSourceStyledItemDelegate> m_delegate;
    DataSourceActions *m_owner;
    QPointer<QMenu> m_settingsMenu;
    QAction *m_quitAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_runAsSvcAction = nullptr;
    QAction *m_stopRunAsSvcAction = nullptr;
    TString m_pendingMessage;
    QGraphicsOpacityEffect *m_overlayEffect = nullptr;
    TIcon m_menuIcon;
    TIcon m_menuHoverIcon;
    TIcon m_dismissIcon;
    TIcon m_dismissHoverIcon;
    int m_maxListHeight = 0;
    int m_collapsedRowHeight = 40;
    int m_expandedRowHeight = 167;
    int m_fullRowHeight = 200;
    int m_messagePageHeight = 0;
    bool m_liveQuery = false;
};

} // namespace VizoRuze
