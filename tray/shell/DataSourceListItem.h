#pragma once

#include "platform/corsys/TString.h"
#include "platform/corwidgets/TIcon.h"

#include <QModelIndex>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMovie;

namespace VizoRuze {

class DataSourceStyledItemDelegate;
struct DataSourceItem;

// The widget of one data source in the list window: a header (state icon, title, buttons or
// progress, refresh button or spinner) over an expandable detail area and an error box. The
// delegate binds a pooled row to a model row on every paint and relays the model's signals to all
// rows; only the row bound to the signal's data source reacts.
//
// Names and error texts come from the service and from databases: they are always shown as plain
// text, escaped wherever markup is needed, and put into tool tips through convertFromPlainText.
class DataSourceListItem : public QWidget
{
    Q_OBJECT

public:
    struct Form;

    DataSourceListItem(DataSourceStyledItemDelegate *delegate, QWidget *parent = nullptr);
    ~DataSourceListItem() override;

    void SetData(const QModelIndex &index, const DataSourceItem &item);
    void SetDetailHidden(bool hide);
    void ClearData();
    bool IsDetailHidden() const;
    bool IsStatusHidden() const;
    void GetHeights(int &headerHeight, int &detailHeight, int &maxHeight) const;
    QSize sizeHint() const override;

    const QModelIndex &GetIndex() const { return m_index; }
    const TString &GetDataSourceUri() const { return m_dataSourceUri; }
    const TString &GetTitle() const { return m_title; }
    bool IsHovered() const { return m_hovered; }
    // The form's widgets, for the list window's layout and for tests.
    const Form &GetForm() const { return *m_ui; }
    QMovie *GetLiveQueryMovie() const { return m_liveQueryMovie.get(); }
    QMovie *GetRefreshMovie() const { return m_refreshMovie.get(); }

public Q_SLOTS:
    void OnHidingExpandingItemDetail();
    void OnStateButtonClicked();
    void OnSchedButtonClicked();
    void OnRemoveButtonClicked();
    void OnEditButtonClicked();
    void OnRefreshButtonClicked();
    void OnIssueFixLinkClicked(QString link);
    void OnRefreshStarted(TString dataSourceUri);
    void OnRefreshCompleted(TString dataSourceUri);
    void OnRefreshFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnRemoteQueryStarted(TString dataSourceUri);
    void OnRemoteQueryCompleted(TString dataSourceUri);
    void OnRemoteQueryFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnTimer();
    void OnLiveQuerySpinningIconCheck();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetTitle(const TString &title);
    void UpdateButtons();
    void SetErrorInfo(int status, const TString &errorMessage, bool credentialsMissing);
    void SetErrorText(const TString &text);
    // A copy of the bound row's item; false when the row no longer exists.
    bool ReadItem(DataSourceItem &item) const;
    // The bound row's item when it is the signal's data source.
    bool ReadItemFor(const TString &dataSourceUri, DataSourceItem &item) const;
    void StopSpinner();
    void CollapseStatusForRun();

    std::unique_ptr<Form> m_ui;
    DataSourceStyledItemDelegate *m_delegate;
    QModelIndex m_index;
    QTimer m_liveQueryTimer;
    TString m_dataSourceUri;
    TString m_title;
    bool m_hovered = false;
    bool m_titleHovered = false;
    bool m_isLiveQuery = false;
    bool m_remoteQueryRunning = false;
    TIcon m_schedIcon;
    TIcon m_schedHoverIcon;
    TIcon m_editIcon;
    TIcon m_editHoverIcon;
    TIcon m_refreshIcon;
    TIcon m_refreshHoverIcon;
    TIcon m_removeIcon;
    TIcon m_removeHoverIcon;
    std::unique_ptr<QMovie> m_liveQueryMovie;
    std::unique_ptr<QMovie> m_refreshMovie;

    static int32_t s_titleWidth;
};

} // namespace VizoRuze
