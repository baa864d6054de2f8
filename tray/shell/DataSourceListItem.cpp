/*
 * Draws one data source as a row widget that folds and unfolds: a header with title, buttons and
 * spinner, a detail block, and a band with the last error. The delegate fills a row through
 * SetData, which binds it to a model index; later changes arrive as delegate signals, which a row
 * ignores unless the item at its index carries the signal's URI. The row keeps little state of its
 * own (hover flags, live query flag, title, URI) and asks the delegate about the rest by index, so
 * the index must be set before the buttons are updated. User actions go back to the delegate the
 * same way. Folding changes sizeHint, and most paths that fold or unfold then call
 * UpdateItemLayout so the list can follow.
 */
#include "tray/shell/DataSourceListItem.h"

#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/LookupTStr.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/core/DataSourceItem.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSourceStyledItemDelegate.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/ListMarkup.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace VizoRuze {

// Shared by the rows and measured once, by the first row built; -1 means not measured yet. It is
// the widest a title may be, and at least 245, the label's minimum width in the form.
int32_t DataSourceListItem::s_titleWidth = -1;

namespace {

// Image ids. The icons come in pairs, a normal one and a hover one, which eventFilter swaps as the
// mouse enters and leaves a button; the state icon has no hover twin.
constexpr uint32_t kStateIcon = 646275932;
constexpr uint32_t kSchedIcon = 2117818333;
constexpr uint32_t kSchedHoverIcon = 530662162;
constexpr uint32_t kRemoveIcon = 703394493;
constexpr uint32_t kRemoveHoverIcon = 655498251;
constexpr uint32_t kEditIcon = 1077873883;
constexpr uint32_t kEditHoverIcon = 800078365;
constexpr uint32_t kRefreshIcon = 1709965891;
constexpr uint32_t kRefreshHoverIcon = 1936691256;
constexpr uint32_t kLiveQueryMovie = 1903407037;
constexpr uint32_t kRefreshMovie = 256316245;

constexpr uint32_t kSchedToolTip = 192378612;
constexpr uint32_t kRemoveToolTip = 1455557278;
constexpr uint32_t kEditToolTip = 1979533370;
constexpr uint32_t kRefreshToolTip = 956880251;

// Text ids, looked up when a row is filled or its state changes rather than kept as strings.
constexpr uint32_t kServerTitleText = 53810563;
constexpr uint32_t kTypeLabelText = 1785428907;
constexpr uint32_t kUpdatedLabelText = 2026320951;
constexpr uint32_t kNextLabelText = 1352295766;

constexpr uint32_t kCredentialsMissingText = 207316258;
constexpr uint32_t kParseErrorText = 396196807;
constexpr uint32_t kForceRefreshFailedText = 1572202054;
constexpr uint32_t kSignInAgainLink = 321868060;
constexpr uint32_t kCredentialsLink = 1134429429;
constexpr uint32_t kDetailsLink = 427088155;

constexpr uint32_t kLiveQueryRunningText = 721830265;
constexpr uint32_t kSecondText = 1385356605;
constexpr uint32_t kSecondsText = 101237227;
constexpr uint32_t kMinuteText = 1230468224;
constexpr uint32_t kMinutesText = 582190576;

// Wrapping width given to WrapToolTip for both the title's and the error's tool tip.
constexpr int kToolTipWidth = 350;
// The error label's height less this is the box its text is fitted into.
constexpr int kErrorBoxHeightMargin = 15;
// The error band's width in the form and its text's, for a row as wide as the form.
constexpr int kStatusBandWidth = 438;
// Upper limit for the error text. With the form's margins of 9 on each side, a full band gives 438
// - 9 - 9 = 420, so the limit bites only if the margins shrink.
constexpr int kErrorTextWidth = 425;
// Error type assumed when the delegate has no stored refresh error for the source.
constexpr int kRefreshFailedErrorType = 4;

const char *const kToolTipSheet =
    " padding: 1px; QToolTip { border: 1px solid #B2B2B2; background-color: white; color: black}";

QString RowText(uint32_t stringId)
{
    return LookupTStr(stringId).toQString();
}

// Builds a movie at half the size of its first frame. The movie has no parent, so the caller owns
// it. Halves round away from zero: a frame 47 wide gives 23.5 and so 24. The speed is a percentage
// of the movie's own.
QMovie *MakeSpinner(uint32_t resourceId, int speedPercent)
{
    auto *movie = new QMovie(LookupDefaultQtCorRes(QtCorResourceId(resourceId)).toQString());
    // No frame is decoded before this step, and currentImage would be a null image of size 0 by 0,
    // leaving nothing to scale from.
    movie->jumpToNextFrame();
    const QSize frame = movie->currentImage().size();
    movie->setScaledSize(
        QSize(static_cast<int>(std::lround(frame.width() / 2.0)), static_cast<int>(std::lround(frame.height() / 2.0))));
    movie->setSpeed(speedPercent);
    return movie;
}

QPushButton *MakeFlatButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFixedSize(23, 23);
    // A push button inside a dialog is auto-default unless told otherwise, and Enter in the list
    // could then press a row's button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel *MakeLabel(QWidget *parent, const char *name, const char *text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(QLatin1String(text));
    // Every value a row shows comes from the service or a database: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The form record, in creation order.
struct DataSourceListItem::Form
{
    // Plain pointers that own nothing: the widgets and layouts belong to the row through Qt's
    // parent chain. They stay valid in the row's destructor body, because the children are deleted
    // later, by the QWidget base.
    QGridLayout *gridLayout = nullptr;
    QVBoxLayout *m_wholeLayout = nullptr;
    QGroupBox *m_headerGroupBox = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *m_stateButton = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_removeButton = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    // Page 0 holds the edit and schedule buttons, page 1 the text about the running operation.
    // Switching to page 1 is what takes both buttons away during a run.
    QStackedWidget *m_editButtonStack = nullptr;
    QWidget *m_buttonPage = nullptr;
    QWidget *layoutWidget = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_schedButton = nullptr;
    QWidget *m_syncTimePage = nullptr;
    QLabel *m_syncTime = nullptr;
    // Page 0 holds the refresh button, page 1 the spinner. Hiding the whole stack removes both, as
    // UpdateButtons does when a refresh cannot be offered.
    QStackedWidget *m_syncButtonStack = nullptr;
    QWidget *m_syncButtonPage = nullptr;
    QPushButton *m_forceSync = nullptr;
    QWidget *m_syncingPage = nullptr;
    QLabel *m_syncing = nullptr;
    QGroupBox *m_detailGroupBox = nullptr;
    QWidget *layoutWidget1 = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *m_lastUpdateSchedLabel = nullptr;
    QLabel *m_lastUpdateSched = nullptr;
    QLabel *m_nextUpdateSchedLabel = nullptr;
    QLabel *m_nextUpdateSched = nullptr;
    QLabel *m_serverTitleLabel = nullptr;
    QLabel *m_serverTitle = nullptr;
    QLabel *m_serverTypeLabel = nullptr;
    QLabel *m_serverType = nullptr;
    // The error band. Its maximum height is also a term in the row's height calculation, so
    // changing it moves the unfolded height.
    QGroupBox *m_detailStatusGroup = nullptr;
    QFrame *m_statusFrame = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_errorString = nullptr;
    QLabel *m_issueFixLink = nullptr;

