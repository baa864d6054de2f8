// The connection dialogs over Refresh's data source handler: the secure store in the test's own
// home (read back by a second process) and the PostgreSQL fixture through the generic ODBC class.
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corui/CorvaneFileDialog.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"

#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/TempDir.h"
#include "tests/sync/refresh/RefreshTestSupport.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using VizoRuze::IDataSourceHandler;

// The engine's handler, recording only what a connection test was handed.
class MapRecordingHandler : public VizoRuze::DataSourceHandler
{
public:
    using DataSourceHandler::DataSourceHandler;
    using DataSourceHandler::TestConnection;

    // Opens no connection and always passes, so a test can check exactly which credentials the
    // dialog collected without a database. The other calls still go to the engine's handler, and
    // the using declaration keeps any further overloads of this name visible, since an override
    // alone would hide them.
    bool TestConnection(const TString &, CredentialsByConnection credentials) override
    {
        std::map<std::string, std::string> content;
        // Each connection's credentials become one "user/password" text under its name, so a whole
        // call compares with a single map: "leaf-user" and "leaf-pw" give "leaf-user/leaf-pw", and
        // empty credentials give "/".
        for (const auto &[name, value] : credentials)
            content[name.toUtf8()] = value->GetUserName().Get().toUtf8() + "/" + value->GetPassword().Get().toUtf8();
        tested.push_back(content);
        return true;
    }

    // One map per call, in call order; a connection that was handed over with empty credentials
    // still has its entry, while one left out has none.
    std::vector<std::map<std::string, std::string>> tested;
};

// Shared ground of the tests: the dialogs get their actions from here, the actions reach the
// environment's handler, and the box recorder collects the messages that the dialogs ask for.
class ConnWidgetsOverTheHandler : public ::testing::Test
{
protected:
    // The registrations go into static factories that outlive a single test, so they run once for
    // the suite and not in each test's set-up.
    static void SetUpTestSuite()
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        CorTest::RegisterConnTestClasses();
    }

    // The Postgres fixture's pg_type table published as data source "pg" and downloaded: its row.
    VizoRuze::DataSourceItem PublishPostgresTypes(const CorTest::PostgresFixture &postgres)
    {
        // The order matters: the download can only bring in what has been published before it.
        environment.Publish(
            "pg", CorTest::PostgresTableDefinition("pg_catalog.pg_type", "BoolsAsChar=0", false), 3600, "genericodbc");
        environment.dataSources->DownloadDataSources();
        // The row carries no definition, so the uri "pg" is what ties it to the data source
        // published above.
        return CorTest::ItemOf("pg", "Types", postgres.database, nullptr);
    }

    // The second process on the same store: "user=…\npassword=…\n" of the data source (or its
    // connection).
    std::string ReadBackInAnotherProcess(const std::string &uri, const std::string &connection = {})
    {
        // A separate process shares no memory with the test, so whatever it prints must have come
        // from the store's folder, which it is told through its environment.
        QProcess helper;
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        processEnvironment.insert(QStringLiteral("CORSYNC_CREDENTIAL_DIR"),
            QString::fromStdString(environment.credentials.Folder().string()));
        helper.setProcessEnvironment(processEnvironment);
        QStringList arguments{QStringLiteral("credentials"), QString::fromStdString(environment.Standin().ServiceUrl()),
            QString::fromStdString(uri)};
        // The argument is left out, not passed empty, when the data source's own credentials are
        // wanted.
        if (!connection.empty())
            arguments << QString::fromStdString(connection);
        helper.start(QString::fromStdString(CorTest::FromProgramFolder(SECURE_STORAGE_HELPER)), arguments);
        // The exit code and the output are complete only once the helper has ended, hence the
        // wait, up to 60 seconds. A failed expectation here does not stop the function; the caller
        // then compares whatever was printed.
        EXPECT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        return helper.readAllStandardOutput().toStdString();
    }

    // Declared before the actions, so it is built first and destroyed after them; their lambda
    // reads the handler out of it at the time of the call.
    CorTest::RefreshEnvironment environment;
    DataSourceConnActions actions{
        [this] { return std::static_pointer_cast<IDataSourceHandler>(environment.dataSources); }};
    CorTest::MessageBoxRecorder boxes;
};

