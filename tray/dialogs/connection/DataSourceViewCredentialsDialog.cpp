/*
 * Shows a read-only view of a connection that needs no typing, in two forms: a standalone popup
 * and a page for the tabbed connection dialog. Both build their widgets in the setupUi of a nested
 * Form, and the constructor then fills in texts, styles and signals, so setupUi has to run before
 * any pointer in m_ui is used. The popup puts its main parts at fixed coordinates and corrects its
 * height by hand for a long text, while the page leaves that to layouts. Connection tests and
 * stored credentials go through the DataSourceConnActions delegate, addressed by the data source
 * uri.
 */
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corwidgets/FontRoles.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace ConnDialogSupport;

namespace {

// Ids for LookupTStr. The title belongs to the popup alone; the other text is shown by both the
// popup and the page.
constexpr uint32_t kViewCredentialsTitle = 1763033500;
constexpr uint32_t kUsesWindowsAuthText = 609807861;

// Sets a minimum height only, so the label can still grow for wrapped text; a caller that needs an
// exact height fixes it afterwards, as is done for m_testConnectionButton.
QLabel *MakeViewLabel(QWidget *parent, const char *objectName, int minimumHeight)
{
    QLabel *label = MakeNamedLabel(parent, objectName);
    label->setMinimumHeight(minimumHeight);
    return label;
}

// The colon is added here and is not part of the looked-up text, so a caption "Name" is shown as
// "Name:".
QString WithColon(uint32_t textId)
{
    return LookupTStr(textId).toQString() + QStringLiteral(":");
}

// The wrapped text may need more lines than the label has room for: what lies below it moves down
// and the dialog grows by as much.
void FitWrappedLabel(QDialog *dialog, const DataSourceViewCredentialsDialog::Form &form)
{
    // The label must already hold its text, its width and word wrap. For a text that needs 46
    // pixels at width 341, the label's 23 give extra = 23: the button row moves from y 100 to 123
    // and the dialog grows from 177 to 200.
    QLabel *label = form.m_lblUsesWindowsAuth;
    // heightForWidth gives -1 for a widget whose height does not depend on its width; extra is
    // then negative and nothing moves.
    const int extra = label->heightForWidth(label->width()) - label->height();
    if (extra <= 0)
        return;
    label->resize(label->width(), label->height() + extra);
    // These two sit at fixed coordinates in m_contentBox, so no layout would push them down. A
    // widget added below the label has to join this list.
    for (QWidget *below : std::initializer_list<QWidget *>{form.m_buttonGroup, form.m_buttonBox})
        below->move(below->x(), below->y() + extra);
    // The whole chain of parents grows by the same amount, since a child is clipped to its parent:
    // leaving one out would cut off the button row.
    for (QWidget *grown :
        std::initializer_list<QWidget *>{dialog, form.m_frame, form.m_overallGroupBox, form.m_contentBox})
        grown->resize(grown->width(), grown->height() + extra);
}

} // namespace