    // Builds the widget tree with placeholder texts and the sizes the rest of the class computes
    // with. It must run before anything else touches the form, since the pointers are null until
    // then.
    void setupUi(QWidget *row)
    {
        row->setObjectName(QStringLiteral("DataSourceListItem"));
        row->resize(452, 209);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        row->setMinimumHeight(50);
        // GetHeights and sizeHint derive the unfolded height from this: 320 less the error band's
        // maximum of 160 leaves 160 for header and detail.
        row->setMaximumHeight(320);
        row->setBaseSize(0, 190);
        QFont font(QStringLiteral("Segoe UI"), 9);
        font.setKerning(true);
        row->setFont(font);
        row->setMouseTracking(true);
        row->setFocusPolicy(Qt::ClickFocus);
        row->setAutoFillBackground(false);
        gridLayout = new QGridLayout(row);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(3);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        m_wholeLayout = new QVBoxLayout();
        m_wholeLayout->setObjectName(QStringLiteral("m_wholeLayout"));
        m_wholeLayout->setSpacing(0);
        m_wholeLayout->setContentsMargins(0, 0, 0, 4);

        m_headerGroupBox = new QGroupBox(row);
        m_headerGroupBox->setObjectName(QStringLiteral("m_headerGroupBox"));
        m_headerGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_headerGroupBox->setMinimumSize(250, 39);
        // The maximum height of 39 is the height of a folded row, as sizeHint and GetHeights
        // report it.
        m_headerGroupBox->setMaximumSize(450, 39);
        horizontalLayout = new QHBoxLayout(m_headerGroupBox);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(5);
        horizontalLayout->setContentsMargins(10, 0, 10, 0);
        m_stateButton = MakeLabel(m_headerGroupBox, "m_stateButton", "");
        m_stateButton->setFixedSize(19, 16);
        m_stateButton->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(m_stateButton);
        m_label = MakeLabel(m_headerGroupBox, "m_label", "data source title");
        m_label->setMinimumSize(245, 32);
        m_label->setMaximumSize(QWIDGETSIZE_MAX, 32);
        m_label->setMouseTracking(true);
        m_label->setFocusPolicy(Qt::StrongFocus);
        m_label->setContextMenuPolicy(Qt::NoContextMenu);
        horizontalLayout->addWidget(m_label);
        m_removeButton = MakeFlatButton(m_headerGroupBox, "m_removeButton");
        horizontalLayout->addWidget(m_removeButton);
        horizontalSpacer = new QSpacerItem(2, 16, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);

        m_editButtonStack = new QStackedWidget(m_headerGroupBox);
        m_editButtonStack->setObjectName(QStringLiteral("m_editButtonStack"));
        m_editButtonStack->setFixedSize(90, 23);
        m_buttonPage = new QWidget();
        m_buttonPage->setObjectName(QStringLiteral("m_buttonPage"));
        layoutWidget = new QWidget(m_buttonPage);
        layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
        // Taller than the 23 pixel stack on purpose: the layout's bottom margin of 6 leaves 29 - 6
        // = 23, the height of a button, so the buttons fill the visible part.
        layoutWidget->setGeometry(0, 0, 90, 29);
        horizontalLayout_3 = new QHBoxLayout(layoutWidget);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(1);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 6);
        horizontalLayout_3->addItem(new QSpacerItem(28, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_editButton = MakeFlatButton(layoutWidget, "m_editButton");
        horizontalLayout_3->addWidget(m_editButton);
        m_schedButton = MakeFlatButton(layoutWidget, "m_schedButton");
        horizontalLayout_3->addWidget(m_schedButton);
        horizontalLayout_3->addItem(new QSpacerItem(5, 16, QSizePolicy::Fixed, QSizePolicy::Minimum));
        m_editButtonStack->addWidget(m_buttonPage);
        m_syncTimePage = new QWidget();
        m_syncTimePage->setObjectName(QStringLiteral("m_syncTimePage"));
        m_syncTime = MakeLabel(m_syncTimePage, "m_syncTime", "");
        m_syncTime->setGeometry(0, 0, 90, 23);
        m_syncTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_editButtonStack->addWidget(m_syncTimePage);
        horizontalLayout->addWidget(m_editButtonStack);

        m_syncButtonStack = new QStackedWidget(m_headerGroupBox);
        m_syncButtonStack->setObjectName(QStringLiteral("m_syncButtonStack"));
        m_syncButtonStack->setFixedSize(23, 23);
        m_syncButtonPage = new QWidget();
        m_syncButtonPage->setObjectName(QStringLiteral("m_syncButtonPage"));
        m_forceSync = MakeFlatButton(m_syncButtonPage, "m_forceSync");
        m_forceSync->setIconSize(QSize(14, 14));
        m_syncButtonStack->addWidget(m_syncButtonPage);
        m_syncingPage = new QWidget();
        m_syncingPage->setObjectName(QStringLiteral("m_syncingPage"));
        m_syncing = MakeLabel(m_syncingPage, "m_syncing", "");
        m_syncing->setGeometry(0, 0, 23, 23);
        m_syncing->setTextInteractionFlags(Qt::NoTextInteraction);
        m_syncButtonStack->addWidget(m_syncingPage);
        horizontalLayout->addWidget(m_syncButtonStack);
        m_wholeLayout->addWidget(m_headerGroupBox);

        m_detailGroupBox = new QGroupBox(row);
        m_detailGroupBox->setObjectName(QStringLiteral("m_detailGroupBox"));
        m_detailGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_detailGroupBox->setFixedHeight(120);
        layoutWidget1 = new QWidget(m_detailGroupBox);
        layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
        layoutWidget1->setGeometry(10, 8, 429, 107);
        gridLayout_2 = new QGridLayout(layoutWidget1);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        m_lastUpdateSchedLabel = MakeLabel(layoutWidget1, "m_lastUpdateSchedLabel", "Updated:");
        m_lastUpdateSched = MakeLabel(layoutWidget1, "m_lastUpdateSched", "TextLabel");
        m_lastUpdateSched->setMinimumSize(300, 18);
        m_nextUpdateSchedLabel = MakeLabel(layoutWidget1, "m_nextUpdateSchedLabel", "Next:");
        m_nextUpdateSched = MakeLabel(layoutWidget1, "m_nextUpdateSched", "TextLabel");
        m_serverTitleLabel = MakeLabel(layoutWidget1, "m_serverTitleLabel", "Server:");
        m_serverTitle = MakeLabel(layoutWidget1, "m_serverTitle", "TextLabel");
        m_serverTypeLabel = MakeLabel(layoutWidget1, "m_serverTypeLabel", "Type:");
        m_serverType = MakeLabel(layoutWidget1, "m_serverType", "TextLabel");
        for (QLabel *label : {m_lastUpdateSchedLabel, m_nextUpdateSchedLabel, m_serverTitleLabel, m_serverTypeLabel})
            label->setFixedHeight(18);
        for (QLabel *label : {m_nextUpdateSched, m_serverTitle, m_serverType})
            label->setMinimumHeight(18);
        gridLayout_2->addWidget(m_lastUpdateSchedLabel, 0, 0);
        gridLayout_2->addWidget(m_lastUpdateSched, 0, 1);
        gridLayout_2->addWidget(m_nextUpdateSchedLabel, 1, 0);
        gridLayout_2->addWidget(m_nextUpdateSched, 1, 1);
        // An empty row 2 sets the two update times apart from the server and type below.
        gridLayout_2->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
        gridLayout_2->addWidget(m_serverTitleLabel, 3, 0);
        gridLayout_2->addWidget(m_serverTitle, 3, 1);
        gridLayout_2->addWidget(m_serverTypeLabel, 4, 0);
        gridLayout_2->addWidget(m_serverType, 4, 1);
        m_wholeLayout->addWidget(m_detailGroupBox);

        m_detailStatusGroup = new QGroupBox(row);
        m_detailStatusGroup->setObjectName(QStringLiteral("m_detailStatusGroup"));
        // As wide as the row up to 438: the band stays inside the list's border whatever the list's
        // width (a scroll bar narrows it), SetErrorInfo fits the band to the row.
        m_detailStatusGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_detailStatusGroup->setMinimumSize(250, 25);
        m_detailStatusGroup->setMaximumSize(kStatusBandWidth, 160);
        // The group has no layout of its own, so nothing sizes this frame automatically:
        // SetErrorInfo sets its width and SetErrorText adjusts its height to the text.
        m_statusFrame = new QFrame(m_detailStatusGroup);
        m_statusFrame->setObjectName(QStringLiteral("m_statusFrame"));
        m_statusFrame->setFixedWidth(kStatusBandWidth);
        m_statusFrame->setMinimumHeight(0);
        m_statusFrame->setMaximumHeight(160);
        m_statusFrame->setFrameShape(QFrame::StyledPanel);
        m_statusFrame->setFrameShadow(QFrame::Raised);
        m_statusFrame->setAutoFillBackground(true);
        verticalLayout = new QVBoxLayout(m_statusFrame);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(9);
        // The text keeps the left margin on the right too.
        verticalLayout->setContentsMargins(9, 4, 9, 9);
        m_errorString = MakeLabel(m_statusFrame, "m_errorString", "error msg");
        m_errorString->setMinimumSize(200, 20);
        // SetErrorText reads these maximums as the box for the text. The height stays at 128,
        // while SetErrorInfo replaces the width on each call.
        m_errorString->setMaximumSize(425, 128);
        QFont errorFont = m_errorString->font();
        errorFont.setKerning(false);
        m_errorString->setFont(errorFont);
        m_errorString->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_errorString->setWordWrap(true);
        m_errorString->setMargin(0);
        m_errorString->setIndent(0);
        verticalLayout->addWidget(m_errorString);
        // Made without MakeLabel, because that forces plain text and this label has to show a
        // clickable link.
        m_issueFixLink = new QLabel(m_statusFrame);
        m_issueFixLink->setObjectName(QStringLiteral("m_issueFixLink"));
        m_issueFixLink->setFixedHeight(20);
        m_issueFixLink->setIndent(0);
        m_issueFixLink->setText(QStringLiteral("Link"));
        verticalLayout->addWidget(m_issueFixLink);
        m_wholeLayout->addWidget(m_detailStatusGroup);
        gridLayout->addLayout(m_wholeLayout, 0, 0);

        row->setWindowTitle(QStringLiteral("Form"));
        // The form ends with both stacks on their second page; the row puts them back.
        m_editButtonStack->setCurrentIndex(1);
        m_syncButtonStack->setCurrentIndex(1);
    }
};

// Builds the form, connects it, loads the images and leaves the row folded, with no buttons
// showing. It shows no data source until SetData is called. The delegate pointer is kept and used
// throughout, so the delegate has to outlive the row's use.
DataSourceListItem::DataSourceListItem(DataSourceStyledItemDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Form>()), m_delegate(delegate)
{
    m_ui->setupUi(this);
    Form &ui = *m_ui;

    connect(ui.m_editButton, &QPushButton::clicked, this, &DataSourceListItem::OnEditButtonClicked);
    connect(ui.m_schedButton, &QPushButton::clicked, this, &DataSourceListItem::OnSchedButtonClicked);
    connect(ui.m_removeButton, &QPushButton::clicked, this, &DataSourceListItem::OnRemoveButtonClicked);
    connect(ui.m_forceSync, &QPushButton::clicked, this, &DataSourceListItem::OnRefreshButtonClicked);
    connect(ui.m_issueFixLink, &QLabel::linkActivated, this, &DataSourceListItem::OnIssueFixLinkClicked);
    using D = DataSourceStyledItemDelegate;
    // The delegate sends these signals to all connected rows at once. Each handler but OnTimer
    // gets a URI and drops signals meant for another source; OnTimer has no URI and checks whether
    // its own item is running.
    connect(delegate, &D::RefreshStarted, this, &DataSourceListItem::OnRefreshStarted);
    connect(delegate, &D::RefreshCompleted, this, &DataSourceListItem::OnRefreshCompleted);
    connect(delegate, &D::RefreshFailed, this, &DataSourceListItem::OnRefreshFailed);
    connect(delegate, &D::RemoteQueryStarted, this, &DataSourceListItem::OnRemoteQueryStarted);
    connect(delegate, &D::RemoteQueryCompleted, this, &DataSourceListItem::OnRemoteQueryCompleted);
    connect(delegate, &D::RemoteQueryFailed, this, &DataSourceListItem::OnRemoteQueryFailed);
    connect(delegate, &D::OnTimerSetOff, this, &DataSourceListItem::OnTimer);
    connect(&m_liveQueryTimer, &QTimer::timeout, this, &DataSourceListItem::OnLiveQuerySpinningIconCheck);
    // Polling interval for the end of a live query. The timer is idle until OnRemoteQueryStarted
    // starts it, and it repeats until a tick finds no query running.
    m_liveQueryTimer.setInterval(5000);
    m_liveQueryTimer.setSingleShot(false);

    const QString noBorder = QStringLiteral("QGroupBox {border:0;}");
    ui.m_headerGroupBox->setStyleSheet(noBorder);
    ui.m_detailGroupBox->setStyleSheet(noBorder);
    SetDetailHidden(true);

    // The row owns both movies and the label merely points at one of them. The refresh movie is
    // attached last and is the initial choice; SetData picks the right one for each source.
    m_liveQueryMovie.reset(MakeSpinner(kLiveQueryMovie, 400));
    ui.m_syncing->setMovie(m_liveQueryMovie.get());
    ui.m_syncing->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_refreshMovie.reset(MakeSpinner(kRefreshMovie, 100));
    ui.m_syncing->setMovie(m_refreshMovie.get());

    // Ties each button to its two icons and its tool tip, so that one loop loads the images and
    // installs the event filter that swaps them.
    struct ButtonIcons
    {
        QPushButton *button;
        TIcon *normal;
        TIcon *hover;
        uint32_t normalId;
        uint32_t hoverId;
        uint32_t toolTip;
    };
    const ButtonIcons buttons[] = {
        {ui.m_schedButton, &m_schedIcon, &m_schedHoverIcon, kSchedIcon, kSchedHoverIcon, kSchedToolTip},
        {ui.m_removeButton, &m_removeIcon, &m_removeHoverIcon, kRemoveIcon, kRemoveHoverIcon, kRemoveToolTip},
        {ui.m_editButton, &m_editIcon, &m_editHoverIcon, kEditIcon, kEditHoverIcon, kEditToolTip},
        {ui.m_forceSync, &m_refreshIcon, &m_refreshHoverIcon, kRefreshIcon, kRefreshHoverIcon, kRefreshToolTip},
    };
    for (const ButtonIcons &entry : buttons) {
        *entry.normal = TIcon(QtCorResourceId(entry.normalId));
        *entry.hover = TIcon(QtCorResourceId(entry.hoverId));
        entry.button->setIcon(*entry.normal);
        entry.button->setToolTip(RowText(entry.toolTip));
        entry.button->installEventFilter(this);
    }
    const TIcon stateIcon{QtCorResourceId(kStateIcon)};
    ui.m_stateButton->setPixmap(stateIcon.Pixmap(ui.m_stateButton, ui.m_stateButton->size()));
    ui.m_stateButton->hide();
    ui.m_stateButton->setStyleSheet(QLatin1String(kToolTipSheet));

    ui.m_label->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    ui.m_label->installEventFilter(this);
    // Without this attribute Qt sends the label no HoverEnter or HoverLeave, and eventFilter could
    // not turn the title into a link under the mouse.
    ui.m_label->setAttribute(Qt::WA_Hover);
    ui.m_label->setTextFormat(Qt::PlainText);

    ui.m_editButtonStack->setCurrentIndex(0);
    ui.m_removeButton->hide();
    ui.m_schedButton->hide();
    ui.m_editButton->hide();
    ui.m_syncTime->setStyleSheet(QStringLiteral("color: #666666;"));
    ui.m_syncButtonStack->setCurrentIndex(0);
    ui.m_forceSync->hide();
    ui.m_syncing->hide();
    // Needed for the row's own hover events, from which event() shows and hides the buttons.
    setAttribute(Qt::WA_Hover);

    ui.m_statusFrame->setStyleSheet(QStringLiteral("background-color:#FBD9BF;"));
    ui.m_label->setStyleSheet(QStringLiteral("color: #367E9C;"));
    for (QLabel *label :
        {ui.m_serverTitleLabel, ui.m_serverTypeLabel, ui.m_lastUpdateSchedLabel, ui.m_nextUpdateSchedLabel})
        label->setStyleSheet(QStringLiteral("color: #666666;"));
    for (QLabel *label : {ui.m_serverTitle, ui.m_serverType, ui.m_lastUpdateSched, ui.m_nextUpdateSched})
        label->setStyleSheet(QStringLiteral("color: #333333;"));
    ui.m_errorString->setStyleSheet(QLatin1String(kToolTipSheet));
    ui.m_issueFixLink->setStyleSheet(QLatin1String(kToolTipSheet));

    // The label's layout minimum is part of what the title may take.
    if (s_titleWidth < 0)
        s_titleWidth = std::max(ui.m_label->sizeHint().width(), ui.m_label->minimumWidth());
}

// Members are destroyed before the QWidget base deletes the child widgets. The label would outlive
// the movies the row owns, so the movie is stopped and detached first.
DataSourceListItem::~DataSourceListItem()
{
    if (QMovie *movie = m_ui->m_syncing->movie())
        movie->stop();
    m_ui->m_syncing->setMovie(nullptr);
}

// Fetches the current item from the delegate instead of a copy kept in the row, so handlers see
// the state at the time of the call. Returns false and leaves the argument untouched when the
// index yields no data source, for instance an empty variant.
bool DataSourceListItem::ReadItem(DataSourceItem &item) const
{
    const QVariant data = m_delegate->GetItemData(m_index);
    if (!data.canConvert<DataSourceItem>())
        return false;
    item = data.value<DataSourceItem>();
    return true;
}

// The filter behind the signal handlers: true only if the row's index still holds an item and that
// item has the given URI. A row that has since been bound to another source therefore ignores news
// about the old one.
bool DataSourceListItem::ReadItemFor(const TString &dataSourceUri, DataSourceItem &item) const
{
    return ReadItem(item) && item.m_uri == dataSourceUri;
}

// Binds the row to a source and refills it. The order matters: the index and the live query flag
// come first because UpdateButtons and the delegate queries rely on them, and the movie is chosen
// before UpdateButtons, which may start it.
void DataSourceListItem::SetData(const QModelIndex &index, const DataSourceItem &item)
{
    Form &ui = *m_ui;
    const bool liveQueryEnabled = ClientAdmin::IsLiveQueryEnabled(0);
    m_index = index;
    // A source counts as live only if it is assigned for live querying and the feature is switched
    // on. With the feature off, an assigned source behaves like an ordinary one, with warnings and
    // a refresh button.
    m_isLiveQuery = item.m_assignedForLiveQuerying && liveQueryEnabled;
    m_dataSourceUri = item.m_uri;
    m_title = item.m_name;
    SetTitle(m_title);
    ui.m_syncing->setMovie(m_isLiveQuery ? m_liveQueryMovie.get() : m_refreshMovie.get());

    ui.m_serverTitleLabel->setText(RowText(kServerTitleText));
    ui.m_serverTypeLabel->setText(RowText(kTypeLabelText));
    ui.m_lastUpdateSchedLabel->setText(RowText(kUpdatedLabelText));
    ui.m_nextUpdateSchedLabel->setText(RowText(kNextLabelText));

    // Shows the most specific name available: the server, else the table, else the database. A
    // source without a server name but with the table "Orders" shows "Orders". If all three are
    // empty, the field is blank.
    const TString &server = !item.m_databaseServerName.empty() ? item.m_databaseServerName
        : !item.m_databaseTableName.empty()                    ? item.m_databaseTableName
                                                               : item.m_databaseName;
    ui.m_serverTitle->setText(server.toQString());
    ui.m_serverType->setText(item.m_databaseClass.toQString());
    ui.m_lastUpdateSched->setText(item.m_updatedText.toQString());
    ui.m_nextUpdateSched->setText(item.m_nextRefreshText.toQString());

    // Live query rows show no warning icon, even if the item carries a warning.
    const bool showState = !m_isLiveQuery && item.m_hasWarning;
    ui.m_stateButton->setVisible(showState);
    if (showState) {
        // A parse error rules out the missing credentials message, so SetErrorInfo goes by the
        // status for such a source.
        const bool credentialsMissing = !DataSourceStyledItemDelegate::HasParseError(item) &&
            DataSourceStyledItemDelegate::CredentialsMissing(item);
        SetErrorInfo(item.m_status, item.m_errorMessage, credentialsMissing);
    }
    UpdateButtons();
    // Page 1, the text page, is used for a running source and for a live one, which therefore does
    // not offer edit and schedule here.
    ui.m_editButtonStack->setCurrentIndex(item.m_inProgress || m_isLiveQuery ? 1 : 0);
    // Depends on the feature and not on this source, so live and ordinary rows get the same indent
    // and their titles line up: 16 instead of the form's 10.
    if (liveQueryEnabled) {
        QMargins margins = ui.horizontalLayout->contentsMargins();
        margins.setLeft(16);
        ui.horizontalLayout->setContentsMargins(margins);
    }
}

// Draws the title, as a link while the mouse is over it. Called when the row is filled and again
// on each hover change of the label. An empty title changes nothing, so the label keeps its last
// text.
void DataSourceListItem::SetTitle(const TString &title)
{
    if (title.empty())
        return;
    QLabel *label = m_ui->m_label;
    // Widens the label to the shared limit first, since an earlier short title may have left it
    // narrower.
    label->setFixedWidth(s_titleWidth);
    const QString full = title.toQString();
    const QFontMetrics metrics(label->font());
    const QString elided = metrics.elidedText(full, Qt::ElideRight, s_titleWidth);
    if (m_titleHovered) {
        label->setTextFormat(Qt::RichText);
        label->setText(ListMarkup::Link(elided));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(elided);
    }
    // A shortened title keeps the full width and carries the whole name in its tool tip. A title
    // that fits needs no tool tip, and its label shrinks to the text: 100 pixels of text without
    // margins give a label of 102. The remove button then sits right after the name, and the empty
    // space beside it does not react as the title.
    if (elided != full) {
        label->setToolTip(ListMarkup::ToolTip(DataSourceStyledItemDelegate::WrapToolTip(title, kToolTipWidth)));
        return;
    }
    label->setToolTip(QString());
    // The label's padding is part of its width.
    label->setFixedWidth(
        metrics.horizontalAdvance(full) + label->contentsMargins().left() + label->contentsMargins().right() + 2);
}

// Decides which buttons fit the source's state. The tests run from the strongest state to the
// weakest and stop at the first match: parse error, connection that needs fixing, running, idle.
// It asks the delegate by index, so the model must already hold the new state when a handler calls
// this.
void DataSourceListItem::UpdateButtons()
{
    Form &ui = *m_ui;
    // With a definition that cannot be parsed, neither refresh nor edit is offered. The schedule
    // and remove buttons stay as the hover code left them.
    if (m_delegate->HasParseError(m_index)) {
        ui.m_syncButtonStack->hide();
        ui.m_editButton->hide();
        return;
    }
    // Refresh and schedule go, but the edit button is left alone, since editing is the way to
    // repair the connection. Live query rows skip this test.
    if (!m_isLiveQuery && (m_delegate->CredentialsMissing(m_index) || m_delegate->IsBlockingFilePathError(m_index))) {
        ui.m_syncButtonStack->hide();
        ui.m_schedButton->hide();
        return;
    }
    // While the source runs, the spinner takes the place of the refresh button and the source
    // cannot be removed from the row.
    if (m_delegate->IsInProgress(m_index)) {
        ui.m_syncButtonStack->show();
        ui.m_syncButtonStack->setCurrentIndex(1);
        if (QMovie *movie = ui.m_syncing->movie(); movie && movie->state() != QMovie::Running)
            movie->start();
        ui.m_syncing->show();
        ui.m_forceSync->hide();
        ui.m_removeButton->hide();
        return;
    }
    // An idle live row keeps its spinner for now; OnLiveQuerySpinningIconCheck decides when to
    // stop it. It also has no refresh button to bring back.
    if (m_isLiveQuery)
        return;
    ui.m_syncButtonStack->show();
    ui.m_syncButtonStack->setCurrentIndex(0);
    StopSpinner();
    // Refresh and remove appear only under the mouse, so m_hovered must be up to date before this
    // is called.
    ui.m_forceSync->setVisible(m_hovered);
    ui.m_removeButton->setVisible(m_hovered);
}

// Stops the movie as well as hiding the label, so that no frames are decoded for a hidden spinner.
// The movie stays attached and can be started again.
void DataSourceListItem::StopSpinner()
{
    m_ui->m_syncing->hide();
    if (QMovie *movie = m_ui->m_syncing->movie())
        movie->stop();
}

// Folds or unfolds the row's widgets and changes its background. The row's sizeHint changes with
// it, but the list is not told here; that takes a call to UpdateItemLayout.
void DataSourceListItem::SetDetailHidden(bool hide)
{
    Form &ui = *m_ui;
    if (hide) {
        ui.m_detailGroupBox->hide();
        setStyleSheet(QStringLiteral("background-color:white;"));
        ui.m_detailStatusGroup->hide();
        return;
    }
    ui.m_detailGroupBox->show();
    setStyleSheet(QStringLiteral("background-color:#F5F5F5;"));
    // Folding hides the band too, so unfolding has to bring it back, and does so only for an
    // ordinary source that has a warning.
    if (!m_isLiveQuery && m_delegate->HasWarning(m_index))
        ui.m_detailStatusGroup->show();
}

// Fills the error band and its link. The status is the item's stored one when SetData calls, or
// the error type from the signal when OnRefreshFailed calls. Missing credentials win over the
// status, then come the two special statuses, and the remaining ones get a text built from status
// and error type. It sets texts and sizes but does not show the band itself.
void DataSourceListItem::SetErrorInfo(int status, const TString &errorMessage, bool credentialsMissing)
{
    Form &ui = *m_ui;
    uint32_t refreshErrorType = kRefreshFailedErrorType;
    TString errorTimeText;
    if (const std::shared_ptr<DataSourceRefreshError> refreshError =
            m_delegate->GetEngineRefreshError(m_dataSourceUri)) {
        // With exactly one failed connection, that connection's error type says more than the
        // overall one. With none or several, no single one can speak for the refresh, and the
        // overall type is used.
        refreshErrorType = refreshError->GetConnectionErrorCount() == 1
            ? refreshError->GetConnectionError(0)->GetErrorType()
            : refreshError->GetErrorType();
        errorTimeText = DataSourceListModel::FormatTime(refreshError->GetLastRefreshErrorAt());
    }

    // The band spans the row (up to its form width), its text the band less its margins.
    const int bandWidth = std::min(kStatusBandWidth, width());
    const QMargins margins = ui.verticalLayout->contentsMargins();
    ui.m_statusFrame->setFixedWidth(bandWidth);
    ui.m_errorString->setFixedWidth(
        std::clamp(bandWidth - margins.left() - margins.right(), ui.m_errorString->minimumWidth(), kErrorTextWidth));

    // Zero means no link. Only the general branch below can set one, so the missing credentials,
    // parse error and forced refresh messages appear without it.
    uint32_t linkText = 0;
    if (credentialsMissing) {
        const TString text = LookupTStr(kCredentialsMissingText);
        ui.m_errorString->setText(text.toQString());
        SetErrorText(text);
    } else if (status == DataSourceItem::DefinitionParseErrorStatus) {
        ui.m_errorString->setText(RowText(kParseErrorText));
    } else if (status == DataSourceItem::ForceRefreshFailedStatus) {
        ui.m_errorString->setText(RowText(kForceRefreshFailedText));
    } else {
        // When the engine recorded a failure time, it goes in front of the text, separated by a
        // dash.
        TString text = DataSourceStyledItemDelegate::ErrorText(status, refreshErrorType);
        if (!errorTimeText.empty())
            text = errorTimeText + u" - " + text;
        // The first match wins: signing in again, then credentials, then details. The details link
        // also needs a stored refresh error with a message, as there would be nothing to show
        // otherwise.
        if (status == 7)
            linkText = kSignInAgainLink;
        else if (DataSourceStyledItemDelegate::IsCredentialErrorCode(refreshErrorType))
            linkText = kCredentialsLink;
        else if (status == DataSourceItem::kStoredRefreshErrorStatus && !errorMessage.empty())
            linkText = kDetailsLink;
        if (linkText != 0)
            ui.m_issueFixLink->setText(ListMarkup::Link(RowText(linkText), true));
        SetErrorText(text);
    }
    ui.m_issueFixLink->setVisible(linkText != 0);
}

// Puts the text into the label, cut to fit, and keeps the full text in tool tips. An empty text
// leaves the label and the tool tips as they are.
void DataSourceListItem::SetErrorText(const TString &text)
{
    if (text.empty())
        return;
    Form &ui = *m_ui;
    QLabel *label = ui.m_errorString;
    // The box is the label's maximum size less the margin in height: with the form's 128 that is
    // 128 - 15 = 113. The maximum width equals the fixed width that SetErrorInfo has just set.
    const TString shown = DataSourceStyledItemDelegate::ElideToBox(
        text, label->maximumWidth(), label->maximumHeight() - kErrorBoxHeightMargin, QFontMetrics(label->font()));
    label->setText(shown.toQString());
    const QString toolTip = ListMarkup::ToolTip(DataSourceStyledItemDelegate::WrapToolTip(text, kToolTipWidth));
    // The state icon gets the full text in any case, because it is visible on a folded row where
    // the band is not. The label needs a tool tip only if its text was cut.
    ui.m_stateButton->setToolTip(toolTip);
    label->setToolTip(shown != text ? toolTip : QString());
    // The frame is in no layout, so it has to be resized by hand. Its height goes straight into
    // sizeHint when the band is showing.
    ui.m_statusFrame->adjustSize();
}

// Empties the row's identity but leaves the widgets and the index. With an empty title, event()
// ignores hover, so a cleared row does not show buttons.
void DataSourceListItem::ClearData()
{
    m_title.clear();
    m_dataSourceUri.clear();
}

bool DataSourceListItem::IsDetailHidden() const
{
    // Asks whether the block itself was hidden, not whether it is on screen. isVisible would also
    // be false while the row or the window is not shown, and sizeHint would then report a folded
    // height.
    return m_ui->m_detailGroupBox->isHidden();
}

bool DataSourceListItem::IsStatusHidden() const
{
    return m_ui->m_detailStatusGroup->isHidden();
}

// Reports the height limits for laying out rows. With the form's sizes: header 39, unfolded
// without the error band 320 - 160 = 160, maximum 320. The detail height includes the header.
void DataSourceListItem::GetHeights(int &headerHeight, int &detailHeight, int &maxHeight) const
{
    maxHeight = maximumHeight();
    headerHeight = m_ui->m_headerGroupBox->maximumHeight();
    detailHeight = maxHeight - m_ui->m_detailStatusGroup->maximumHeight();
}

// The height follows what is unfolded: 39 when folded, 160 with the detail block, and 160 plus the
// error frame's current height with the band, so a frame 60 high gives 220. The frame must
// therefore be sized before the list asks.
QSize DataSourceListItem::sizeHint() const
{
    const int width = QWidget::sizeHint().width();
    if (IsDetailHidden())
        return QSize(width, m_ui->m_headerGroupBox->maximumHeight());
    const int expanded = maximumHeight() - m_ui->m_detailStatusGroup->maximumHeight();
    if (IsStatusHidden())
        return QSize(width, expanded);
    return QSize(width, expanded + m_ui->m_statusFrame->height());
}

// Refreshes the running text on the delegate's timer signal. Rows that are not running return
// early, as do those whose start time or clock reading is a special value, from which no duration
// can be computed.
void DataSourceListItem::OnTimer()
{
    DataSourceItem item;
    if (!ReadItem(item) || !item.m_inProgress)
        return;
    if (m_isLiveQuery) {
        m_ui->m_syncTime->setText(RowText(kLiveQueryRunningText));
        return;
    }
    if (item.m_operationStartTime.is_special())
        return;
    const Time now = m_delegate->Now();
    if (now.is_special())
        return;
    // Whole seconds, cut down. Anything below 1, including a negative span from a clock set back,
    // leaves the text alone, so the "0" written by OnRefreshStarted stands for the first second.
    const int64_t seconds = (now - item.m_operationStartTime).total_microseconds() / 1000000;
    if (seconds < 1)
        return;
    int64_t count = seconds;
    uint32_t unit = seconds >= 2 ? kSecondsText : kSecondText;
    // From one minute on, only whole minutes are shown: 59 stays 59 seconds, 60 becomes 1 minute,
    // and 125 becomes 2 minutes. The plural text is used from 2 upwards.
    if (seconds >= 60) {
        count = seconds / 60;
        unit = count >= 2 ? kMinutesText : kMinuteText;
    }
    m_ui->m_syncTime->setText(QStringLiteral("%1 %2").arg(count).arg(RowText(unit)));
}

// Common end of both start handlers: switches the header to its running look and removes the old
// error. The detail block stays as it was. The list is laid out again only if the band was
// showing, because otherwise the height has not changed.
void DataSourceListItem::CollapseStatusForRun()
{
    Form &ui = *m_ui;
    UpdateButtons();
    ui.m_editButtonStack->setCurrentIndex(1);
    ui.m_stateButton->hide();
    if (!ui.m_detailStatusGroup->isHidden()) {
        ui.m_detailStatusGroup->hide();
        m_delegate->UpdateItemLayout(this, true);
    }
}

// Writes the zero time at once, since OnTimer shows nothing before the first full second and the
// label could still hold the text of an earlier run.
void DataSourceListItem::OnRefreshStarted(TString dataSourceUri)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    m_ui->m_syncTime->setText(QStringLiteral("0 ") + RowText(kSecondText));
    CollapseStatusForRun();
}

// Returns the header to its idle look, drops the warning icon and folds the row, whatever was open
// before.
void DataSourceListItem::OnRefreshCompleted(TString dataSourceUri)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    UpdateButtons();
    m_ui->m_editButtonStack->setCurrentIndex(0);
    m_ui->m_stateButton->hide();
    SetDetailHidden(true);
    m_delegate->UpdateItemLayout(this, true);
}