// Follows one pair of credentials through the whole round trip: typed into a dialog, saved, read
// by another process, and loaded into a new dialog.
TEST_F(ConnWidgetsOverTheHandler, CredentialsDialogSavesIntoSecureStorageReadBackByASecondProcessAndShownMaskedAgain)
{
    // The dialogs are given the item's address, so it is declared outside the inner scope and
    // outlives both of them. That scope ends the first dialog before the second opens, which
    // leaves the store as the only way for the values to get there.
    const VizoRuze::DataSourceItem item = CorTest::ItemOf("ds-store", "Orders", "sales", nullptr);
    {
        DataSourceCredentialsDialog dialog(&item, TString(), &actions);
        EXPECT_TRUE(dialog.GetForm().m_edtUsername->text().isEmpty()) << "nothing stored yet";
        // The form hands out its fields as pointers to const, so typing in a user's place takes a
        // cast.
        const_cast<QLineEdit *>(dialog.GetForm().m_edtUsername)->setText(QStringLiteral("reporter"));
        const_cast<QLineEdit *>(dialog.GetForm().m_edtPassword)->setText(QStringLiteral("pässwörd 1"));
        // Raises the button box's signal directly, which runs whatever the dialog connected to it
        // without a mouse click.
        Q_EMIT dialog.GetForm().m_buttonBox->accepted();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The expected text is spelled in UTF-8 bytes: "ä" is c3 a4 and "ö" is c3 b6. Each escape ends
    // at the next letter because "s" and "r" are no hex digits; a letter from a to f there would
    // be read as part of it.
    EXPECT_EQ(ReadBackInAnotherProcess("ds-store"), "user=reporter\npassword=p\xc3\xa4ssw\xc3\xb6rd 1\n");
    DataSourceCredentialsDialog reopened(&item, TString(), &actions);
    EXPECT_EQ(reopened.GetForm().m_edtUsername->text().toStdString(), "reporter");
    EXPECT_EQ(reopened.GetForm().m_edtPassword->text(), QStringLiteral("pässwörd 1"));
    EXPECT_EQ(reopened.GetForm().m_edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(boxes.Requests().empty());
}

// Three connections of one data source cover the three kinds of page content: typed credentials,
// integrated sign-in and credentials already stored.
TEST_F(ConnWidgetsOverTheHandler, TabbedSaveStoresTheChangedPageForItsConnectionAndTheTestGetsEveryPagesCredentials)
{
    // Built on the environment's own handler and proxy, so that saving still reaches the real
    // store while only the connection test is intercepted.
    auto recording = std::make_shared<MapRecordingHandler>(nullptr, environment.handler, environment.proxy, nullptr);
    DataSourceConnActions recorded([recording] { return std::static_pointer_cast<IDataSourceHandler>(recording); });
    // Stored before the pages exist, and for "c" only, so that the pair expected for "c" further
    // down can come from nowhere but the store.
    environment.StoreConnectionCredentials("fed", "c", "view-user", "view-pw");
    DataSourceConnWidgetList records;
    // The class was registered with the integrated value "sspi". "b" matches it and hands over
    // empty credentials, whereas "SSPI" of "c" differs in case, does not count as integrated, and
    // leads to the stored pair.
    for (const auto &[name, authentication] :
        {std::pair{u"a", u""}, std::pair{u"b", u"sspi"}, std::pair{u"c", u"SSPI"}}) {
        AttributeMap attributes;
        attributes[DataConnectionAttrs::attrClass] = u"conntest-server";
        attributes[DataConnectionAttrs::attrAuthentication] = authentication;
        records.push_back(std::make_shared<DataSourceConnWidget>(TString(u"Server"),
            VizoRuze::DataConnectionID(TString(name), TString(name)), attributes, TString(u"fed"), TString(), TString(),
            &recorded));
    }
    TabbedDataSourceConnDialog dialog(TString(u"Combined"), &records);
    dialog.AddTabs();
    // The cast gives null for a page of another kind, and the assertion then ends the test before
    // the pointer is used.
    auto *first = dynamic_cast<DataSourceCredentialsWidget *>(records[0]->m_widget);
    ASSERT_TRUE(first);
    const_cast<QLineEdit *>(first->GetForm().m_edtUsername)->setText(QStringLiteral("leaf-user"));
    const_cast<QLineEdit *>(first->GetForm().m_edtPassword)->setText(QStringLiteral("leaf-pw"));
    // Tested before saving, so the values for "a" are those still standing in the fields and not
    // stored ones.
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(recording->tested.size(), 1u);
    EXPECT_EQ(recording->tested[0],
        (std::map<std::string, std::string>{{"a", "leaf-user/leaf-pw"}, {"b", "/"}, {"c", "view-user/view-pw"}}));
    dialog.show();
    dialog.OnClickedSave();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ReadBackInAnotherProcess("fed", "a"), "user=leaf-user\npassword=leaf-pw\n");
}

// Two clicks on the same page, the first cancelled and the second answered with a file, show that
// only a real choice reaches the handler's settings.
TEST_F(ConnWidgetsOverTheHandler, AChosenFileIsStoredForItsConnectionAndACancelledChoiceStoresNothing)
{
    const VizoRuze::DataConnectionID sheet(TString(u"sheet.1"), TString(u"Sheet"));
    // Answers in the order of the clicks; the empty one stands for a cancelled chooser.
    std::vector<TString> answers{TString(), TString(u"/srv/Übersicht/q2.xlsx")};
    // The hook is static and refers to the local answers, so it has to be taken out again before
    // they go out of scope.
    CorvaneFileDialog::SetChooserForTesting(
        [&answers](int32_t, const std::vector<int32_t> &, const TString &, const TPath &, QWidget *) {
            const TString answer = answers.front();
            answers.erase(answers.begin());
            return TPath(answer);
        });
    DataSourceEditPathWidget page(
        TString(u"files"), sheet, TString(u"Workbook"), TString(u"/srv/q1.xlsx"), TString(), &actions);
    page.GetForm().m_btnSelectFile->click();
    EXPECT_FALSE(page.ApplyChanges()) << "a cancelled chooser is no change";
    EXPECT_TRUE(environment.dataSources->GetConfiguredFilePath(TString(u"files"), sheet).IsEmpty());
    page.GetForm().m_btnSelectFile->click();
    EXPECT_TRUE(page.ApplyChanges());
    CorvaneFileDialog::SetChooserForTesting(nullptr);
    // Read once from the handler and then once through the actions, so that both ways to the
    // stored path agree, umlaut included.
    EXPECT_EQ(environment.dataSources->GetConfiguredFilePath(TString(u"files"), sheet).String(),
        TString(u"/srv/Übersicht/q2.xlsx"));
    EXPECT_EQ(actions.GetConnectionFilePath(TString(u"files"), sheet).String(), TString(u"/srv/Übersicht/q2.xlsx"));
}

TEST_F(ConnWidgetsOverTheHandler, AgainstPostgresTheRightPasswordPassesAndAWrongOneShowsTheFailureText)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const VizoRuze::DataSourceItem item = PublishPostgresTypes(postgres);
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    const_cast<QLineEdit *>(dialog.GetForm().m_edtUsername)->setText(QString::fromStdString(postgres.user));
    const_cast<QLineEdit *>(dialog.GetForm().m_edtPassword)->setText(QString::fromStdString(postgres.password));
    // Every press leaves one recorded box, so the right password's outcome is at index 0 and the
    // wrong one's at index 1.
    dialog.OnTestConnectionClicked();
    const_cast<QLineEdit *>(dialog.GetForm().m_edtPassword)->setText(QStringLiteral("not-the-password"));
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].text, LookupTStr(597130566)) << boxes.Requests()[0].text.toUtf8();
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Information);
    // Only the beginning is compared, because the failure text is followed by the reason, whereas
    // the success text stands alone.
    EXPECT_TRUE(boxes.Requests()[1].text.startsWith(LookupTStr(1723146068))) << boxes.Requests()[1].text.toUtf8();
    EXPECT_EQ(boxes.Requests()[1].icon, QMessageBox::Critical);

    // A page tests the same data source with the map; the right password passes.
    DataSourceCredentialsWidget page(QStringLiteral("pg"), VizoRuze::DataConnectionID(), QStringLiteral("PostgreSQL"),
        QString::fromStdString(postgres.database), TString(), &actions);
    ConnectionCredentialsMap map;
    map[TString()] =
        VizoRuze::UserCredentials::MakeUnique(VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(postgres.user)),
            VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(postgres.password)));
    EXPECT_TRUE(page.TestConnection(map));
    map[TString()] =
        VizoRuze::UserCredentials::MakeUnique(VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(postgres.user)),
            VizoRuze::SecureString::MakeFromCopy(TString(u"not-the-password")));
    EXPECT_FALSE(page.TestConnection(map));
    // The recorder belongs to the fixture and keeps counting: two boxes from the dialog and two
    // from the page, whose outcomes are therefore at 2 and 3.
    ASSERT_EQ(boxes.Requests().size(), 4u);
    EXPECT_EQ(boxes.Requests()[2].text, LookupTStr(597130566)) << boxes.Requests()[2].text.toUtf8();
    EXPECT_TRUE(boxes.Requests()[3].text.startsWith(LookupTStr(1723146068))) << boxes.Requests()[3].text.toUtf8();
    EXPECT_EQ(boxes.Requests()[3].parent, &page);
    // Searched after all four tests, for the right password as well as the wrong one.
    for (const char *secret : {postgres.password.c_str(), "not-the-password"})
        EXPECT_EQ(environment.Log().Text().find(secret), std::string::npos) << "a password is in a log line";
}

