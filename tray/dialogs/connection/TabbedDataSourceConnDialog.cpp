/*
 * Puts the connection pages of one data source behind a vertical list of tabs, with Save and test
 * controls shared by all of them. The model feeds the list, the delegate paints it, and
 * TabbedWidget keeps the list's current row and the stack's current page at the same number.
 * TabbedWidget only emits signals; TabbedDataSourceConnDialog answers them by going through the
 * record list it was given. That list is borrowed and a tab's row is used as an index into it, so
 * it must stay alive and keep its order while the dialog is in use.
 */
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corwidgets/FontRoles.h"
#include "platform/corwidgets/TIcon.h"
#include "platform/corwidgets/UnificationStyle.h"
#include "sync/hosted/UserCredentials.h"
#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace ConnDialogSupport;

namespace {

constexpr uint32_t kTabbedTitle = 404840254;
constexpr char kTabbedGroupBoxStyle[] = "QGroupBox { border: 0px; background-color: #FFFFFF; }";

// Saves the painter's state and gives it back on every way out.
class TabPainterState
{
public:
    explicit TabPainterState(QPainter *painter) : m_painter(painter) { m_painter->save(); }
    ~TabPainterState() { m_painter->restore(); }
    TabPainterState(const TabPainterState &) = delete;
    TabPainterState &operator=(const TabPainterState &) = delete;

private:
    QPainter *m_painter;
};

} // namespace

// Stores a copy, so a later change to the caller's record, such as its error flag, does not reach
// the tab. The row is announced before the list grows, as Qt's models require; with two tabs
// present, the new one is row 2.
void TabbedAuthenticationTabModel::AddTab(const DataSourceConnWidget &record)
{
    const int row = static_cast<int>(m_tabInfoList.size());
    beginInsertRows(QModelIndex(), row, row);
    m_tabInfoList.push_back(record);
    endInsertRows();
}

// The list is flat: an existing item has no children, so a valid parent gets 0.
int TabbedAuthenticationTabModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tabInfoList.size());
}

// The row is checked before the role is looked at, so a bad index raises even for a role that
// would only get an empty answer. With two tabs, rows 0 and 1 are valid and row 2 raises.
QVariant TabbedAuthenticationTabModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0)
        ThrowLogicException(TString::fromUtf8(__FILE__), __LINE__, TString(u"row >= 0"));
    if (row >= static_cast<int>(m_tabInfoList.size()))
        ThrowLogicException(
            TString::fromUtf8(__FILE__), __LINE__, TString(u"row < static_cast<int>(m_tabInfoList.size())"));
    const DataSourceConnWidget &record = m_tabInfoList[static_cast<size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
        return record.m_connectionTypeCaption.toQString();
    case Qt::DecorationRole:
        // paint reads this value back as a TIcon, so the type stored here and the one asked for
        // there have to stay the same.
        return record.m_noError ? QVariant() : QVariant::fromValue(TIcon(QtCorResourceId{kErrorIcon}));
    case kSubtitleRole:
        return record.m_connectionId.GetCaption().toQString();
    default:
        return QVariant();
    }
}

// Picks title and subtitle so that tabs can be told apart. For rows with types A, A, B and
// captions x, y, z the results are (x, A), (y, A) and (B, z): a type that occurs once is a good
// title, a repeated one is not. A shared type without a caption still stays on top, since the
// title would otherwise be empty.
std::pair<QString, QString> TabbedAuthenticationWidgetTabDelegate::TabTexts(const QModelIndex &index)
{
    const QString type = index.data(Qt::DisplayRole).toString();
    const QString caption = index.data(TabbedAuthenticationTabModel::kSubtitleRole).toString();
    const QAbstractItemModel *model = index.model();
    bool shared = false;
    // Compares with every other row and stops at the first match. It runs again on each paint, so
    // a tab added later also changes the titles of earlier ones.
    for (int row = 0; model && !shared && row < model->rowCount(); ++row)
        shared = row != index.row() && model->index(row, 0).data(Qt::DisplayRole).toString() == type;
    if (shared && !caption.isEmpty())
        return {caption, type};
    return {type, caption};
}

QSize TabbedAuthenticationWidgetTabDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(150, 80);
}

void TabbedAuthenticationWidgetTabDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Must be a named object: it restores the pen and font when paint ends, so they do not leak
    // into the next row.
    const TabPainterState state(painter);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The palette roles come in pairs, Window with WindowText and Base with Text; change one of a
    // pair and the text may no longer stand out.
    const QColor background = option.palette.color(selected ? QPalette::Window : QPalette::Base);
    const QColor text = option.palette.color(selected ? QPalette::WindowText : QPalette::Text);
    painter->fillRect(option.rect, QBrush(background, Qt::SolidPattern));

    const QFont titleFont = UnificationFontUtil::GetFont(3, 0, painter->device());
    const QFont subtitleFont = UnificationFontUtil::GetFont(4, 0, painter->device());
    // A tab without an error yields an empty variant, which converts to a default-constructed
    // TIcon.
    const TIcon icon = index.data(Qt::DecorationRole).value<TIcon>();
    const QSize iconSize = icon.isNull() ? QSize(0, 0) : icon.Size();
    const QRect &area = option.rect;
    // Placed from the right edge inwards with a margin of 8, and centred vertically. In a row 150
    // wide starting at x 0, an icon 16 wide begins at 150 - 8 - 16 = 126.
    const QRect iconRect(area.x() + area.width() - 8 - iconSize.width(),
        area.y() + (area.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    // The width left between the margin of 16 and the icon, less a gap of 2. With the icon at 126
    // this is 126 - 16 - 2 = 108; without an icon it is 142 - 16 - 2 = 124.
    const int textWidth = iconRect.left() - 16 - 2 - area.x();
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres both lines and the gap of 2 as one block. In a row 80 high, with line heights of 20
    // and 16, the title starts at (80 - 38) / 2 = 21 and the subtitle at 21 + 2 + 20 = 43.
    const int top = area.y() + (area.height() - (2 + titleHeight + subtitleHeight)) / 2;
    const QRect titleRect(area.x() + 16, top, textWidth, titleHeight);
    const QRect subtitleRect(area.x() + 16, top + 2 + titleHeight, textWidth, subtitleHeight);
    // Cut in the middle: connections of one data source often share the start of their names
    // (the server's), and the end tells them apart.
    const auto [titleText, subtitleText] = TabTexts(index);
    // Each text is measured with the font it is later drawn in; using another one would make the
    // cut miss the available width.
    const QString title = QFontMetrics(titleFont).elidedText(titleText, Qt::ElideMiddle, titleRect.width());
    const QString subtitle = QFontMetrics(subtitleFont).elidedText(subtitleText, Qt::ElideMiddle, subtitleRect.width());

    if (!icon.isNull()) {
        const bool onWidget = painter->device() && painter->device()->devType() == QInternal::Widget;
        // On a widget the pixmap is requested for that device and size; for any other paint device
        // the icon's default pixmap is used, and drawPixmap scales it into iconRect.
        const QPixmap pixmap = onWidget ? icon.Pixmap(painter->device(), iconRect.size()) : icon.Pixmap();
        painter->drawPixmap(iconRect, pixmap);
    }
    painter->setPen(text);
    painter->setFont(titleFont);
    painter->drawText(titleRect.bottomLeft(), title);
    painter->setFont(subtitleFont);
    painter->drawText(subtitleRect.bottomLeft(), subtitle);
    // The separator has the same colour as a selected row's background, so it shows only where the
    // two palette colours differ, under rows that are not selected.
    painter->setPen(option.palette.color(QPalette::Window));
    painter->drawLine(area.bottomLeft(), area.bottomRight());
}

// Builds a header above two columns: the tab list on the left, and on the right the stack of pages
// with one button row below it. The button row lies outside the stack, so it stays in place when
// the page changes.
void TabbedWidget::Form::setupUi(QWidget *widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("TabbedWidget"));
    widget->resize(391, 280);
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    widget->setMinimumSize(391, 280);
    widget->setMaximumSize(10000, 10000);
    widget->setAutoFillBackground(true);
    verticalLayout_2 = MakeColumn(widget, "verticalLayout_2", 2, QMargins(1, 1, 1, 1));
    m_headerGroup = DialogFrame::MakeGroupBox(widget, "m_headerGroup", QRect());
    m_headerGroup->setMaximumHeight(35);
    MakeHeader(m_headerGroup, horizontalLayout, m_title, m_quitButton);
    verticalLayout_2->addWidget(m_headerGroup);

    // Has no parent yet; verticalLayout_2 adopts it at the end, after both columns have been
    // added.
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    m_tabs = new QListView(widget);
    m_tabs->setObjectName(QStringLiteral("m_tabs"));
    m_tabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Caps the list, so extra width goes to the pages.
    m_tabs->setMaximumWidth(120);
    m_tabs->setFrameShape(QFrame::NoFrame);
    m_tabs->setLineWidth(0);
    m_tabs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabs->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    m_tabs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabs->setTabKeyNavigation(true);
    m_tabs->setProperty("showDropIndicator", QVariant(false));
    horizontalLayout_2->addWidget(m_tabs);
    m_tabContentBox = DialogFrame::MakeGroupBox(widget, "m_tabContentBox", QRect());
    verticalLayout = MakeColumn(m_tabContentBox, "verticalLayout", -1, QMargins(1, 1, 1, 1));
    m_tabContent = new QStackedWidget(m_tabContentBox);
    m_tabContent->setObjectName(QStringLiteral("m_tabContent"));
    verticalLayout->addWidget(m_tabContent);
    m_buttonGroupBox = DialogFrame::MakeGroupBox(m_tabContentBox, "m_buttonGroupBox", QRect());
    m_buttonGroupBox->setMinimumHeight(23);
    horizontalLayout_3 = new QHBoxLayout(m_buttonGroupBox);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(9, 2, 9, 2);
    m_testConnectionButton = new QLabel(m_buttonGroupBox);
    m_testConnectionButton->setObjectName(QStringLiteral("m_testConnectionButton"));
    m_testConnectionButton->setFixedHeight(23);
    horizontalLayout_3->addWidget(m_testConnectionButton);
    horizontalLayout_3->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_buttonBox = new QDialogButtonBox(m_buttonGroupBox);
    m_buttonBox->setObjectName(QStringLiteral("m_buttonBox"));
    // Save has the accept role, so a click on it makes the box emit accepted, which the
    // constructor forwards as success.
    m_buttonBox->setStandardButtons(QDialogButtonBox::Save);
    horizontalLayout_3->addWidget(m_buttonBox);
    verticalLayout->addWidget(m_buttonGroupBox);
    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    horizontalLayout_2->addWidget(m_tabContentBox);
    verticalLayout_2->addLayout(horizontalLayout_2);

    widget->setWindowTitle(QCoreApplication::translate("TabbedWidget", "Form"));
    QMetaObject::connectSlotsByName(widget);
}

