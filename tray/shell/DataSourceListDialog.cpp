/*
 * Shows the tray pop-up: a header with a menu, a service banner, and either the table of data
 * sources or an invitation when there are no rows. The model supplies the rows, the delegate
 * paints them through pooled row widgets, and the owner carries out service, quit and help
 * requests. Changes to the rows, a dismissed banner and child dialogs lead to OnItemUpdated, which
 * works out the list height, has SetListHeight fix the window to it and moves the window to the
 * tray. Model updates are ignored while the window is not visible, so ShowDialog attaches the
 * model and lays out afresh.
 */
#include "tray/shell/DataSourceListDialog.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/startup/ProcessHelpers.h"
#include "sync/startup/StartupOptions.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/TextFitting.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListItem.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSourceStyledItemDelegate.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/ListMarkup.h"
#include "tray/shell/WebAddressOpener.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>

namespace VizoRuze {

// OnDismissRunAsSvcBox writes this setting and ShowDialog reads it, both comparing or storing the
// text "true". Under another name, a banner the user has dismissed would come back.
const char16_t DataSourceListDialog::kBannerOffSetting[] = u"SyncClientRunAsBannerOff";

namespace {

// String resource ids, resolved at run time by LookupTStr or LookupTFmtStr. The run and stop texts
// form pairs, chosen by whether the service is running, so a new text for one state needs its
// partner.
constexpr uint32_t kRunAsSvcText = 234533512;
constexpr uint32_t kStopRunAsSvcText = 1874531538;
constexpr uint32_t kInviteText = 997242571;
constexpr uint32_t kAllDataSourcesText = 4818579;
constexpr uint32_t kServerLabelText = 955548231;
constexpr uint32_t kServiceRunningBannerText = 1200022783;
constexpr uint32_t kServiceStoppedBannerText = 1386873551;
constexpr uint32_t kStopNeedsAdminText = 2000591337;
constexpr uint32_t kRunNeedsAdminText = 874480571;
constexpr uint32_t kStopQuestionText = 94268387;

constexpr uint32_t kDismissIcon = 703394493;
constexpr uint32_t kDismissHoverIcon = 655498251;
constexpr uint32_t kLiveQueryIcon = 1600374579;

// The heights fit together: header 40, banner 44, a list of up to 346 and bottom box 42 give the
// full 472. The constructor derives the list's limit from the others, so a taller part takes its
// extra pixels from the list.
constexpr int kFormWidth = 438;
constexpr int kFormHeight = 472;
constexpr int kHeaderHeight = 40;
constexpr int kBannerHeight = 44;
constexpr int kBottomBoxHeight = 42;
constexpr int kInviteMargins = 11;
// The title gives this much room besides the menu button and the header label.
constexpr int kTitleRoom = 60;

QString Text(uint32_t stringId)
{
    return LookupTStr(stringId).toQString();
}

} // namespace

// The form record, in creation order.
struct DataSourceListDialog::Form
{
    // Plain pointers, because the widgets and layouts belong to their Qt parents and go with the
    // dialog; this record deletes nothing. They are null until setupUi has run.
    QVBoxLayout *windowLayout = nullptr;
    QFrame *m_frame = nullptr;
    QVBoxLayout *frameLayout = nullptr;
    QGroupBox *m_overallGroupBox = nullptr;
    QVBoxLayout *overallLayout = nullptr;
    QWidget *headerWidget = nullptr;
    QHBoxLayout *headerLayout = nullptr;
    QLabel *m_serverLabel = nullptr;
    QLabel *m_serverTitle = nullptr;
    QPushButton *m_menu = nullptr;
    QGroupBox *m_runAsSvcBox = nullptr;
    QHBoxLayout *runAsSvcLayout = nullptr;
    QLabel *m_runAsSvcLabel = nullptr;
    QLabel *m_runAsSvcLink = nullptr;
    QPushButton *m_dismissButton = nullptr;
    QStackedWidget *m_contentStack = nullptr;
    QWidget *m_contentPage = nullptr;
    QVBoxLayout *contentPageLayout = nullptr;
    QGroupBox *m_contentBox = nullptr;
    QVBoxLayout *m_contentBoxLayout = nullptr;
    QGroupBox *m_tableViewBox = nullptr;
    QVBoxLayout *tableViewBoxLayout = nullptr;
    QTableView *m_tableView = nullptr;
    QGroupBox *m_bottomViewBox = nullptr;
    QHBoxLayout *bottomLayout = nullptr;
    QLabel *m_dataSourcesListWebLink = nullptr;
    QWidget *m_messagePage = nullptr;
    QVBoxLayout *messagePageLayout = nullptr;
    QGroupBox *m_inviteMessageBox = nullptr;
    QVBoxLayout *inviteLayout = nullptr;
    QLabel *m_inviteMessage = nullptr;
    QFrame *m_opacityFrame = nullptr;

    static QVBoxLayout *Column(QWidget *owner, int margin)
    {
        // Passing the owner installs the layout on it and makes the owner delete it. Spacing and
        // margins are set explicitly because the style's defaults would add pixels that the sums
        // in SetListHeight do not count.
        auto *layout = new QVBoxLayout(owner);
        layout->setSpacing(0);
        layout->setContentsMargins(margin, margin, margin, margin);
        return layout;
    }

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DataSourceListDialog"));
        dialog->resize(kFormWidth, kFormHeight);
        dialog->setMinimumWidth(372);
        dialog->setBaseSize(367, 0);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
        // Not modal (the form's is): the tray icon is one of this program's windows, and a modal
        // pop-up would keep its clicks from it. Its own child dialogs are modal to it.
        dialog->setModal(false);
        dialog->setStyleSheet(QStringLiteral("QDialog {background-color: #FAFAFA; }"));
        windowLayout = Column(dialog, 0);
        m_frame = new QFrame(dialog);
        m_frame->setObjectName(QStringLiteral("m_frame"));
        windowLayout->addWidget(m_frame);
        frameLayout = Column(m_frame, 0);
        m_overallGroupBox = new QGroupBox(m_frame);
        m_overallGroupBox->setObjectName(QStringLiteral("m_overallGroupBox"));
        m_overallGroupBox->setFlat(true);
        frameLayout->addWidget(m_overallGroupBox);
        overallLayout = Column(m_overallGroupBox, 0);