// Shows the failure from the signal's error type and message, while missing credentials are judged
// from the current item. An open row is folded, so the warning icon and its tool tip are what the
// user sees first.
void DataSourceListItem::OnRefreshFailed(TString dataSourceUri, int errorType, TString, uint, TString refreshErrorMsg)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    UpdateButtons();
    m_ui->m_editButtonStack->setCurrentIndex(0);
    m_ui->m_stateButton->show();
    SetErrorInfo(errorType, refreshErrorMsg, DataSourceStyledItemDelegate::CredentialsMissing(item));
    if (!IsDetailHidden())
        SetDetailHidden(true);
}

// Marks the query as running and starts the check that will later end the spinner. The flag, not
// the timer, says whether a query is running.
void DataSourceListItem::OnRemoteQueryStarted(TString dataSourceUri)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    qDebug().noquote() << QStringLiteral("OnRemoteQueryStarted: ") + dataSourceUri.toQString();
    m_remoteQueryRunning = true;
    m_ui->m_syncTime->setText(RowText(kLiveQueryRunningText));
    // A timer still active from an earlier query is left in its rhythm, so a stream of queries
    // cannot keep pushing the next check back.
    if (!m_liveQueryTimer.isActive())
        m_liveQueryTimer.start();
    if (QMovie *movie = m_ui->m_syncing->movie())
        movie->setSpeed(400);
    CollapseStatusForRun();
}

