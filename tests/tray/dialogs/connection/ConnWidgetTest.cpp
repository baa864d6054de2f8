/*
 * Checks the single pages of the connection dialogs (credentials, file path and read-only view)
 * without an engine or a real store. Each page is built over a MemoryConnActions, which supplies
 * the stored values and records what the page stores or tests, while a box recorder and a scripted
 * file chooser stand in for the user's side. Most tests prepare the actions first, then build the
 * page, change its fields or click its button, and compare the return value with what was
 * recorded. Stored values must be in place before a page is built, because its fields are filled
 * from them at that point. The static chooser hook is shared by the whole process and is released
 * when the script that installed it ends.
 */
#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corui/CorvaneFileDialog.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"
#include "tray/signin/ErrorTexts.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using CorTest::MemoryConnActions;

// The name "leaf.1" is what the actions file values under, together with the uri: the pages below
// use the key {"ds", "leaf.1"}.
const VizoRuze::DataConnectionID kLeaf(TString(u"leaf.1"), TString(u"Leaf one"));

// The page keeps working with the actions through a plain pointer, so they have to outlive it. A
// non-empty error makes its status box appear.
std::unique_ptr<DataSourceCredentialsWidget> CredentialsPage(MemoryConnActions &actions, const TString &error = {})
{
    return std::make_unique<DataSourceCredentialsWidget>(
        QStringLiteral("ds"), kLeaf, QStringLiteral("Server"), QStringLiteral("sales"), error, &actions);
}

// The path given here is the initial one, against which the page later decides whether a choice is
// a change.
std::unique_ptr<DataSourceEditPathWidget> EditPathPage(MemoryConnActions &actions, const TString &path)
{
    return std::make_unique<DataSourceEditPathWidget>(
        TString(u"ds"), kLeaf, TString(u"Workbook"), path, TString(), &actions);
}

// The file chooser answers from a list, one path a call (empty: cancelled), and records what it
// was asked.
class ScriptedChooser
{
public:
    // The hook holds a pointer to this object, so the object must stay where it is for as long as
    // the hook is installed. As there is one static hook, a second script alive at the same time
    // would replace the first.
    explicit ScriptedChooser(std::vector<TString> answers) : m_answers(std::move(answers))
    {
        CorvaneFileDialog::SetChooserForTesting([this](int32_t context, const std::vector<int32_t> &choices,
                                                    const TString &caption, const TPath &start, QWidget *) {
            contexts.push_back(context);
            offered.push_back(choices);
            captions.push_back(caption);
            starts.push_back(start.String());
            // A script that has run out goes on answering as cancelled, so additional clicks
            // change nothing and are still recorded.
            const TString answer = m_answers.empty() ? TString() : m_answers.front();
            if (!m_answers.empty())
                m_answers.erase(m_answers.begin());
            return TPath(answer);
        });
    }
    // Without this the static hook would keep pointing at a destroyed object, and the next chooser
    // opened in the process would use it.
    ~ScriptedChooser() { CorvaneFileDialog::SetChooserForTesting(nullptr); }

    // These four lists grow together, so the same index in each belongs to the same call.
    std::vector<int32_t> contexts;
    std::vector<std::vector<int32_t>> offered;
    std::vector<TString> captions;
    std::vector<TString> starts;

private:
    // The answers still to come, the next one at the front.
    std::vector<TString> m_answers;
};

