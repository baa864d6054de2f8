/*
 * Drives the dialog that joins several data connections in one window, with a tab and a page for
 * each. The fixture turns short page specs into connection records, hands the dialog that list and
 * adds the tabs; tests then select rows, type user names and trigger test, save or close. The
 * pages of one fixture report to a single in-memory actions object, so what was tested or stored
 * is read back there, and the message boxes from a recorder. The painting tests skip the window
 * and let the tab delegate draw into an image whose pixels they examine.
 */
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corwidgets/TIcon.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using CorTest::MemoryConnActions;

// Input for one connection record. It holds bare pointers to string literals, so a test can copy a
// spec and change one field, as the duplicate-name test does, without touching the shared
// constant.
struct PageSpec
{
    // Key of the connection within its data source; stored credentials and the map sent by a test
    // are looked up by it.
    const char16_t *name;
    const char16_t *caption;
    // Together with the authentication this decides the kind of page: conntest-server gives a page
    // with a user field, or with SSPI one without, and conntest-file gives a page that cannot be
    // tested.
    const char16_t *connectionClass;
    const char16_t *authentication;
    // A text here puts the error icon on the tab; an empty one leaves the tab without a
    // decoration.
    const char16_t *error;
};

class TabbedConnDialog : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the conntest classes are registered by the
    // time Build creates records of them.
    static void SetUpTestSuite() { CorTest::RegisterConnTestClasses(); }

    // Adds to the records already there, so a test that builds more than once has to clear the
    // list first, as the save test does.
    void Build(std::initializer_list<PageSpec> pages)
    {
        for (const PageSpec &page : pages) {
            AttributeMap attributes;
            attributes[DataConnectionAttrs::attrClass] = page.connectionClass;
            attributes[DataConnectionAttrs::attrAuthentication] = page.authentication;
            // Each record gets both a database and a file name, whatever its class, so a spec
            // needs no fields for them.
            attributes[DataConnectionAttrs::attrDatabase] = u"warehouse";
            attributes[DataConnectionAttrs::attrFilename] = u"/data/sheet.xlsx";
            // The pages share the address of one actions object. The id "ds" passed here is the
            // first half of each credentials key, and the page's name is the second.
            records.push_back(std::make_shared<DataSourceConnWidget>(TString(page.connectionClass),
                VizoRuze::DataConnectionID(TString(page.name), TString(page.caption)), attributes, TString(u"ds"),
                TString(u"sales"), TString(page.error), &actions));
        }
        // The dialog gets the list's address, not a copy, so the list is filled first and has to
        // outlive the dialog.
        dialog = std::make_unique<TabbedDataSourceConnDialog>(TString(u"Combined"), &records);
        dialog->AddTabs();
    }

    // Goes through the selection model of the tab list, so that the page changes by the dialog's
    // own reaction to the selection and not because the test moved the stack.
    void Select(int row)
    {
        const auto &form = dialog->GetTabbedWidget()->GetForm();
        form.m_tabs->selectionModel()->setCurrentIndex(
            form.m_tabs->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }

    // Gives the user name field of a credentials page, or null for a file or view page. The row is
    // not range-checked, and callers use the result unchecked, so they must name a credentials
    // row.
    QLineEdit *UserField(int row)
    {
        // The record holds its page by a common base, and the cast is what tells the kinds of page
        // apart.
        auto *page = dynamic_cast<DataSourceCredentialsWidget *>(records[static_cast<size_t>(row)]->m_widget);
        return page ? const_cast<QLineEdit *>(page->GetForm().m_edtUsername) : nullptr;
    }

    // Declared before the records and the dialog because members are destroyed in reverse: the
    // dialog goes first, then the list it points to, and last the actions that the pages point to.
    MemoryConnActions actions;
    CorTest::MessageBoxRecorder boxes;
    DataSourceConnWidgetList records;
    std::unique_ptr<TabbedDataSourceConnDialog> dialog;
};

// The one shared spec with an error text, hence the one whose tab carries the icon.
const PageSpec kCredentialsA{u"a", u"Orders db", u"conntest-server", u"username-password", u"Sign-in refused."};
const PageSpec kFileB{u"b", u"Sheet", u"conntest-file", u"", u""};
// SSPI makes this a view page: nothing can be typed, yet it can be tested and counts as a success
// on save.
const PageSpec kViewC{u"c", u"Warehouse", u"conntest-server", u"SSPI", u""};
// An empty authentication still gives a page with a user field. The caption is long on purpose, to
// make the delegate cut it.
const PageSpec kCredentialsD{u"d", u"Archive db with a caption far too long for its tab", u"conntest-server", u"", u""};