void DataSourceListItem::OnRemoteQueryCompleted(TString dataSourceUri)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    qDebug().noquote() << QStringLiteral("OnRemoteQueryCompleted: ") + dataSourceUri.toQString();
    // Only the flag is cleared; the spinner runs on until the next tick of the live query timer.
    // If a query ends 2 seconds after a tick, the spinner has about 3 more seconds, and another
    // query starting in that time keeps it going without a flicker.
    m_remoteQueryRunning = false;
}

void DataSourceListItem::OnRemoteQueryFailed(TString dataSourceUri, int, TString, uint, TString)
{
    DataSourceItem item;
    if (!ReadItemFor(dataSourceUri, item))
        return;
    // As on completion, the next timer tick puts the row back to idle; the error itself is not
    // shown here.
    m_remoteQueryRunning = false;
}

// Runs every 5 seconds after a live query has started. While a query is running it does nothing;
// at the first tick without one it stops the timer and returns the row to a folded, idle look. The
// next query starts the timer again.
void DataSourceListItem::OnLiveQuerySpinningIconCheck()
{
    if (m_remoteQueryRunning)
        return;
    Form &ui = *m_ui;
    m_liveQueryTimer.stop();
    ui.m_syncButtonStack->show();
    StopSpinner();
    ui.m_removeButton->setVisible(m_hovered);
    ui.m_syncTime->clear();
    ui.m_stateButton->hide();
    SetDetailHidden(true);
    m_delegate->UpdateItemLayout(this, true);
}