// The database's own reason for refusing the test's sign-in reaches the user with the failure, as
// the detail dialog shows a refresh's; the texts never carry the password.
TEST_F(ConnWidgetsOverTheHandler, AgainstPostgresAWrongPasswordsTestSaysTheTestFailedWithTheDatabasesReason)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const VizoRuze::DataSourceItem item = PublishPostgresTypes(postgres);
    DataSourceCredentialsDialog dialog(&item, TString(), &actions);
    const_cast<QLineEdit *>(dialog.GetForm().m_edtUsername)->setText(QString::fromStdString(postgres.user));
    const_cast<QLineEdit *>(dialog.GetForm().m_edtPassword)->setText(QStringLiteral("not-the-password"));
    dialog.OnTestConnectionClicked();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const std::string text = boxes.Requests()[0].text.toUtf8();
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Critical);
    // Searching backwards from position 0 can match only at the very start, so the result is 0 for
    // a text that begins this way and npos otherwise.
    EXPECT_EQ(text.rfind(LookupTStr(1723146068).toUtf8(), 0), 0u) << text;
    EXPECT_NE(text.find("connection test failed"), std::string::npos) << text;
    EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("not-the-password"), std::string::npos) << "the password is shown";
    // The reason comes right after the failure text, whole: the connection string, one long token
    // that pushed it out of the box, is the log's.
    const std::string failed = LookupTStr(1723146068).toUtf8() + "\n\n";
    ASSERT_EQ(text.rfind(failed, 0), 0u) << text;
    EXPECT_EQ(text.find("DATABASE="), std::string::npos) << text;
    EXPECT_EQ(text.find("Connecting through ODBC"), std::string::npos) << text;
    const std::string log = environment.Log().Text();
    // The entry runs from its opening words to the end of the log, so earlier lines cannot satisfy
    // the checks on it. The assertion comes first because taking a substring at npos would throw.
    const std::size_t logged = log.find("The connection test of data source");
    ASSERT_NE(logged, std::string::npos) << log;
    const std::string entry = log.substr(logged);
    EXPECT_NE(entry.find("DATABASE="), std::string::npos) << entry;
    EXPECT_NE(entry.find("password authentication failed"), std::string::npos) << entry;
    // Looks through the whole log, not just the entry cut out above.
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << "the password is logged";
}

} // namespace
