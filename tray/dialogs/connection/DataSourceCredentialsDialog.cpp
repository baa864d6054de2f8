/*
 * Builds two forms for database credentials, a dialog of its own and a page for one tab, from the
 * same field helpers and the pieces of ConnDialogSupport. Each constructor demands a delegate,
 * builds its form, loads the stored credentials into the fields, then styles the form and settles
 * the error band. The dialog saves and tests by itself from its buttons and link; the page waits
 * for its owner to call ApplyChanges, TestConnection or GetTypedCredentials. Engine failures while
 * saving or testing are shown in a box, while those of the first load leave the constructor.
 */
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corwidgets/FontRoles.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace ConnDialogSupport;

namespace {

// The lines the error band grows to: a reason and what to do about it.
constexpr int kStatusBandLines = 3;

QLabel *MakeCaption(QWidget *parent, const char *objectName)
{
    QLabel *label = MakeNamedLabel(parent, objectName);
    // font() gives a copy, so the bold one has to be set back on the label.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

QLineEdit *MakeField(QWidget *parent, const char *objectName, bool masked)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(objectName));
    // Only the display is masked; text() still returns the typed password, which saving and
    // testing read.
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

void DataSourceCredentialsDialog::Form::setupUi(QDialog *dialog)
{
    // Fills the head members this form inherits. The heights add up: of 260, the header takes 40
    // and the content 180, which leaves 40, the cap of the status frame below.
    MakeDialogHead(dialog, "DataSourceCredentialsDialog", QSize(361, 260), 40, QMargins(9, 5, 9, 5), 180, *this);
    m_overallGroupBox->setFixedSize(361, 260);
    m_statusFrame->setMaximumHeight(40);
    // Fits between the band's side margins: 361 less twice 9 is 343.
    m_errorString->setFixedWidth(342);
    m_errorString->setMinimumHeight(13);
    // GrowStatusArea raises this cap and the frame's by the same amount when the text needs more
    // lines.
    m_errorString->setMaximumHeight(30);
    m_contentBox->setMinimumHeight(180);
    m_contentBox->setMaximumHeight(190);
    verticalLayout_2 = MakeColumn(m_contentBox, "verticalLayout_2", 0, QMargins(9, 18, 9, 18));
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(10);
    m_lblDataSource = MakeCaption(m_contentBox, "m_lblDataSource");
    m_DataSourceName = MakeNamedLabel(m_contentBox, "m_DataSourceName");
    m_lblDatabase = MakeCaption(m_contentBox, "m_lblDatabase");
    m_DatabaseName = MakeNamedLabel(m_contentBox, "m_DatabaseName");
    m_lblUsername = MakeCaption(m_contentBox, "m_lblUsername");
    m_edtUsername = MakeField(m_contentBox, "m_edtUsername", false);
    m_lblPassword = MakeCaption(m_contentBox, "m_lblPassword");
    m_edtPassword = MakeField(m_contentBox, "m_edtPassword", true);
    // Each pair is one grid row, with the caption in column 0 and the value or field in column 1,
    // so a new row needs an entry here and a higher loop bound.
    const std::pair<QWidget *, QWidget *> rows[] = {{m_lblDataSource, m_DataSourceName},
        {m_lblDatabase, m_DatabaseName}, {m_lblUsername, m_edtUsername}, {m_lblPassword, m_edtPassword}};
    for (int row = 0; row < 4; ++row) {
        gridLayout->addWidget(rows[row].first, row, 0);
        gridLayout->addWidget(rows[row].second, row, 1);
    }
    // The grid has no parent until this call; the column owns it afterwards.
    verticalLayout_2->addLayout(gridLayout);
    verticalLayout_2->addItem(new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_buttonGroup = DialogFrame::MakeGroupBox(m_contentBox, "m_buttonGroup", QRect());
    horizontalLayout_2 = new QHBoxLayout(m_buttonGroup);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 1, 0, 1);
    m_testConnectionButton = MakeNamedLabel(m_buttonGroup, "m_testConnectionButton");
    m_testConnectionButton->setFixedHeight(23);
    horizontalLayout_2->addWidget(m_testConnectionButton);
    // The expanding spacer takes the spare width, which keeps the test link and the buttons at
    // opposite ends.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonBox = new QDialogButtonBox(m_buttonGroup);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    m_buttonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    horizontalLayout_2->addWidget(m_buttonBox);
    verticalLayout_2->addWidget(m_buttonGroup);
    // A mnemonic in a caption moves the focus to its buddy field.
    m_lblUsername->setBuddy(m_edtUsername);
    m_lblPassword->setBuddy(m_edtPassword);

    dialog->setWindowTitle(QCoreApplication::translate("DataSourceCredentialsDialog", "Corvane Online Sync Client"));
    m_title->setText(QCoreApplication::translate("DataSourceCredentialsDialog", "Edit Database Credentials"));
    m_quitButton->setText(QString());
    QMetaObject::connectSlotsByName(dialog);
}

DataSourceCredentialsDialog::DataSourceCredentialsDialog(
    const VizoRuze::DataSourceItem *item, const TString &errorText, DataSourceConnActions *delegate, QWidget *parent)
    : DialogFrame(parent, nullptr, Deactivation::Stays)
    , m_item(item)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
    , m_closeIcon(QtCorResourceId{kCloseIcon})
    , m_closeHoverIcon(QtCorResourceId{kCloseHoverIcon})
{
    // Checked before the form is built, because the stored credentials are loaded through the
    // delegate further down.
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    m_ui->m_lblDataSource->setText(LookupTStr(kDataSourceCaption).toQString());
    m_ui->m_lblDatabase->setText(LookupTStr(kDatabaseCaption).toQString());
    m_ui->m_lblUsername->setText(LookupTStr(kUserNameCaption).toQString());
    m_ui->m_lblPassword->setText(LookupTStr(kPasswordCaption).toQString());
    // Laid out with the captions, whose column narrows the values', so that the values are elided
    // to their widths before the dialog shows.
    m_ui->verticalLayout_2->invalidate();
    m_ui->verticalLayout_2->activate();
    // Without an item the two values stay blank and an empty URI is used below.
    if (m_item) {
        ShowElided(m_ui->m_DataSourceName, m_item->m_name.toQString());
        ShowElided(m_ui->m_DatabaseName, m_item->m_databaseName.toQString());
    }
    m_ui->m_quitButton->setIcon(m_closeIcon);
    // Asks Qt for the HoverEnter and HoverLeave events on which eventFilter swaps the icon.
    m_ui->m_quitButton->setAttribute(Qt::WA_Hover);
    m_ui->m_quitButton->installEventFilter(this);

    connect(m_ui->m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->m_quitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &DataSourceCredentialsDialog::OnBtnClicked_SignIn);
    connect(m_ui->m_testConnectionButton, &QLabel::linkActivated, this,
        &DataSourceCredentialsDialog::OnTestConnectionClicked);
    // Changing the window flags hides a visible widget, so this belongs before the dialog is
    // shown.
    setWindowFlags(kInPlacePopupFlags);
    InstallTestLink(m_ui->m_testConnectionButton, this);
    m_ui->m_buttonBox->button(QDialogButtonBox::Save)->setEnabled(true);
    DropThemeIcons(m_ui->m_buttonBox);

    // A federated definition with connections is edited through its first connection, any other
    // data source through its URI alone. Saving picks the scope in the same way, so the
    // credentials shown here are the ones that get replaced. A failure of the load is not caught
    // and passes to the code creating the dialog.
    const VizoRuze::DataConnectionID scope = FirstFederatedConnection(m_item);
    const TString uri = m_item ? m_item->m_uri : TString();
    const std::unique_ptr<VizoRuze::UserCredentials> stored =
        scope.IsEmpty() ? m_delegate->GetDataSourceCredentials(uri) : m_delegate->GetConnectionCredentials(uri, scope);
    FillCredentialFields(m_ui->m_edtUsername, m_ui->m_edtPassword, stored.get());

    StyleDialogHead(*m_ui);
    for (QLabel *label : {m_ui->m_title, m_ui->m_lblDataSource, m_ui->m_DataSourceName, m_ui->m_lblDatabase,
             m_ui->m_DatabaseName, m_ui->m_lblUsername, m_ui->m_lblPassword})
        label->setStyleSheet(QLatin1String(DialogStyles::kText));
    m_ui->m_edtUsername->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_edtPassword->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_statusGroup->setStyleSheet(QLatin1String(DialogStyles::kBorderedFrame));
    m_ui->m_buttonGroup->setStyleSheet(QLatin1String(kBorderlessGroupBox));
    // Both branches change the geometry relative to its present values, so just one of them may
    // run, and just once.
    if (!ShowErrorBand(m_ui->m_errorString, errorText))
        CollapseStatusArea();
    else
        // The band takes the lines a reason and its instruction need (in the band's style), and the
        // dialog grows with it.
        GrowStatusArea(ErrorTextGrowth(m_ui->m_errorString, errorText, kStatusBandLines));
}

DataSourceCredentialsDialog::~DataSourceCredentialsDialog() = default;

// The parts around the band are placed by fixed geometry, so no layout makes room for a taller one
// and each part is moved or enlarged by the same amount. With a growth of 13 the label's cap goes
// from 30 to 43, the frame's from 40 to 53 and the overall box from 260 to 273, while the content
// box keeps its height and slides down by 13.
void DataSourceCredentialsDialog::GrowStatusArea(int growth)
{
    if (growth <= 0)
        return;
    Form &form = *m_ui;
    // With the old caps the label and the frame could not follow the taller band.
    form.m_errorString->setMaximumHeight(form.m_errorString->maximumHeight() + growth);
    form.m_statusFrame->setMaximumHeight(form.m_statusFrame->maximumHeight() + growth);
    QRect band = form.m_statusGroup->geometry();
    band.setHeight(band.height() + growth);
    form.m_statusGroup->setGeometry(band);
    form.m_contentBox->move(form.m_contentBox->x(), form.m_contentBox->y() + growth);
    form.m_overallGroupBox->setFixedSize(form.m_overallGroupBox->width(), form.m_overallGroupBox->height() + growth);
    form.m_frame->resize(form.m_frame->width(), form.m_frame->height() + growth);
    resize(width(), height() + growth);
}

void DataSourceCredentialsDialog::CollapseStatusArea()
{
    const int bandHeight = m_ui->m_statusGroup->height();
    m_ui->m_statusGroup->hide();
    QRect content = m_ui->m_contentBox->geometry();
    // setTop moves the upper edge alone and keeps the lower one, so moving it up makes the
    // rectangle taller. The height cap below is reckoned from this rectangle and not from the
    // widget, whose own maximum of 190 from setupUi may cut the geometry short.
    content.setTop(bandHeight - 1);
    // The minimum of 180 from setupUi would otherwise keep the box from shrinking further.
    m_ui->m_contentBox->setMinimumHeight(0);
    m_ui->m_contentBox->setGeometry(content);
    m_ui->m_contentBox->setMaximumSize(content.width(), content.height() - bandHeight);
    // A maximum below the present size shrinks the window at once: a height of 260 with a band of
    // 40 ends at 219.
    setMaximumSize(width(), height() - bandHeight - 1);
}

void DataSourceCredentialsDialog::ShowDialog()
{
    ShowInPlace();
}

void DataSourceCredentialsDialog::OnBtnClicked_SignIn()
{
    if (!m_delegate)
        return;
    const VizoRuze::DataConnectionID scope = FirstFederatedConnection(m_item);
    const TString uri = m_item ? m_item->m_uri : TString();
    const QString password = m_ui->m_edtPassword->text();
    const QString userName = m_ui->m_edtUsername->text();
    const bool stored = ReportEngineErrors(this, [&] {
        if (scope.IsEmpty())
            m_delegate->SetDataSourceCredentials(uri, userName, password);
        else
            m_delegate->SetConnectionCredentials(uri, scope, userName, password);
    });
    // The dialog closes only after the save went through; after a reported failure it stays open
    // with the typed texts, so the user can correct them and save again.
    if (stored)
        accept();
}

void DataSourceCredentialsDialog::OnTestConnectionClicked()
{
    if (!m_delegate)
        return;
    const TString uri = m_item ? m_item->m_uri : TString();
    // The fields are read inside the call, and the typed values are tested without being saved.
    // The outcome is not needed here, as a box has already shown it.
    RunConnectionTest(this, *m_delegate, [&] {
        return m_delegate->TestDataSourceCredentials(
            uri, TypedCredentials(m_ui->m_edtUsername->text(), m_ui->m_edtPassword->text()));
    });
}

bool DataSourceCredentialsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->m_quitButton) {
        if (event->type() == QEvent::HoverEnter)
            m_ui->m_quitButton->setIcon(m_closeHoverIcon);
        else if (event->type() == QEvent::HoverLeave)
            m_ui->m_quitButton->setIcon(m_closeIcon);
    } else if (watched == m_ui->m_testConnectionButton) {
        FollowTestLinkHover(m_ui->m_testConnectionButton, event);
    }
    // Events are only watched: the base class still decides whether one is consumed, and neither
    // branch swallows any.
    return DialogFrame::eventFilter(watched, event);
}