TEST_F(TabbedConnDialog, TabsFollowTheDefinitionWithTheErrorIconAndTheTestLinkOnlyOnTestablePages)
{
    Build({kCredentialsA, kFileB, kViewC, kCredentialsD});
    TabbedWidget &widget = *dialog->GetTabbedWidget();
    const auto &form = widget.GetForm();
    const QAbstractItemModel *model = form.m_tabs->model();
    ASSERT_EQ(model->rowCount(), 4);
    const char *captions[] = {"Orders db", "Sheet", "Warehouse", "Archive db with a caption far too long for its tab"};
    for (int row = 0; row < 4; ++row) {
        // The model gives the long caption whole; shortening it is left to the delegate when it
        // paints.
        EXPECT_EQ(model->index(row, 0).data(TabbedAuthenticationTabModel::kSubtitleRole).toString().toStdString(),
            captions[row]);
        EXPECT_EQ(model->index(row, 0).data(Qt::DecorationRole).isValid(), row == 0) << row;
        // A page's index in the stack equals its tab's row, and the page is the record's own
        // widget. Selecting in either direction depends on this match.
        EXPECT_EQ(form.m_tabContent->widget(row), records[static_cast<size_t>(row)]->m_widget->AsQWidget());
    }
    EXPECT_TRUE(model->index(0, 0).data(Qt::DecorationRole).canConvert<TIcon>());
    EXPECT_EQ(model->index(1, 0).data(Qt::DisplayRole).toString().toStdString(), "conntest-file");
    EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(widget.GetCurrentRow(), 0);
    EXPECT_EQ(form.m_tabContent->currentIndex(), 0);
    // Some Qt styles put icons on the standard buttons of a button box, so the list of buttons
    // with icons has to come out empty.
    EXPECT_EQ(CorTest::ButtonsWithIcons(form.m_buttonBox), std::vector<std::string>{}) << "no theme pictures";

    dialog->show();
    ASSERT_TRUE(CorTest::WaitUntil([this] { return dialog->isVisible(); }, 5s));
    // isHidden() reads the widget's own hidden state, so the check does not depend on where the
    // window is or what covers it.
    EXPECT_FALSE(form.m_testConnectionButton->isHidden());
    CorTest::SaveWindowScreenshot(dialog.get(), QStringLiteral("tabbed-credentials"));
    Select(1);
    EXPECT_EQ(form.m_tabContent->currentIndex(), 1);
    EXPECT_TRUE(form.m_testConnectionButton->isHidden()) << "a file page has no test";
    CorTest::SaveWindowScreenshot(dialog.get(), QStringLiteral("tabbed-file"));
    // Calls the slot directly, past the hidden link: on a file page the slot itself must do
    // nothing too.
    dialog->OnTestConnectionClicked();
    EXPECT_TRUE(actions.tests.empty());
    Select(2);
    EXPECT_FALSE(form.m_testConnectionButton->isHidden());
    CorTest::SaveWindowScreenshot(dialog.get(), QStringLiteral("tabbed-view"));
    // Choosing a page in the stack selects its tab.
    const_cast<QStackedWidget *>(form.m_tabContent)->setCurrentIndex(3);
    // Tabs and stack follow each other both ways: Select(1) above moved the stack, and here moving
    // the stack to 3 moved the tab.
    EXPECT_EQ(widget.GetCurrentRow(), 3);
    form.m_quitButton->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(TabbedConnDialog, TestSendsEveryCredentialPageAndTestsTheSelectedOneWithTheTypedValues)
{
    // Keys are data source id and connection name. They are set before Build, so they are in place
    // whenever a page looks them up.
    actions.credentials[{"ds", "c"}] = {"view-user", "view-pw"};
    actions.credentials[{"ds", "a"}] = {"a-user", "a-pw"};
    Build({kCredentialsA, kFileB, kViewC, kCredentialsD});
    // Row 3 is page d, which has no stored credentials, so its user name can only come from the
    // field.
    Select(3);
    UserField(3)->setText(QStringLiteral("typed-d"));
    dialog->OnTestConnectionClicked();
    ASSERT_EQ(actions.tests.size(), 1u) << "only the selected page tests";
    const auto &map = actions.tests[0];
    // Four pages give three entries, a, c and d. The whole set goes along although one page is
    // tested.
    ASSERT_EQ(map.size(), 3u) << "the file page gives none";
    // Page a was neither selected nor typed into, so this password shows that unselected pages
    // contribute what is stored for them.
    EXPECT_EQ(map.at("a").password, "a-pw");
    EXPECT_EQ(map.at("c").user, "view-user");
    EXPECT_EQ(map.at("d").user, "typed-d");
    // One box for the one test, however many pages contributed credentials to it.
    EXPECT_EQ(boxes.Requests().size(), 1u);
}

// The credentials map is keyed by connection name, so two pages called "a" share one entry and the
// page added last wins. Row 0 stays selected here, yet the value sent is the one typed in row 1.
TEST_F(TabbedConnDialog, TwoPagesOfOneNameGiveOneEntryFromTheLater)
{
    PageSpec first = kCredentialsA;
    PageSpec second = kCredentialsD;
    second.name = u"a";
    Build({first, second});
    UserField(1)->setText(QStringLiteral("later"));
    dialog->OnTestConnectionClicked();
    ASSERT_EQ(actions.tests.size(), 1u);
    ASSERT_EQ(actions.tests[0].size(), 1u);
    EXPECT_EQ(actions.tests[0].at("a").user, "later");
}

// An empty name is a key like another, not a sign that the connection is missing: the test map and
// the stored credentials both use "" for it.
TEST_F(TabbedConnDialog, AConnectionWithoutANameIsTestedAndStoredUnderTheEmptyName)
{
    PageSpec unnamed = kCredentialsA;
    unnamed.name = u"";
    Build({unnamed, kFileB});
    UserField(0)->setText(QStringLiteral("nameless"));
    dialog->OnTestConnectionClicked();
    ASSERT_EQ(actions.tests.size(), 1u);
    EXPECT_EQ(actions.tests[0].at("").user, "nameless");
    dialog->show();
    dialog->OnClickedSave();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // One store for two pages: the file page has no credentials to keep.
    ASSERT_EQ(actions.credentialStores.size(), 1u);
    EXPECT_EQ(actions.credentialStores[0], (MemoryConnActions::Key{"ds", ""}));
}

// One run of saving: which pages exist, which are typed into, and what the dialog and the actions
// object must show afterwards.
struct SaveCase
{
    const char *name;
    bool withView;
    // Rows in the order Build gets them. Row 2 is page d with or without the view page, because
    // the view page is added last.
    std::vector<int> typedRows;
    QDialog::DialogCode result;
    // Counts the stores that went through; a failed one is left out, so two changed pages with a
    // failing first give 1.
    size_t stores;
    // The first store fails with an engine error, which its page reports in one box.
    bool firstStoreFails = false;
};

// Each page is asked to save, and the dialog accepts if at least one succeeds. A credentials page
// succeeds by storing a change, while a view page succeeds with nothing to store, which is why the
// second case accepts with 0 stores.
TEST_F(TabbedConnDialog, SaveRunsEveryPageAndAcceptsWhenAnyStored)
{
    const SaveCase cases[] = {
        {"nothing changed", false, {}, QDialog::Rejected, 0},
        {"a view page accepts unchanged", true, {}, QDialog::Accepted, 0},
        {"both credential pages changed", false, {0, 2}, QDialog::Accepted, 2},
        {"a failing page does not stop the next", false, {0, 2}, QDialog::Accepted, 1, true},
        {"the only changed page fails", false, {0}, QDialog::Rejected, 0, true},
    };
    for (const SaveCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Assigning keeps the object's address, which the pages hold, and clears the counts and
        // credentials left by the case before.
        actions = MemoryConnActions();
        // The recorder lives through all cases, so the boxes of one case are counted as a
        // difference.
        const size_t boxesBefore = boxes.Requests().size();
        // Both credentials pages start with something stored, so a page that is not typed into has
        // no change to save.
        actions.credentials[{"ds", "a"}] = {"u", "p"};
        actions.credentials[{"ds", "d"}] = {"u", "p"};
        // Build appends; without this the rows of the previous case would come first and typedRows
        // would hit the wrong pages.
        records.clear();
        if (row.withView)
            Build({kCredentialsA, kFileB, kCredentialsD, kViewC});
        else
            Build({kCredentialsA, kFileB, kCredentialsD});
        for (const int typed : row.typedRows)
            UserField(typed)->setText(QStringLiteral("changed"));
        // Set last before saving, and used up by one store. With rows 0 and 2 typed, page a fails
        // and page d still goes through.
        if (row.firstStoreFails)
            actions.failNextWithCategory = 12;
        dialog->show();
        // Emits the widget's signal by hand; the dialog answers it by saving its pages and closing
        // with a result.
        Q_EMIT dialog->GetTabbedWidget()->success();
        EXPECT_EQ(dialog->result(), row.result);
        EXPECT_EQ(actions.credentialStores.size(), row.stores);
        EXPECT_EQ(boxes.Requests().size() - boxesBefore, row.firstStoreFails ? 1u : 0u);
    }
}

// With no pages there is no current row, shown as -1, and both test and save must cope with that.
// Save rejects because no page succeeded, and neither action raises a box.
TEST_F(TabbedConnDialog, AnEmptyListTestsNothingAndSaveRejects)
{
    Build({});
    EXPECT_EQ(dialog->GetTabbedWidget()->GetCurrentRow(), -1);
    dialog->OnTestConnectionClicked();
    EXPECT_TRUE(actions.tests.empty());
    dialog->show();
    dialog->OnClickedSave();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(TabbedConnDialog, TheModelRefusesRowsOutsideItsListAndTabsAreOneSize)
{
    Build({kCredentialsA});
    TabbedAuthenticationTabModel *model = dialog->GetTabbedWidget()->GetTabModel();
    // An invalid index has row -1, and the model throws instead of returning an empty value.
    EXPECT_THROW(model->data(QModelIndex(), Qt::DisplayRole), LogicException);
    // An index borrowed from a larger model is valid in itself but names row 2, while the tab list
    // has one entry. This reaches the model's own upper bound check.
    QStandardItemModel larger(3, 1);
    EXPECT_THROW(model->data(larger.index(2, 0), Qt::DisplayRole), LogicException);
    // The tabs form a flat list, so an entry has no children.
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    TabbedAuthenticationWidgetTabDelegate tabDelegate;
    // The size is the same for any caption, so long text has to be cut, not given more room.
    EXPECT_EQ(tabDelegate.sizeHint(QStyleOptionViewItem(), model->index(0, 0)), QSize(150, 80));
}

// A tab on the bar's own colours, whatever the system palette is: its text and icon stay inside their
// margins, a long caption is cut to fit, and a line of the page's colour closes it below.
TEST_F(TabbedConnDialog, ATabPaintsOnTheBarsColoursWithinItsMarginsAndALineBelow)
{
    // Row 0 has the error icon and row 1 the overlong caption, the two cases in which text could
    // run into a margin.
    Build({kCredentialsA, kCredentialsD});
    const auto &form = dialog->GetTabbedWidget()->GetForm();
    const QPalette bar = form.m_tabs->palette();
    EXPECT_EQ(bar.color(QPalette::Base).rgb(), QColor(0xFA, 0xFA, 0xFA).rgb());
    EXPECT_EQ(bar.color(QPalette::Window).rgb(), QColor(0xFF, 0xFF, 0xFF).rgb());
    // The inactive group is checked so that the text keeps its colour when the window loses focus.
    EXPECT_EQ(bar.color(QPalette::Inactive, QPalette::Text).rgb(), QColor(0x33, 0x33, 0x33).rgb());
    EXPECT_EQ(bar.color(QPalette::WindowText).rgb(), QColor(0x33, 0x33, 0x33).rgb());

    const QAbstractItemModel *model = form.m_tabs->model();
    TabbedAuthenticationWidgetTabDelegate tabDelegate;
    constexpr int kWidth = 150, kHeight = 80, kRightMargin = 8;
    for (const int row : {0, 1}) {
        const bool hasIcon = row == 0;
        const QSize iconSize = hasIcon ? model->index(row, 0).data(Qt::DecorationRole).value<TIcon>().Size() : QSize();
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(hasIcon ? "with the error icon" : "a long caption") +
                (selected ? ", selected" : ", not selected"));
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            // Red differs from both backgrounds, so a pixel the delegate fails to fill is counted
            // below as painted in the wrong place.
            image.fill(Qt::red);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, kWidth, kHeight);
            option.palette = bar;
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            QPainter painter(&image);
            tabDelegate.paint(&painter, option, model->index(row, 0));
            // The painter must let go of the image before its pixels are read.
            painter.end();

            // A selected tab takes the page's white and the others the slightly darker base, so
            // the tab in use joins its page.
            const QRgb background = bar.color(selected ? QPalette::Window : QPalette::Base).rgb();
            // Left edge of the icon, measured from the right. Without an icon it is 150 - 8 = 142,
            // so text may use columns 16 to 139, leaving a gap of two.
            const int iconLeft = kWidth - kRightMargin - (hasIcon ? iconSize.width() : 0);
            int textPixels = 0, iconPixels = 0, strayPixels = 0;
            // Leaves out the bottom row, number 79, which belongs to the closing line and is
            // checked separately.
            for (int y = 0; y < kHeight - 1; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    if (image.pixel(x, y) == background)
                        continue;
                    if (x >= 16 && x < iconLeft - 2)
                        ++textPixels;
                    else if (hasIcon && x >= iconLeft && x < kWidth - kRightMargin)
                        ++iconPixels;
                    else
                        ++strayPixels;
                }
            }
            EXPECT_GT(textPixels, 0) << "no title or subtitle painted";
            EXPECT_EQ(strayPixels, 0) << "painted in a margin, between text and icon, or left unfilled";
            EXPECT_EQ(iconPixels > 0, hasIcon);
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(image.pixel(x, kHeight - 1), bar.color(QPalette::Window).rgb()) << "the line below, at " << x;
        }
    }
}