// The model has to be set on the list before the selection signals are connected: setModel gives
// the view a new selection model, and a connection to the earlier one would not hear tab changes.
TabbedWidget::TabbedWidget(const TString &, QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Form>())
{
    m_ui->setupUi(this);
    m_tabDelegate = new TabbedAuthenticationWidgetTabDelegate(this);
    m_tabModel = new TabbedAuthenticationTabModel(this);
    for (QWidget *box : std::initializer_list<QWidget *>{this, m_ui->m_headerGroup, m_ui->m_buttonGroupBox})
        box->setStyleSheet(QLatin1String(kTabbedGroupBoxStyle));
    m_ui->m_tabContentBox->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    m_ui->m_tabs->setStyleSheet(QStringLiteral("border: 0px;"));
    m_ui->m_tabs->setItemDelegate(m_tabDelegate);
    m_ui->m_tabs->setModel(m_tabModel);
    m_ui->m_title->setFont(UnificationFontUtil::GetFont(3, 0, this));
    m_ui->m_title->setText(LookupTStr(kTabbedTitle).toQString());
    m_ui->m_quitButton->setIcon(TIcon(QtCorResourceId{DialogFrame::kCloseIcon}));
    UnificationStyle::ApplyUnificationTabBarPalette(m_ui->m_tabs);
    m_ui->m_testConnectionButton->setFont(UnificationFontUtil::GetFont(5, 0, this));
    connect(m_ui->m_testConnectionButton, &QLabel::linkActivated, this, &TabbedWidget::testConnection);
    InstallTestLink(m_ui->m_testConnectionButton, this);
    // The widget filters its own events, which is how eventFilter gets to see its Show event.
    installEventFilter(this);
    connect(m_ui->m_quitButton, &QPushButton::clicked, this, &TabbedWidget::cancel);
    connect(m_ui->m_buttonBox, &QDialogButtonBox::rejected, this, &TabbedWidget::cancel);
    connect(m_ui->m_buttonBox, &QDialogButtonBox::accepted, this, &TabbedWidget::success);
    DropThemeIcons(m_ui->m_buttonBox);
    connect(
        m_ui->m_tabs->selectionModel(), &QItemSelectionModel::currentChanged, this, &TabbedWidget::OnCurrentTabChanged);
    // The list and the stack each report changes to a slot that updates the other. The comparisons
    // in both slots end the exchange once the two numbers agree.
    connect(m_ui->m_tabContent, &QStackedWidget::currentChanged, this, &TabbedWidget::OnCurrentTabContentChanged);
}