void DataSourceCredentialsWidget::Form::setupUi(QWidget *widget)
{
    MakePageHead(widget, "DataSourceCredentialsWidget", 306, 9, *this);
    // The parts fit the minimum height: a band of 40 and a content box of 169 make 209 of 210. The
    // width may vary from 306 to 361, with the band 2 narrower at both limits.
    m_overallGroupBox->setMinimumSize(306, 210);
    m_overallGroupBox->setMaximumSize(361, 220);
    m_statusGroup->setMinimumSize(304, 40);
    m_statusGroup->setMaximumSize(359, 40);
    m_contentBox->setMinimumSize(306, 169);
    m_contentBox->setMaximumHeight(210);
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(10);
    m_lblDatabase = MakeNamedLabel(m_contentBox, "m_lblDatabase");
    m_databaseName = MakeNamedLabel(m_contentBox, "m_databaseName");
    m_lblUsername = MakeNamedLabel(m_contentBox, "m_lblUsername");
    m_edtUsername = MakeField(m_contentBox, "m_edtUsername", false);
    m_lblPassword = MakeNamedLabel(m_contentBox, "m_lblPassword");
    m_edtPassword = MakeField(m_contentBox, "m_edtPassword", true);
    const std::pair<QWidget *, QWidget *> rows[] = {
        {m_lblDatabase, m_databaseName}, {m_lblUsername, m_edtUsername}, {m_lblPassword, m_edtPassword}};
    for (int row = 0; row < 3; ++row) {
        gridLayout->addWidget(rows[row].first, row, 0);
        gridLayout->addWidget(rows[row].second, row, 1);
    }
    // MakePageHead has already made this column and put the heading in it, so the grid lands below
    // the heading; the dialog's form makes its column itself.
    verticalLayout_2->addLayout(gridLayout);
    m_lblUsername->setBuddy(m_edtUsername);
    m_lblPassword->setBuddy(m_edtPassword);
    // Comes last, as it ends the content column with a stretch and takes the size hint from what
    // has been added so far.
    LayOutPage(widget, *this);
}