// A tab of the list as the bar (its width, its palette) paints it.
QImage BarTab(const TabbedWidget::Form &form, const QAbstractItemModel *model, int row)
{
    // The width comes from the maximum set on the list, so the helper also works before the dialog
    // is shown and laid out.
    const int barWidth = form.m_tabs->maximumWidth();
    // The image is not filled first, so comparing two of them relies on the delegate painting its
    // whole rectangle.
    QImage image(barWidth, 80, QImage::Format_RGB32);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, barWidth, 80);
    option.palette = form.m_tabs->palette();
    QPainter painter(&image);
    TabbedAuthenticationWidgetTabDelegate().paint(&painter, option, model->index(row, 0));
    painter.end();
    return image;
}

// Two connections whose captions differ only at their ends, as a data source's connections to two
// databases of one server do: the bar (120 pixels wide) cuts each in the middle, so that the
// distinguishing end shows and the tabs can be told apart.
TEST_F(TabbedConnDialog, TabsWhoseCaptionsDifferOnlyAtTheirEndsCanBeToldApart)
{
    const PageSpec europe{
        u"eu", u"orders.warehouse.example.test / orders_europe", u"conntest-server", u"username-password", u""};
    const PageSpec americas{
        u"us", u"orders.warehouse.example.test / orders_americas", u"conntest-server", u"username-password", u""};
    Build({europe, americas});
    const auto &form = dialog->GetTabbedWidget()->GetForm();
    const QAbstractItemModel *model = form.m_tabs->model();
    // QImage compares pixels, so this fails if the two captions are cut to the same visible text.
    EXPECT_FALSE(BarTab(form, model, 0) == BarTab(form, model, 1)) << "both tabs show the same cut caption";

    dialog->show();
    ASSERT_TRUE(CorTest::WaitUntil([this] { return dialog->isVisible(); }, 5s));
    CorTest::SaveWindowScreenshot(dialog.get(), QStringLiteral("tabbed-similar-captions"));
    form.m_quitButton->click();
}

