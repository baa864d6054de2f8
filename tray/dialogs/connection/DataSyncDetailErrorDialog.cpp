/*
 * Shows an error text in a small popup and decides what happens to a link clicked in it. The text
 * browser is kept from following links itself, so a click arrives as anchorClicked in
 * OnLinkClicked, which asks IsOpenableErrorLink before handing the address to the system. The
 * constructor builds the widgets through Form::setupUi first, and everything after that relies on
 * the pointers it fills.
 */
#include "tray/dialogs/connection/DataSyncDetailErrorDialog.h"

#include "sync/core/Logger.h"
#include "tray/dialogs/DialogStyles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

void DataSyncDetailErrorDialog::Form::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DataSyncDetailErrorDialog"));
    dialog->resize(329, 199);
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Minimum and maximum width are both 329, so the width is pinned and only the height may vary.
    dialog->setMinimumSize(329, 0);
    dialog->setMaximumWidth(329);
    dialog->setBaseSize(367, 0);
    dialog->setPalette(DialogFrame::WhitePalette(dialog->palette()));
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    dialog->setModal(true);
    dialog->setAutoFillBackground(true);
    m_frame = DialogFrame::MakeOuterFrame(dialog, QRect(0, 0, 329, 199));
    m_overallGroupBox = DialogFrame::MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 328, 198));
    m_overallGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Together with the maximum below, keeps the box between 91 and 259 pixels high; a longer text
    // scrolls inside the browser.
    m_overallGroupBox->setMinimumHeight(91);
    m_overallGroupBox->setMaximumHeight(259);
    horizontalLayout_2 = new QHBoxLayout(m_overallGroupBox);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_contentBox = DialogFrame::MakeGroupBox(m_overallGroupBox, "m_contentBox", QRect());
    m_contentBox->setEnabled(true);
    horizontalLayout = new QHBoxLayout(m_contentBox);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // No margin on the right, because the 23 pixel column with the close button follows directly.
    horizontalLayout->setContentsMargins(18, 18, 0, 18);
    m_errorMessage = new QTextBrowser(m_contentBox);
    m_errorMessage->setObjectName(QStringLiteral("m_errorMessage"));
    m_errorMessage->setFrameShape(QFrame::NoFrame);
    m_errorMessage->setFrameShadow(QFrame::Plain);
    m_errorMessage->setLineWidth(0);
    m_errorMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The browser never follows a link itself: the dialog decides which ones leave the program.
    m_errorMessage->setOpenExternalLinks(false);
    // With this off, a click only emits anchorClicked. If it were on, the browser would try to
    // load the target itself and could replace the error text with it.
    m_errorMessage->setOpenLinks(false);
    horizontalLayout->addWidget(m_errorMessage);
    horizontalLayout_2->addWidget(m_contentBox);
    m_iconBox = DialogFrame::MakeGroupBox(m_overallGroupBox, "m_iconBox", QRect());
    m_iconBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_iconBox->setFixedWidth(23);
    verticalLayout = new QVBoxLayout(m_iconBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_quitButton = new QPushButton(m_iconBox);
    m_quitButton->setObjectName(QStringLiteral("m_quitButton"));
    m_quitButton->setFixedSize(23, 23);
    m_quitButton->setFlat(true);
    verticalLayout->addWidget(m_quitButton);
    // Takes the height below the close button, which holds the button in the top corner.
    verticalLayout->addItem(new QSpacerItem(23, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addWidget(m_iconBox);

    dialog->setWindowTitle(QCoreApplication::translate("DataSyncDetailErrorDialog", "Corvane Online Sync Client"));
    m_quitButton->setText(QString());
    QMetaObject::connectSlotsByName(dialog);
}

// The delegate goes to the base class and is checked before any widget is made. The text is copied
// into the browser, so errorText need not outlive the call.
DataSyncDetailErrorDialog::DataSyncDetailErrorDialog(
    IDataSyncLoginDelegate *loginDelegate, const TString &errorText, QWidget *parent)
    : DialogFrame(parent, loginDelegate, Deactivation::Rejects), m_ui(std::make_unique<Form>())
{
    RequireDelegate(loginDelegate, __FILE__, __LINE__, u"loginDelegate cannot be NULL");
    m_ui->setupUi(this);
    InstallCloseButton(m_ui->m_quitButton);
    setWindowFlags(kInPlacePopupFlags);
    // setText guesses whether the string is HTML or plain text. Only in HTML can there be anchors
    // to click; a web address in plain text stays ordinary text.
    m_ui->m_errorMessage->setText(errorText.toQString());
    connect(m_ui->m_errorMessage, &QTextBrowser::anchorClicked, this, &DataSyncDetailErrorDialog::OnLinkClicked);
    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kErrorSurroundGroupBox));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kErrorContentGroupBox));
    m_ui->m_iconBox->setStyleSheet(QLatin1String(DialogStyles::kErrorContentGroupBox));
    m_ui->m_errorMessage->setStyleSheet(QLatin1String(DialogStyles::kErrorText));
    m_ui->m_frame->setStyleSheet(QLatin1String(DialogStyles::kBorderedFrame));
}

DataSyncDetailErrorDialog::~DataSyncDetailErrorDialog() = default;

// Works as a list of what is allowed, so an unknown scheme is refused by default. "HTTPS" passes
// after lowering the case, "file" does not, and a relative link fails because its scheme is empty.
bool DataSyncDetailErrorDialog::IsOpenableErrorLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// The check comes before openUrl because that call hands the address to whatever program the
// system has registered for its scheme, not necessarily a browser.
void DataSyncDetailErrorDialog::OnLinkClicked(const QUrl &link)
{
    if (!IsOpenableErrorLink(link)) {
        // The scheme only: the rest of an address from an error text may carry what it should not.
        VizoRuze::Logger::LogWarning(TString(u"DataSyncDetailErrorDialog: ignored a link of scheme \"") +
            TString::fromQString(link.scheme()) + u"\" in an error text.");
        return;
    }
    QDesktopServices::openUrl(link);
}

void DataSyncDetailErrorDialog::ShowDialog()
{
    ShowNextToTray();
}

// Reports the wish to retry as an accepted result; the retry itself is left to whoever reads that
// result.
void DataSyncDetailErrorDialog::OnTryAgainClicked()
{
    accept();
}
