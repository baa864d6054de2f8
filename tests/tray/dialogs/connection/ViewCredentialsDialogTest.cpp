/*
 * Checks the view for connections that use Windows authentication, both as a dialog of its own and
 * as a page of the tabbed dialog. The tests build it over an in-memory actions object, read its
 * labels through the form, and activate the test link by emitting its signal. Results come back
 * from the counters of that object and from a message box recorder. The layout test measures the
 * wrapped text after both windows are shown, and the last test switches a global option around the
 * construction of each dialog.
 */
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"
#include "tray/signin/ErrorTexts.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using CorTest::MemoryConnActions;

// Follows one dialog through a test that succeeds, a test that fails and closing with OK. Neither
// test may close the dialog, since it is shown and accepted afterwards.
TEST(ViewCredentialsDialog, NamesTheSourceTestsWithTheStoredCredentialsAndOkAccepts)
{
    CorTest::MessageBoxRecorder boxes;
    MemoryConnActions actions;
    // The dialog is given a data source but no connection name, so its credentials are kept under
    // the empty name.
    actions.credentials[{"ds", ""}] = {"DOMAIN\\user", "stored-pw"};
    DataSourceViewCredentialsDialog dialog(
        QStringLiteral("ds"), QStringLiteral("Orders"), QStringLiteral("sales"), &actions);
    const auto &form = dialog.GetForm();
    // The expected text is looked up by the same id that the dialog should use, so the check does
    // not depend on the language.
    EXPECT_EQ(form.m_title->text(), LookupTStr(1763033500).toQString());
    EXPECT_EQ(form.m_lblDataSource->text(), LookupTStr(1826413962).toQString() + QStringLiteral(":"));
    EXPECT_EQ(form.m_lblUsesWindowsAuth->text(), LookupTStr(609807861).toQString());
    EXPECT_EQ(form.m_DataSourceName->text().toStdString(), "Orders");
    EXPECT_EQ(form.m_DatabaseName->text().toStdString(), "sales");
    // A value that fits its label gets no tooltip; the next test covers one that is cut.
    EXPECT_TRUE(form.m_DatabaseName->toolTip().isEmpty());

    // Emits what a click on the link would, with the target text that marks it as the dialog's own
    // link.
    Q_EMIT form.m_testConnectionButton->linkActivated(QString::fromLatin1(DialogFrame::kLinkLabelTarget));
    EXPECT_EQ(actions.storedCredentialTests, 1);
    // Equal to the number of tests so far, so the wait cursor was on while the test ran.
    EXPECT_EQ(actions.testsUnderWaitCursor, 1);
    ASSERT_EQ(actions.tests.size(), 1u);
    EXPECT_EQ(actions.tests[0].at("").password, "stored-pw") << "the stored credentials, nothing typed";
    // Makes just the next test fail. The first box then reports the success and the second the
    // failure.
    actions.failNextWithCategory = 8;
    Q_EMIT form.m_testConnectionButton->linkActivated(QString::fromLatin1(DialogFrame::kLinkLabelTarget));
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].text, LookupTStr(597130566));
    EXPECT_EQ(boxes.Requests()[1].text, ErrorTexts::GetErrorTypeText(8)) << "one box with the engine's text";
    EXPECT_EQ(boxes.Requests()[1].icon, QMessageBox::Critical);

    // Returns without waiting for the dialog to close, so the test can go on to wait for the
    // window and click in it.
    dialog.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
    EXPECT_TRUE(dialog.isVisible()) << "the test leaves the dialog open";
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("view-credentials"));
    form.m_buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Covers a null source name, which gives an empty label, and a database name too long for its
// label, which is shown cut with the whole text in the tooltip.
TEST(ViewCredentialsDialog, EmptyAndLongValuesAndTheCloseButton)
{
    MemoryConnActions actions;
    const QString longName = QStringLiteral("A database name that cannot fit into the value label of this view");
    DataSourceViewCredentialsDialog dialog(QStringLiteral("ds"), QString(), longName, &actions);
    EXPECT_TRUE(dialog.GetForm().m_DataSourceName->text().isEmpty());
    EXPECT_TRUE(dialog.GetForm().m_DataSourceName->toolTip().isEmpty());
    EXPECT_NE(dialog.GetForm().m_DatabaseName->text(), longName);
    EXPECT_EQ(dialog.GetForm().m_DatabaseName->toolTip(), longName);
    dialog.ShowDialog();
    dialog.GetForm().m_quitButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Without a data source id and an actions object the constructor throws, so no dialog exists
    // that could not run its test.
    EXPECT_THROW(DataSourceViewCredentialsDialog(QString(), QString(), QString(), nullptr), LogicException);
}

