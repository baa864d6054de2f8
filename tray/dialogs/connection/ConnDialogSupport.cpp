/*
 * Builds and drives the parts that the connection dialogs and pages share: their heads and status
 * band, fitted texts, test links, engine errors and credential fields. A dialog gets its head at
 * fixed rectangles from MakeDialogHead; a page is built from layouts, starting with MakePageHead
 * and closing with LayOutPage after its own rows are in. Fitted texts go through TextRefitter,
 * which keeps the full text with the widget and cuts it anew when size, style or font changes.
 * Calls handed to ReportEngineErrors have their engine exceptions turned into message boxes and a
 * false result.
 */
#include "tray/dialogs/connection/ConnDialogSupport.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corwidgets/WaitCursor.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/TextFitting.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"
#include "tray/signin/ErrorTexts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace ConnDialogSupport {

namespace {

void ShowEngineError(QWidget *parent, const TString &text)
{
    TMessageBox::Show(parent, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

// Runs a widget's fitting of its text now and again whenever the widget's size, style or font
// changes; a later text replaces the fitting.
class TextRefitter : public QObject
{
public:
    // At most one refitter belongs to a widget. It is the widget's child and dies with it, so a
    // fitting may hold the bare widget pointer. The search uses dynamic_cast because the class has
    // no Q_OBJECT and qobject_cast could not tell it apart.
    static void Fit(QWidget *widget, std::function<void()> fit)
    {
        TextRefitter *refitter = nullptr;
        for (QObject *child : widget->children()) {
            if ((refitter = dynamic_cast<TextRefitter *>(child)))
                break;
        }
        if (!refitter) {
            refitter = new TextRefitter(widget);
            widget->installEventFilter(refitter);
        }
        // Replacing the function is what retires the earlier text; a second refitter beside the
        // first could bring the old text back at the next resize.
        refitter->m_fit = std::move(fit);
        refitter->m_fit();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::StyleChange || type == QEvent::FontChange)
            m_fit();
        return false;
    }

private:
    explicit TextRefitter(QObject *parent) : QObject(parent) { }

    std::function<void()> m_fit;
};

// The box a label draws its text in: its contents less its margin, and less its indent on the
// aligned side, where a label given none that has a frame (the band's padding gives it one) indents
// by half an "x".
QSize LabelTextBox(const QLabel *label)
{
    const int margin = label->margin();
    QRect box = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // A negative indent means automatic. For example, with contents 300 wide, no margin, a frame
    // and an "x" 6 pixels wide, the indent is 6 / 2 - 0 = 3, and a left-aligned text has 297
    // pixels.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth())
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent <= 0)
        return box.size();
    const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (alignment & Qt::AlignLeft)
        box.setLeft(box.left() + indent);
    if (alignment & Qt::AlignRight)
        box.setRight(box.right() - indent);
    if (alignment & Qt::AlignTop)
        box.setTop(box.top() + indent);
    if (alignment & Qt::AlignBottom)
        box.setBottom(box.bottom() - indent);
    return box.size();
}

// The widest text the field shows without scrolling: the edit's text rectangle as its style gives
// it, less the text margins, the 2 pixels the edit keeps on either side and the cursor's pixel.
int FieldTextWidth(const QLineEdit *field)
{
    // The option is filled in by hand because QLineEdit's own initStyleOption is protected. Frame
    // width, sunken and read-only state are set as the edit would set them, since the style may
    // size the text rectangle by them.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    const QRect text = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    // A text rectangle 200 wide without text margins gives 200 - 4 - 1 = 195.
    return text.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// The text fitted to the box. The "..." after the last kept line can take that line past the
// width, and the label then wraps it onto a line below the box: the lines make room for it then.
TString FitToBox(const TString &text, const QSize &box, const QFontMetrics &metrics)
{
    const TString fitted = TextFitting::ElideToBox(text, box.width(), box.height(), metrics);
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, box.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, fitted.toQString());
    if (wrapped.height() <= box.height())
        return fitted;
    // With a box 100 wide and dots 9 wide, the lines are cut to 91, which leaves the added dots
    // their room. This second result is returned without another measurement.
    return TextFitting::ElideToBox(
        text, box.width() - metrics.horizontalAdvance(QStringLiteral("...")), box.height(), metrics);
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

void MakeHeader(QWidget *header, QHBoxLayout *&layout, QLabel *&title, QPushButton *&quitButton)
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
    // The label's parent is the frame, not the group; ShowErrorText relies on that when it adjusts
    // the parent's size to the text.
    errorString = MakeNamedLabel(frame, "m_errorString");
    errorString->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    errorString->setWordWrap(true);
    layout->addWidget(errorString);
}

void MakeDialogHead(QDialog *dialog, const char *objectName, const QSize &size, int headerHeight,
    const QMargins &bandMargins, int contentHeight, DialogFormHead &head)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QLatin1String(objectName));
    const int width = size.width();
    dialog->resize(size);
    dialog->setMinimumWidth(width);
    dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    dialog->setModal(true);
    dialog->setAutoFillBackground(true);
    head.m_frame = DialogFrame::MakeOuterFrame(dialog, QRect(0, 0, width + 1, size.height()));
    head.m_overallGroupBox = DialogFrame::MakeGroupBox(head.m_frame, "m_overallGroupBox", QRect(QPoint(0, 0), size));

    head.m_headerGroup =
        DialogFrame::MakeGroupBox(head.m_overallGroupBox, "m_headerGroup", QRect(0, 0, width, headerHeight));
    MakeHeader(head.m_headerGroup, head.horizontalLayout, head.m_title, head.m_quitButton);

    // Positions are absolute. For a width of 400 the band runs 398 wide from x = 1, one pixel in
    // from either side, and from y = 40 to 80, where the content box begins; headerHeight does not
    // move either of them.
    head.m_statusGroup =
        DialogFrame::MakeGroupBox(head.m_overallGroupBox, "m_statusGroup", QRect(1, 40, width - 2, 40));
    head.m_statusGroup->setMinimumHeight(25);
    head.m_statusGroup->setMaximumHeight(160);
    MakeStatusBand(head.m_statusGroup, bandMargins, 9, head.m_statusFrame, head.verticalLayout, head.m_errorString);

    head.m_contentBox =
        DialogFrame::MakeGroupBox(head.m_overallGroupBox, "m_contentBox", QRect(0, 80, width, contentHeight));
}