// Tabs of one class would all show that class as their titles, cut alike: their titles are their
// captions instead, and the class goes below; a class of its own keeps the title.
TEST_F(TabbedConnDialog, TabsOfOneClassAreToldApartByTheirTitles)
{
    // Rows 0 and 2 share conntest-server, while conntest-file occurs once, so both rules for
    // choosing a title are covered in one list.
    Build({kCredentialsA, kFileB, kViewC});
    const auto &form = dialog->GetTabbedWidget()->GetForm();
    const QAbstractItemModel *model = form.m_tabs->model();
    using Texts = std::pair<std::string, std::string>;
    // Title and subtitle come from the delegate, which works from an index alone and so has to
    // look at the other rows through the index's model.
    const auto texts = [model](int row) {
        const auto [title, subtitle] = TabbedAuthenticationWidgetTabDelegate::TabTexts(model->index(row, 0));
        return Texts{title.toStdString(), subtitle.toStdString()};
    };
    EXPECT_EQ(texts(0), (Texts{"Orders db", "conntest-server"}));
    EXPECT_EQ(texts(1), (Texts{"conntest-file", "Sheet"}));
    EXPECT_EQ(texts(2), (Texts{"Warehouse", "conntest-server"}));
    // The model's roles stay the class and the caption.
    EXPECT_EQ(model->index(0, 0).data(Qt::DisplayRole).toString().toStdString(), "conntest-server");

    // The titles' half of the two tabs, as the bar paints them, differ.
    const int barWidth = form.m_tabs->maximumWidth();
    EXPECT_FALSE(BarTab(form, model, 0).copy(0, 0, barWidth, 40) == BarTab(form, model, 2).copy(0, 0, barWidth, 40))
        << "both tabs show the same title";

    dialog->show();
    ASSERT_TRUE(CorTest::WaitUntil([this] { return dialog->isVisible(); }, 5s));
    CorTest::SaveWindowScreenshot(dialog.get(), QStringLiteral("tabbed-one-class"));
    form.m_quitButton->click();
}

} // namespace