DataSourceCredentialsWidget::DataSourceCredentialsWidget(const QString &dataSourceUri,
    const VizoRuze::DataConnectionID &connectionId, const QString &connectionTypeCaption, const QString &databaseName,
    const TString &errorText, DataSourceConnActions *delegate, QWidget *parent)
    : QWidget(parent)
    , m_dataSourceUri(dataSourceUri)
    , m_connectionId(connectionId)
    , m_databaseName(databaseName)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
{
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    m_ui->m_lblConnDescription->setFont(CorWidgetUtil::GetFont(kHeadingFont, true, this));
    for (QWidget *widget : std::initializer_list<QWidget *>{m_ui->m_lblDatabase, m_ui->m_lblUsername,
             m_ui->m_lblPassword, m_ui->m_edtUsername, m_ui->m_edtPassword, m_ui->m_databaseName})
        widget->setFont(UnificationFontUtil::GetFont(3, 0, this));
    m_ui->m_errorString->setFont(UnificationFontUtil::GetFont(5, 0, this));
    m_ui->m_lblConnDescription->setText(connectionTypeCaption);
    const QString colon = QStringLiteral(":");
    m_ui->m_lblDatabase->setText(LookupTStr(kDatabaseCaption).toQString() + colon);
    m_ui->m_lblUsername->setText(LookupTStr(kUserNameCaption).toQString() + colon);
    m_ui->m_lblPassword->setText(LookupTStr(kPasswordCaption).toQString() + colon);
    ShowElided(m_ui->m_databaseName, m_databaseName);
    setWindowFlags(DialogFrame::kInPlacePopupFlags);

    // The page works on its own connection alone, so unlike the dialog it never turns to the
    // credentials of the data source as a whole.
    const std::unique_ptr<VizoRuze::UserCredentials> stored =
        m_delegate->GetConnectionCredentials(TString::fromQString(m_dataSourceUri), m_connectionId);
    FillCredentialFields(m_ui->m_edtUsername, m_ui->m_edtPassword, stored.get());

    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kGreySurround));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    m_ui->m_edtUsername->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_edtPassword->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_statusGroup->setStyleSheet(QLatin1String(kBorderlessGroupBox));
    m_ui->m_statusFrame->setStyleSheet(QLatin1String(kErrorBandStyle));
    m_ui->m_frame->setStyleSheet(QLatin1String(kBorderlessGroupBox));

    // Hiding is enough on a page: a layout gives no room to a hidden widget, so the content moves
    // up without the arithmetic the dialog needs.
    if (!ShowErrorBand(m_ui->m_errorString, errorText))
        m_ui->m_statusGroup->hide();
}

