#include "tray/dialogs/connection/ConnDialogSupport.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corwidgets/WaitCursor.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/TextFitting.h"
#include "tray/signin/ErrorTexts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ConnDialogSupport {

namespace {

void ShowEngineError(QWidget *parent, const TString &text)
{
    TMessageBox::Show(parent, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

} // namespace

QVBoxLayout *MakeColumn(QWidget *parent, const char *objectName, int spacing, const QMargins &margins)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setObjectName(QLatin1String(objectName));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QLabel *MakeNamedLabel(QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

void MakeHeader(QGroupBox *header, QHBoxLayout *&layout, QLabel *&title, QPushButton *&quitButton)
{
    layout = new QHBoxLayout(header);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    title = MakeNamedLabel(header, "m_title");
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(title);
    quitButton = new QPushButton(header);
    quitButton->setObjectName(QStringLiteral("m_quitButton"));
    quitButton->setFixedSize(23, 23);
    quitButton->setFlat(true);
    quitButton->setText(QString());
    layout->addWidget(quitButton);
}

QGroupBox *MakePageFrame(QWidget *page, QFrame *&frame)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    frame = DialogFrame::MakeOuterFrame(page, QRect());
    outer->addWidget(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    QGroupBox *overall = DialogFrame::MakeGroupBox(frame, "m_overallGroupBox", QRect());
    frameLayout->addWidget(overall);
    return overall;
}

void MakeStatusBand(
    QGroupBox *group, const QMargins &margins, int spacing, QFrame *&frame, QVBoxLayout *&layout, QLabel *&errorString)
{
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(group);
    frame->setObjectName(QStringLiteral("m_statusFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    groupLayout->addWidget(frame);
    layout = new QVBoxLayout(frame);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    errorString = MakeNamedLabel(frame, "m_errorString");
    errorString->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    errorString->setWordWrap(true);
    layout->addWidget(errorString);
}

void RequireDelegate(const void *delegate, const char *sourceFile, int line)
{
    if (!delegate)
        ThrowLogicException(TString::fromUtf8(sourceFile), line, TString(u"delegate cannot be NULL"));
}

bool ReportEngineErrors(QWidget *parent, const std::function<void()> &call)
{
    try {
        call();
        return true;
    } catch (const VizoRuze::DataSyncWebResponseException &exception) {
        ShowEngineError(parent, ErrorTexts::GetServerErrorText(exception));
    } catch (const VizoRuze::DataSyncException &exception) {
        ShowEngineError(parent, ErrorTexts::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory())));
    }
    return false;
}

bool RunConnectionTest(QWidget *parent, const std::function<bool()> &test)
{
    WaitCursor waitCursor;
    bool succeeded = false;
    if (!ReportEngineErrors(parent, [&] { succeeded = test(); }))
        return false;
    TMessageBox::Show(parent, LookupTStr(succeeded ? kTestSucceededText : kTestFailedText),
        succeeded ? QMessageBox::Information : QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton,
        Qt::WindowModal);
    return succeeded;
}

void ShowElided(QLabel *label, const QString &text)
{
    if (text.isEmpty())
        return;
    const QString elided = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, label->width());
    label->setText(elided);
    if (elided != text)
        label->setToolTip(text);
}

void ShowErrorText(QLabel *label, const TString &text)
{
    if (text.empty())
        return;
    const QSize box = label->maximumSize();
    const TString fitted = TextFitting::ElideToBox(text, box.width(), box.height(), QFontMetrics(label->font()));
    label->setText(fitted.toQString());
    label->setToolTip(fitted == text ? QString() : TextFitting::WrapToolTip(text, kErrorToolTipWidth).toQString());
    if (QWidget *frame = label->parentWidget())
        frame->adjustSize();
}

void InstallTestLink(QLabel *label, QObject *watcher)
{
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setStyleSheet(QLatin1String(DialogStyles::kLinkPlain));
    label->setOpenExternalLinks(false);
    label->installEventFilter(watcher);
    label->setAttribute(Qt::WA_Hover);
    label->setTextFormat(Qt::AutoText);
    label->setText(LookupTStr(kTestLinkText).toQString());
    label->setEnabled(true);
}

void FollowTestLinkHover(QLabel *label, QEvent *event)
{
    if (event->type() == QEvent::HoverEnter) {
        label->setTextFormat(Qt::RichText);
        label->setText(DialogFrame::LinkLabelText(LookupTStr(kTestLinkText).toQString(), true));
    } else if (event->type() == QEvent::HoverLeave) {
        label->setTextFormat(Qt::AutoText);
        label->setText(LookupTStr(kTestLinkText).toQString());
    }
}

void FillCredentialFields(QLineEdit *userName, QLineEdit *password, const VizoRuze::UserCredentials *stored)
{
    userName->clear();
    password->clear();
    if (!stored)
        return;
    if (!stored->GetUserName().isEmpty())
        userName->setText(stored->GetUserName().Get().toQString());
    if (!stored->GetPassword().isEmpty())
        password->setText(stored->GetPassword().Get().toQString());
}

std::unique_ptr<VizoRuze::UserCredentials> TypedCredentials(const QString &userName, const QString &password)
{
    TString typedUser = TString::fromQString(userName);
    TString typedPassword = TString::fromQString(password);
    return VizoRuze::UserCredentials::MakeUnique(
        VizoRuze::SecureString::Make(typedUser), VizoRuze::SecureString::Make(typedPassword));
}

} // namespace ConnDialogSupport
