/*
 * Drives the credentials dialog through its widgets and compares what it shows, stores and tests
 * with an in-memory set of actions. The tests build the dialog from the fixture's item, an error
 * text and a pointer to the actions; the stored credentials are put in place before that, because
 * the fields already hold them once the constructor returns. Save is triggered by emitting the
 * button box's accepted signal, after which the recorded stores, the dialog's result and the
 * recorded message boxes tell the outcome. The layout tests also show the window, since texts and
 * geometry must still hold on the screen.
 */
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/DialogFrame.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using CorTest::MemoryConnActions;

// Must stay too long for the error band: the layout test expects the label to cut it and the tool
// tip to carry all of it.
const char kLongError[] =
    "The database refused the sign-in of user reporter: password authentication failed for user \"reporter\" on "
    "server db.example.test, port 5432, after three attempts; check the user name and the password and try again.";

// Lets a test type into a field it holds by a pointer to const. The cast is valid as long as the
// line edit itself was not created const.
QLineEdit *Field(const QLineEdit *field)
{
    return const_cast<QLineEdit *>(field);
}

// GoogleTest builds a new fixture for each test, so item, actions and recorded boxes never carry
// over from one test to the next. The dialogs are locals of the test bodies and so go before the
// item and actions they point to.
class CredentialsDialog : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is built, so the connection classes are registered by
    // the time the item's definition below names "conntest-server".
    static void SetUpTestSuite() { CorTest::RegisterConnTestClasses(); }

    VizoRuze::DataSourceItem item = CorTest::ItemOf("ds", "Orders", "sales",
        CorTest::DefinitionOf("ds", CorTest::SingleDocument("conntest-server", "dbname='sales' username='reporter'")));
    MemoryConnActions actions;
    CorTest::MessageBoxRecorder boxes;
};

TEST_F(CredentialsDialog, OpensWithTheStoredValuesMaskedAndSaveStoresWhatTheFieldsHoldChangedOrNot)
{
    // Credentials are keyed by data source id and connection name; a data source with a single
    // connection uses the empty name.
    actions.credentials[{"ds", ""}] = {"reporter", "s3cret"};
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    const auto &form = dialog.GetForm();
    EXPECT_EQ(form.m_edtUsername->text().toStdString(), "reporter");
    EXPECT_EQ(form.m_edtPassword->text().toStdString(), "s3cret");
    EXPECT_EQ(form.m_edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.m_DataSourceName->text().toStdString(), "Orders");
    EXPECT_EQ(form.m_DatabaseName->text().toStdString(), "sales");
    EXPECT_TRUE(form.m_DataSourceName->toolTip().isEmpty()) << "a short name has no tool tip";
    EXPECT_EQ(form.m_lblUsername->text(), LookupTStr(1353094826).toQString());
    EXPECT_TRUE(form.m_buttonBox->button(QDialogButtonBox::Save)->isEnabled());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.windowType(), Qt::Tool);

    // Nothing changed: Save still stores both, then accepts.
    Q_EMIT form.m_buttonBox->accepted();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an
    // empty one.
    ASSERT_EQ(actions.credentialStores.size(), 1u);
    EXPECT_EQ(actions.credentialStores[0], (MemoryConnActions::Key{"ds", ""}));

    // Emptied fields are stored as they are.
    Field(form.m_edtUsername)->clear();
    Field(form.m_edtPassword)->clear();
    Q_EMIT form.m_buttonBox->accepted();
    EXPECT_EQ(actions.credentialStores.size(), 2u);
    // The entry held "reporter" and "s3cret" until now, so empty values here prove that the second
    // Save wrote them. The extra parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ((actions.credentials[{"ds", ""}].user), "");
    EXPECT_EQ((actions.credentials[{"ds", ""}].password), "");

    // Reopened, it reads the store again.
    actions.credentials[{"ds", ""}] = {"other", "pw2"};
    // A second dialog on the same item must show the new values, so nothing may be kept from the
    // first one.
    DataSourceCredentialsDialog reopened(&item, TString(), &actions);
    EXPECT_EQ(reopened.GetForm().m_edtUsername->text().toStdString(), "other");
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(CredentialsDialog, AFailedSaveKeepsTheDialogOpenWithTheFieldsAsTyped)
{
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    // Shown first, because the visibility check after the failed Save would mean nothing for a
    // dialog that was never on the screen.
    dialog.ShowDialog();
    Field(dialog.GetForm().m_edtUsername)->setText(QStringLiteral("typed"));
    // Makes the next store fail, so the Save below ends in an error box instead of accepting the
    // dialog.
    actions.failNextWithCategory = 9;
    Q_EMIT dialog.GetForm().m_buttonBox->accepted();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetForm().m_edtUsername->text().toStdString(), "typed");
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Requests()[0].parent, &dialog);
    dialog.reject();
}