// Creates the widgets from the outside in, because each one needs its parent. The main parts get
// fixed rectangles that depend on one another: m_contentBox starts at 40 and is 137 high, which
// ends at the dialog's height of 177. Change one of these numbers and its neighbours have to
// follow.
void DataSourceViewCredentialsDialog::Form::setupUi(QDialog *dialog)
{
    // A name given by the creator before this call is kept, so style sheets and lookups that use
    // it go on working.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DataSourceViewCredentialsDialog"));
    dialog->resize(361, 177);
    dialog->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dialog->setMinimumWidth(361);
    dialog->setBaseSize(367, 0);
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    dialog->setWhatsThis(QString());
    dialog->setAutoFillBackground(true);
    dialog->setModal(true);
    m_frame = DialogFrame::MakeOuterFrame(dialog, QRect(0, 0, 362, 179));
    m_overallGroupBox = DialogFrame::MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 361, 178));
    m_overallGroupBox->setMinimumSize(361, 178);
    m_overallGroupBox->setBaseSize(367, 182);
    m_overallGroupBox->setPalette(DialogFrame::WhitePalette(m_overallGroupBox->palette()));
    layoutWidget2 = DialogFrame::MakeLayoutWidget(m_overallGroupBox, "layoutWidget2", QRect(10, 9, 341, 25));
    MakeHeader(layoutWidget2, horizontalLayout, m_title, m_quitButton);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    m_contentBox = DialogFrame::MakeGroupBox(m_overallGroupBox, "m_contentBox", QRect(0, 40, 361, 137));
    m_contentBox->setMinimumSize(361, 120);
    m_contentBox->setBaseSize(367, 120);
    m_contentBox->setPalette(DialogFrame::WhitePalette(m_contentBox->palette()));
    // Only the two name rows are managed by a layout. Their holder ends at y 10 + 54 = 64, just
    // above the authentication text at 71.
    layoutWidget = DialogFrame::MakeLayoutWidget(m_contentBox, "layoutWidget", QRect(10, 10, 341, 54));
    formLayout = new QFormLayout(layoutWidget);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_lblDataSource = MakeViewLabel(layoutWidget, "m_lblDataSource", 21);
    m_lblDataSource->setMinimumWidth(50);
    m_lblDataSource->setMaximumWidth(349);
    m_DataSourceName = MakeViewLabel(layoutWidget, "m_DataSourceName", 23);
    formLayout->addRow(m_lblDataSource, m_DataSourceName);
    m_lblDatabase = MakeViewLabel(layoutWidget, "m_lblDatabase", 21);
    m_lblDatabase->setMinimumWidth(50);
    m_lblDatabase->setMaximumWidth(349);
    m_DatabaseName = MakeViewLabel(layoutWidget, "m_DatabaseName", 23);
    formLayout->addRow(m_lblDatabase, m_DatabaseName);
    m_lblUsesWindowsAuth = MakeViewLabel(m_contentBox, "m_lblUsesWindowsAuth", 23);
    // Ends at y 71 + 23 = 94, six pixels above the button row at 100. That leaves room for one
    // line only, which is why FitWrappedLabel runs once the text is set.
    m_lblUsesWindowsAuth->setGeometry(QRect(10, 71, 341, 23));
    m_lblUsesWindowsAuth->setWordWrap(true);
    m_buttonGroup = DialogFrame::MakeGroupBox(m_contentBox, "m_buttonGroup", QRect(10, 100, 261, 27));
    horizontalLayout_2 = new QHBoxLayout(m_buttonGroup);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 1, 0, 1);
    // A label and not a button, despite its name: the test starts from a link in its text, through
    // linkActivated.
    m_testConnectionButton = MakeViewLabel(m_buttonGroup, "m_testConnectionButton", 23);
    m_testConnectionButton->setFixedHeight(23);
    horizontalLayout_2->addWidget(m_testConnectionButton);
    // The expanding spacer takes up the spare width, which keeps the test link at the left edge.
    horizontalLayout_2->addItem(new QSpacerItem(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonBox = new QDialogButtonBox(m_contentBox);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    // The right edge is 270 + 81 = 351, the same as that of the text above it (10 + 341).
    m_buttonBox->setGeometry(QRect(270, 100, 81, 23));
    m_buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    // Lays the rows out now instead of at first show, so the name labels have a real geometry
    // before the constructor hands them to ShowElided.
    formLayout->activate();

    dialog->setWindowTitle(
        QCoreApplication::translate("DataSourceViewCredentialsDialog", "Corvane Online Sync Client"));
    // Matches slots to children by object name, so it comes after every child has been created and
    // named.
    QMetaObject::connectSlotsByName(dialog);
}

// The order matters: the delegate is checked first, setupUi then creates the widgets, and only
// after that are texts, signals and styles applied. The uri is kept for later tests; it is not
// displayed.
DataSourceViewCredentialsDialog::DataSourceViewCredentialsDialog(const QString &dataSourceUri,
    const QString &dataSourceText, const QString &databaseText, DataSourceConnActions *delegate, QWidget *parent)
    : DialogFrame(parent, nullptr, Deactivation::Stays)
    , m_dataSourceUri(dataSourceUri)
    , m_dataSourceText(dataSourceText)
    , m_databaseText(databaseText)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
{
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    m_ui->m_title->setText(LookupTStr(kViewCredentialsTitle).toQString());
    m_ui->m_lblDataSource->setText(WithColon(kDataSourceCaption));
    m_ui->m_lblDatabase->setText(WithColon(kDatabaseCaption));
    m_ui->m_lblUsesWindowsAuth->setText(LookupTStr(kUsesWindowsAuthText).toQString());
    // Has to follow the setText above, because the height needed depends on the text, and has to
    // come before the dialog is shown, so that it opens at its final size.
    FitWrappedLabel(this, *m_ui);
    ShowElided(m_ui->m_DatabaseName, m_databaseText);
    ShowElided(m_ui->m_DataSourceName, m_dataSourceText);

    m_ui->m_quitButton->setIcon(TIcon(QtCorResourceId{kCloseIcon}));
    // The Ok button has the accept role, so the box emits accepted for it. The close button goes
    // to reject instead, which lets a caller tell the two ways out apart by the dialog's result.
    connect(
        m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &DataSourceViewCredentialsDialog::OnBtnClicked_SignIn);
    connect(m_ui->m_quitButton, &QPushButton::clicked, this, &QDialog::reject);
    // linkActivated carries the link's target; the slot takes no argument, so the target is
    // ignored and any link in this label starts the test.
    connect(m_ui->m_testConnectionButton, &QLabel::linkActivated, this,
        &DataSourceViewCredentialsDialog::OnTestConnectionClicked);
    // Changing window flags hides a widget that is already visible, so this belongs in the
    // constructor, before ShowDialog.
    setWindowFlags(kInPlacePopupFlags);
    InstallTestLink(m_ui->m_testConnectionButton, this);
    m_ui->m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);

    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kGreySurround));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    for (QLabel *label : {m_ui->m_title, m_ui->m_lblDataSource, m_ui->m_lblDatabase, m_ui->m_lblUsesWindowsAuth,
             m_ui->m_DataSourceName, m_ui->m_DatabaseName})
        label->setStyleSheet(QLatin1String(DialogStyles::kText));
    m_ui->m_buttonGroup->setStyleSheet(QLatin1String(kBorderlessGroupBox));
    m_ui->m_frame->setStyleSheet(QLatin1String(DialogStyles::kBorderedFrame));
    // Lets whatever the dialog does not paint show through, instead of an opaque window
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    if (GraphicsEffectsEnabled()) {
        // setGraphicsEffect takes ownership, and a widget holds one effect at a time: setting
        // another on m_frame would delete this shadow. Without effects the frame keeps just its
        // style sheet border.
        auto *shadow = new QGraphicsDropShadowEffect(m_ui->m_frame);
        shadow->setBlurRadius(50);
        shadow->setColor(QColor(QStringLiteral("#AAAAAA")));
        m_ui->m_frame->setGraphicsEffect(shadow);
    }
}

