/*
 * Signs the user in from a tray pop-up, either with the e-mail address and password typed here or
 * through the delegate's browser sign-in. The constructor builds the widgets with Form::setupUi,
 * gives them their texts, menu and styles, and settles which of the two ways applies. ShowDialog
 * acts on that choice: it calls the delegate at once, or shows the pop-up and leaves the rest to
 * OnBtnClicked_SignIn. In both ways the delegate does the authentication, and after a success the
 * tray window host, if there is one, is told that the program has started.
 */
#include "tray/signin/DataSyncLoginDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/core/SecureString.h"
#include "sync/startup/StartupOptions.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/IDataSyncLoginDelegate.h"
#include "tray/dialogs/TrayWindowHost.h"
#include "tray/signin/DataSyncLoginDialogForm.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Ids, not texts: the two button ids go to InstallOwnButtons and the link's id to LookupTStr, so
// the wording itself is kept outside this code.
constexpr uint32_t kSignInText = 229785415;
constexpr uint32_t kCancelText = 704743770;
constexpr uint32_t kLearnMoreText = 1262105314;

// Returned by value, so the title label can alter its copy without touching the font of the other
// labels.
QFont SignInDialogFont()
{
    return QFont(QStringLiteral("Segoe UI"), 9);
}

// Builds one horizontal row of the form and appends it to the column. The row is created without a
// parent; addLayout hands it to the column's layout, which owns it from then on. For margins of
// (10, -1, 10, -1) the left and right sides become 10, while top and bottom keep what the new
// layout reports for itself.
QHBoxLayout *MakeFieldRow(QVBoxLayout *parent, const char *name, int spacing, const QMargins &margins)
{
    auto *row = new QHBoxLayout();
    row->setObjectName(QLatin1String(name));
    row->setSpacing(spacing);
    // A negative margin is the form's "default": the layout keeps its own there.
    const QMargins own = row->contentsMargins();
    // setContentsMargins takes all four sides at once, so the sides to be kept have to be read
    // first and written back.
    row->setContentsMargins(margins.left() < 0 ? own.left() : margins.left(),
        margins.top() < 0 ? own.top() : margins.top(), margins.right() < 0 ? own.right() : margins.right(),
        margins.bottom() < 0 ? own.bottom() : margins.bottom());
    parent->addLayout(row);
    return row;
}

// Asked only where single sign-on is enabled. A service that cannot be reached now is taken for one
// that signs in by password: the program must still start, and the service's own failure shows
// when the user signs in.
bool IsSingleSignOnService(IDataSyncLoginDelegate &loginDelegate)
{
    try {
        // True selects the browser sign-in. Only a DataSyncException is turned into false; any
        // other exception passes through and ends the dialog's construction.
        return loginDelegate.GetServerAuthenticationMode();
    } catch (const VizoRuze::DataSyncException &failure) {
        VizoRuze::Logger::LogError(
            TString(u"The sign-in dialog could not ask the service how it signs users in: ") + failure.GetMessage());
        return false;
    }
}

} // namespace

// GetLearnMoreText puts this into a quoted href as Latin-1 text, so it must contain no quotation
// mark and no character outside that set.
const char DataSyncLoginDialog::kProductPageUrl[] = "https://www.corvane.example/online";

