/*
 * Lets the user pick a different file for a data source, either in a standalone dialog or as one
 * page of a larger one. Both windows build their widgets in a form's setupUi, show an elided path
 * in a read-only field and open the same chooser through ChooseFile. The full path lives in string
 * members, never in the field, so code that needs it must read those. A choice is only remembered
 * at first; the delegate receives it when the dialog's Save slot or the page's ApplyChanges runs,
 * with ReportEngineErrors deciding whether that counted as stored.
 */
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corui/CorvaneFileDialog.h"
#include "platform/corwidgets/FontRoles.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace ConnDialogSupport;

namespace {

// Keys for LookupTStr, resolved each time a window or the chooser is built. The title belongs to
// the dialog alone; the other two serve both windows.
constexpr uint32_t kEditPathTitle = 998787381;
constexpr uint32_t kDataFileCaption = 1858050105;
constexpr uint32_t kChooserCaption = 1749058586;
// Both windows report a size hint this much lower than their layouts'.
constexpr int kSizeHintReduction = 40;

// Ties a set of file extensions to the list of types the chooser offers for them. The groups are
// searched in order and the first match wins, so an extension should appear in one group only.
struct FileChoiceGroup
{
    // Lower case and without the dot, because FileChoicesFor strips the dot but does not change
    // case.
    std::vector<const char16_t *> extensions;
    std::vector<int32_t> choices;
};

// Workbooks; text files; statistics files; Access databases; JSON files.
const FileChoiceGroup kFileChoiceGroups[] = {
    {{u"xls", u"xlsb", u"xlsx", u"xlsm"}, {17, 18, 16, 0}},
    {{u"txt", u"csv", u"tsv", u"tab"}, {2, 3, 15, 24, 0}},
    {{u"sav", u"sas7bdat", u"rda", u"rdata"}, {48, 0}},
    {{u"mdb", u"accdb"}, {9, 0}},
    {{u"json"}, {57, 0}},
};

// The field is read-only because it may show a shortened path: text typed or read back here could
// not be trusted to name a file. A new path comes in only through the select button.
QLineEdit *MakePathField(QWidget *parent, int minimumWidth, int maximumWidth)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("m_edtDataFile"));
    field->setReadOnly(true);
    field->setFrame(true);
    field->setMinimumSize(minimumWidth, 23);
    field->setMaximumSize(maximumWidth, 23);
    return field;
}

QPushButton *MakeSelectButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("m_btnSelectFile"));
    button->setMaximumWidth(30);
    button->setText(QStringLiteral("..."));
    return button;
}

// The start path does two jobs: its extension selects the offered file types, and it tells the
// chooser where to begin. Both callers treat an empty result as "nothing chosen" and leave their
// state alone.
TPath ChooseFile(const TString &startPath, QWidget *parent)
{
    const TPath start(startPath);
    return CorvaneFileDialog::GetOpenFilePath(DataSourceEditPathDialog::kFileContext,
        DataSourceEditPathDialog::FileChoicesFor(start), LookupTStr(kChooserCaption), start, parent);
}

} // namespace

// For "sales.xlsx" the extension ".xlsx" becomes "xlsx", which is found in the first group, giving
// {17, 18, 16, 0}. A path without an extension, or with one such as ".XLSX" or ".pdf", matches no
// group and gets the all-files choice alone.
std::vector<int32_t> DataSourceEditPathDialog::FileChoicesFor(const TPath &path)
{
    TString extension = path.Extension();
    if (!extension.empty())
        extension.erase(0, 1);
    for (const FileChoiceGroup &group : kFileChoiceGroups) {
        for (const char16_t *listed : group.extensions) {
            if (extension == listed)
                return group.choices;
        }
    }
    return {CorvaneFileDialog::kAllFiles};
}