// Puts the three kinds of page side by side behind their common interface, so that a difference
// between them shows as a column of the table.
TEST(ConnWidget, EachPageAnswersTheInterfaceAsItsKindDoes)
{
    CorTest::RegisterConnTestClasses();
    MemoryConnActions actions;
    // Makes the credentials page open with these values in its fields; applying it untouched is
    // then no change.
    actions.credentials[{"ds", "leaf.1"}] = {"stored-user", "stored-pw"};
    const auto credentials = CredentialsPage(actions);
    const auto editPath = EditPathPage(actions, TString(u"/data/a.csv"));
    const auto view = std::make_unique<DataSourceViewCredentialsWidget>(
        QStringLiteral("ds"), kLeaf, TString(u"Server"), QStringLiteral("sales"), &actions);
    // The last column is the result of ApplyChanges on an untouched page: the view page reports
    // true although it has nothing to store, the two editable ones false.
    struct Row
    {
        const char *name;
        IDataSourceConnWidget *page;
        QWidget *widget;
        bool canTest;
        bool provides;
        bool appliesWithoutChange;
    } rows[] = {
        {"credentials", credentials.get(), credentials.get(), true, true, false},
        {"edit path", editPath.get(), editPath.get(), false, false, false},
        {"view", view.get(), view.get(), true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.page->AsQWidget(), row.widget);
        EXPECT_EQ(row.page->CanTestConnection(), row.canTest);
        EXPECT_EQ(row.page->ProvidesCredentials(), row.provides);
        EXPECT_EQ(row.page->ApplyChanges(), row.appliesWithoutChange);
    }
    // Covers all three rows at once: even the view page's true went along with no store.
    EXPECT_TRUE(actions.credentialStores.empty());
    EXPECT_TRUE(actions.pathStores.empty());
    EXPECT_FALSE(editPath->TestConnection({}));
    EXPECT_TRUE(actions.tests.empty()) << "a file page tests nothing";
    // A file page has no credentials to give, so asking for them is treated as a programming error
    // and not answered with an empty pair.
    EXPECT_THROW(editPath->GetTypedCredentials(), LogicException);
    // The file page also publishes AsQWidget to the meta-object.
    QWidget *invoked = nullptr;
    // Invoking by name works only for methods the meta-object knows; the call returns false for
    // others, and the pointer would stay null.
    ASSERT_TRUE(QMetaObject::invokeMethod(editPath.get(), "AsQWidget", Q_RETURN_ARG(QWidget *, invoked)));
    EXPECT_EQ(invoked, editPath.get());

    // The view page stands for the stored credentials, a new object each call.
    const auto first = view->GetTypedCredentials();
    const auto second = view->GetTypedCredentials();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetPassword().Get(), TString(u"stored-pw"));
}

// One edit of the two fields, and whether applying it must reach the store.
struct ApplyCase
{
    const char *name;
    const char *typedUser;
    const char *typedPassword;
    bool stores;
};

// Every row starts from the same stored pair and types both fields, so a row differs from the
// stored values only where its name says.
TEST(ConnWidget, CredentialsPageStoresBothUnlessBothFieldsHoldTheStoredValues)
{
    // "Stored-pw" differs from the stored password in case alone and still counts as a change, and
    // so does emptying a field.
    const ApplyCase cases[] = {
        {"unchanged", "stored-user", "stored-pw", false},
        {"user changed", "other", "stored-pw", true},
        {"password changed", "stored-user", "Stored-pw", true},
        {"user emptied", "", "stored-pw", true},
        {"password emptied", "stored-user", "", true},
    };
    for (const ApplyCase &row : cases) {
        SCOPED_TRACE(row.name);
        // New actions and a new page for each row, so that a store made by one row cannot alter
        // the starting point of the next.
        MemoryConnActions actions;
        actions.credentials[{"ds", "leaf.1"}] = {"stored-user", "stored-pw"};
        const auto page = CredentialsPage(actions);
        EXPECT_EQ(page->GetForm().m_edtUsername->text().toStdString(), "stored-user");
        EXPECT_EQ(page->GetForm().m_edtPassword->text().toStdString(), "stored-pw");
        EXPECT_EQ(page->GetForm().m_edtPassword->echoMode(), QLineEdit::Password);
        const_cast<QLineEdit *>(page->GetForm().m_edtUsername)->setText(QString::fromUtf8(row.typedUser));
        const_cast<QLineEdit *>(page->GetForm().m_edtPassword)->setText(QString::fromUtf8(row.typedPassword));
        EXPECT_EQ(page->ApplyChanges(), row.stores);
        ASSERT_EQ(actions.credentialStores.size(), row.stores ? 1u : 0u);
        // Both values are written even if one was edited: "user changed" ends with "other" and the
        // untouched "stored-pw".
        if (row.stores) {
            const MemoryConnActions::Stored &stored = actions.credentials[{"ds", "leaf.1"}];
            EXPECT_EQ(stored.user, row.typedUser);
            EXPECT_EQ(stored.password, row.typedPassword);
        }
        // The typed credentials follow the fields whether or not anything was stored, which is
        // what lets a test use values before they are saved.
        const auto typed = page->GetTypedCredentials();
        EXPECT_EQ(typed->GetUserName().Get().toUtf8(), row.typedUser);
        EXPECT_EQ(typed->GetPassword().Get().toUtf8(), row.typedPassword);
    }
}