// Creates the widgets from the outside in, since each needs its parent first. The frame, the outer
// box and layoutWidget get rectangles rather than a layout, so a new width has to replace 362 in
// the dialog's size, its minimum size and those three rectangles together.
void DataSyncLoginDialog::Form::setupUi(QDialog *dialog)
{
    // A name given to the dialog before this call is kept, so style sheets or lookups that rely on
    // it go on working.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DataSyncLoginDialog"));
    dialog->resize(362, 212);
    dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dialog->setMinimumSize(362, 0);
    dialog->setBaseSize(367, 0);
    dialog->setFont(SignInDialogFont());
    dialog->setAutoFillBackground(true);
    // Not modal (the form's is): a click on the tray icon, one of this program's windows, toggles
    // the pop-up. Its message boxes and the sites dialog stay modal.
    dialog->setModal(false);
    m_frame = MakeOuterFrame(dialog, QRect(0, 0, 362, 212));
    m_overallGroupBox = MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 362, 212));
    layoutWidget = MakeLayoutWidget(m_overallGroupBox, "layoutWidget", QRect(0, 0, 362, 201));
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 7);

    // Passes an empty rectangle because verticalLayout, to which the box is added below, sets its
    // position and size.
    m_headerGroupBox = MakeGroupBox(layoutWidget, "m_headerGroupBox", QRect());
    m_headerGroupBox->setMinimumHeight(38);
    m_headerGroupBox->setFlat(false);
    // Lies one pixel in from each side of the 362-pixel header (1 + 360 = 361) and spans 6 to 33
    // of its minimum height of 38, which leaves room for the 23-pixel menu button.
    layoutWidget1 = MakeLayoutWidget(m_headerGroupBox, "layoutWidget1", QRect(1, 6, 360, 27));
    horizontalLayout_5 = new QHBoxLayout(layoutWidget1);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(10, 0, 10, 0);
    m_DialogTitle = new QLabel(layoutWidget1);
    m_DialogTitle->setObjectName(QStringLiteral("m_DialogTitle"));
    QFont titleFont = SignInDialogFont();
    titleFont.setBold(false);
    titleFont.setWeight(QFont::Normal);
    m_DialogTitle->setFont(titleFont);
    m_DialogTitle->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    m_DialogTitle->setTextInteractionFlags(Qt::NoTextInteraction);
    horizontalLayout_5->addWidget(m_DialogTitle);
    // Takes up the spare width, which keeps the title at the left and the menu button at the right
    // edge.
    horizontalSpacer_4 = new QSpacerItem(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer_4);
    m_menu = new QPushButton(layoutWidget1);
    m_menu->setObjectName(QStringLiteral("m_menu"));
    m_menu->setFixedSize(38, 23);
    m_menu->setIconSize(QSize(32, 16));
    m_menu->setFlat(true);
    horizontalLayout_5->addWidget(m_menu);
    verticalLayout->addWidget(m_headerGroupBox);

    label = new QLabel(layoutWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With a height of 0 and no text the label shows nothing; it only holds a place in the column.
    label->setMaximumHeight(0);
    verticalLayout->addWidget(label);

    horizontalLayout = MakeFieldRow(verticalLayout, "horizontalLayout", 2, QMargins(10, 4, 10, 4));
    m_lblUsername = new QLabel(layoutWidget);
    m_lblUsername->setObjectName(QStringLiteral("m_lblUsername"));
    m_lblUsername->setMinimumHeight(23);
    m_lblUsername->setFont(SignInDialogFont());
    horizontalLayout->addWidget(m_lblUsername);
    // Of the row's 362 pixels the margins take 20 and the field at least 260, so the label, this
    // spacer and the gaps share at most 82.
    horizontalSpacer = new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    m_edtUsername = new QLineEdit(layoutWidget);
    m_edtUsername->setObjectName(QStringLiteral("m_edtUsername"));
    m_edtUsername->setMinimumSize(260, 23);
    horizontalLayout->addWidget(m_edtUsername);

    const int defaultMargin = -1;
    horizontalLayout_2 =
        MakeFieldRow(verticalLayout, "horizontalLayout_2", 2, QMargins(10, defaultMargin, 10, defaultMargin));
    m_lblPassword = new QLabel(layoutWidget);
    m_lblPassword->setObjectName(QStringLiteral("m_lblPassword"));
    m_lblPassword->setMinimumHeight(23);
    m_lblPassword->setFont(SignInDialogFont());
    horizontalLayout_2->addWidget(m_lblPassword);
    horizontalSpacer_2 = new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_2);
    m_edtPassword = new QLineEdit(layoutWidget);
    m_edtPassword->setObjectName(QStringLiteral("m_edtPassword"));
    m_edtPassword->setMinimumSize(260, 23);
    m_edtPassword->setEchoMode(QLineEdit::Password);
    horizontalLayout_2->addWidget(m_edtPassword);

    horizontalLayout_3 =
        MakeFieldRow(verticalLayout, "horizontalLayout_3", 2, QMargins(10, defaultMargin, 10, defaultMargin));
    m_learnMoreLink = new QLabel(layoutWidget);
    m_learnMoreLink->setObjectName(QStringLiteral("m_learnMoreLink"));
    m_learnMoreLink->setMinimumSize(181, 23);
    m_learnMoreLink->setFont(SignInDialogFont());
    // QLabel opens a clicked link in the browser by itself, so nothing needs to be connected to
    // linkActivated.
    m_learnMoreLink->setOpenExternalLinks(true);
    horizontalLayout_3->addWidget(m_learnMoreLink);
    horizontalSpacer_3 = new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);

    horizontalLayout_4 =
        MakeFieldRow(verticalLayout, "horizontalLayout_4", 2, QMargins(10, defaultMargin, 10, defaultMargin));
    horizontalSpacer_5 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_5);
    m_buttonBox = new QDialogButtonBox(layoutWidget);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    m_buttonBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttonBox->setMinimumHeight(23);
    // Only the family is set, so the size stays the application's default instead of the 9 points
    // of SignInDialogFont.
    QFont boxFont;
    boxFont.setFamily(QStringLiteral("Segoe UI"));
    m_buttonBox->setFont(boxFont);
    // The box starts empty; the constructor hands it the dialog's own two buttons through
    // InstallOwnButtons.
    m_buttonBox->setStandardButtons(QDialogButtonBox::NoButton);
    horizontalLayout_4->addWidget(m_buttonBox);

    // The buddies turn the ampersands in the label texts below into shortcuts: Alt+E moves to the
    // user name field and Alt+P to the password field.
    m_lblUsername->setBuddy(m_edtUsername);
    m_lblPassword->setBuddy(m_edtPassword);

    dialog->setWindowTitle(QCoreApplication::translate("DataSyncLoginDialog", "Corvane Online Sync Client"));
    m_DialogTitle->setText(QCoreApplication::translate("DataSyncLoginDialog", "Sign in to Corvane Online"));
    m_menu->setText(QString());
    m_lblUsername->setText(QCoreApplication::translate("DataSyncLoginDialog", "&Email"));
    m_lblPassword->setText(QCoreApplication::translate("DataSyncLoginDialog", "&Password"));
    m_learnMoreLink->setText(QCoreApplication::translate("DataSyncLoginDialog", "Learn more"));
    // Connects slots named on_, object name, underscore, signal. OnBtnClicked_SignIn does not fit
    // that pattern, so the constructor connects it explicitly.
    QMetaObject::connectSlotsByName(dialog);
}