void DataSourceEditPathDialog::Form::setupUi(QDialog *dialog)
{
    // Has to come first: it fills the shared head members, such as m_statusFrame and m_contentBox,
    // that the following lines dereference.
    MakeDialogHead(dialog, "DataSourceEditPathDialog", QSize(361, 184), 41, QMargins(9, 0, 9, 0), 103, *this);
    m_statusFrame->setMaximumSize(400, 40);
    m_errorString->setMaximumSize(342, 40);
    m_contentBox->setMinimumSize(359, 103);
    verticalLayout_2 = MakeColumn(m_contentBox, "verticalLayout_2", 18, QMargins(9, 18, 18, 18));
    m_selectionGroup = DialogFrame::MakeGroupBox(m_contentBox, "m_selectionGroup", QRect());
    m_selectionGroup->setFixedSize(332, 26);
    // The caption and field share this 291 pixel strip, while the select button is placed by hand
    // to its right. The button starts at 301 and is 30 wide, so it ends at 331, just inside the
    // 332 pixel group; widening one part means moving the others.
    widget = DialogFrame::MakeLayoutWidget(m_selectionGroup, "widget", QRect(1, 1, 291, 25));
    m_dataFileLayout = new QHBoxLayout(widget);
    m_dataFileLayout->setObjectName(QStringLiteral("m_dataFileLayout"));
    m_dataFileLayout->setSpacing(0);
    m_dataFileLayout->setContentsMargins(0, 0, 1, 0);
    m_lblDataFile = MakeNamedLabel(widget, "m_lblDataFile");
    m_lblDataFile->setMinimumSize(10, 23);
    m_lblDataFile->setMaximumSize(100, 23);
    m_dataFileLayout->addWidget(m_lblDataFile);
    m_dataFileLayout->addItem(new QSpacerItem(6, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The field gets what the caption leaves: with a 60 pixel caption, 291 - 1 (margin) - 60 - 6
    // (spacer) = 224 pixels.
    m_edtDataFile = MakePathField(widget, 100, 240);
    m_dataFileLayout->addWidget(m_edtDataFile);
    m_btnSelectFile = MakeSelectButton(m_selectionGroup);
    m_btnSelectFile->setGeometry(QRect(301, 1, 30, 23));
    verticalLayout_2->addWidget(m_selectionGroup);
    m_buttonBox = new QDialogButtonBox(m_contentBox);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    m_buttonBox->setFixedHeight(23);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    verticalLayout_2->addWidget(m_buttonBox);
    m_lblDataFile->setBuddy(m_edtDataFile);
    // Qt would otherwise postpone the layout until the dialog shows; the constructor needs real
    // geometry earlier.
    verticalLayout_2->activate();

    dialog->setWindowTitle(QCoreApplication::translate("DataSourceEditPathDialog", "Corvane Online Sync Client"));
    m_quitButton->setText(QString());
    // Only slots named in the on_object_signal pattern are connected here. The two slots of this
    // dialog don't follow it, so the constructor connects them explicitly.
    QMetaObject::connectSlotsByName(dialog);
}

DataSourceEditPathDialog::DataSourceEditPathDialog(
    const VizoRuze::DataSourceItem *item, const TString &errorText, DataSourceConnActions *delegate, QWidget *parent)
    : DialogFrame(parent, nullptr, Deactivation::Stays)
    , m_item(item)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
{
    // Checked before anything else, as the path lookups below call the delegate without a test.
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    m_ui->m_title->setText(LookupTStr(kEditPathTitle).toQString());
    m_ui->m_lblDataFile->setText(LookupTStr(kDataFileCaption).toQString());
    // Laid out with the caption, which narrows the path's field, so that the path is elided to the
    // field's width before the dialog shows.
    m_ui->m_dataFileLayout->activate();

    // A null item is tolerated and gives an empty URI.
    const TString uri = m_item ? m_item->m_uri : TString();
    // An empty scope means the path belongs to the data source as a whole; otherwise it belongs to
    // one connection inside it. Saving makes the same distinction.
    const VizoRuze::DataConnectionID scope = FirstFederatedConnection(m_item);
    if (scope.IsEmpty()) {
        m_currentPath = m_delegate->GetDataSourceFilePath(uri).String();
    } else {
        TPath path = m_delegate->GetConnectionFilePath(uri, scope);
        // With no path stored for the connection, the one in the definition is used: a directory
        // of "D:/data" and a filename of "sales.csv" give sales.csv inside D:/data.
        if (path.IsEmpty()) {
            const AttributeMap &attributes = m_item->m_definition->GetConnections().front()->GetAttributes();
            path = TPath(LookupString(attributes, DataConnectionAttrs::attrDirectory)) /
                TPath(LookupString(attributes, DataConnectionAttrs::attrFilename));
        }
        m_currentPath = path.String();
    }
    ShowElidedPath(m_ui->m_edtDataFile, m_currentPath);

    m_ui->m_quitButton->setIcon(TIcon(QtCorResourceId{kCloseIcon}));
    connect(m_ui->m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->m_quitButton, &QPushButton::clicked, this, &QDialog::reject);
    // Save does not close the dialog by itself; the slot calls accept only after the path was
    // stored.
    connect(m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &DataSourceEditPathDialog::OnBtnClicked_SaveFile);
    connect(m_ui->m_btnSelectFile, &QPushButton::clicked, this, &DataSourceEditPathDialog::OnBtnClicked_SelectFile);
    setWindowFlags(kInPlacePopupFlags);
    // Keeps the button from storing m_newPath while it is still empty.
    m_ui->m_buttonBox->button(QDialogButtonBox::Save)->setEnabled(false);
    DropThemeIcons(m_ui->m_buttonBox);

    StyleDialogHead(*m_ui);
    m_ui->m_title->setStyleSheet(QLatin1String(DialogStyles::kText));
    m_ui->m_lblDataFile->setStyleSheet(QLatin1String(DialogStyles::kText));
    m_ui->m_edtDataFile->setStyleSheet(QLatin1String(DialogStyles::kLineEdit));
    m_ui->m_selectionGroup->setStyleSheet(QLatin1String(kBorderlessGroupBox));
    // Needs the finished form, since collapsing reads the heights of the band and the dialog.
    if (!ShowErrorBand(m_ui->m_errorString, errorText))
        CollapseStatusArea();
}

// The form holds plain pointers to widgets owned by their Qt parents, so releasing it does not
// delete them.
DataSourceEditPathDialog::~DataSourceEditPathDialog() = default;

// Gives the band's height back when there is no error. Moving the top edge keeps the bottom, so
// the box first grows and is then capped. A box from y 81 to 183 with a 40 pixel band becomes 144
// tall, then 104. The height must be read before hiding, and the method is meant to run once, as
// each call shortens the dialog again.
void DataSourceEditPathDialog::CollapseStatusArea()
{
    const int bandHeight = m_ui->m_statusGroup->height();
    m_ui->m_statusGroup->hide();
    QRect content = m_ui->m_contentBox->geometry();
    content.setTop(bandHeight);
    m_ui->m_contentBox->setGeometry(content);
    // Kept at its own height, so that the buttons at its foot stay inside the shorter dialog.
    m_ui->m_contentBox->setMaximumSize(content.width(), content.height() - bandHeight);
    setMaximumSize(width(), height() - bandHeight);
}

QSize DataSourceEditPathDialog::sizeHint() const
{
    // The form places its frame without a layout of the dialog's own: then the dialog's size is
    // what its layout would give.
    const QSize base = DialogFrame::sizeHint();
    // An invalid hint has negative dimensions, so subtracting from it would be meaningless. From a
    // size of 361 x 184 the result is 361 x 144.
    const QSize hint = base.isValid() ? base : size();
    return QSize(hint.width(), hint.height() - kSizeHintReduction);
}

void DataSourceEditPathDialog::ShowDialog()
{
    ShowInPlace();
}

// The chooser starts from the path in use, even after an earlier pick. Cancelling keeps that pick
// and leaves Save as it was.
void DataSourceEditPathDialog::OnBtnClicked_SelectFile()
{
    const TPath chosen = ChooseFile(m_currentPath, this);
    if (chosen.IsEmpty())
        return;
    m_newPath = chosen.String();
    ShowElidedPath(m_ui->m_edtDataFile, m_newPath);
    m_ui->m_buttonBox->button(QDialogButtonBox::Save)->setEnabled(true);
}

void DataSourceEditPathDialog::OnBtnClicked_SaveFile()
{
    if (!m_delegate)
        return;
    const TString uri = m_item ? m_item->m_uri : TString();
    // Worked out as in the constructor, so the new path is stored at the level the old one was
    // read from.
    const VizoRuze::DataConnectionID scope = FirstFederatedConnection(m_item);
    const bool stored = ReportEngineErrors(this, [&] {
        if (scope.IsEmpty())
            m_delegate->SetDataSourceFilePath(uri, m_newPath);
        else
            m_delegate->SetConnectionFilePath(uri, scope, m_newPath);
    });
    // After a failure the dialog stays open with the choice intact, so the user can retry or pick
    // another file.
    if (stored)
        accept();
}

void DataSourceEditPathWidget::Form::setupUi(QWidget *widget)
{
    MakePageHead(widget, "DataSourceEditPathWidget", 305, 6, *this);
    m_overallGroupBox->setMinimumSize(306, 144);
    m_overallGroupBox->setMaximumHeight(165);
    m_statusGroup->setFixedSize(305, 40);
    m_contentBox->setMinimumSize(304, 113);
    m_contentBox->setMaximumHeight(154);
    m_lblDataFile = MakeNamedLabel(m_contentBox, "m_lblDataFile");
    m_lblDataFile->setMinimumHeight(23);
    verticalLayout_2->addWidget(m_lblDataFile);
    m_selectionGroup = DialogFrame::MakeGroupBox(m_contentBox, "m_selectionGroup", QRect());
    m_selectionGroup->setMinimumSize(282, 26);
    m_selectionGroup->setMaximumSize(312, 26);
    horizontalLayout = new QHBoxLayout(m_selectionGroup);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Unlike in the dialog, a layout places the button too, so the row follows the page's width.
    // In a 282 pixel group with a 30 pixel button, the field gets 282 - 5 - 30 = 247.
    m_edtDataFile = MakePathField(m_selectionGroup, 80, 250);
    horizontalLayout->addWidget(m_edtDataFile);
    m_btnSelectFile = MakeSelectButton(m_selectionGroup);
    horizontalLayout->addWidget(m_btnSelectFile);
    verticalLayout_2->addWidget(m_selectionGroup);
    m_lblDataFile->setBuddy(m_edtDataFile);
    // Comes last, once the caption and the row are in the page's column.
    LayOutPage(widget, *this);
}

// The current path initialises both path members; their being equal is what marks the page as
// unchanged. The caller supplies the path, so nothing is looked up here.
DataSourceEditPathWidget::DataSourceEditPathWidget(const TString &dataSourceUri,
    const VizoRuze::DataConnectionID &connectionId, const TString &connectionTypeCaption, const TString &currentPath,
    const TString &errorText, DataSourceConnActions *delegate, QWidget *parent)
    : QWidget(parent)
    , m_dataSourceUri(dataSourceUri)
    , m_connectionId(connectionId)
    , m_initialPath(currentPath)
    , m_selectedPath(currentPath)
    , m_ui(std::make_unique<Form>())
    , m_delegate(delegate)
{
    ConnDialogSupport::RequireDelegate(delegate, __FILE__, __LINE__);
    m_ui->setupUi(this);
    connect(m_ui->m_btnSelectFile, &QPushButton::clicked, this, &DataSourceEditPathWidget::OnBtnClicked_SelectFile);
    setWindowFlags(DialogFrame::kInPlacePopupFlags);
    m_ui->m_lblConnDescription->setFont(CorWidgetUtil::GetFont(kHeadingFont, true, this));
    m_ui->m_lblConnDescription->setText(connectionTypeCaption.toQString());
    m_ui->m_errorString->setFont(UnificationFontUtil::GetFont(5, 0, this));
    m_ui->m_lblDataFile->setFont(UnificationFontUtil::GetFont(3, 0, this));
    m_ui->m_lblDataFile->setText(LookupTStr(kDataFileCaption).toQString());
    m_ui->m_edtDataFile->setFont(UnificationFontUtil::GetFont(4, 0, this));
    // The path's row has a layout of its own, which the page's leaves until the page shows.
    m_ui->horizontalLayout->activate();
    ShowElidedPath(m_ui->m_edtDataFile, m_initialPath);

    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    m_ui->m_contentBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteArea));
    m_ui->m_edtDataFile->setStyleSheet(QStringLiteral("border: 0px;"));
    m_ui->m_selectionGroup->setStyleSheet(QStringLiteral("QGroupBox { border: 0px; }"));
    m_ui->m_frame->setStyleSheet(QStringLiteral("QGroupBox { border: 0px; }"));
    m_ui->m_statusFrame->setStyleSheet(QLatin1String(kErrorBandStyle));

    // The constructor ends here when there is no error, so set-up needed by every page belongs
    // above this point.
    if (errorText.empty()) {
        m_ui->m_statusGroup->hide();
        return;
    }
    m_ui->m_errorString->setStyleSheet(
        QStringLiteral(" padding: 1px; QToolTip { border: 0px solid #B2B2B2; background-color: white; color: black}"));
    ShowErrorText(m_ui->m_errorString, errorText);
}

