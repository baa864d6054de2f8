/*
 * Shows a small pop-up by the tray saying that the service cannot be reached, with a link to try
 * again and a menu to quit. The constructor lets Form::setupUi build the widgets at fixed
 * positions, then puts in the looked-up texts, the icon, the menu and the styles. ShowDialog
 * places and shows it, and a click on the link ends it through OnTryAgainClicked. No connection is
 * tried here; the dialog reports the user's choice only through being accepted or rejected.
 */
#include "tray/signin/DataSyncServerLostDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/signin/DataSyncServerLostDialogForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// The first id names a picture and goes into a TIcon; the other three name texts and go to
// LookupTStr.
constexpr uint32_t kWarningIcon = 646275932;
constexpr uint32_t kCannotConnectText = 39881734;
constexpr uint32_t kCheckConnectionText = 1725134186;
constexpr uint32_t kTryAgainText = 1924689142;

} // namespace

// Places the parts by rectangles that have to fit each other. The outer box is one pixel smaller
// than the frame, 361 by 111 inside 362 by 112. The title strip ends at 1 + 29 = 30, where the
// content box begins, and that box ends at 30 + 81 = 111, the height of the outer box.
void DataSyncServerLostDialog::Form::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DataSyncServerLostDialog"));
    dialog->resize(362, 112);
    dialog->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    dialog->setMinimumSize(362, 0);
    dialog->setBaseSize(367, 0);
    dialog->setPalette(DialogFrame::WhitePalette(dialog->palette()));
    dialog->setFont(QFont(QStringLiteral("Verdana")));
    // Not modal (the form's is), as the other tray pop-ups: the tray icon takes clicks meanwhile.
    dialog->setModal(false);
    dialog->setAutoFillBackground(true);
    m_frame = MakeOuterFrame(dialog, QRect(0, 0, 362, 112));
    m_overallGroupBox = MakeGroupBox(m_frame, "m_overallGroupBox", QRect(0, 0, 361, 111));
    m_overallGroupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_overallGroupBox->setMinimumHeight(91);
    m_overallGroupBox->setMaximumHeight(161);
    layoutWidget = MakeLayoutWidget(m_overallGroupBox, "layoutWidget", QRect(10, 1, 341, 29));
    horizontalLayout = new QHBoxLayout(layoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(layoutWidget);
    m_title->setObjectName(QStringLiteral("m_title"));
    QFont titleFont(QStringLiteral("Verdana"), 8);
    titleFont.setWeight(QFont::Normal);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    horizontalLayout->addWidget(m_title);
    m_menu = new QPushButton(layoutWidget);
    m_menu->setObjectName(QStringLiteral("m_menu"));
    m_menu->setFixedSize(38, 23);
    // The picture at the size the sign-in dialog and the list window give it.
    m_menu->setIconSize(QSize(32, 16));
    m_menu->setFlat(true);
    horizontalLayout->addWidget(m_menu);

    m_contentBox = MakeGroupBox(m_overallGroupBox, "m_contentBox", QRect(0, 30, 362, 81));
    m_contentBox->setEnabled(true);
    layoutWidget2 = MakeLayoutWidget(m_contentBox, "layoutWidget2", QRect(11, 20, 341, 25));
    horizontalLayout_2 = new QHBoxLayout(layoutWidget2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_warningIcon = new QPushButton(layoutWidget2);
    m_warningIcon->setObjectName(QStringLiteral("m_warningIcon"));
    m_warningIcon->setFixedSize(23, 23);
    // This push button only carries the picture. Buttons in a QDialog are auto-default unless told
    // otherwise, so without this line Enter could press it.
    m_warningIcon->setAutoDefault(false);
    m_warningIcon->setFlat(true);
    horizontalLayout_2->addWidget(m_warningIcon);
    m_cannotConnectLabel = new QLabel(layoutWidget2);
    m_cannotConnectLabel->setObjectName(QStringLiteral("m_cannotConnectLabel"));
    m_cannotConnectLabel->setMinimumHeight(23);
    horizontalLayout_2->addWidget(m_cannotConnectLabel);
    // Takes the width left over, which keeps the icon and its message together at the left.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);

    // This row starts at 40, five pixels above the end of the icon's row (20 + 25 = 45). Moving
    // either row means checking the other.
    layoutWidget3 = MakeLayoutWidget(m_contentBox, "layoutWidget3", QRect(10, 40, 341, 25));
    horizontalLayout_3 = new QHBoxLayout(layoutWidget3);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // The hint and the link are two sentences of one line: a space's width between them.
    horizontalLayout_3->setSpacing(4);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    // The width is the icon's 23 plus the 6 of spacing beside it, so the hint begins under the
    // message of the row above and not under the icon. It is fixed so that the indent does not
    // grow.
    horizontalSpacer_2 = new QSpacerItem(29, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    m_checkConnectionLabel = new QLabel(layoutWidget3);
    m_checkConnectionLabel->setObjectName(QStringLiteral("m_checkConnectionLabel"));
    m_checkConnectionLabel->setMinimumHeight(23);
    horizontalLayout_3->addWidget(m_checkConnectionLabel);
    m_tryAgainLabel = new QLabel(layoutWidget3);
    m_tryAgainLabel->setObjectName(QStringLiteral("m_tryAgainLabel"));
    horizontalLayout_3->addWidget(m_tryAgainLabel);
    horizontalSpacer_3 = new QSpacerItem(28, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);

    // The window title and the heading keep these texts; the constructor replaces those of the
    // message, the hint and the link.
    dialog->setWindowTitle(QCoreApplication::translate("DataSyncServerLostDialog", "Corvane Online Sync Client"));
    m_title->setText(QCoreApplication::translate("DataSyncServerLostDialog", "Corvane Online"));
    m_menu->setText(QString());
    m_warningIcon->setText(QString());
    m_cannotConnectLabel->setText(QCoreApplication::translate("DataSyncServerLostDialog", "Cannot connect"));
    m_checkConnectionLabel->setText(QCoreApplication::translate("DataSyncServerLostDialog", "Check the connection"));
    m_tryAgainLabel->setText(QCoreApplication::translate("DataSyncServerLostDialog", "Try again"));
    QMetaObject::connectSlotsByName(dialog);
}

DataSyncServerLostDialog::DataSyncServerLostDialog(IDataSyncLoginDelegate *loginDelegate, QWidget *parent)
    : DialogFrame(parent, loginDelegate, Deactivation::Rejects), m_ui(std::make_unique<Form>())
{
    RequireDelegate(loginDelegate, __FILE__, __LINE__, u"loginDelegate cannot be NULL");
    // Has to precede the lines below, which use pointers that are null until setupUi has run.
    m_ui->setupUi(this);

    // Set while the dialog is still hidden, since changing the flags of a visible window makes Qt
    // hide it.
    setWindowFlags(kTrayPopupFlags);
    m_quitAction = MakeMenuAction(kQuitText, &DialogFrame::OnQuitAction);
    // The header menu button of the other pop-ups: no arrow, the hover picture under the pointer.
    m_headerMenu = InstallHeaderMenu(m_ui->m_menu, {m_quitAction}, true);
    m_ui->m_warningIcon->setIcon(TIcon(QtCorResourceId{kWarningIcon}));
    m_ui->m_cannotConnectLabel->setText(LookupTStr(kCannotConnectText).toQString());
    m_ui->m_checkConnectionLabel->setText(LookupTStr(kCheckConnectionText).toQString());
    // The label emits linkActivated only for an anchor in its text. The plain text from setupUi
    // has none; the link's wording is handed over in the call that follows.
    connect(m_ui->m_tryAgainLabel, &QLabel::linkActivated, this, &DataSyncServerLostDialog::OnTryAgainClicked);
    // In the links' colour of every other window, not the palette's blue.
    InstallLinkLabel(m_ui->m_tryAgainLabel, LookupTStr(kTryAgainText).toQString(), true);

    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kGreySurround));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    // The labels get their sheet directly, and a widget's own sheet wins over those inherited from
    // the boxes and the frame around it.
    for (QLabel *label :
        {m_ui->m_title, m_ui->m_cannotConnectLabel, m_ui->m_checkConnectionLabel, m_ui->m_tryAgainLabel})
        label->setStyleSheet(QLatin1String(DialogStyles::kText));
    m_ui->m_frame->setStyleSheet(QLatin1String(DialogStyles::kBorderedFrame));
}

// Defined here rather than in the class header because the unique_ptr can delete a Form only where
// the type is complete.
DataSyncServerLostDialog::~DataSyncServerLostDialog() = default;

void DataSyncServerLostDialog::ShowDialog()
{
    ShowNextToTray();
}

// Starts no new attempt itself. accept() hides the pop-up and emits accepted, which is how a wish
// to retry differs from a click elsewhere, where the dialog is rejected.
void DataSyncServerLostDialog::OnTryAgainClicked()
{
    accept();
}