// Toggles the detail block after a click on the title or the row. A source whose connection needs
// fixing opens for editing instead and does not unfold, except for live query sources.
void DataSourceListItem::OnHidingExpandingItemDetail()
{
    if (!m_isLiveQuery && m_delegate->NeedsConnectionFix(m_index)) {
        m_delegate->Edit(m_index);
        return;
    }
    if (IsDetailHidden()) {
        SetDetailHidden(false);
        // The next SetTitle then draws the title as plain text instead of a link, until the mouse
        // enters the label again.
        m_titleHovered = false;
    } else {
        SetDetailHidden(true);
    }
    m_delegate->UpdateItemLayout(this, true);
}

void DataSourceListItem::OnStateButtonClicked()
{ }

// Like the other button slots, it just passes the row's index on. The row's look does not change
// here; for a refresh it follows from the delegate's signals.
void DataSourceListItem::OnSchedButtonClicked()
{
    m_delegate->OpenSchedule(m_index);
}

void DataSourceListItem::OnRemoveButtonClicked()
{
    m_delegate->Remove(m_index);
}

void DataSourceListItem::OnEditButtonClicked()
{
    m_delegate->Edit(m_index);
}

void DataSourceListItem::OnRefreshButtonClicked()
{
    m_delegate->Refresh(m_index);
}