        headerWidget = new QWidget(m_overallGroupBox);
        headerWidget->setObjectName(QStringLiteral("headerWidget"));
        // Must stay fixed at this constant: ContentTop adds up constants and does not ask the
        // widgets. The banner and the bottom box follow the same rule.
        headerWidget->setFixedHeight(kHeaderHeight);
        headerLayout = new QHBoxLayout(headerWidget);
        headerLayout->setContentsMargins(10, 0, 6, 0);
        headerLayout->setSpacing(6);
        m_serverLabel = new QLabel(headerWidget);
        m_serverLabel->setObjectName(QStringLiteral("m_serverLabel"));
        m_serverLabel->setTextFormat(Qt::PlainText);
        // Sample text that holds its place until SetHeader runs. The banner's sample texts are
        // replaced in the same way by UpdateRunAsBanner.
        m_serverLabel->setText(QStringLiteral("longlomgloglomgomglabel:"));
        headerLayout->addWidget(m_serverLabel);
        m_serverTitle = new QLabel(headerWidget);
        m_serverTitle->setObjectName(QStringLiteral("m_serverTitle"));
        // The site's name comes from the service: never read as markup.
        m_serverTitle->setTextFormat(Qt::PlainText);
        m_serverTitle->setText(QStringLiteral("my site"));
        QFont titleFont = m_serverTitle->font();
        titleFont.setWeight(75);
        m_serverTitle->setFont(titleFont);
        headerLayout->addWidget(m_serverTitle, 1);
        m_menu = new QPushButton(headerWidget);
        m_menu->setObjectName(QStringLiteral("m_menu"));
        m_menu->setFlat(true);
        m_menu->setFixedSize(38, 23);
        m_menu->setIconSize(QSize(32, 16));
        headerLayout->addWidget(m_menu);
        overallLayout->addWidget(headerWidget);

        m_runAsSvcBox = new QGroupBox(m_overallGroupBox);
        m_runAsSvcBox->setObjectName(QStringLiteral("m_runAsSvcBox"));
        m_runAsSvcBox->setFixedHeight(kBannerHeight);
        runAsSvcLayout = new QHBoxLayout(m_runAsSvcBox);
        runAsSvcLayout->setContentsMargins(8, 2, 4, 2);
        runAsSvcLayout->setSpacing(4);
        m_runAsSvcLabel = new QLabel(m_runAsSvcBox);
        m_runAsSvcLabel->setObjectName(QStringLiteral("m_runAsSvcLabel"));
        m_runAsSvcLabel->setFont(QFont(QStringLiteral("Arial"), 8));
        m_runAsSvcLabel->setTextFormat(Qt::PlainText);
        m_runAsSvcLabel->setWordWrap(true);
        m_runAsSvcLabel->setText(QStringLiteral("Data will only refresh when logged onto this computer."));
        runAsSvcLayout->addWidget(m_runAsSvcLabel, 1);
        m_runAsSvcLink = new QLabel(m_runAsSvcBox);
        m_runAsSvcLink->setObjectName(QStringLiteral("m_runAsSvcLink"));
        m_runAsSvcLink->setFont(QFont(QStringLiteral("Arial")));
        m_runAsSvcLink->setText(QStringLiteral("Run continuously"));
        runAsSvcLayout->addWidget(m_runAsSvcLink);
        m_dismissButton = new QPushButton(m_runAsSvcBox);
        m_dismissButton->setObjectName(QStringLiteral("m_dismissButton"));
        m_dismissButton->setFlat(true);
        m_dismissButton->setFixedSize(23, 23);
        m_dismissButton->setIconSize(QSize(23, 23));
        runAsSvcLayout->addWidget(m_dismissButton);
        overallLayout->addWidget(m_runAsSvcBox);

        m_contentStack = new QStackedWidget(m_overallGroupBox);
        m_contentStack->setObjectName(QStringLiteral("m_contentStack"));
        // Created without a parent because addWidget on the stack takes ownership. The order in
        // which the two pages are added gives them their indexes, 0 for the table and 1 for the
        // invitation, and OnItemUpdated selects them by these numbers.
        m_contentPage = new QWidget();
        m_contentPage->setObjectName(QStringLiteral("m_contentPage"));
        contentPageLayout = Column(m_contentPage, 0);
        m_contentBox = new QGroupBox(m_contentPage);
        m_contentBox->setObjectName(QStringLiteral("m_contentBox"));
        m_contentBox->setFlat(true);
        m_contentBox->setMinimumSize(350, 120);
        contentPageLayout->addWidget(m_contentBox);
        m_contentBoxLayout = Column(m_contentBox, 0);
        m_tableViewBox = new QGroupBox(m_contentBox);
        m_tableViewBox->setObjectName(QStringLiteral("m_tableViewBox"));
        m_tableViewBox->setFlat(true);
        tableViewBoxLayout = Column(m_tableViewBox, 0);
        m_tableView = new QTableView(m_tableViewBox);
        m_tableView->setObjectName(QStringLiteral("m_tableView"));
        m_tableView->setMinimumWidth(350);
        QFont tableFont = m_tableView->font();
        tableFont.setPointSize(8);
        m_tableView->setFont(tableFont);
        m_tableView->setShowGrid(false);
        tableViewBoxLayout->addWidget(m_tableView);
        m_contentBoxLayout->addWidget(m_tableViewBox);
        m_bottomViewBox = new QGroupBox(m_contentBox);
        m_bottomViewBox->setObjectName(QStringLiteral("m_bottomViewBox"));
        m_bottomViewBox->setFlat(true);
        m_bottomViewBox->setMinimumSize(372, kBottomBoxHeight);
        m_bottomViewBox->setFixedHeight(kBottomBoxHeight);
        bottomLayout = new QHBoxLayout(m_bottomViewBox);
        m_dataSourcesListWebLink = new QLabel(m_bottomViewBox);
        m_dataSourcesListWebLink->setObjectName(QStringLiteral("m_dataSourcesListWebLink"));
        m_dataSourcesListWebLink->setAlignment(Qt::AlignCenter);
        m_dataSourcesListWebLink->setText(QStringLiteral("View all Data Sources"));
        bottomLayout->addWidget(m_dataSourcesListWebLink);
        m_contentBoxLayout->addWidget(m_bottomViewBox);
        m_contentStack->addWidget(m_contentPage);