DataSourceEditPathWidget::~DataSourceEditPathWidget() = default;

QSize DataSourceEditPathWidget::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return QSize(hint.width(), hint.height() - kSizeHintReduction);
}

// Only remembers the choice; m_initialPath stays as it was, both as the chooser's start and for
// the comparison in ApplyChanges.
void DataSourceEditPathWidget::OnBtnClicked_SelectFile()
{
    const TPath chosen = ChooseFile(m_initialPath, this);
    if (chosen.IsEmpty())
        return;
    m_selectedPath = chosen.String();
    ShowElidedPath(m_ui->m_edtDataFile, m_selectedPath);
}

// False covers both "nothing to store" and "storing failed", so a caller can't tell them apart by
// the result. Opening with a.csv, picking b.csv and then a.csv again counts as unchanged, and the
// delegate isn't called.
bool DataSourceEditPathWidget::ApplyChanges()
{
    if (!m_delegate || m_selectedPath == m_initialPath)
        return false;
    return ReportEngineErrors(
        this, [&] { m_delegate->SetConnectionFilePath(m_dataSourceUri, m_connectionId, m_selectedPath); });
}

// Callers must ask ProvidesCredentials first, which is false for this page.
std::unique_ptr<VizoRuze::UserCredentials> DataSourceEditPathWidget::GetTypedCredentials()
{
    ThrowLogicException(TString::fromUtf8(__FILE__), __LINE__, TString(u"false"));
}