DataSourceViewCredentialsDialog::~DataSourceViewCredentialsDialog() = default;

void DataSourceViewCredentialsDialog::ShowDialog()
{
    ShowInPlace();
}

// Signs in to nothing: there are no credentials to collect here, so Ok just closes the dialog with
// an accepted result.
void DataSourceViewCredentialsDialog::OnBtnClicked_SignIn()
{
    accept();
}

// Tests the data source as a whole by its uri, without passing credentials. The result of
// RunConnectionTest is not used here, unlike in the page's TestConnection.
void DataSourceViewCredentialsDialog::OnTestConnectionClicked()
{
    if (!m_delegate)
        return;
    const TString uri = TString::fromQString(m_dataSourceUri);
    // The lambda refers to the local uri, so it must not be kept or run after this method has
    // returned.
    RunConnectionTest(this, *m_delegate, [&] { return m_delegate->TestDataSourceConnection(uri); });
}

// Only watches the link's events for its hover look. The event is not consumed: the base class
// still sees it and its answer is the one returned.
bool DataSourceViewCredentialsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->m_testConnectionButton)
        FollowTestLinkHover(m_ui->m_testConnectionButton, event);
    return DialogFrame::eventFilter(watched, event);
}

// Here layouts place the parts inside m_contentBox, so a longer text needs no counterpart to
// FitWrappedLabel. The limit is the fixed height of 158: spacers and labels take at least 30 + 28
// + 12 + 23 + 12 + 23 = 128, the bottom margin 9, which leaves 21 at most for a second line.
void DataSourceViewCredentialsWidget::Form::setupUi(QWidget *widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("DataSourceViewCredentialsWidget"));
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widget->setMinimumWidth(306);
    widget->setMaximumHeight(158);
    widget->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    widget->setWhatsThis(QString());
    m_frame = DialogFrame::MakeOuterFrame(widget, QRect(0, 0, 307, 158));
    m_frame->setMaximumHeight(158);
    m_overallGroupBox = DialogFrame::MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 306, 158));
    m_overallGroupBox->setMinimumSize(306, 158);
    m_overallGroupBox->setMaximumHeight(158);
    m_overallGroupBox->setBaseSize(367, 182);
    m_overallGroupBox->setPalette(DialogFrame::WhitePalette(m_overallGroupBox->palette()));
    m_contentBox = DialogFrame::MakeGroupBox(m_overallGroupBox, "m_contentBox", QRect(0, 0, 306, 158));
    m_contentBox->setMinimumSize(306, 158);
    m_contentBox->setBaseSize(367, 120);
    m_contentBox->setPalette(DialogFrame::WhitePalette(m_contentBox->palette()));
    verticalLayout = MakeColumn(m_contentBox, "verticalLayout", 0, QMargins(9, 0, 9, 9));
    verticalLayout->addItem(new QSpacerItem(20, 30, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_lblConnDescription = MakeViewLabel(m_contentBox, "m_lblConnDescription", 28);
    m_lblConnDescription->setFixedHeight(28);
    m_lblConnDescription->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    verticalLayout->addWidget(m_lblConnDescription);
    verticalLayout->addItem(new QSpacerItem(20, 12, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // Created without a parent; verticalLayout adopts it in addLayout below. Its labels get
    // m_contentBox as their parent directly.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_lblDatabase = MakeViewLabel(m_contentBox, "m_lblDatabase", 23);
    m_lblDatabase->setMinimumWidth(50);
    m_lblDatabase->setMaximumWidth(100);
    horizontalLayout->addWidget(m_lblDatabase);
    horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_databaseName = MakeViewLabel(m_contentBox, "m_databaseName", 23);
    // The caption is held between 50 and 100 pixels, so the name is the part that takes the
    // remaining width.
    m_databaseName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout->addWidget(m_databaseName);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addItem(new QSpacerItem(20, 12, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_lblUsesWindowsAuth = MakeViewLabel(m_contentBox, "m_lblUsesWindowsAuth", 23);
    m_lblUsesWindowsAuth->setWordWrap(true);
    verticalLayout->addWidget(m_lblUsesWindowsAuth);
    // Takes the height left over, which keeps the rows together at the top; it can shrink to
    // nothing when the text above needs the space.
    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // As in the popup, gives the labels a geometry before the constructor passes the database name
    // to ShowElided.
    verticalLayout->activate();
    QMetaObject::connectSlotsByName(widget);
}

// connectionTypeCaption goes straight into the heading and is not stored. The uri and the
// connection id are kept, because GetTypedCredentials needs both to find the stored credentials.
DataSourceViewCredentialsWidget::DataSourceViewCredentialsWidget(const QString &dataSourceUri,
    const VizoRuze::DataConnectionID &connectionId, const TString &connectionTypeCaption, const QString &databaseText,
    DataSourceConnActions *delegate, QWidget *parent)
    : QWidget(parent)
    , m_dataSourceUri(dataSourceUri)
    , m_connectionId(connectionId)
    , m_databaseText(databaseText)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
{
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kGreySurround));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    m_ui->m_frame->setStyleSheet(QLatin1String(kBorderlessGroupBox));
    m_ui->m_lblConnDescription->setFont(CorWidgetUtil::GetFont(kHeadingFont, true, this));
    m_ui->m_lblConnDescription->setText(connectionTypeCaption.toQString());
    m_ui->m_lblDatabase->setFont(UnificationFontUtil::GetFont(3, 0, this));
    m_ui->m_lblDatabase->setText(WithColon(kDatabaseCaption));
    m_ui->m_lblUsesWindowsAuth->setFont(UnificationFontUtil::GetFont(5, 0, this));
    m_ui->m_lblUsesWindowsAuth->setText(LookupTStr(kUsesWindowsAuthText).toQString());
    m_ui->m_databaseName->setFont(UnificationFontUtil::GetFont(3, 0, this));
    ShowElided(m_ui->m_databaseName, m_databaseText);
    setWindowFlags(DialogFrame::kInPlacePopupFlags);
}

DataSourceViewCredentialsWidget::~DataSourceViewCredentialsWidget() = default;

// The map holds the credentials of all pages that provide them, collected by the tabbed dialog,
// and it is only borrowed for the call. Without a delegate the answer is false, the same as for a
// failed test.
bool DataSourceViewCredentialsWidget::TestConnection(const ConnectionCredentialsMap &credentials)
{
    if (!m_delegate)
        return false;
    const TString uri = TString::fromQString(m_dataSourceUri);
    // Both uri and credentials are captured by reference, so the lambda is valid only until this
    // call returns.
    return RunConnectionTest(this, *m_delegate, [&] { return m_delegate->TestConnection(uri, credentials); });
}

// Nothing is typed on this page, so the delegate is asked for the credentials on each call. The
// caller owns the result; the tabbed dialog puts it in its map for the length of one test.
std::unique_ptr<VizoRuze::UserCredentials> DataSourceViewCredentialsWidget::GetTypedCredentials()
{
    return m_delegate->GetConnectionCredentials(TString::fromQString(m_dataSourceUri), m_connectionId);
}