        m_messagePage = new QWidget();
        m_messagePage->setObjectName(QStringLiteral("m_messagePage"));
        messagePageLayout = Column(m_messagePage, 0);
        m_inviteMessageBox = new QGroupBox(m_messagePage);
        m_inviteMessageBox->setObjectName(QStringLiteral("m_inviteMessageBox"));
        m_inviteMessageBox->setFlat(true);
        messagePageLayout->addWidget(m_inviteMessageBox);
        inviteLayout = Column(m_inviteMessageBox, kInviteMargins);
        m_inviteMessage = new QLabel(m_inviteMessageBox);
        m_inviteMessage->setObjectName(QStringLiteral("m_inviteMessage"));
        QFont inviteFont = m_inviteMessage->font();
        inviteFont.setPointSize(11);
        m_inviteMessage->setFont(inviteFont);
        m_inviteMessage->setWordWrap(true);
        m_inviteMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_inviteMessage->setText(QStringLiteral("Click View all data sources to go to your Corvane Online site and "
                                                "select a data source to refresh from this computer."));
        inviteLayout->addWidget(m_inviteMessage);
        // The stretch takes the spare height, so the invitation stays at the top of its box when
        // the window is taller than the text.
        inviteLayout->addStretch(1);
        m_contentStack->addWidget(m_messagePage);
        overallLayout->addWidget(m_contentStack, 1);

        // A child of the dialog that is in no layout, so it can lie over the other widgets;
        // ExecDialog sizes it to the window. It is hidden explicitly, since otherwise showing the
        // dialog would show it too, and OnItemUpdated does nothing while it is shown.
        m_opacityFrame = new QFrame(dialog);
        m_opacityFrame->setObjectName(QStringLiteral("m_opacityFrame"));
        m_opacityFrame->setFrameShape(QFrame::StyledPanel);
        m_opacityFrame->setEnabled(false);
        m_opacityFrame->setFont(QFont(QStringLiteral("Segoe Condensed"), 9));
        m_opacityFrame->hide();

        dialog->setWindowTitle(QStringLiteral("Corvane Online Sync Client"));
        // Connects slots named in the on_objectName_signal pattern, so it has to come after the
        // object names are set. The connections this dialog relies on by other names are made one
        // by one in the constructor.
        QMetaObject::connectSlotsByName(dialog);
    }
};