// Ignores the link's target and decides from the source's current state. The details open only if
// there are some and the error is not about credentials; all other cases, signing in again among
// them, lead to editing.
void DataSourceListItem::OnIssueFixLinkClicked(QString)
{
    if (!m_delegate->IsCredentialError(m_index) && m_delegate->HasErrorDetails(m_index)) {
        m_delegate->ShowErrorDetails(m_index);
        return;
    }
    OnEditButtonClicked();
}

// Shows the row's buttons while the mouse is over it. Hover is ignored once the application is
// quitting and for a row without a title. The event goes on to QWidget in all cases.
bool DataSourceListItem::event(QEvent *event)
{
    const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    const bool quitting = application && application->IsQuitting();
    const QEvent::Type type = event->type();
    if (!quitting && !m_title.empty() && (type == QEvent::HoverEnter || type == QEvent::HoverLeave)) {
        Form &ui = *m_ui;
        // Set before UpdateButtons, which reads it. The three buttons are switched by hover alone
        // first, and UpdateButtons then takes back those the state forbids: on a running source
        // the remove button is hidden again at once.
        m_hovered = type == QEvent::HoverEnter;
        ui.m_schedButton->setVisible(m_hovered);
        ui.m_editButton->setVisible(m_hovered);
        ui.m_removeButton->setVisible(m_hovered);
        UpdateButtons();
        // The message about a failed forced refresh lasts until the mouse leaves the row. The
        // error is cleared through the delegate too, so it does not return when the row is filled
        // again.
        if (!m_hovered && m_delegate->IsForceRefreshFailed(m_index)) {
            m_delegate->ClearForceRefreshError(m_index);
            ui.m_stateButton->hide();
            ui.m_detailStatusGroup->hide();
            m_delegate->UpdateItemLayout(this, true);
        }
    }
    return QWidget::event(event);
}