// The linked form is HTML, so the text is escaped there; the plain form is returned as it is. The
// three values are filled in by one arg call, so a percent sign with a digit inside one of them is
// not taken for a further placeholder.
QString DataSyncLoginDialog::GetLearnMoreText(bool linked)
{
    const QString text = LookupTStr(kLearnMoreText).toQString();
    if (!linked)
        return text;
    return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
        .arg(QLatin1String(kProductPageUrl), QLatin1String(DialogStyles::kLink), text.toHtmlEscaped());
}

DataSyncLoginDialog::DataSyncLoginDialog(IDataSyncLoginDelegate *loginDelegate, QWidget *parent)
    : DialogFrame(parent, loginDelegate, Deactivation::RejectsUnlessDebugMode)
    , m_signInButton(new QPushButton(this))
    , m_cancelButton(new QPushButton(this))
    , m_ui(std::make_unique<Form>())
{
    // Has to come before the rest, because the last statement of the constructor dereferences
    // loginDelegate.
    RequireDelegate(loginDelegate, __FILE__, __LINE__, u"loginDelegate cannot be NULL");
    m_ui->setupUi(this);

    QLabel *link = m_ui->m_learnMoreLink;
    link->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Together with the hover attribute set next, this brings the label's HoverEnter and
    // HoverLeave to eventFilter. Without the attribute Qt sends neither, and the text would never
    // turn into a link.
    link->installEventFilter(this);
    link->setAttribute(Qt::WA_Hover);
    link->setTextFormat(Qt::AutoText);
    link->setText(GetLearnMoreText(false));

    InstallOwnButtons(m_ui->m_buttonBox, m_cancelButton, kCancelText, m_signInButton, kSignInText);
    // Connected to the box rather than to the button: accepted is emitted for whichever button
    // holds the accept role.
    connect(m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &DataSyncLoginDialog::OnBtnClicked_SignIn);
    // Qt hides a visible window when its flags change, so they are set here, before the first
    // show.
    setWindowFlags(kSignInPopupFlags);
    m_quitAction = MakeMenuAction(kQuitText, &DialogFrame::OnQuitAction);
    m_helpAction = MakeMenuAction(kHelpText, &DialogFrame::OnHelpAction);
    InstallHeaderMenu(m_ui->m_menu, {m_quitAction, m_helpAction}, true);
    m_ui->m_edtPassword->clear();

    // Style sheets pass down to child widgets, but a widget's own sheet wins over what it
    // inherits. The title, the link and the fields therefore keep these styles inside the two
    // styled boxes.
    m_ui->m_DialogTitle->setStyleSheet(QLatin1String(DialogStyles::kText));
    link->setStyleSheet(QLatin1String(DialogStyles::kLink));
    m_ui->m_headerGroupBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteBorderedGroupBox));
    m_ui->m_edtUsername->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_edtPassword->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));

    // The service is asked only when SAML is enabled, as && stops at a false left side. Token
    // authentication is enough by itself: with SAML on, a service that answers false and tokens
    // enabled, the result is still true.
    m_useBrowserSignIn = (VizoRuze::IsSamlEnabled() && IsSingleSignOnService(*loginDelegate)) ||
        VizoRuze::IsTokenAuthenticationEnabled();
}

