/*
 * Tests the dialog that changes the file path of a data source, and the file chooser it opens.
 * Most tests put a scripted chooser in place through the fixture and look at the path field, the
 * Save button and the paths recorded by the in-memory actions. The path comes from the saved paths
 * if there is one, otherwise from the connection's own attributes. The last two tests check the
 * chooser's name filters, first as plain lists and then in the real Qt window.
 */
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corui/CorvaneFileDialog.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempDir.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using CorTest::MemoryConnActions;

// The patterns of a name filter such as "Text files (*.txt *.csv)".
QStringList FilterPatterns(const QString &filter)
{
    // For "Text files (*.txt *.csv)" the parentheses are at 11 and 23, so the 11 characters from
    // 12 on are taken and split into two patterns.
    const int open = filter.indexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    // Covers a missing parenthesis, where the index is -1, and a closing one before the opening
    // one. The empty list matches no file name, so the calling test fails visibly.
    if (open < 0 || close < open)
        return {};
    return filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class EditPathDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CorTest::RegisterConnTestClasses(); }
    // The chooser hook is static and its lambda holds this fixture; left in place, it would
    // outlive the fixture and also answer in a later test that needs the real window.
    void TearDown() override { CorvaneFileDialog::SetChooserForTesting(nullptr); }

    // The chooser answers the next paths (empty: cancelled).
    void Choose(std::vector<TString> answers)
    {
        m_answers = std::move(answers);
        CorvaneFileDialog::SetChooserForTesting(
            [this](int32_t, const std::vector<int32_t> &, const TString &, const TPath &start, QWidget *) {
                // Records where each chooser would have opened, so a test can check the starting
                // path as well as the answer.
                starts.push_back(start.String());
                // Copied before the erase below removes it. Once the answers run out, each further
                // call counts as cancelled.
                const TString answer = m_answers.empty() ? TString() : m_answers.front();
                if (!m_answers.empty())
                    m_answers.erase(m_answers.begin());
                return TPath(answer);
            });
    }

    VizoRuze::DataSourceItem item = CorTest::ItemOf("ds", "Workbook", "",
        CorTest::DefinitionOf("ds", CorTest::SingleDocument("conntest-file", "filename='/data/orders.xlsx'")));
    MemoryConnActions actions;
    CorTest::MessageBoxRecorder boxes;
    // Filled by the scripted chooser, one entry for each time it is opened.
    std::vector<TString> starts;

private:
    std::vector<TString> m_answers;
};

TEST_F(EditPathDialog, SaveIsEnabledByAChoiceAndStoresItForTheDataSource)
{
    actions.paths[{"ds", ""}] = "/data/orders.xlsx";
    DataSourceEditPathDialog dialog(&item, TString(), &actions);
    const auto &form = dialog.GetForm();
    EXPECT_EQ(dialog.GetCurrentPath(), TString(u"/data/orders.xlsx"));
    EXPECT_EQ(form.m_edtDataFile->text().toStdString(), "/data/orders.xlsx");
    EXPECT_EQ(form.m_title->text(), LookupTStr(998787381).toQString());
    QPushButton *save = form.m_buttonBox->button(QDialogButtonBox::Save);
    // A path is already shown, yet Save stays off until the user has chosen a file.
    EXPECT_FALSE(save->isEnabled());

    // First a cancel, then the very file in use: the second answer shows that the choice itself
    // enables Save, not a difference in the path.
    Choose({TString(), TString(u"/data/orders.xlsx")});
    form.m_btnSelectFile->click();
    EXPECT_FALSE(save->isEnabled()) << "a cancelled chooser leaves Save off";
    EXPECT_EQ(form.m_edtDataFile->text().toStdString(), "/data/orders.xlsx");
    EXPECT_TRUE(form.m_edtDataFile->toolTip().isEmpty());
    form.m_btnSelectFile->click();
    EXPECT_TRUE(save->isEnabled()) << "also the file in use, chosen again";
    EXPECT_EQ(starts, (std::vector<TString>{TString(u"/data/orders.xlsx"), TString(u"/data/orders.xlsx")}));

    // Affects one store only: the first Save below fails with a box, and the second goes through
    // without any reset.
    actions.failNextWithCategory = 7;
    dialog.ShowDialog();
    Q_EMIT form.m_buttonBox->accepted();
    EXPECT_TRUE(dialog.isVisible()) << "a failed Save keeps the dialog";
    EXPECT_EQ(boxes.Requests().size(), 1u);
    Q_EMIT form.m_buttonBox->accepted();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Two Saves were made but one is recorded, so the failed one left no entry.
    ASSERT_EQ(actions.pathStores.size(), 1u);
    EXPECT_EQ(actions.pathStores[0], (MemoryConnActions::Key{"ds", ""}));
}