void MakePageHead(QWidget *page, const char *objectName, int minimumWidth, int bandSpacing, PageFormHead &head)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QLatin1String(objectName));
    page->setMinimumWidth(minimumWidth);
    page->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    head.m_overallGroupBox = MakePageFrame(page, head.m_frame);
    head.verticalLayout_3 = MakeColumn(head.m_overallGroupBox, "verticalLayout_3", 0, QMargins(0, 0, 0, 0));

    head.m_statusGroup = DialogFrame::MakeGroupBox(head.m_overallGroupBox, "m_statusGroup", QRect());
    MakeStatusBand(head.m_statusGroup, QMargins(9, 0, 9, 0), bandSpacing, head.m_statusFrame, head.verticalLayout,
        head.m_errorString);
    head.m_errorString->setMinimumSize(287, 40);
    // Equal minimum and maximum heights pin the label at 40 pixels, so a longer error is cut
    // unless the caller raises the limit, for instance by what ErrorTextGrowth returns.
    head.m_errorString->setMaximumSize(342, 40);
    head.verticalLayout_3->addWidget(head.m_statusGroup);

    head.m_contentBox = DialogFrame::MakeGroupBox(head.m_overallGroupBox, "m_contentBox", QRect());
    head.verticalLayout_2 = MakeColumn(head.m_contentBox, "verticalLayout_2", 5, QMargins(9, 5, 9, 9));
    head.verticalLayout_2->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));
    head.m_lblConnDescription = MakeNamedLabel(head.m_contentBox, "m_lblConnDescription");
    head.m_lblConnDescription->setMinimumHeight(28);
    head.verticalLayout_2->addWidget(head.m_lblConnDescription);
    head.verticalLayout_2->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

// Call this once, after the page's own rows have been added to verticalLayout_2: the expanding
// spacer must come last to push them to the top. connectSlotsByName finds children by object name,
// so it has to run when all of them exist.
void LayOutPage(QWidget *page, const PageFormHead &head)
{
    head.verticalLayout_2->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    head.verticalLayout_3->addWidget(head.m_contentBox);
    page->resize(page->sizeHint());
    page->layout()->activate();
    QMetaObject::connectSlotsByName(page);
}

void StyleDialogHead(const DialogFormHead &head)
{
    // A sheet without a selector also reaches the widgets inside, so the content box needs its own
    // white one over the grey.
    head.m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kGreySurround));
    head.m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    // The selector in this sheet is QGroupBox, so it borders the group boxes inside the frame and
    // not the frame itself.
    head.m_frame->setStyleSheet(QLatin1String(DialogStyles::kBorderedFrame));
    head.m_statusFrame->setStyleSheet(QLatin1String(kErrorBandStyle));
}

bool ShowErrorBand(QLabel *errorString, const TString &errorText)
{
    if (errorText.empty())
        return false;
    // Style before text, because the sheet can change the font and padding that the fitting
    // measures.
    errorString->setStyleSheet(QLatin1String(kErrorLabelStyle));
    ShowErrorText(errorString, errorText);
    return true;
}

VizoRuze::DataConnectionID FirstFederatedConnection(const VizoRuze::DataSourceItem *item)
{
    // The tests run left to right and stop at the first failure, so no null pointer is followed. A
    // missing, non-federated or connectionless source gives the same default ID, so callers cannot
    // tell these cases apart.
    if (!item || !item->m_definition || !item->m_definition->IsFederated())
        return VizoRuze::DataConnectionID();
    const auto &connections = item->m_definition->GetConnections();
    return connections.empty() ? VizoRuze::DataConnectionID() : connections.front()->GetConnectionId();
}