TabbedWidget::~TabbedWidget() = default;

// The model row has to come first. Adding the first page makes the stack emit currentChanged(0),
// which selects row 0; with the model still empty, OnCurrentTabContentChanged would find 0 >= 0
// and ignore it. The stack takes ownership of the page.
void TabbedWidget::AddTab(const DataSourceConnWidget &record)
{
    m_tabModel->AddTab(record);
    m_ui->m_tabContent->addWidget(record.m_widget->AsQWidget());
}

// Sets current row and selection together, because the page follows the current row while the
// delegate highlights the selected one. With no tabs the index is invalid and no row becomes
// current.
void TabbedWidget::SelectFirstTab()
{
    m_ui->m_tabs->selectionModel()->setCurrentIndex(m_tabModel->index(0, 0), QItemSelectionModel::ClearAndSelect);
}

// An invalid index has row -1: no page matches it, so the stack stays as it is and the test link
// is hidden.
void TabbedWidget::OnCurrentTabChanged(const QModelIndex &currentIndex, const QModelIndex &)
{
    m_currentRow = currentIndex.row();
    if (m_currentRow != m_ui->m_tabContent->currentIndex() && m_currentRow < m_ui->m_tabContent->count())
        m_ui->m_tabContent->setCurrentIndex(m_currentRow);
    // The range check comes before GetTab, so a row without a record never reaches it. The link is
    // shown only for a page that says it can be tested.
    const bool testable = m_currentRow >= 0 && m_currentRow < m_tabModel->rowCount() &&
        m_tabModel->GetTab(m_currentRow).m_widget->CanTestConnection();
    m_ui->m_testConnectionButton->setVisible(testable);
}

// The reverse direction, for a page change that did not start in the list. It stops when the list
// is already there or when the model has no such row.
void TabbedWidget::OnCurrentTabContentChanged(int index)
{
    if (index == m_ui->m_tabs->selectionModel()->currentIndex().row() || index >= m_tabModel->rowCount())
        return;
    m_ui->m_tabs->selectionModel()->setCurrentIndex(m_tabModel->index(index, 0), QItemSelectionModel::ClearAndSelect);
}

// A Show event puts the first tab in front again, so a tab chosen earlier does not survive hiding
// and showing. Neither case consumes the event.
bool TabbedWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Show)
        SelectFirstTab();
    else if (watched == m_ui->m_testConnectionButton)
        FollowTestLinkHover(m_ui->m_testConnectionButton, event);
    return QWidget::eventFilter(watched, event);
}