DataSourceListDialog::DataSourceListDialog(DataSourceActions *owner, QWidget *parent)
    : DialogFrame(parent, nullptr, DialogFrame::Deactivation::Stays), m_ui(std::make_unique<Form>()), m_owner(owner)
{
    // The window's place comes from the tray icon, through the move at the end of OnItemUpdated.
    SetAutoCenter(false);
    Form &ui = *m_ui;
    ui.setupUi(this);
    // With the width fixed from the start, SetHeader and UpdateRunAsBanner can measure against
    // width() before the window has ever been shown.
    setFixedWidth(kFormWidth);
    ui.m_frame->setObjectName(QStringLiteral("DataSourceListFrame"));
    ui.m_contentStack->setCurrentIndex(0);

    // Without an application object the model stays null, which the methods below test for.
    // AttachModel asks again each time the window is about to open.
    const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    m_model = application ? application->GetDataSourceListModel() : nullptr;
    m_delegate = std::make_unique<DataSourceStyledItemDelegate>(owner, nullptr, m_model);
    m_delegate->SetTableView(ui.m_tableView);

    m_menuIcon = TIcon(QtCorResourceId(DialogFrame::kMenuIcon));
    m_menuHoverIcon = TIcon(QtCorResourceId(DialogFrame::kMenuHoverIcon));
    ui.m_menu->setIcon(m_menuIcon);
    ui.m_menu->setStyleSheet(QLatin1String(DialogStyles::kMenuButtonLeft));
    ui.m_menu->setStyleSheet(QLatin1String(DialogStyles::kMenuButtonNoArrow));
    ui.m_menu->installEventFilter(this);
    // Without this attribute Qt sends no HoverEnter and HoverLeave events, and the icon swap in
    // eventFilter would never happen. The dismiss button and the web link need it for the same
    // reason.
    ui.m_menu->setAttribute(Qt::WA_Hover);

    // The actions belong to the dialog and not to a menu, because OnUpdateSettingsMenu deletes the
    // old menu and puts the same actions into a new one.
    m_quitAction = new QAction(Text(DialogFrame::kQuitText), this);
    m_helpAction = new QAction(Text(DialogFrame::kHelpText), this);
    m_runAsSvcAction = new QAction(Text(kRunAsSvcText), this);
    m_stopRunAsSvcAction = new QAction(Text(kStopRunAsSvcText), this);
    connect(m_quitAction, &QAction::triggered, this, &DataSourceListDialog::OnQuitAction);
    connect(m_helpAction, &QAction::triggered, this, &DataSourceListDialog::OnHelpAction);
    // Both service actions lead to one slot, which looks at the service's state at the moment of
    // the click. An entry that has gone stale therefore acts on the real state, not on its own
    // text.
    connect(m_runAsSvcAction, &QAction::triggered, this, &DataSourceListDialog::OnRunAsSvcAction);
    connect(m_stopRunAsSvcAction, &QAction::triggered, this, &DataSourceListDialog::OnRunAsSvcAction);
    // Needs the actions and the banner to exist. The banner is not hidden yet, so this first menu
    // has no service entry.
    OnUpdateSettingsMenu();

    // The pooled rows sit in the viewport and go with the delegate, which alone places them: parked
    // until a paint binds them. (Placed by a layout of the viewport instead, whose margins
    // kept the rows it placed off x = 0 for the next paint to park; but the layout and the paint
    // moved the rows back and forth, each move asking for the other, hundreds of times a second.)
    for (DataSourceListItem *row : m_delegate->GetItems())
        row->setParent(ui.m_tableView->viewport());
    m_delegate->ParkAllItems();

    m_dismissIcon = TIcon(QtCorResourceId(kDismissIcon));
    m_dismissHoverIcon = TIcon(QtCorResourceId(kDismissHoverIcon));
    ui.m_dismissButton->setIcon(m_dismissIcon);
    ui.m_dismissButton->installEventFilter(this);
    ui.m_dismissButton->setAttribute(Qt::WA_Hover);
    connect(ui.m_dismissButton, &QPushButton::clicked, this, &DataSourceListDialog::OnDismissRunAsSvcBox);
    ui.m_runAsSvcLink->installEventFilter(this);
    connect(ui.m_runAsSvcLink, &QLabel::linkActivated, this, &DataSourceListDialog::OnRunAsLinkClicked);

    ui.m_inviteMessage->hide();
    ui.m_inviteMessage->setTextFormat(Qt::RichText);
    // The link replaces the argument in the format text, so just that phrase can be clicked. Rich
    // text is set first so that the label reads the markup as a link.
    ui.m_inviteMessage->setText(LookupTFmtStr(kInviteText)
                                    .arg(TString::fromQString(ListMarkup::Link(Text(kAllDataSourcesText))))
                                    .str()
                                    .toQString());
    ui.m_inviteMessage->installEventFilter(this);

    QTableView *table = ui.m_tableView;
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(160);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The table does not take ownership of a delegate: m_delegate keeps it alive, and the
    // destructor has to detach it.
    table->setItemDelegate(m_delegate.get());
    table->setStyleSheet(QStringLiteral("QTableView {border:0;}"));
    // Changing window flags hides a window that is already showing, so this belongs here, before
    // the first show.
    setWindowFlags(DialogFrame::kTrayPopupFlags);

    QLabel *webLink = ui.m_dataSourcesListWebLink;
    webLink->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    webLink->setStyleSheet(QLatin1String(DialogStyles::kLinkPlain));
    webLink->installEventFilter(this);
    webLink->setAttribute(Qt::WA_Hover);
    webLink->setTextFormat(Qt::PlainText);
    webLink->setText(Text(kAllDataSourcesText));
    connect(webLink, &QLabel::linkActivated, this, &DataSourceListDialog::OnDataSourcesListLinkClicked);
    connect(ui.m_inviteMessage, &QLabel::linkActivated, this, &DataSourceListDialog::OnDataSourcesListLinkClicked);

    if (m_model) {
        connect(m_model.get(), &DataSourceListModel::CurrentDataSourcesUpdated, this,
            &DataSourceListDialog::OnCurrentDataSourcesUpdated);
    }
    connect(m_delegate.get(), &DataSourceStyledItemDelegate::OnItemUpdated, this, &DataSourceListDialog::OnItemUpdated);
    // Read once and kept, because BottomBoxHeight, SetHeader and eventFilter all go by it and must
    // agree with the box hidden here. With the bottom link gone, a press on the server label opens
    // the same address.
    m_liveQuery = ClientAdmin::IsLiveQueryEnabled(0);
    if (m_liveQuery) {
        ui.m_serverLabel->installEventFilter(this);
        ui.m_bottomViewBox->hide();
    }

    ui.m_overallGroupBox->setStyleSheet(QStringLiteral("QGroupBox { border: 0px; background-color: #FFFFFF; }"));
    ui.m_serverLabel->setStyleSheet(QLatin1String(DialogStyles::kTextPlain));
    ui.m_serverTitle->setStyleSheet(QLatin1String(DialogStyles::kTextPlain));
    const QString borderedWhite = QStringLiteral("QGroupBox { border: 1px solid #B2B2B2; } background-color: white; ");
    ui.m_runAsSvcBox->setStyleSheet(borderedWhite);
    ui.m_contentBox->setStyleSheet(borderedWhite);
    ui.m_tableViewBox->setStyleSheet(QStringLiteral("background-color: white; "));
    ui.m_tableViewBox->setStyleSheet(QStringLiteral("QGroupBox { border: 0; }"));
    table->setStyleSheet(QStringLiteral("background-color: white; "));
    table->setStyleSheet(QStringLiteral("QFrame { border: 0px solid #FFFFFF; }"));
    ui.m_bottomViewBox->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #B2B2B2; background-color: #FAFAFA;}"));
    ui.m_inviteMessageBox->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #B2B2B2; background-color: white; }"));
    ui.m_inviteMessage->setStyleSheet(QLatin1String(DialogStyles::kTextPlain));
    ui.m_inviteMessage->setStyleSheet(QStringLiteral("background-color: white; "));

    ui.m_opacityFrame->setStyleSheet(QStringLiteral("QFrame { color: #424242; }"));
    ui.m_opacityFrame->setAutoFillBackground(true);
    QPalette overlayPalette = ui.m_opacityFrame->palette();
    overlayPalette.setColor(QPalette::Window, QColor(0x42, 0x42, 0x42));
    ui.m_opacityFrame->setPalette(overlayPalette);
    // Where effects are not enabled, m_overlayEffect is left as it was and the overlay appears
    // without the 60 percent opacity. Otherwise the frame owns the effect once it is set.
    if (DialogFrame::GraphicsEffectsEnabled()) {
        m_overlayEffect = new QGraphicsOpacityEffect(ui.m_opacityFrame);
        m_overlayEffect->setOpacity(0.6);
        ui.m_opacityFrame->setGraphicsEffect(m_overlayEffect);
    }

    // 472 - (40 + 44) - 42 = 346. The banner and the bottom box are subtracted even when they are
    // hidden, so without the banner the window reaches at most 40 + 346 + 42 = 428.
    m_maxListHeight = kFormHeight - (kHeaderHeight + kBannerHeight) - kBottomBoxHeight;
    const int inviteWidth = kFormWidth - 2 * kInviteMargins - 2;
    // Measured last, once the text, the font and the style sheets that can affect it are in place.
    // The width is 438 - 22 - 2 = 414; the result is also the least height OnItemUpdated gives the
    // list.
    m_messagePageHeight = ui.m_inviteMessage->heightForWidth(inviteWidth) + kInviteMargins;

    // The owner may be null; the service then counts as not running and the menu's requests do
    // nothing.
    if (owner)
        connect(owner, &DataSourceActions::ServiceStateChanged, this, &DataSourceListDialog::OnServiceStateChanged);
}