TEST(ConnWidget, StoredUserNameWithoutPasswordFillsOnlyTheUserField)
{
    MemoryConnActions actions;
    actions.credentials[{"ds", "leaf.1"}] = {"only-user", ""};
    const auto page = CredentialsPage(actions);
    EXPECT_EQ(page->GetForm().m_edtUsername->text().toStdString(), "only-user");
    EXPECT_TRUE(page->GetForm().m_edtPassword->text().isEmpty());
    // The page is never shown, so asking whether the box is visible would give false in either
    // case; isHidden tells whether it was hidden explicitly.
    EXPECT_TRUE(page->GetForm().m_statusGroup->isHidden()) << "no error text, no status box";
}

// Saving and testing go through the same error handling: the exception raised by the actions must
// not leave the page, but end as a message box and a false result.
TEST(ConnWidget, AnEngineFailureShowsOneCriticalBoxWithItsCategoryTextAndGivesFalse)
{
    CorTest::MessageBoxRecorder boxes;
    MemoryConnActions actions;
    const auto page = CredentialsPage(actions, TString(u"The last refresh failed."));
    EXPECT_FALSE(page->GetForm().m_statusGroup->isHidden());
    // Nothing is stored, so the fields start empty; without an edit ApplyChanges would find no
    // change and never reach the failing store.
    const_cast<QLineEdit *>(page->GetForm().m_edtUsername)->setText(QStringLiteral("new"));
    actions.failNextWithCategory = 12;
    EXPECT_FALSE(page->ApplyChanges());
    // Set again because the actions clear the category before they throw, so each setting makes
    // just one call fail.
    actions.failNextWithCategory = 12;
    EXPECT_FALSE(page->TestConnection({}));
    ASSERT_EQ(boxes.Requests().size(), 2u);
    for (const MessageBoxRequest &request : boxes.Requests()) {
        EXPECT_EQ(request.text, ErrorTexts::GetErrorTypeText(12));
        EXPECT_EQ(request.icon, QMessageBox::Critical);
        EXPECT_EQ(request.buttons, QMessageBox::Ok);
        EXPECT_EQ(request.defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(request.modality, Qt::WindowModal);
        EXPECT_EQ(request.parent, page.get());
    }
    // The failure is raised before the key is recorded, so the refused save leaves no trace.
    EXPECT_TRUE(actions.credentialStores.empty());
}

// Runs the same three tests on both pages that can test (passed, refused, engine failure) and
// compares the boxes in that order.
TEST(ConnWidget, EachTestingPageShowsItsOutcomeBoxOverItselfAndHandsOverTheWholeMap)
{
    MemoryConnActions actions;
    const auto credentials = CredentialsPage(actions);
    const auto view = std::make_unique<DataSourceViewCredentialsWidget>(
        QStringLiteral("ds"), kLeaf, TString(u"Server"), QStringLiteral("sales"), &actions);
    const struct
    {
        const char *name;
        IDataSourceConnWidget *page;
    } pages[] = {{"credentials", credentials.get()}, {"view", view.get()}};
    ConnectionCredentialsMap map;
    map[TString(u"leaf.1")] = VizoRuze::UserCredentials::MakeUnique(
        VizoRuze::SecureString::MakeFromCopy(TString(u"u")), VizoRuze::SecureString::MakeFromCopy(TString(u"p")));
    map[TString(u"leaf.2")] = VizoRuze::UserCredentials::MakeUnique(
        VizoRuze::SecureString::MakeFromCopy(TString(u"u2")), VizoRuze::SecureString::MakeFromCopy(TString(u"p2")));
    // A page is built for "leaf.1" only, yet "leaf.2" must arrive too: the page passes the map on
    // as it got it, without picking out its own connection.
    const std::map<std::string, MemoryConnActions::Stored> handed = {{"leaf.1", {"u", "p"}}, {"leaf.2", {"u2", "p2"}}};
    for (const auto &row : pages) {
        SCOPED_TRACE(row.name);
        // A new recorder per page keeps the box indexes at 0 to 2; the actions are shared by both
        // pages, so their records are reset by hand.
        CorTest::MessageBoxRecorder boxes;
        actions.tests.clear();
        actions.testsUnderWaitCursor = 0;
        actions.testAnswer = true;
        EXPECT_TRUE(row.page->TestConnection(map));
        actions.testAnswer = false;
        EXPECT_FALSE(row.page->TestConnection(map));
        actions.failNextWithCategory = 12;
        EXPECT_FALSE(row.page->TestConnection(map)) << "an engine failure";
        const struct
        {
            TString text;
            QMessageBox::Icon icon;
        } expected[] = {{LookupTStr(597130566), QMessageBox::Information},
            {LookupTStr(1723146068), QMessageBox::Critical}, {ErrorTexts::GetErrorTypeText(12), QMessageBox::Critical}};
        ASSERT_EQ(boxes.Requests().size(), 3u) << "one box a test, the engine failure's included";
        for (size_t box = 0; box < 3; ++box) {
            EXPECT_EQ(boxes.Requests()[box].text, expected[box].text) << box;
            EXPECT_EQ(boxes.Requests()[box].icon, expected[box].icon) << box;
            EXPECT_EQ(boxes.Requests()[box].parent, row.page->AsQWidget()) << box;
        }
        // The third call throws before its map is recorded, which leaves the passed and the
        // refused one.
        ASSERT_EQ(actions.tests.size(), 2u) << "the failed call records nothing";
        EXPECT_EQ(actions.tests[0], handed);
        EXPECT_EQ(actions.tests[1], handed);
        EXPECT_EQ(actions.testedUris.back(), "ds");
        // Three and not two, as the cursor is noted before the failure is raised and the throwing
        // call counts as well.
        EXPECT_EQ(actions.testsUnderWaitCursor, 3);
        // Qt keeps override cursors on a stack, and null means that it is empty: the page took its
        // cursor back after the exception too.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor goes with the test";
    }
    EXPECT_TRUE(actions.credentialStores.empty()) << "a test stores nothing";
}

// One page goes through three choices: another file, a cancelled chooser and finally the file it
// was opened with.
TEST(ConnWidget, EditPathPageStoresAChosenFileAndNotTheInitialOneChosenAgain)
{
    MemoryConnActions actions;
    ScriptedChooser chooser({TString(u"/other/b.xlsx"), TString(), TString(u"/data/a.xlsx")});
    const auto page = EditPathPage(actions, TString(u"/data/a.xlsx"));
    auto *button = page->GetForm().m_btnSelectFile;
    button->click();
    // Choosing only changes what the page has selected; the store stays untouched until
    // ApplyChanges.
    EXPECT_EQ(page->GetSelectedPath(), TString(u"/other/b.xlsx"));
    button->click();
    EXPECT_EQ(page->GetSelectedPath(), TString(u"/other/b.xlsx")) << "a cancelled chooser changes nothing";
    EXPECT_TRUE(actions.pathStores.empty());
    // The chooser starts at the opening path with its extension's choices every time.
    ASSERT_EQ(chooser.starts.size(), 2u);
    for (size_t call = 0; call < 2; ++call) {
        EXPECT_EQ(chooser.starts[call], TString(u"/data/a.xlsx"));
        EXPECT_EQ(chooser.contexts[call], 2);
        EXPECT_EQ(chooser.offered[call], (std::vector<int32_t>{17, 18, 16, 0}));
        EXPECT_EQ(chooser.captions[call], LookupTStr(1749058586));
    }
    EXPECT_TRUE(page->ApplyChanges());
    ASSERT_EQ(actions.pathStores.size(), 1u);
    EXPECT_EQ((actions.paths[{"ds", "leaf.1"}]), "/other/b.xlsx");

    // The comparison is with the path the page was opened with, not the one stored last:
    // "/data/a.xlsx" is no change although "/other/b.xlsx" has been stored meanwhile, and the
    // number of stores stays at 1.
    button->click();
    EXPECT_EQ(page->GetSelectedPath(), TString(u"/data/a.xlsx"));
    EXPECT_FALSE(page->ApplyChanges()) << "the initial file chosen again is no change";
    EXPECT_EQ(actions.pathStores.size(), 1u);
}

// The path mixes accented letters, Chinese characters and an emoji that takes two UTF-16 units, so
// a conversion that loses or splits characters would show.
TEST(ConnWidget, EditPathSizeHintsAreFortyPixelsBelowTheLayoutsAndPathsKeepNonAsciiCharacters)
{
    MemoryConnActions actions;
    const TString path(u"/données/übersicht/销售 📊.xlsx");
    const auto page = EditPathPage(actions, path);
    // The page asks for less height than its layout but the same width: a layout hint of 300 by
    // 200 would give 300 by 160.
    EXPECT_EQ(page->sizeHint().height(), page->layout()->totalSizeHint().height() - 40);
    EXPECT_EQ(page->sizeHint().width(), page->layout()->totalSizeHint().width());
    EXPECT_EQ(page->GetSelectedPath(), path);
    const QString shown = page->GetForm().m_edtDataFile->text();
    const QString full = path.toQString();
    // The field may show a shortened path, but then its tooltip has to hold the full one.
    EXPECT_TRUE(shown == full || page->GetForm().m_edtDataFile->toolTip() == full) << shown.toStdString();
    // Extension and join keep every character.
    EXPECT_EQ(TPath(path).Extension(), TString(u".xlsx"));
    EXPECT_EQ((TPath(TString(u"/données/übersicht")) / TPath(TString(u"销售 📊.xlsx"))).String(), path);
}

// A path and the file types the chooser must offer for it, in that order.
struct ChoiceCase
{
    const char16_t *path;
    std::vector<int32_t> choices;
};

TEST(ConnWidget, FileChoicesFollowTheExtensionComparedExactly)
{
    // The list depends on the extension alone: "b.XLSX" gets only the closing 0 because case
    // matters, and so does "/a.dir/noextension", where the dot belongs to a folder. An empty path
    // is handled like a file without an extension.
    const ChoiceCase cases[] = {
        {u"/a/b.xls", {17, 18, 16, 0}},
        {u"/a/b.xlsx", {17, 18, 16, 0}},
        {u"/a/b.XLSX", {0}},
        {u"/a/b.xlsm", {17, 18, 16, 0}},
        {u"/a/b.csv", {2, 3, 15, 24, 0}},
        {u"/a/b.tab", {2, 3, 15, 24, 0}},
        {u"/a/b.sas7bdat", {48, 0}},
        {u"/a/b.rdata", {48, 0}},
        {u"/a/b.accdb", {9, 0}},
        {u"/a/b.json", {57, 0}},
        {u"/a/b.parquet", {0}},
        {u"/a/noextension", {0}},
        {u"/a.dir/noextension", {0}},
        {u"", {0}},
    };
    for (const ChoiceCase &row : cases)
        EXPECT_EQ(DataSourceEditPathDialog::FileChoicesFor(TPath(TString(row.path))), row.choices)
            << TString(row.path).toUtf8();
    // Every choice offered has its filter, and the list closes with every file.
    EXPECT_EQ(CorvaneFileDialog::NameFilters({17, 18, 16, 0}).size(), 4);
    EXPECT_EQ(CorvaneFileDialog::NameFilters({0}).front().toStdString(), "All files (*)");
}

// The constructors themselves throw when the last argument is null, so a page that exists can
// count on having its actions.
TEST(ConnWidget, PagesWithoutDelegateAreRefused)
{
    EXPECT_THROW(
        DataSourceCredentialsWidget(QString(), kLeaf, QString(), QString(), TString(), nullptr), LogicException);
    EXPECT_THROW(DataSourceEditPathWidget(TString(), kLeaf, TString(), TString(), TString(), nullptr), LogicException);
    EXPECT_THROW(DataSourceViewCredentialsWidget(QString(), kLeaf, TString(), QString(), nullptr), LogicException);
}

} // namespace