TEST_F(EditPathDialog, AFederatedFirstConnectionWithoutSavedPathJoinsItsDirectoryAndFileName)
{
    // The file connection comes first and the server connection second; the dialog must take its
    // path from "sheet.1" and store under that name.
    item.m_definition = CorTest::DefinitionOf("ds",
        CorTest::FederatedDocument(
            {{"sheet.1", "Sheet", "conntest-file", "directory='/shared/Ärger' filename='q1.csv'"},
                {"db.2", "Db", "conntest-server", "dbname='x'"}}));
    DataSourceEditPathDialog dialog(&item, TString(), &actions);
    // With no saved path, directory '/shared/Ärger' and filename 'q1.csv' are joined with a slash;
    // the umlaut checks that text beyond ASCII survives.
    EXPECT_EQ(dialog.GetCurrentPath(), TString(u"/shared/Ärger/q1.csv"));
    Choose({TString(u"/shared/q2.csv")});
    dialog.GetForm().m_btnSelectFile->click();
    Q_EMIT dialog.GetForm().m_buttonBox->accepted();
    ASSERT_EQ(actions.pathStores.size(), 1u);
    EXPECT_EQ(actions.pathStores[0], (MemoryConnActions::Key{"ds", "sheet.1"}));
    EXPECT_EQ((actions.paths[{"ds", "sheet.1"}]), "/shared/q2.csv");

    // A saved path for that connection wins.
    actions.paths[{"ds", "sheet.1"}] = "/saved/q3.csv";
    DataSourceEditPathDialog again(&item, TString(), &actions);
    EXPECT_EQ(again.GetCurrentPath(), TString(u"/saved/q3.csv"));
}

TEST_F(EditPathDialog, WithoutErrorTheBandCollapsesByItsHeightAndTheSizeHintIsFortyLower)
{
    // Long enough to be elided in the field, which the tool tip and ellipsis checks below depend
    // on.
    actions.paths[{"ds", ""}] = "/data/a-rather-long-folder-name/with-more-levels/and-a-long-file-name-too.xlsx";
    DataSourceEditPathDialog dialog(&item, TString(), &actions);
    EXPECT_TRUE(dialog.GetForm().m_statusGroup->isHidden());
    EXPECT_EQ(dialog.GetForm().m_contentBox->geometry().top(), 40);
    // 184 is the height with the band, so 144 remain once its 40 are gone.
    EXPECT_EQ(dialog.maximumHeight(), 184 - 40);
    EXPECT_EQ(dialog.sizeHint().height(), dialog.size().height() - 40);
    EXPECT_FALSE(dialog.GetForm().m_edtDataFile->toolTip().isEmpty()) << "an elided path has its tool tip";
    // A line edit scrolls to keep its cursor in view; with the cursor at the end, a long path
    // would show its tail.
    EXPECT_EQ(dialog.GetForm().m_edtDataFile->cursorPosition(), 0) << "the path shows from its start";
    dialog.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
    // The buttons at the content's foot stay inside the shortened dialog.
    const QWidget *buttons = dialog.GetForm().m_buttonBox;
    // Maps the lower edge of the button box into dialog coordinates, as its own geometry is
    // relative to its parent.
    EXPECT_LE(buttons->mapTo(&dialog, QPoint(0, buttons->height())).y(), dialog.height());
    EXPECT_EQ(dialog.height(), 184 - 40);
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("edit-path"));
    const QLineEdit *path = dialog.GetForm().m_edtDataFile;
    EXPECT_TRUE(path->text().endsWith(QChar(0x2026))) << path->text().toStdString();
    EXPECT_TRUE(CorTest::ShowsWholly(path)) << "the path's ellipsis is in sight";
    dialog.reject();

    // The counterpart with an error text: the band stays and shows the message as given.
    DataSourceEditPathDialog failed(&item, TString(u"The file was not found."), &actions);
    EXPECT_FALSE(failed.GetForm().m_statusGroup->isHidden());
    EXPECT_EQ(failed.GetForm().m_errorString->text().toStdString(), "The file was not found.");
}