QMenu *DataSourceListDialog::GetSettingsMenu() const
{
    // Do not keep this pointer: OnUpdateSettingsMenu deletes the menu and builds another whenever
    // the banner is dismissed or the service state changes.
    return m_settingsMenu.data();
}

DataSourceListDialog::~DataSourceListDialog()
{
    // The delegate and its rows go next, before the table that paints with them.
    m_ui->m_tableView->setItemDelegate(nullptr);
}

int DataSourceListDialog::ContentTop() const
{
    // Gives 84 with the banner and 40 without it. isHidden is used because it is true just for a
    // banner that was hidden itself; isVisible would also be false while the whole window is
    // closed, and the height would come out 44 too small.
    return kHeaderHeight + (m_ui->m_runAsSvcBox->isHidden() ? 0 : kBannerHeight);
}

int DataSourceListDialog::BottomBoxHeight() const
{
    return m_liveQuery ? 0 : kBottomBoxHeight;
}

int DataSourceListDialog::GetListHeight() const
{
    // The inverse of the sum in SetListHeight: a window of 472 with banner and bottom box has a
    // list of 472 - 84 - 42 = 346.
    return height() - ContentTop() - BottomBoxHeight();
}

bool DataSourceListDialog::IsOverlayVisible() const
{
    return !m_ui->m_opacityFrame->isHidden();
}

void DataSourceListDialog::AttachModel()
{
    // Asks for the model again, since the application may have had none when the dialog was built.
    // Without an application the model already held is attached, and a null one leaves the table
    // empty.
    const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    if (application)
        m_model = application->GetDataSourceListModel();
    m_ui->m_tableView->setModel(m_model.get());
}

bool DataSourceListDialog::ShowDialog()
{
    // A call while the window is open closes it, so the tray icon works as a switch. While a child
    // dialog is up, shown by the overlay, the window stays. The result tells whether it is still
    // open.
    if (isVisible()) {
        if (!IsOverlayVisible())
            reject();
        return isVisible();
    }
    UpdateRunAsBanner();
    // Showing and hiding the window once at zero opacity makes Qt create it and apply its layouts
    // and styles, so that the heights below are measured on laid-out widgets without the user
    // seeing it jump. The opacity must be back at 1 before the real show.
    setWindowOpacity(0);
    show();
    hide();
    setWindowOpacity(1);
    AttachModel();
    m_delegate->SetItemsHidden(false);
    m_delegate->UpdateItemLayout(nullptr, true);
    // Sizes and places the window while it is still hidden, so it opens at the tray with its final
    // height.
    OnItemUpdated(nullptr, 0);
    show();
    activateWindow();
    // Has to follow show, because OnDismissRunAsSvcBox returns at once while the window is not
    // visible.
    if (TSettings::GetString(kSettingsGroup, TString(kBannerOffSetting)) == TString(u"true"))
        OnDismissRunAsSvcBox();
    if (!m_pendingMessage.empty()) {
        // Copied and cleared before the box opens: the box runs its own event loop, and a
        // ShowDialog reached from there would otherwise find the same message and show it again.
        const TString message = m_pendingMessage;
        m_pendingMessage.clear();
        TMessageBox::Show(this, message, QMessageBox::Critical, QMessageBox::Ok);
    }
    return true;
}

void DataSourceListDialog::SetHeader(const QString &title)
{
    Form &ui = *m_ui;
    if (m_liveQuery) {
        const TIcon icon{QtCorResourceId(kLiveQueryIcon)};
        ui.m_serverLabel->setPixmap(icon.Pixmap(ui.m_serverLabel, icon.Size()));
        ui.m_serverLabel->setCursor(Qt::PointingHandCursor);
    } else {
        ui.m_serverLabel->setText(Text(kServerLabelText));
    }
    // An empty title leaves the present title and its tooltip alone; the label before it has been
    // set by now.
    if (title.isEmpty())
        return;
    // The label's size hint is read after its text or picture was set, as it depends on them. With
    // a label 80 wide, the title gets 438 - 38 - 80 - 60 = 260 pixels.
    const int room = width() - ui.m_menu->width() - ui.m_serverLabel->sizeHint().width() - kTitleRoom;
    const QString elided = ui.m_serverTitle->fontMetrics().elidedText(title, Qt::ElideRight, room);
    ui.m_serverTitle->setText(elided);
    // The full title is offered as a tooltip just when it was cut; otherwise the old tooltip is
    // cleared.
    ui.m_serverTitle->setToolTip(elided != title ? ListMarkup::ToolTip(TString::fromQString(title)) : QString());
}