DataSourceCredentialsWidget::~DataSourceCredentialsWidget() = default;

// True only when credentials were stored. False covers both fields that match the stored ones and
// a failure already reported, so a caller cannot tell these apart. With "ann" and "one" stored,
// typing the same pair skips the save; a different password, or no stored credentials at all,
// leads to it.
bool DataSourceCredentialsWidget::ApplyChanges()
{
    if (!m_delegate)
        return false;
    const TString uri = TString::fromQString(m_dataSourceUri);
    const QString userName = m_ui->m_edtUsername->text();
    const QString password = m_ui->m_edtPassword->text();
    bool stored = false;
    ReportEngineErrors(this, [&] {
        // The comparison is with what is stored now, not with what the fields were first filled
        // with.
        const std::unique_ptr<VizoRuze::UserCredentials> current =
            m_delegate->GetConnectionCredentials(uri, m_connectionId);
        // An empty field never counts as unchanged: the page then stores both.
        const std::unique_ptr<VizoRuze::UserCredentials> typed = TypedCredentials(userName, password);
        const bool unchanged = current && !userName.isEmpty() && !password.isEmpty() &&
            typed->GetUserName().Get() == current->GetUserName().Get() &&
            typed->GetPassword().Get() == current->GetPassword().Get();
        // The return leaves only the lambda, with stored still false.
        if (unchanged)
            return;
        m_delegate->SetConnectionCredentials(uri, m_connectionId, userName, password);
        // Set after the call, so a save that throws leaves it false; this is why the result of
        // ReportEngineErrors can be ignored.
        stored = true;
    });
    return stored;
}

// Tests the data source with the given map. This page's fields are not read, so values typed here
// count only if the caller has put them into the map.
bool DataSourceCredentialsWidget::TestConnection(const ConnectionCredentialsMap &credentials)
{
    if (!m_delegate)
        return false;
    const TString uri = TString::fromQString(m_dataSourceUri);
    return RunConnectionTest(this, *m_delegate, [&] { return m_delegate->TestConnection(uri, credentials); });
}

// Makes a new object for the caller to own, even when the fields are empty, and leaves the stored
// credentials untouched.
std::unique_ptr<VizoRuze::UserCredentials> DataSourceCredentialsWidget::GetTypedCredentials()
{
    return TypedCredentials(m_ui->m_edtUsername->text(), m_ui->m_edtPassword->text());
}