// Measures the same label in two windows of different layout, because a text that wraps well in
// one can still be clipped or overlap its neighbours in the other.
TEST(ViewCredentialsDialog, TheWindowsAuthenticationTextWrapsWithinTheDialogAndThePage)
{
    // Has to come before the record below, whose class is one of those registered here.
    CorTest::RegisterConnTestClasses();
    MemoryConnActions actions;
    DataSourceViewCredentialsDialog dialog(
        QStringLiteral("ds"), QStringLiteral("Orders"), QStringLiteral("sales"), &actions);
    AttributeMap attributes;
    attributes[DataConnectionAttrs::attrClass] = u"conntest-server";
    attributes[DataConnectionAttrs::attrAuthentication] = u"SSPI";
    attributes[DataConnectionAttrs::attrDatabase] = u"warehouse";
    // Declared before the tabbed dialog, which keeps the address of this list, so the list is
    // destroyed after it.
    DataSourceConnWidgetList records{std::make_shared<DataSourceConnWidget>(TString(u"conntest-server"),
        VizoRuze::DataConnectionID(TString(u"c"), TString(u"Warehouse")), attributes, TString(u"ds"), TString(u"sales"),
        TString(), &actions)};
    // The page as the tabbed dialog shows it.
    TabbedDataSourceConnDialog tabbed(TString(u"Combined"), &records);
    tabbed.AddTabs();
    // SSPI makes the record's page a view page. The assertion stops the test here because the
    // table below reads the page's form.
    const auto *page = dynamic_cast<DataSourceViewCredentialsWidget *>(records[0]->m_widget);
    ASSERT_TRUE(page);
    dialog.ShowDialog();
    tabbed.show();
    // Label sizes are final only after the layout has run for a shown window, so measuring waits
    // for both.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return dialog.isVisible() && tabbed.isVisible(); }, 5s));
    const struct
    {
        const char *name;
        QWidget *window;
        const QLabel *label;
        const QWidget *area;
    } rows[] = {
        {"view-credentials-wrapped", &dialog, dialog.GetForm().m_lblUsesWindowsAuth, dialog.GetForm().m_contentBox},
        {"tabbed-view-wrapped", &tabbed, page->GetForm().m_lblUsesWindowsAuth, page->GetForm().m_contentBox},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QLabel &label = *row.label;
        ASSERT_EQ(label.text(), LookupTStr(609807861).toQString());
        // The whole text, laid out as the label lays it out, inside the label, and the label inside its area.
        const QRect room = label.contentsRect();
        // Uses the label's own alignment and wrapping, so that the measurement breaks lines where
        // the label does.
        const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
        // The width is the label's real one and the height of 1000 is just ample room, so the
        // result is the height the wrapped text needs.
        const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 1000), flags, label.text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        // The label may sit several widgets deep, so its corner is first mapped into the area's
        // coordinates. The area has to be an ancestor of the label for that.
        EXPECT_TRUE(row.area->rect().contains(QRect(label.mapTo(row.area, QPoint()), label.size())))
            << label.geometry().x() << "+" << label.width() << " in " << row.area->width();
        EXPECT_TRUE(label.isVisibleTo(row.window));
        // Direct children of one parent share its coordinates, so their geometries can be compared
        // as they are.
        for (const QWidget *sibling :
            label.parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // A hidden sibling takes no room in the layout, and its geometry may be out of date.
            if (sibling == &label || !sibling->isVisibleTo(row.window))
                continue;
            EXPECT_FALSE(sibling->geometry().intersects(label.geometry())) << sibling->objectName().toStdString();
        }
        CorTest::SaveWindowScreenshot(row.window, QString::fromLatin1(row.name));
    }
}

// Three cases: the option left as it was, set to true and set to false. Only the last builds a
// frame without a shadow.
TEST(ViewCredentialsDialog, ShadowsItsFrameUnlessGraphicsEffectsAreOff)
{
    MemoryConnActions actions;
    // The options belong to the whole process, so they are kept here and put back for the tests
    // that follow.
    const AppOptions::Map saved = AppConfig::GetInstance().GetAppOptions();
    const struct
    {
        const char16_t *option;
        bool shadow;
    } cases[] = {{nullptr, true}, {u"true", true}, {u"false", false}};
    for (const auto &row : cases) {
        AppOptions::Map options = saved;
        if (row.option)
            options.SetOptionValue(TString(u"EnableGraphicsEffect"), TString(row.option));
        AppConfig::GetInstance().SetAppOptions(options);
        DataSourceViewCredentialsDialog dialog(QStringLiteral("ds"), QString(), QString(), &actions);
        // The option matters only while the dialog is built. Restoring it before the checks means
        // that a failing assertion, which leaves the test at once, cannot leave it changed.
        AppConfig::GetInstance().SetAppOptions(saved);
        EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
        // The frame has no effect at all when graphics effects are off; the cast of null is then
        // null as well.
        const auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(dialog.GetForm().m_frame->graphicsEffect());
        ASSERT_EQ(shadow != nullptr, row.shadow) << (row.option ? TString(row.option).toUtf8() : "unset");
        if (!shadow)
            continue;
        EXPECT_EQ(shadow->blurRadius(), 50);
        EXPECT_EQ(shadow->color(), QColor(0xAA, 0xAA, 0xAA));
    }
}

} // namespace
