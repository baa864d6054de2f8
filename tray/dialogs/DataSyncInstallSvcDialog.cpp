/*
 * Builds the password dialog and passes what the user types to the service delegate. The
 * constructor lets Form::setupUi create the widgets, then replaces the title and footer texts,
 * fills in the account name and connects the OK path. OnBtnClicked_SignIn reads the field, empties
 * it and calls the delegate, and the dialog is accepted only when that call returns true. The
 * delegate is held as a plain pointer and must outlive the dialog.
 */
#include "tray/dialogs/DataSyncInstallSvcDialog.h"

#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/LookupTStr.h"
#include "tray/dialogs/DataSyncInstallSvcDialogForm.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/IDataSyncServiceDelegate.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The height is only a preferred size: the Expanding policy lets the spacers share the spare
// height of the layout. The item has no owner until addItem hands it to a layout.
QSpacerItem *MakeInstallSvcVerticalSpacer(int height = 19)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QSpacerItem *MakeInstallSvcHorizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Both fields come from here, so they have the same fixed width of 200 pixels and line up in their
// column.
QLineEdit *MakeInstallSvcLineEdit(QWidget *parent, const char *objectName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit->setMinimumSize(200, 23);
    edit->setMaximumWidth(200);
    return edit;
}

} // namespace

// Builds from the outside in: frame, group box, then one vertical layout holding the logo, the
// title row, the two fields, the button box and the footer, with spacers between them. It is meant
// to run once per dialog, since a second call would create a second set of widgets and overwrite
// the pointers to the first.
void DataSyncInstallSvcDialog::Form::setupUi(QDialog *dialog)
{
    // A name given to the dialog earlier is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DataSyncInstallSvcDialog"));
    dialog->resize(448, 374);
    dialog->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    dialog->setMinimumSize(362, 0);
    dialog->setBaseSize(367, 0);
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    dialog->setAutoFillBackground(true);
    dialog->setModal(true);
    m_frame = MakeOuterFrame(dialog, QRect(0, 0, 448, 374));
    m_overallGroupBox = MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 448, 374));
    verticalLayout_2 = new QVBoxLayout(m_overallGroupBox);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalSpacer = MakeInstallSvcVerticalSpacer();
    verticalLayout_2->addItem(verticalSpacer);
    m_corvaneLogo = new QLabel(m_overallGroupBox);
    m_corvaneLogo->setObjectName(QStringLiteral("m_corvaneLogo"));
    m_corvaneLogo->setMinimumHeight(30);
    m_corvaneLogo->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(m_corvaneLogo);
    verticalSpacer_2 = MakeInstallSvcVerticalSpacer();
    verticalLayout_2->addItem(verticalSpacer_2);

    // Created without a parent, the row passes to verticalLayout_2 at addLayout. The expanding
    // spacers at both ends keep the title in the middle when the dialog grows.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer = MakeInstallSvcHorizontalSpacer();
    horizontalLayout->addItem(horizontalSpacer);
    m_DialogTitle = new QLabel(m_overallGroupBox);
    m_DialogTitle->setObjectName(QStringLiteral("m_DialogTitle"));
    m_DialogTitle->setMinimumWidth(300);
    QFont titleFont(QStringLiteral("Segoe UI"), 9);
    titleFont.setWeight(QFont::Normal);
    m_DialogTitle->setFont(titleFont);
    m_DialogTitle->setAlignment(Qt::AlignCenter);
    m_DialogTitle->setWordWrap(true);
    m_DialogTitle->setTextInteractionFlags(Qt::NoTextInteraction);
    horizontalLayout->addWidget(m_DialogTitle);
    horizontalSpacer_2 = MakeInstallSvcHorizontalSpacer();
    horizontalLayout->addItem(horizontalSpacer_2);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalSpacer_3 = MakeInstallSvcVerticalSpacer();
    verticalLayout_2->addItem(verticalSpacer_3);

    // The same arrangement as the title row, with a nested column that keeps the user name above
    // the password.
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalSpacer_3 = MakeInstallSvcHorizontalSpacer();
    horizontalLayout_2->addItem(horizontalSpacer_3);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_edtUsername = MakeInstallSvcLineEdit(m_overallGroupBox, "m_edtUsername");
    m_edtUsername->setReadOnly(true);
    verticalLayout->addWidget(m_edtUsername);
    m_edtPassword = MakeInstallSvcLineEdit(m_overallGroupBox, "m_edtPassword");
    m_edtPassword->setEchoMode(QLineEdit::Password);
    verticalLayout->addWidget(m_edtPassword);
    horizontalLayout_2->addLayout(verticalLayout);
    horizontalSpacer_4 = MakeInstallSvcHorizontalSpacer();
    horizontalLayout_2->addItem(horizontalSpacer_4);
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalSpacer_4 = MakeInstallSvcVerticalSpacer();
    verticalLayout_2->addItem(verticalSpacer_4);

    m_buttonBox = new QDialogButtonBox(m_overallGroupBox);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    m_buttonBox->setMinimumHeight(28);
    // The box starts without standard buttons because the constructor brings its own OK and Cancel
    // through InstallOwnButtons.
    m_buttonBox->setStandardButtons(QDialogButtonBox::NoButton);
    m_buttonBox->setCenterButtons(true);
    verticalLayout_2->addWidget(m_buttonBox);
    verticalSpacer_5 = MakeInstallSvcVerticalSpacer(40);
    verticalLayout_2->addItem(verticalSpacer_5);
    m_footerText = new QLabel(m_overallGroupBox);
    m_footerText->setObjectName(QStringLiteral("m_footerText"));
    m_footerText->setMinimumSize(181, 23);
    m_footerText->setFont(QFont(QStringLiteral("Segoe UI"), 7));
    m_footerText->setAlignment(Qt::AlignCenter);
    m_footerText->setOpenExternalLinks(true);
    verticalLayout_2->addWidget(m_footerText);

    // The title and footer set here are replaced by the constructor with looked-up texts; the
    // window title and the placeholder are not touched there again.
    dialog->setWindowTitle(QCoreApplication::translate("DataSyncInstallSvcDialog", "Corvane Online Sync Client"));
    m_corvaneLogo->setText(QString());
    m_DialogTitle->setText(QCoreApplication::translate("DataSyncInstallSvcDialog", "Install the sync service"));
    m_edtPassword->setPlaceholderText(QCoreApplication::translate("DataSyncInstallSvcDialog", "Password"));
    m_footerText->setText(QCoreApplication::translate("DataSyncInstallSvcDialog", "Corvane Online"));
    // Qt connects slots named on_<object>_<signal> here. OnBtnClicked_SignIn does not fit that
    // pattern, so the constructor connects it explicitly.
    QMetaObject::connectSlotsByName(dialog);
}