TEST_F(CredentialsDialog, TestUsesTheTypedCredentialsOnTheWholeDataSourceAndStoresNothing)
{
    // The stored password differs from the typed one, so the recorded test shows which of the two
    // was used.
    actions.credentials[{"ds", ""}] = {"reporter", "stored"};
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    Field(dialog.GetForm().m_edtPassword)->setText(QStringLiteral("typed"));
    dialog.OnTestConnectionClicked();
    // The first test runs with the default answer and the second with a refusal, which gives one
    // box of each kind in a known order.
    actions.testAnswer = false;
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(actions.tests.size(), 2u);
    EXPECT_EQ(actions.testsUnderWaitCursor, 2);
    // The empty key stands for the data source as a whole. The password is the typed one, while
    // the user name, left alone, is still the one read from the store.
    EXPECT_EQ(actions.tests[0].at("").password, "typed");
    EXPECT_EQ(actions.tests[0].at("").user, "reporter");
    EXPECT_TRUE(actions.credentialStores.empty());
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].text, LookupTStr(597130566));
    EXPECT_EQ(boxes.Requests()[1].text, LookupTStr(1723146068));
    EXPECT_EQ(boxes.Requests()[1].icon, QMessageBox::Critical);
}

// A failed test says that the test failed and gives the data source's words for it, as the
// detail dialog gives a refresh's.
TEST_F(CredentialsDialog, AFailedTestSaysSoWithTheDataSourcesReasonBelow)
{
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    Field(dialog.GetForm().m_edtPassword)->setText(QStringLiteral("typed"));
    actions.testAnswer = false;
    actions.testRefusal = TString(u"FATAL: password authentication failed for user \"reporter\"");
    dialog.OnTestConnectionClicked();
    // Without a reason the box must hold the bare message, with no blank lines left over from the
    // separator that the first box needs.
    actions.testRefusal.clear();
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].text,
        LookupTStr(1723146068) + u"\n\nFATAL: password authentication failed for user \"reporter\"");
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Requests()[1].text, LookupTStr(1723146068)) << "no reason given, none shown";
    // Pins the wording itself; the comparisons above would hold for whatever text the lookup
    // returned.
    EXPECT_EQ(LookupTStr(1723146068).toUtf8(), "The connection test failed.");
}

TEST_F(CredentialsDialog, TheTestTextIsALinkOnlyUnderThePointer)
{
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    QLabel *link = dialog.GetForm().m_testConnectionButton;
    const QString plain = LookupTStr(114344633).toQString();
    EXPECT_EQ(link->text(), plain);
    EXPECT_EQ(link->textFormat(), Qt::AutoText);
    // Qt sends hover events to a widget only with this attribute set. The events below are sent by
    // hand and would arrive without it, so it is checked separately.
    EXPECT_TRUE(link->testAttribute(Qt::WA_Hover));
    QEvent enter(QEvent::HoverEnter);
    // sendEvent delivers before it returns, so the label can be checked on the next line without
    // waiting.
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->text(), DialogFrame::LinkLabelText(plain, true));
    EXPECT_EQ(link->textFormat(), Qt::RichText);
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->text(), plain);
    // The format has to go back together with the text, or the plain label would still be treated
    // as rich text.
    EXPECT_EQ(link->textFormat(), Qt::AutoText);
}

TEST_F(CredentialsDialog, AFederatedDataSourceReadsAndStoresTheFirstConnectionButTestsTheWhole)
{
    // "second.b" stands first in the document but sorts after "first.a", so the test tells
    // document order from name order.
    item.m_definition = CorTest::DefinitionOf("ds",
        CorTest::FederatedDocument(
            {{"second.b", "B", "conntest-server", "dbname='b'"}, {"first.a", "A", "conntest-server", "dbname='a'"}}));
    // Credentials exist just for the first connection; had the dialog read under the empty name or
    // "first.a", the user field would not show "leaf-user".
    actions.credentials[{"ds", "second.b"}] = {"leaf-user", "leaf-pw"};
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    EXPECT_EQ(dialog.GetForm().m_edtUsername->text().toStdString(), "leaf-user");
    Q_EMIT dialog.GetForm().m_buttonBox->accepted();
    ASSERT_EQ(actions.credentialStores.size(), 1u);
    EXPECT_EQ(actions.credentialStores[0], (MemoryConnActions::Key{"ds", "second.b"}));
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(actions.tests.size(), 1u);
    EXPECT_EQ(actions.tests[0].count(""), 1u) << "the data source as a whole";
}