DataSyncLoginDialog::~DataSyncLoginDialog()
{
    // Runs before the base class deletes the remaining child widgets. A deleted QObject takes
    // itself off its parent's list, so neither button is deleted twice. The Form record frees none
    // of its widgets; their Qt parents do that.
    delete m_signInButton;
    delete m_cancelButton;
}

// The browser way does not show this dialog; it only passes it to LoginClient. If that returns
// false, the host's state is left untouched.
void DataSyncLoginDialog::ShowDialog()
{
    if (m_useBrowserSignIn) {
        if (!GetLoginDelegate()->LoginClient(this))
            return;
        if (TrayWindowHost *host = TrayWindowHost::Get()) {
            host->SetUIState(1);
            host->OnStarted();
        }
        return;
    }
    setWindowOpacity(1);
    ShowInPlace();
    // Read after ShowInPlace, so the size that gets fixed is the one the dialog has once shown.
    SetFixedSize(rect().size());
}

// Does nothing while there is no delegate or either field is empty. A refused sign-in leaves the
// dialog open with both fields as typed, so the user can correct them.
void DataSyncLoginDialog::OnBtnClicked_SignIn()
{
    IDataSyncLoginDelegate *loginDelegate = GetLoginDelegate();
    if (!loginDelegate || m_ui->m_edtUsername->text().isEmpty() || m_ui->m_edtPassword->text().isEmpty())
        return;
    RunAction([this, loginDelegate] {
        // The field's text goes straight into the secret; the converted copy is wiped by Make.
        TString typed = TString::fromQString(m_ui->m_edtPassword->text());
        if (!loginDelegate->LoginWithPassword(m_ui->m_edtUsername->text(), VizoRuze::SecureString::Make(typed)))
            return;
        // Closes the pop-up before the host opens its list. The fields are cleared even without a
        // host, because the same dialog object can be shown again and must not come up with the
        // last password.
        accept();
        m_ui->m_edtUsername->clear();
        m_ui->m_edtPassword->clear();
        TrayWindowHost *host = TrayWindowHost::Get();
        if (!host)
            return;
        host->SetUIState(1);
        host->OnStarted();
        host->ShowDataSourceList(loginDelegate->GetSiteDisplayName());
    });
}

// Swaps the plain text for the link while the pointer is over the label. The format is changed
// along with the text, so the markup is rendered as a link and the plain text goes back to
// automatic detection. The event is not consumed: the base class gets it in each case.
bool DataSyncLoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->m_learnMoreLink) {
        if (event->type() == QEvent::HoverEnter) {
            m_ui->m_learnMoreLink->setText(GetLearnMoreText(true));
            m_ui->m_learnMoreLink->setTextFormat(Qt::RichText);
        } else if (event->type() == QEvent::HoverLeave) {
            m_ui->m_learnMoreLink->setText(GetLearnMoreText(false));
            m_ui->m_learnMoreLink->setTextFormat(Qt::AutoText);
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

// Puts the cursor in the user name field at each show, whichever widget had the focus before. It
// then calls QWidget's handler directly, so QDialog's own, which would position a dialog that has
// not been moved yet, does not run.
void DataSyncLoginDialog::showEvent(QShowEvent *event)
{
    m_ui->m_edtUsername->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}