DataSyncInstallSvcDialog::DataSyncInstallSvcDialog(
    IDataSyncServiceDelegate *actionDelegate, bool updatePassword, QWidget *parent)
    : DialogFrame(parent, nullptr, Deactivation::Stays)
    , m_okButton(new QPushButton(this))
    , m_cancelButton(new QPushButton(this))
    , m_ui(std::make_unique<Form>())
    , m_actionDelegate(actionDelegate)
    , m_updatePassword(updatePassword)
{
    // Comes before the first use of the delegate, which is asked for the account name further
    // down.
    RequireDelegate(actionDelegate, __FILE__, __LINE__, u"actionDelegate cannot be NULL");
    m_ui->setupUi(this);

    m_ui->m_corvaneLogo->setPixmap(QPixmap(LookupDefaultQtCorRes(QtCorResourceId{kLogoPicture}).toQString()));
    m_ui->m_footerText->setText(LookupTStr(kFooterText).toQString());
    m_ui->m_DialogTitle->setText(LookupTStr(m_updatePassword ? kUpdateTitleText : kInstallTitleText).toQString());
    m_ui->m_edtUsername->setText(m_actionDelegate->GetServiceAccountName().toQString());
    // Disabled, the field takes no focus either: the account is always the user's own.
    m_ui->m_edtUsername->setEnabled(false);
    m_ui->m_edtUsername->setFocusPolicy(Qt::NoFocus);

    InstallOwnButtons(m_ui->m_buttonBox, m_cancelButton, QStringLiteral("Cancel"), m_okButton, QStringLiteral("OK"));
    // The OK path leads to the slot and not straight to accept(), so the dialog can stay open when
    // the delegate refuses the password.
    connect(m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &DataSyncInstallSvcDialog::OnBtnClicked_SignIn);
    setWindowFlags(kToolWindowFlags);
    m_ui->m_edtPassword->clear();

    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteBorderedGroupBox));
    m_ui->m_edtUsername->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_edtPassword->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
}

// Deleting a child takes it out of its parent's list, so Qt does not delete the buttons a second
// time. The destructor is defined in this file because the unique_ptr needs the complete Form type
// to destroy it.
DataSyncInstallSvcDialog::~DataSyncInstallSvcDialog()
{
    delete m_okButton;
    delete m_cancelButton;
}

// An empty password does nothing and leaves the dialog open. Otherwise the mode given to the
// constructor decides between updating and installing; when the delegate returns false, the dialog
// stays open for another try.
void DataSyncInstallSvcDialog::OnBtnClicked_SignIn()
{
    if (!m_actionDelegate || m_ui->m_edtPassword->text().isEmpty())
        return;
    // The field's text goes straight into the secret; the converted copy is wiped by Make.
    TString typed = TString::fromQString(m_ui->m_edtPassword->text());
    const VizoRuze::SecureString::Ptr password = VizoRuze::SecureString::Make(typed);
    // Emptied before the delegate is called, so the password is not left in the field while the
    // call runs or after it fails.
    m_ui->m_edtPassword->clear();
    const bool done = m_updatePassword ? m_actionDelegate->UpdateServicePassword(*password)
                                       : m_actionDelegate->InstallService(*password);
    if (done)
        accept();
}

// Runs at each showing, so typing goes straight to the password, the one field that can be edited.
// Qt remembers the focus request if the window is not active yet.
void DataSyncInstallSvcDialog::showEvent(QShowEvent *event)
{
    m_ui->m_edtPassword->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}