void DataSourceListDialog::SetPendingMessage(const TString &text)
{
    m_pendingMessage = text;
}

bool DataSourceListDialog::ExecDialog(QDialog *child)
{
    // Grows the list to the child's height where the limit allows. This must come before the
    // overlay is shown, since OnItemUpdated returns at once while it is visible, and before rect()
    // is read, so that the overlay covers the enlarged window.
    OnItemUpdated(nullptr, child->sizeHint().height());
    m_ui->m_opacityFrame->setGeometry(rect());
    m_ui->m_opacityFrame->raise();
    m_ui->m_opacityFrame->show();
    const int result = child->exec();
    // The overlay goes first, or the next call would do nothing and the window would keep the
    // child's height.
    m_ui->m_opacityFrame->hide();
    OnItemUpdated(nullptr, 0);
    return result == QDialog::Accepted;
}

void DataSourceListDialog::OnItemUpdated(DataSourceListItem *fromItem, int minHeight)
{
    // While a child dialog is open the size stays as ExecDialog set it, whatever the rows do
    // underneath.
    if (IsOverlayVisible())
        return;
    // A row that reports a change also brings the current row heights, kept for later calls that
    // come without a row.
    if (fromItem) {
        int headerHeight = 0;
        int detailHeight = 0;
        int maxHeight = 0;
        fromItem->GetHeights(headerHeight, detailHeight, maxHeight);
        m_collapsedRowHeight = headerHeight;
        m_expandedRowHeight = detailHeight;
        m_fullRowHeight = maxHeight;
    }
    const int rowCount = m_model ? m_model->GetRowCount() : 0;
    Form &ui = *m_ui;
    ui.m_inviteMessage->setVisible(rowCount == 0);
    int listHeight = m_messagePageHeight;
    // With no rows the height is that of the invitation, and the row sums are skipped.
    if (rowCount == 0) {
        ui.m_contentStack->setCurrentIndex(1);
    } else {
        ui.m_contentStack->setCurrentIndex(0);
        if (!fromItem || fromItem->IsDetailHidden())
            listHeight = m_delegate->GetItemHeight();
        else if (fromItem->IsStatusHidden())
            listHeight = m_expandedRowHeight;
        else
            listHeight = fromItem->sizeHint().height();
        // One row is counted at the height found above and the others as collapsed. With three
        // rows, 180 for that one and 50 for a collapsed one, the list needs 180 + 2 * 50 = 280.
        if (rowCount > 1)
            listHeight += m_collapsedRowHeight * (rowCount - 1);
        listHeight = std::max(listHeight, m_messagePageHeight);
    }
    if (minHeight > 0)
        listHeight = std::max(listHeight, minHeight);
    // The upper limit is applied last and so wins over a child's minHeight: five such rows need
    // 180 + 4 * 50 = 380 but get 346, and a child 400 high also gets 346.
    listHeight = std::min(listHeight, m_maxListHeight);

    // The frame may still report its old geometry after the resize. An unchanged centre is taken
    // as the sign of that, and the height difference is added by hand, so that the tray position
    // is worked out for the new size. When the height did not change, the difference is 0.
    const QRect before = frameGeometry();
    const int previous = SetListHeight(listHeight);
    QRect after = frameGeometry();
    if (after.center() == before.center())
        after.setBottom(after.bottom() + listHeight - previous);
    if (const DataSyncApplication *application = DataSyncApplication::GetExistingInstance())
        move(application->GetTrayPopupPosition(after.size(), DialogFrame::kTrayPopupAlignment));
}

int DataSourceListDialog::SetListHeight(int listHeight)
{
    Form &ui = *m_ui;
    const int top = ContentTop();
    const int bottom = BottomBoxHeight();
    // Read before the limits below are set, because setting them can already resize the window.
    const int previous = height() - top - bottom;
    const int total = top + bottom + listHeight;
    // Equal minimum and maximum pin the height, so neither the user nor a layout can change it.
    // The inner boxes are pinned as well, or the layouts could share the new height out
    // differently.
    setMinimumHeight(total);
    setMaximumHeight(total);
    ui.m_frame->setMaximumHeight(total);
    ui.m_overallGroupBox->setMinimumHeight(total - 1);
    ui.m_overallGroupBox->setMaximumHeight(total - 1);
    ui.m_contentBox->setMinimumHeight(total - top);
    ui.m_contentBox->setMaximumHeight(total - top);
    ui.m_tableView->setMinimumHeight(listHeight);
    ui.m_tableView->setMaximumHeight(listHeight + 2);
    ui.m_tableViewBox->setMinimumHeight(listHeight);
    ui.m_tableViewBox->setMaximumHeight(listHeight);
    // The width stays the form's: only the list's height follows the rows.
    resize(kFormWidth, total);
    return previous;
}