TEST_F(CredentialsDialog, WithoutErrorTheBandGoesAndTheHeightDropsByItPlusOneAndAnErrorShowsFitted)
{
    DataSourceCredentialsDialog plain(&item, TString(), &actions);
    EXPECT_TRUE(plain.GetForm().m_statusGroup->isHidden());
    EXPECT_EQ(plain.GetForm().m_contentBox->geometry().top(), 39);
    // The full height is 260; without the band of 40 and one more pixel, 219 remain.
    EXPECT_EQ(plain.maximumHeight(), 260 - 40 - 1);
    plain.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&plain] { return plain.isVisible(); }, 5s));
    CorTest::SaveWindowScreenshot(&plain, QStringLiteral("credentials"));
    plain.reject();

    // Changed after the first dialog has closed, so that the second one alone gets the overlong
    // name.
    item.m_name = TString(u"A data source name far too long for the value label of the credentials dialog");
    DataSourceCredentialsDialog failed(&item, TString::fromUtf8(kLongError), &actions);
    const QLabel *error = failed.GetForm().m_errorString;
    EXPECT_FALSE(failed.GetForm().m_statusGroup->isHidden());
    // The error text is cut with three full stops, whereas the name label further down ends in the
    // single character U+2026; the two checks are not interchangeable.
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("..."))) << error->text().toStdString();
    EXPECT_NE(error->text().toStdString(), kLongError);
    // Wrapping may turn a space into a line break, so both are removed from the tool tip and the
    // spaces from the expected text; what is left must match letter for letter.
    EXPECT_EQ(error->toolTip().remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).toStdString(),
        QString::fromUtf8(kLongError).remove(QLatin1Char(' ')).toStdString())
        << "the tool tip holds the whole text, wrapped";
    EXPECT_FALSE(failed.GetForm().m_DataSourceName->toolTip().isEmpty()) << "an elided name has its tool tip";
    failed.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&failed] { return failed.isVisible(); }, 5s));
    CorTest::SaveWindowScreenshot(&failed, QStringLiteral("credentials-error"));
    // Laid out and on the screen, both still end in sight with their ellipses.
    const QLabel *name = failed.GetForm().m_DataSourceName;
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_TRUE(CorTest::ShowsWholly(name));
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("..."))) << error->text().toStdString();
    EXPECT_TRUE(CorTest::ShowsWholly(error));
    failed.reject();
}

// The missing-credentials reason is two sentences, the second what to do: the band grows to show
// both, and the dialog with it, so that the fields and buttons below stay in sight.
TEST_F(CredentialsDialog, TheCredentialsReasonShowsWithItsInstructionAndTheDialogGrowsToHoldIt)
{
    // Taken from the string table, so the test follows the real text and its length.
    const QString reason = LookupTStr(207316258).toQString();
    DataSourceCredentialsDialog dialog(&item, TString::fromQString(reason), &actions);
    dialog.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("credentials-needed"));
    const auto &form = dialog.GetForm();
    // The label must hold the reason uncut, and the missing tool tip confirms that nothing was
    // elided.
    EXPECT_EQ(form.m_errorString->text().toStdString(), reason.toStdString());
    EXPECT_TRUE(form.m_errorString->toolTip().isEmpty());
    EXPECT_TRUE(CorTest::ShowsWholly(form.m_errorString));
    // QRect::bottom() is the band's last pixel row, top + height - 1, so a content box placed
    // directly below it passes.
    EXPECT_GE(form.m_contentBox->geometry().top(), form.m_statusGroup->geometry().bottom());
    // Checks the buttons as well as a field, because a band that grew without the dialog would
    // push the lower widgets out of view.
    EXPECT_TRUE(CorTest::InsideItsParents(form.m_buttonBox));
    EXPECT_TRUE(CorTest::InsideItsParents(form.m_edtPassword));
    dialog.reject();
}

TEST_F(CredentialsDialog, ItsButtonsCarryNoThemePictures)
{
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    // Desktop themes may put icons on standard buttons such as Save; comparing with an empty list
    // makes a failure print the entries found.
    EXPECT_EQ(CorTest::ButtonsWithIcons(dialog.GetForm().m_buttonBox), std::vector<std::string>{});
}

TEST_F(CredentialsDialog, CloseAndCancelRejectAndANullDelegateIsRefused)
{
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    dialog.ShowDialog();
    dialog.GetForm().m_quitButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(actions.credentialStores.empty());
    // The refusal has to come from the constructor, so that no dialog without actions can exist.
    EXPECT_THROW(DataSourceCredentialsDialog(&item, TString(), nullptr), LogicException);
}

} // namespace