// Watches the title label and the four buttons, where the constructor installed it. It takes only
// the title's mouse release; hover events are acted on and then passed along.
bool DataSourceListItem::eventFilter(QObject *watched, QEvent *event)
{
    Form &ui = *m_ui;
    const QEvent::Type type = event->type();
    if (watched == ui.m_label) {
        // Taken here: the title does not use the release, which would go on to the row's own
        // mouseReleaseEvent and fold the row up again at once.
        if (type == QEvent::MouseButtonRelease) {
            OnHidingExpandingItemDetail();
            return true;
        }
        if (type == QEvent::HoverEnter || type == QEvent::HoverLeave) {
            // SetTitle reads the flag to choose between link and plain text, so it has to be set
            // first.
            m_titleHovered = type == QEvent::HoverEnter;
            SetTitle(m_title);
        }
    }
    const struct
    {
        QPushButton *button;
        const TIcon *normal;
        const TIcon *hover;
    } buttons[] = {
        {ui.m_schedButton, &m_schedIcon, &m_schedHoverIcon},
        {ui.m_editButton, &m_editIcon, &m_editHoverIcon},
        {ui.m_forceSync, &m_refreshIcon, &m_refreshHoverIcon},
        {ui.m_removeButton, &m_removeIcon, &m_removeHoverIcon},
    };
    // Swaps the icon of the button under the mouse. For the title label no entry matches and the
    // loop does nothing.
    for (const auto &entry : buttons) {
        if (watched != entry.button)
            continue;
        if (type == QEvent::HoverEnter)
            entry.button->setIcon(*entry.hover);
        else if (type == QEvent::HoverLeave)
            entry.button->setIcon(*entry.normal);
    }
    // The base version returns false, which lets the watched widget handle the event itself.
    return QObject::eventFilter(watched, event);
}

// A release of any mouse button that reaches the row folds or unfolds it, so the whole row acts as
// a click target and not just the title.
void DataSourceListItem::mouseReleaseEvent(QMouseEvent *)
{
    OnHidingExpandingItemDetail();
}

} // namespace VizoRuze