void DataSourceListDialog::OnCurrentDataSourcesUpdated(DataSourceListCompareResult dsStatus)
{
    // A hidden window can skip the update because ShowDialog attaches the model and lays the rows
    // out again. A view already up to date is not rebuilt, which would only cost time.
    if (!isVisible() || !m_model || m_model->IsViewUpToDate())
        return;
    Form &ui = *m_ui;
    // Detached first because QTableView ignores setModel when it is given the model it already
    // has; going through null makes it drop its old rows and read the list anew.
    ui.m_tableView->setModel(nullptr);
    ui.m_tableView->setModel(m_model.get());
    // The rows the new list has are bound again by the next paint; a row it lost is not left over
    // its old place.
    m_delegate->ParkAllItems();
    if (m_model->GetRowCount() == 0) {
        ui.m_inviteMessage->show();
    } else {
        ui.m_inviteMessage->hide();
        m_delegate->SetItemsHidden(true);
        // The last argument is true just for a changed list; updated values in the same rows pass
        // false.
        m_delegate->UpdateItemLayout(nullptr, dsStatus == ListChanged);
    }
    // Marked after the table has the model again, so that another signal for the same list ends at
    // the check at the top.
    m_model->SetViewUpToDate();
    OnItemUpdated(nullptr, 0);
}

void DataSourceListDialog::UpdateRunAsBanner()
{
    // When the service is not enabled the banner keeps the texts it has.
    if (!IsServiceEnabled())
        return;
    Form &ui = *m_ui;
    const bool running = m_owner && m_owner->IsServiceRunning();
    const QString linkText = Text(running ? kStopRunAsSvcText : kRunAsSvcText);
    const QString text = Text(running ? kServiceRunningBannerText : kServiceStoppedBannerText);
    ui.m_runAsSvcLink->setTextFormat(Qt::RichText);
    ui.m_runAsSvcLink->setText(ListMarkup::Link(linkText));
    const QFontMetrics metrics(ui.m_runAsSvcBox->font());
    // The banner spans the window; before its first layout its own width is not known yet.
    const QMargins margins = ui.runAsSvcLayout->contentsMargins();
    // 438 - 8 - 4 = 426. From that go 12, the dismiss button's 23 and the width of the link text;
    // a link 100 wide leaves the sentence 291 pixels. The height it may fill is 44 - 2 - 2 = 40.
    const int bannerWidth = width() - margins.left() - margins.right();
    const int room = bannerWidth - 12 - ui.m_dismissButton->width() - metrics.horizontalAdvance(linkText);
    // The one sentence explains the link's choice: it wraps onto the banner's second line, and is
    // cut only where even the lines the banner holds cannot take it (a very large font).
    const int height = kBannerHeight - margins.top() - margins.bottom();
    const QFontMetrics labelMetrics(ui.m_runAsSvcLabel->font());
    // The sentence is wrapped to the room and its height compared with those 40 pixels: two lines
    // of 15 fit whole, three lines make 45 and are cut by ElideToBox.
    const bool whole =
        labelMetrics.boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX), Qt::TextWordWrap, text).height() <= height;
    const QString fitted =
        whole ? text : TextFitting::ElideToBox(TString::fromQString(text), room, height, labelMetrics).toQString();
    ui.m_runAsSvcLabel->setText(fitted);
    ui.m_runAsSvcLabel->setToolTip(fitted != text ? ListMarkup::ToolTip(TString::fromQString(text)) : QString());
}

void DataSourceListDialog::OnDismissRunAsSvcBox()
{
    Form &ui = *m_ui;
    // Needs a visible window, and a banner already hidden means the work is done, so repeated
    // calls neither resize the window nor write the setting again.
    if (!isVisible() || ui.m_runAsSvcBox->isHidden())
        return;
    // Hidden before the two calls below, as both ask isHidden: the window then shrinks by the
    // banner's 44 pixels, and the menu gains the service entry that the banner's link offered
    // until now.
    ui.m_runAsSvcBox->hide();
    OnItemUpdated(nullptr, 0);
    OnUpdateSettingsMenu();
    TSettings::SetString(kSettingsGroup, TString(kBannerOffSetting), TString(u"true"));
}

void DataSourceListDialog::OnRunAsLinkClicked(QString)
{
    if (m_owner) {
        // Read once, so that the question, the elevation request and the action all agree even if
        // the service changes while a message box is open.
        const bool running = m_owner->IsServiceRunning();
        const bool administrator = m_owner->IsUserInAdministratorsGroup();
        // Checked first, so that a user who cannot change the service gets the explanation and is
        // not asked to confirm a stop.
        if (!administrator) {
            TMessageBox::Show(this, LookupTStr(running ? kStopNeedsAdminText : kRunNeedsAdminText),
                QMessageBox::Warning, QMessageBox::Ok);
        } else if (running &&
            TMessageBox::Show(this, LookupTStr(kStopQuestionText), QMessageBox::Question,
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            // Anything but Ok leaves the service mode as it is.
        } else if (!IsProcessElevated()) {
            // An administrator's process can still run without elevated rights under Windows
            // account control. The argument is true when the service is not running now and false
            // when it is.
            m_owner->RestartElevated(!running);
        } else {
            if (running)
                m_owner->StopRunAsService();
            else
                m_owner->RunAsService();
            if (DataSyncApplication *application = DataSyncApplication::GetExistingInstance()) {
                // Called by name, so the application must offer TrayIconActivated as a slot or
                // invokable method with this argument type; a mismatch gives a warning at run time
                // and no compile error. In the same thread it runs at once, before the banner is
                // updated below.
                QMetaObject::invokeMethod(application, "TrayIconActivated", Qt::AutoConnection,
                    Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Unknown));
            }
        }
    }
    // Runs after a refusal or a cancel as well, so that the link and the sentence match the
    // service's state again.
    UpdateRunAsBanner();
}

void DataSourceListDialog::OnRunAsSvcAction()
{
    OnRunAsLinkClicked(QString());
}

void DataSourceListDialog::OnServiceStateChanged()
{
    // Both places that offer the service command are updated: the banner's texts and the menu,
    // whose entry exists while the banner is hidden.
    UpdateRunAsBanner();
    OnUpdateSettingsMenu();
}