void RequireDelegate(const void *delegate, const char *sourceFile, int line)
{
    if (!delegate)
        ThrowLogicException(TString::fromUtf8(sourceFile), line, TString(u"delegate cannot be NULL"));
}

// True says that the call came back without an engine exception, not that its work succeeded.
// Other exception types pass through to the caller.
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

bool RunConnectionTest(QWidget *parent, DataSourceConnActions &actions, const std::function<bool()> &test)
{
    WaitCursor waitCursor;
    bool succeeded = false;
    // An engine exception has already had its box, so the function leaves without showing a second
    // one. A test that merely returns false goes on to the failure text, followed by a blank line
    // and the refusal if there is one.
    if (!ReportEngineErrors(parent, [&] { succeeded = test(); }))
        return false;
    TString text = LookupTStr(succeeded ? kTestSucceededText : kTestFailedText);
    if (!succeeded) {
        // As the detail dialog shows a refresh's: the failure alone does not say what to change.
        const TString refusal = actions.GetConnectionTestRefusal();
        if (!refusal.empty())
            text += u"\n\n" + refusal;
    }
    TMessageBox::Show(parent, text, succeeded ? QMessageBox::Information : QMessageBox::Critical, QMessageBox::Ok,
        QMessageBox::NoButton, Qt::WindowModal);
    return succeeded;
}

void ShowElided(QLabel *label, const QString &text)
{
    // Empty text changes nothing: an earlier text stays, and so does its fitting.
    if (text.isEmpty())
        return;
    TextRefitter::Fit(label, [label, text] {
        // Cut from the captured full text, not from what the label shows, so a label that grows
        // wider gets its words back.
        const QString elided = label->fontMetrics().elidedText(text, Qt::ElideRight, LabelTextBox(label).width());
        label->setText(elided);
        label->setToolTip(elided == text ? QString() : text);
    });
}

void ShowErrorText(QLabel *label, const TString &text)
{
    if (text.empty())
        return;
    TextRefitter::Fit(label, [label, text] {
        const TString fitted = FitToBox(text, LabelTextBox(label), label->fontMetrics());
        label->setText(fitted.toQString());
        // Line breaks come back as blanks, so a text of two short lines is shown joined on one and
        // gets a tool tip even though nothing was cut.
        label->setToolTip(fitted == text ? QString() : TextFitting::WrapToolTip(text, kErrorToolTipWidth).toQString());
    });
    // The frame takes its size from the new text; if that resizes the label, the refitter fits the
    // text again.
    if (QWidget *frame = label->parentWidget())
        frame->adjustSize();
}

int ErrorTextGrowth(QLabel *label, const TString &text, int maxLines)
{
    if (text.empty())
        return 0;
    // The style's padding counts from here on.
    label->ensurePolished();
    const QSize box = LabelTextBox(label);
    // Everything in the label's height that is not text, such as padding and margin; the label
    // must have its real width and height by now.
    const int chrome = label->height() - box.height();
    const QFontMetrics metrics = label->fontMetrics();
    const int lineSpacing = std::max(1, metrics.lineSpacing());
    const int needed =
        metrics.boundingRect(QRect(0, 0, box.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text.toQString()).height();
    // Whole lines, as the fitting counts them.
    const int lines = std::min((needed + lineSpacing - 1) / lineSpacing, maxLines);
    // With a line spacing of 15, a needed height of 50, chrome of 10 and a maximum height of 40,
    // (50 + 14) / 15 gives 4 lines and 4 * 15 + 10 - 40 = 30 more pixels; with maxLines 3 it is
    // 15. A label without a set maximum height has Qt's huge default, so the answer is 0.
    return std::max(0, lines * lineSpacing + chrome - label->maximumHeight());
}

void ShowElidedPath(QLineEdit *field, const TString &path)
{
    if (path.empty())
        return;
    // From here on the field may hold a shortened text, so the path must not be read back from it.
    TextRefitter::Fit(field, [field, full = path.toQString()] {
        const QString elided = field->fontMetrics().elidedText(full, Qt::ElideRight, FieldTextWidth(field));
        field->setText(elided);
        // The field shows the path from its start, not scrolled to its end.
        field->setCursorPosition(0);
        field->setToolTip(elided == full ? QString() : full);
    });
}

void DropThemeIcons(QDialogButtonBox *box)
{
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
}

// Starts the label as plain text, without an anchor. The watcher must pass the label's events to
// FollowTestLinkHover, which puts the anchor in while the pointer is over the label; only then can
// a click raise linkActivated.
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
    // Cleared first, so nothing from an earlier connection remains when the stored credentials are
    // null or one half is empty.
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
    // Empty input is not refused here; a caller that needs both values has to check them first.
    TString typedUser = TString::fromQString(userName);
    TString typedPassword = TString::fromQString(password);
    return VizoRuze::UserCredentials::MakeUnique(
        VizoRuze::SecureString::Make(typedUser), VizoRuze::SecureString::Make(typedPassword));
}

} // namespace ConnDialogSupport