// connWidgets is kept as a pointer and not read here, so the tabs appear only when AddTabs is
// called.
TabbedDataSourceConnDialog::TabbedDataSourceConnDialog(
    const TString &dataSourceName, const DataSourceConnWidgetList *connWidgets, QWidget *parent)
    : CorvaneDialog(parent, DialogFrame::kDialogWindowFlags), m_connWidgets(connWidgets)
{
    qRegisterMetaType<TIcon>("TIcon");
    SetAutoCenter(true);
    auto *layout = new QVBoxLayout(this);
    m_tabbedWidget = new TabbedWidget(dataSourceName, this);
    layout->addWidget(m_tabbedWidget);
    layout->setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral("QDialog{ background-color:#FFFFFF; }"));
    connect(m_tabbedWidget, &TabbedWidget::success, this, &TabbedDataSourceConnDialog::OnClickedSave);
    connect(m_tabbedWidget, &TabbedWidget::cancel, this, &QDialog::reject);
    connect(m_tabbedWidget, &TabbedWidget::testConnection, this, &TabbedDataSourceConnDialog::OnTestConnectionClicked);
    // Replaces the flags passed to the base class; done before showing, because changing them
    // hides a visible window.
    setWindowFlags(DialogFrame::kInPlacePopupFlags);
}

// Deletes the widget before the base destructors run. It leaves the dialog's list of children as
// it goes, so Qt does not delete it again. The pages in its stack go with it, so page pointers
// left in the record list must not be used afterwards.
TabbedDataSourceConnDialog::~TabbedDataSourceConnDialog()
{
    delete m_tabbedWidget;
}

// Adds the tabs in list order, which OnTestConnectionClicked relies on when it uses the current
// row as an index. A null list is allowed and gives a dialog without tabs.
void TabbedDataSourceConnDialog::AddTabs()
{
    if (m_connWidgets) {
        for (const std::shared_ptr<DataSourceConnWidget> &record : *m_connWidgets)
            m_tabbedWidget->AddTab(*record);
    }
    m_tabbedWidget->SelectFirstTab();
}

// Follows the layout, so the suggested size takes in the tabbed widget and the margins.
QSize TabbedDataSourceConnDialog::sizeHint() const
{
    return layout()->sizeHint();
}

// Centring is queued, so it runs once control is back in the event loop and the window has been
// shown. It is looked up by name at run time: renaming centerDialog or making it an ordinary
// method would still compile, but the dialog would no longer be centred.
void TabbedDataSourceConnDialog::showEvent(QShowEvent *event)
{
    QMetaObject::invokeMethod(this, "centerDialog", Qt::QueuedConnection);
    QDialog::showEvent(event);
}

void TabbedDataSourceConnDialog::centerDialog()
{
    QRect geometry = this->geometry();
    // Centres on the parent's top-level window, not on the parent itself, which may be a small
    // part of it. Without a parent the position stays as it is.
    if (QWidget *parent = parentWidget())
        geometry.moveCenter(parent->window()->geometry().center());
    setGeometry(geometry);
}

// Accepts if at least one page answers true, otherwise rejects, as it also does without a list.
// Pages with nothing to store answer true, so a single one of them is enough to accept.
void TabbedDataSourceConnDialog::OnClickedSave()
{
    bool anyStored = false;
    if (m_connWidgets) {
        // Every page runs, also after one stored: each stores its own change.
        for (const std::shared_ptr<DataSourceConnWidget> &record : *m_connWidgets) {
            if (record->m_widget->ApplyChanges())
                anyStored = true;
        }
    }
    if (anyStored)
        accept();
    else
        reject();
}

void TabbedDataSourceConnDialog::OnTestConnectionClicked()
{
    // With no tab the current row is never set, and the empty list is not touched.
    const int row = m_tabbedWidget->GetCurrentRow();
    if (!m_connWidgets || row < 0 || row >= static_cast<int>(m_connWidgets->size()))
        return;
    // The row from the tab list is used directly as an index into the record list, which holds
    // because AddTabs added one tab for each record in order.
    IDataSourceConnWidget *current = (*m_connWidgets)[static_cast<size_t>(row)]->m_widget;
    if (!current->CanTestConnection())
        return;
    ConnectionCredentialsMap credentials;
    // Goes through all the pages, not just the current one, because a test may need the
    // credentials of the data source's other connections. If two records share a connection name,
    // the later one replaces the earlier.
    for (const std::shared_ptr<DataSourceConnWidget> &record : *m_connWidgets) {
        if (record->m_widget->ProvidesCredentials())
            credentials[record->m_connectionId.GetName()] = record->m_widget->GetTypedCredentials();
    }
    // The map owns the credentials and is destroyed when this method ends, so the page may use
    // them only during the call.
    current->TestConnection(credentials);
}