void DataSourceListDialog::OnUpdateSettingsMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(m_quitAction);
    // The service command appears here just while the banner, which has the same command as a
    // link, is hidden.
    if (m_ui->m_runAsSvcBox->isHidden())
        menu->addAction(m_owner && m_owner->IsServiceRunning() ? m_stopRunAsSvcAction : m_runAsSvcAction);
    menu->addAction(m_helpAction);
    m_ui->m_menu->setMenu(menu);
    // The button gets the new menu before the old one is deleted, so it never refers to a deleted
    // menu; QPushButton does not take ownership itself. On the first call the old pointer is null
    // and delete does nothing.
    delete m_settingsMenu.data();
    m_settingsMenu = menu;
}

void DataSourceListDialog::OnQuitAction()
{
    if (m_owner)
        m_owner->QuitApplication();
}

void DataSourceListDialog::OnLogoutAction()
{
    if (m_owner)
        m_owner->LogoutClient();
}

void DataSourceListDialog::OnHelpAction()
{
    if (m_owner)
        m_owner->OpenHelp();
}

void DataSourceListDialog::OnDataSourcesListLinkClicked()
{
    // Shared by the bottom link, the link in the invitation and the server label in live query
    // mode; without a model there is no address to open.
    if (m_model)
        OpenWebAddress(m_model->GetDataSourcesUrl());
}

bool DataSourceListDialog::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        // Losing the focus closes the pop-up, with three exceptions. Over the tray icon it stays,
        // because a click there calls for ShowDialog's own open-or-close choice, and closing first
        // would make that click open it again. It also stays while the owner has a dialog open,
        // and when the DebugMode option is set.
        const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
        const bool overTrayIcon = application && application->IsCursorOnTrayIcon();
        const bool dialogOpen = m_owner && !m_owner->NoDialogIsOpen();
        const bool debugMode =
            AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(u"DebugMode"), false);
        if (!overTrayIcon && !dialogOpen && !debugMode)
            reject();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5 && m_owner) {
        // F5 calls the owner's method by name, so that method must be a slot or invokable;
        // renaming it breaks the key without a compile error.
        QMetaObject::invokeMethod(m_owner, "OnDataSourceRefreshCompleted", Qt::AutoConnection);
    }
    return DialogFrame::event(event);
}

bool DataSourceListDialog::eventFilter(QObject *watched, QEvent *event)
{
    Form &ui = *m_ui;
    const QEvent::Type type = event->type();
    // The label shows a picture in this mode and has no link to activate, so the mouse press
    // itself is taken as the click.
    if (watched == ui.m_serverLabel && m_liveQuery && type == QEvent::MouseButtonPress) {
        OnDataSourcesListLinkClicked();
    } else if (watched == ui.m_dataSourcesListWebLink && (type == QEvent::HoverEnter || type == QEvent::HoverLeave)) {
        const QString text = Text(kAllDataSourcesText);
        // Plain text at rest and a link under the pointer. A plain label emits no linkActivated,
        // so it is the switch on HoverEnter that makes the text clickable.
        ui.m_dataSourcesListWebLink->setTextFormat(type == QEvent::HoverEnter ? Qt::RichText : Qt::PlainText);
        ui.m_dataSourcesListWebLink->setText(type == QEvent::HoverEnter ? ListMarkup::Link(text) : text);
    } else if (watched == ui.m_dismissButton || watched == ui.m_menu) {
        const bool dismiss = watched == ui.m_dismissButton;
        // The cast holds because watched is one of the two buttons compared above. Other event
        // types pass through unchanged.
        auto *button = static_cast<QPushButton *>(watched);
        if (type == QEvent::HoverEnter)
            button->setIcon(dismiss ? m_dismissHoverIcon : m_menuHoverIcon);
        else if (type == QEvent::HoverLeave)
            button->setIcon(dismiss ? m_dismissIcon : m_menuIcon);
    } else if (watched == ui.m_inviteMessage && type == QEvent::ContextMenu) {
        // Returning true keeps the label from opening its own context menu for the link; being
        // ignored, the event goes on to the parent widget.
        event->ignore();
        return true;
    }
    return DialogFrame::eventFilter(watched, event);
}

// The list's paint, changing widgets only where they differ from what they should be: each
// change asks for another paint, and doing them on every paint kept an idle window busy.
void DataSourceListDialog::paintEvent(QPaintEvent *event)
{
    // Without a model this is false and the invitation stays hidden. The test below is true
    // exactly when the label's state is the opposite of the wanted one: hidden but needed, or
    // shown but not needed.
    const bool invite = m_model && m_model->GetRowCount() == 0;
    if (m_ui->m_inviteMessage->isHidden() == invite)
        m_ui->m_inviteMessage->setVisible(invite);
    DialogFrame::paintEvent(event);
    QTableView *table = m_ui->m_tableView;
    const QAbstractItemModel *rows = table->model();
    if (!rows || !m_delegate)
        return;
    // What resizeRowsToContents gives a row: its one cell's hint, and the grid's line.
    const int grid = table->showGrid() ? 1 : 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
        // Just column 0 is asked, the model's index for the row's one cell. With the grid off, as
        // set in setupUi, the height wanted is the delegate's hint alone.
        const int wanted = m_delegate->sizeHint(QStyleOptionViewItem(), rows->index(row, 0)).height() + grid;
        if (table->rowHeight(row) != wanted) {
            // One call adjusts the whole table, so the first differing row is enough and the loop
            // ends. The paint this causes finds the heights equal and changes nothing, which lets
            // the window come to rest.
            table->resizeRowsToContents();
            return;
        }
    }
}

} // namespace VizoRuze