TEST_F(EditPathDialog, ItsButtonsCarryNoThemePictures)
{
    DataSourceEditPathDialog dialog(&item, TString(), &actions);
    EXPECT_EQ(CorTest::ButtonsWithIcons(dialog.GetForm().m_buttonBox), std::vector<std::string>{});
}

// The chooser opens on the file in use under the first filter of its extension's group: that
// filter must take the file, or the chooser opens on an empty folder ("Text files (*.txt)" for a
// ".csv" path).
TEST_F(EditPathDialog, TheChoosersFirstFilterTakesTheFileInUseForEveryExtensionOfItsGroup)
{
    for (const char *name :
        {"orders.txt", "orders.csv", "orders.tsv", "orders.tab", "book.xls", "book.xlsb", "book.xlsx", "book.xlsm",
            "survey.sav", "survey.sas7bdat", "survey.rda", "survey.rdata", "db.mdb", "db.accdb", "rows.json"}) {
        // Only the name matters to the filter choice here; none of these files is created.
        const QStringList filters =
            CorvaneFileDialog::NameFilters(DataSourceEditPathDialog::FileChoicesFor(TPath(TString::fromUtf8(name))));
        ASSERT_FALSE(filters.isEmpty()) << name;
        // The front filter is the one the chooser starts with, so a match in a later filter would
        // not help.
        const QStringList patterns = FilterPatterns(filters.front());
        EXPECT_TRUE(QDir::match(patterns, QString::fromUtf8(name)))
            << name << " is not taken by " << filters.front().toStdString();
    }
}

TEST_F(EditPathDialog, TheChooserWindowOpensAtTheFileWithItsFiltersAndCancelsToNothing)
{
    CorTest::TempDir folder;
    // The file has to exist for the real chooser to list it; the temporary stream on the next line
    // closes, and so writes it out, at the end of its statement.
    const std::filesystem::path file = folder.StdPath() / "orders.csv";
    std::ofstream(file) << "a,b\n";
    bool seen = false;
    // Queued before the chooser opens, because GetOpenFilePath blocks in the chooser's own event
    // loop; the timer fires inside that loop and acts as the user.
    QTimer::singleShot(0, [&seen] {
        CorTest::WaitUntil([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }, 10s);
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        // Qt's own dialog is required: a native chooser would not appear as a QFileDialog among
        // the application's modal widgets.
        seen = chooser->testOption(QFileDialog::DontUseNativeDialog) && chooser->nameFilters().size() == 5;
        // The ".csv" file in use is among the files the chooser lists.
        EXPECT_TRUE(QDir::match(FilterPatterns(chooser->selectedNameFilter()), QStringLiteral("orders.csv")))
            << chooser->selectedNameFilter().toStdString();
        CorTest::SaveWindowScreenshot(chooser, QStringLiteral("file-chooser"));
        // Ends the modal loop; without it the call below would not return.
        chooser->reject();
    });
    const TPath chosen = CorvaneFileDialog::GetOpenFilePath(
        2, DataSourceEditPathDialog::FileChoicesFor(TPath(file)), TString(u"Choose"), TPath(file), nullptr);
    // Proves that the timer found the chooser; the empty path alone could also come from a window
    // that never opened.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(chosen.IsEmpty());
}

} // namespace
