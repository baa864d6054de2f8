/*
 * Drives the list's item delegate through editing, refreshing and warning updates, with the
 * connection dialogs replaced by an actions object that writes down what it was asked. A test puts
 * one data source into the model, calls the delegate on its row and compares the recorded strings,
 * the texts returned or the warning left on the row. The definitions, refresh errors and stored
 * credentials that the delegate reads are shared with the test, which changes them between calls.
 * Failures are injected as exceptions and are expected to end in one message box.
 */
#include "tests/tray/shell/ListTestSupport.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "sync/core/DataSyncException.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"
#include "tray/dialogs/connection/DataSourceConnWidget.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"
#include "tray/dialogs/connection/IDataSourceConnWidget.h"

#include "tray/signin/ErrorTexts.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/sync/refresh/RefreshTestSupport.h"
#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTableView>

namespace {

using namespace VizoRuze;

// The connection dialogs as the delegate asks for them, recorded and answered from a field.
class EditRecordingActions : public DataSourceActions
{
public:
    using DataSourceActions::DataSourceActions;

    // The failure is raised before the call is recorded, so a test can tell a dialog that failed
    // from one that opened: after a failure, calls stays empty. The text in square brackets is the
    // error text the dialog would show, and empty brackets mean that it was opened without one.
    bool ShowCredentialsDialog(const DataSourceItem &item, const TString &errorText) override
    {
        if (failure)
            std::rethrow_exception(failure);
        calls.push_back("credentials " + item.m_uri.toUtf8() + " [" + errorText.toUtf8() + "]");
        return accept;
    }
    bool ShowEditPathDialog(const DataSourceItem &item, const TString &errorText) override
    {
        calls.push_back("edit-path " + item.m_uri.toUtf8() + " [" + errorText.toUtf8() + "]");
        return accept;
    }
    void ShowViewCredentialsDialog(
        const TString &uri, const TString &dataSourceText, const TString &databaseText) override
    {
        calls.push_back("view " + uri.toUtf8() + " " + dataSourceText.toUtf8() + " " + databaseText.toUtf8());
    }
    bool ShowTabbedConnectionDialog(
        const DataSourceItem &item, const std::vector<std::shared_ptr<::DataSourceConnWidget>> &records) override
    {
        // Builds one string for the whole dialog, with a word for each tab in the order of the
        // records. A tab is its connection name, a colon and the kind of its page, and a final
        // exclamation mark when the record carries an error: "tabbed Edited a:credentials! f:path"
        // is a marked credentials tab followed by a clean path tab. A page that is neither of the
        // two types asked for is written as credentials.
        std::string call = "tabbed " + item.m_name.toUtf8();
        for (const auto &record : records) {
            QWidget *page = record->m_widget->AsQWidget();
            call += std::string(" ") + record->m_connectionId.GetName().toUtf8() + ":" +
                (qobject_cast<DataSourceEditPathWidget *>(page)                 ? "path"
                        : qobject_cast<DataSourceViewCredentialsWidget *>(page) ? "view"
                                                                                : "credentials") +
                (record->m_noError ? "" : "!");
        }
        calls.push_back(call);
        return accept;
    }
    void RefreshDataSource(const TString &uri, uint32_t) override { calls.push_back("refresh " + uri.toUtf8()); }
    // The pages read these while they are made; the test's engine stores nothing.
    TPath GetConnectionFilePath(const TString &, const DataConnectionID &) override { return TPath(); }
    std::unique_ptr<UserCredentials> GetConnectionCredentials(const TString &, const DataConnectionID &) override
    {
        // The counter reaches the failure once and then switches itself off. Starting from 1, the
        // first read finds 1 and leaves 0, the second finds 0, leaves -1 and raises, and later
        // reads stop at the first comparison. That is why the same delegate can edit again
        // afterwards without a reset.
        if (credentialReadsBeforeFailure >= 0 && credentialReadsBeforeFailure-- == 0) {
            pagesAtFailure = LiveConnectionPages();
            throw DataSyncException(12, TString(u"storage"));
        }
        return UserCredentials::MakeEmpty();
    }

    // Searches the widgets of the whole application, because pages under construction are not yet
    // reachable through the delegate. The result holds QPointer, which turns null when its widget
    // is destroyed, so a caller can keep the list and later ask which pages are gone.
    static std::vector<QPointer<QWidget>> LiveConnectionPages()
    {
        std::vector<QPointer<QWidget>> pages;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (dynamic_cast<IDataSourceConnWidget *>(widget))
                pages.emplace_back(widget);
        }
        return pages;
    }

    std::vector<std::string> calls;
    bool accept = true;
    // What the credentials dialog raises instead of opening.
    std::exception_ptr failure;
    // The stored credentials a page reads raise after this many reads (-1: never), noting the pages then alive.
    int credentialReadsBeforeFailure = -1;
    std::vector<QPointer<QWidget>> pagesAtFailure;
};

class DelegateEdit : public CorTest::ListTestBase
{
protected:
    void SetUp() override
    {
        // The base comes first because the application object and its model are used below. The
        // macro leaves SetUp when the base fails fatally, before anything is built on a fixture
        // that is only half ready.
        ASSERT_NO_FATAL_FAILURE(CorTest::ListTestBase::SetUp());
        CorTest::RegisterConnTestClasses();
        editActions = std::make_unique<EditRecordingActions>(application);
        delegate = std::make_unique<DataSourceStyledItemDelegate>(
            editActions.get(), nullptr, application->GetDataSourceListModel());
        // The handler answers from its cached definition, as the engine's does.
        delegate->SetWindowsAuthenticationLookupForTesting([this](const TString &uri) {
            const auto found = definitions.find(uri.toUtf8());
            return found != definitions.end() && found->second->UsesWindowsAuthentication();
        });
        delegate->SetRefreshErrorLookupForTesting([this](const TString &uri) {
            const auto found = refreshErrors.find(uri.toUtf8());
            return found == refreshErrors.end() ? nullptr : found->second;
        });
    }

    void TearDown() override
    {
        // The delegate goes first: it holds a plain pointer to the actions, and the model it was
        // given belongs to the application that the base owns.
        delegate.reset();
        editActions.reset();
        CorTest::ListTestBase::TearDown();
    }

    // One data source of that class and definition; the model's first row.
    QModelIndex Source(const std::string &databaseClass, const std::string &document, const std::string &uri = "ds")
    {
        // The server and the database name are fixed, so tests can expect "sales" in the view
        // dialog's call. The URI and the class go through JsonText since callers choose them, and
        // some URIs contain blanks and colons.
        const std::string json = "{\"datasources\":[{\"datasourceId\":1,\"unifiedDatasourceId\":1,"
                                 "\"datasourceName\":\"Edited\",\"datasourceUri\":" +
            JsonText(uri) + ",\"databaseClass\":" + JsonText(databaseClass) +
            ",\"databaseServerName\":\"db.example.test\",\"databaseName\":\"sales\"}]}";
        const auto collection = DataSourceCollection::FromJson(TString::fromUtf8(json));
        // The map and the data source share one definition object. A later
        // ResetAuthenticationFlags through the map therefore reaches the definition that was given
        // to the data source.
        definitions[uri] = CorTest::DefinitionOf(uri, document);
        collection->ForEach(
            [this, &uri](VizoRuze::DataSource &dataSource) { dataSource.SetDefinition(definitions[uri]); });
        // The new collection takes the place of the whole list, so row 0 is the source made last.
        // A test that calls this in a loop has to use the index from the latest call.
        Model().SetDataSourceCollection(collection);
        return Model().index(0, 0);
    }

    std::unique_ptr<EditRecordingActions> editActions;
    std::unique_ptr<DataSourceStyledItemDelegate> delegate;
    // The delegate's lookups read these two maps. They are declared after the delegate and so
    // would be destroyed before it, which is one more reason why TearDown resets the delegate
    // explicitly.
    std::map<std::string, std::shared_ptr<DataSourceDefinition>> definitions;
    std::map<std::string, std::shared_ptr<DataSourceRefreshError>> refreshErrors;
};

// One data source and the single call it must lead to. The document is the definition's XML, and
// the expected text has the format written by EditRecordingActions.
struct EditCase
{
    const char *name;
    const char *databaseClass;
    std::string document;
    std::string expected;
};

TEST_F(DelegateEdit, OpensTheDialogTheItemNeedsByClassKindAndAuthentication)
{
    using CorTest::FederatedDocument;
    using CorTest::SingleDocument;
    // The rows separate the rules that choose a dialog. A file class gets the path dialog, and
    // integrated authentication gets the view dialog. The value is compared without regard to case
    // but as a whole: 'SsPi' leads to the view dialog while 'sspi-x' leads to credentials. More
    // than one connection leads to the tabbed dialog, where the kind of page is chosen for each
    // connection by itself.
    const EditCase cases[] = {
        {"file", "cortest-file", SingleDocument("cortest-file", "filename='/data/a.xlsx'"), "edit-path ds []"},
        {"sspi", "cortest-server", SingleDocument("cortest-server", "authentication='sspi'"), "view ds sales sales"},
        {"sspi mixed case", "cortest-server", SingleDocument("cortest-server", "authentication='SsPi'"),
            "view ds sales sales"},
        {"only begins with sspi", "cortest-server", SingleDocument("cortest-server", "authentication='sspi-x'"),
            "credentials ds [" + LookupTStr(207316258).toUtf8() + "]"},
        {"empty authentication", "cortest-server", SingleDocument("cortest-server", "authentication=''"),
            "credentials ds [" + LookupTStr(207316258).toUtf8() + "]"},
        // The single path asks the class's registered integrated value, the tabbed one the SSPI value.
        {"registered kerberos, single", "conntest-kerberos",
            SingleDocument("conntest-kerberos", "authentication='kerberos'"), "view ds sales sales"},
        {"sspi on the kerberos class, single", "conntest-kerberos",
            SingleDocument("conntest-kerberos", "authentication='sspi'"),
            "credentials ds [" + LookupTStr(207316258).toUtf8() + "]"},
        // A definition that cannot be read has no connections: the single path, asking for credentials.
        {"definition with a parse error", "cortest-server", "<datasource version='18.1'><connection",
            "credentials ds [" + LookupTStr(207316258).toUtf8() + "]"},
        // The one connection that still needs credentials gets their text, and with it the error mark.
        {"several connections in definition order", "federated",
            FederatedDocument({{"s", "S", "cortest-server", "authentication='SSPI'"},
                {"k", "K", "conntest-kerberos", "authentication='kerberos'"},
                {"f", "F", "cortest-file", "filename='/d/b.csv'"}, {"c", "C", "cortest-server", ""}}),
            "tabbed Edited s:view k:credentials f:path c:credentials!"},
    };
    for (const EditCase &row : cases) {
        SCOPED_TRACE(row.name);
        // The recorder is shared by the rows, so it is emptied before each one. Comparing with a
        // vector of one string also proves that no second dialog was opened.
        editActions->calls.clear();
        delegate->Edit(Source(row.databaseClass, row.document));
        EXPECT_EQ(editActions->calls, std::vector<std::string>{row.expected});
    }
    // The calls of the last row were not cleared, so a size that is still 1 shows that the invalid
    // index added nothing.
    delegate->Edit(QModelIndex());
    EXPECT_EQ(editActions->calls.size(), 1u) << "an index that addresses no row does nothing";
}

TEST_F(DelegateEdit, WithoutTheSeamTheApplicationsHandlerAnswersFromTheDefinitionItCached)
{
    const std::string sspi = CorTest::SingleDocument("cortest-server", "authentication='sspi'");
    CorTest::RefreshEnvironment service;
    // Publishing and then downloading the list is what puts the definition into the handler's
    // cache. The second case uses a URI that was not published, so the handler knows nothing of it
    // although the model's row holds the same definition.
    service.Publish("cached", sspi, 600, "cortest-server");
    service.dataSources->DownloadDataSources([](const auto &) {});
    engine->handler = service.dataSources;
    // A delegate of its own without the test lookups, unlike the fixture's, so the answer has to
    // come from the handler that the engine holds.
    DataSourceStyledItemDelegate plain(editActions.get(), nullptr, application->GetDataSourceListModel());
    const struct
    {
        const char *uri;
        std::string expected;
    } cases[] = {
        {"cached", "view cached sales sales"},
        // The handler's flag stays false until the list download caches the definition; the row's
        // own definition needs no credentials, so the dialog opens without a text.
        {"not-cached", "credentials not-cached []"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.uri);
        editActions->calls.clear();
        plain.Edit(Source("cortest-server", sspi, row.uri));
        EXPECT_EQ(editActions->calls, std::vector<std::string>{row.expected});
    }
    // The handler belongs to the local service, so the fixture's engine gives up its reference
    // before the service goes out of scope.
    engine->handler.reset();
}

TEST_F(DelegateEdit, TabsAreTitledWithTheRegistrysNameOfTheClass)
{
    // One of the two classes gets a provider with a display name. The other has none here, so the
    // test sees both the registered name and the fallback to the class name itself.
    Connect::Registry::Instance().RegisterProvider(
        TString(u"conntest-kerberos"), new Connect::DesktopConnectorProvider(TString(u"Kerberos Server")));
    delegate->Edit(Source("federated",
        CorTest::FederatedDocument({{"k", "K", "conntest-kerberos", ""}, {"s", "S", "cortest-server", ""}})));
    // The delegate keeps the records after Edit returns, in the order of the connections in the
    // definition, so index 0 is the Kerberos connection.
    const auto &records = delegate->GetConnWidgets();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->m_connectionTypeCaption, TString(u"Kerberos Server"));
    EXPECT_EQ(records[1]->m_connectionTypeCaption, TString(u"cortest-server")) << "no connector describes it";
}

TEST_F(DelegateEdit, AnEngineFailureWhileEditingShowsOneCriticalBoxOverTheListWindow)
{
    CorTest::MessageBoxRecorder boxes;
    QTableView listWindow;
    // The table is given to the delegate so that the message box can be checked for its parent.
    // Window modality needs a parent window to block.
    delegate->SetTableView(&listWindow);
    // This exception carries an error ID besides its number, and the expected text is made from
    // the whole exception. The plain engine failure below has its text looked up from the type 12
    // alone. The two cases thus take different paths to their texts.
    DataSyncWebResponseException serviceFailure(29, TString(u"refused"));
    serviceFailure.SetErrorId(TString(u"RemoteAgentServiceErrors.PUBLISHER_PERMISSION_REQUIRED"));
    const struct
    {
        const char *name;
        std::exception_ptr failure;
        TString text;
    } cases[] = {
        {"service answer", std::make_exception_ptr(serviceFailure), ErrorTexts::GetServerErrorText(serviceFailure)},
        {"engine failure", std::make_exception_ptr(DataSyncException(12, TString(u"storage"))),
            ErrorTexts::GetErrorTypeText(12)},
    };
    const QModelIndex index = Source("cortest-server", CorTest::SingleDocument("cortest-server", ""));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The recorder collects the boxes of both cases, so a case is judged by the growth since
        // its start and by the last request. A second box for the same failure would make the
        // count before + 2.
        const size_t before = boxes.Requests().size();
        editActions->failure = row.failure;
        delegate->Edit(index);
        ASSERT_EQ(boxes.Requests().size(), before + 1);
        const MessageBoxRequest &request = boxes.Requests().back();
        EXPECT_EQ(request.text, row.text);
        EXPECT_EQ(request.icon, QMessageBox::Critical);
        EXPECT_EQ(request.buttons, QMessageBox::Ok);
        EXPECT_EQ(request.defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(request.modality, Qt::WindowModal);
        EXPECT_EQ(request.parent, &listWindow);
    }
    EXPECT_TRUE(editActions->calls.empty());
    EXPECT_TRUE(delegate->HasWarning(index)) << "nothing else changes";
}

TEST_F(DelegateEdit, AnEngineFailureWhileThePagesAreMadeLeavesNoPageBehind)
{
    CorTest::MessageBoxRecorder boxes;
    const QModelIndex index = Source("federated",
        CorTest::FederatedDocument(
            {{"a", "A", "cortest-server", ""}, {"f", "F", "cortest-file", ""}, {"c", "C", "cortest-server", ""}}));
    // The search covers the whole application, so pages left over from elsewhere would spoil the
    // later counts. The test stops here if there are some.
    ASSERT_TRUE(EditRecordingActions::LiveConnectionPages().empty());
    // The first credentials page reads its stored values; the second one's read raises.
    editActions->credentialReadsBeforeFailure = 1;
    delegate->Edit(index);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, ErrorTexts::GetErrorTypeText(12));
    EXPECT_TRUE(editActions->calls.empty()) << "no dialog opens";
    // This shows that there was something to clean up. Without it the loop below would pass on an
    // empty list and prove nothing. It is a lower bound, so a third page that is already found
    // when the read raises is allowed.
    EXPECT_GE(editActions->pagesAtFailure.size(), 2u) << "the credentials and file pages were made";
    for (const QPointer<QWidget> &page : editActions->pagesAtFailure)
        EXPECT_TRUE(page.isNull()) << (page ? page->metaObject()->className() : "");
    EXPECT_TRUE(delegate->GetConnWidgets().empty());

    // Made again without the failure, the pages live until the delegate lets go of its records.
    delegate->Edit(index);
    // The read counter went to -1 with the failure, so this run reads without raising and reaches
    // the dialog. The failed run must not have left records behind, or more than three tabs would
    // appear.
    EXPECT_EQ(editActions->calls, std::vector<std::string>{"tabbed Edited a:credentials! f:path c:credentials!"});
    const std::vector<QPointer<QWidget>> pages = EditRecordingActions::LiveConnectionPages();
    EXPECT_EQ(pages.size(), 3u);
    // The recorder accepts the dialog but takes no page over, so the records are still what keeps
    // the pages alive. Dropping the delegate drops the records, and the pages have to go with
    // them.
    delegate.reset();
    for (const QPointer<QWidget> &page : pages)
        EXPECT_TRUE(page.isNull()) << "no dialog took it";
}

TEST_F(DelegateEdit, TabsOfConnectionsWhoseRefreshFailedCarryTheErrorAndTheirText)
{
    const QModelIndex index = Source("federated",
        CorTest::FederatedDocument(
            {{"a", "A", "cortest-server", ""}, {"b", "B", "cortest-server", ""}, {"f", "F", "cortest-file", ""}}));
    auto refreshError = std::make_shared<DataSourceRefreshError>();
    refreshError->SetErrorType(48);
    // The error belongs to connection b alone, and b is therefore the one marked tab. Connection a
    // has no stored credentials either, but after a reported refresh failure this no longer marks
    // its tab: a tab of the same kind is written "a:credentials!" when no refresh has failed.
    refreshError->AddConnectionError(std::make_shared<DataConnectionRefreshError>(
        DataConnectionID(TString(u"b"), TString(u"B")), TString(u"LoginFailed"), TString(u"refused")));
    refreshErrors["ds"] = refreshError;
    Model().OnRefreshFailed(TString(u"ds"), 15, TString(u"12:00"), 48, TString(u"refused"), nullptr);
    delegate->Edit(index);
    EXPECT_EQ(editActions->calls, std::vector<std::string>{"tabbed Edited a:credentials b:credentials! f:path"});
    // The ID is built with an empty caption while the error was added with the caption "B", so the
    // connection has to be found by its name. The expected text also has no "12:00 - " in front,
    // unlike the text for a single connection, which begins with the time of the failure.
    EXPECT_EQ(delegate->GetConnectionErrorText(index, DataConnectionID(TString(u"b"), TString())),
        DataSourceStyledItemDelegate::ErrorText(
            15, refreshError->FindConnectionError(DataConnectionID(TString(u"b"), TString()))->GetErrorType()));
    EXPECT_TRUE(delegate->GetConnectionErrorText(index, DataConnectionID(TString(u"a"), TString())).empty())
        << "several connections: no text for one without its own error";
    EXPECT_EQ(delegate->GetConnWidgets().size(), 3u);
}

// The members from databaseClass on have defaults, so a row may leave them out and gets a server
// connection with refresh error type 41. A row that needs a later member has to spell out those
// before it.
struct ErrorTextCase
{
    const char *name;
    bool storedCredentials;
    bool engineError;
    int failedStatus; // 0: no failure reported
    const char *timeText;
    std::string expected;
    // A single connection of the server class unless given.
    std::string databaseClass = "cortest-server";
    std::string document = CorTest::SingleDocument("cortest-server", "");
    uint32_t refreshErrorType = 41;
    // The credentials are stored only after the list found them missing.
    bool storedAfterwards = false;
};

TEST_F(DelegateEdit, ConnectionErrorTextFollowsTheItemsStateAndTheEnginesError)
{
    // The rows vary one condition at a time. A failure with status 15, time "10:15" and type 41
    // gives the time, " - " and the text for that pair. A missing file, type 47, gives its own
    // text without the time, and a forced refresh that could not start gives the text for that
    // state.
    const ErrorTextCase cases[] = {
        {"no warning", true, false, 0, "", ""},
        {"credentials missing", false, false, 0, "", LookupTStr(207316258).toUtf8()},
        {"refresh already running", true, false, DataSourceItem::ForceRefreshFailedStatus, "",
            LookupTStr(1572202054).toUtf8()},
        {"failed with time", true, false, 15, "10:15",
            "10:15 - " + DataSourceStyledItemDelegate::ErrorText(15, 41).toUtf8()},
        {"engine error on a single connection", true, true, 15, "10:15",
            "10:15 - " + DataSourceStyledItemDelegate::ErrorText(15, 41).toUtf8()},
        {"file not found", false, false, 15, "10:15", LookupTStr(598414448).toUtf8(), "cortest-file",
            CorTest::SingleDocument("cortest-file", "filename='/a.csv'"), 47},
        {"stored after they were missing", false, false, 0, "", "", "cortest-server",
            CorTest::SingleDocument("cortest-server", ""), 41, true},
    };
    for (const ErrorTextCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Stored credentials and refresh errors stay in the fixture from one row to the next. With
        // a shared URI, the credentials of the first row would hide the missing ones of the
        // second, so each row name makes its own URI.
        const std::string uri = std::string("ds-") + row.name;
        // Stored before the source enters the model, so the row starts without a warning. The
        // storedAfterwards case below does the opposite.
        if (row.storedCredentials)
            credentials->Store(TString::fromUtf8(uri));
        // The error object holds no entry for a connection. With a single connection the text
        // still comes from the reported status and type, so this row expects the same result as
        // the one before it.
        if (row.engineError)
            refreshErrors[uri] = std::make_shared<DataSourceRefreshError>();
        const QModelIndex index = Source(row.databaseClass, row.document, uri);
        if (row.failedStatus)
            Model().OnRefreshFailed(TString::fromUtf8(uri), row.failedStatus, TString::fromUtf8(row.timeText),
                row.refreshErrorType, TString(), nullptr);
        if (row.storedAfterwards) {
            // The row must carry the warning before the credentials are stored, or the case would
            // not differ from the first one. The empty text expected afterwards shows that the
            // answer follows the credentials as they are now and not the earlier warning.
            ASSERT_TRUE(delegate->HasWarning(index));
            credentials->Store(TString::fromUtf8(uri));
            definitions[uri]->ResetAuthenticationFlags();
        }
        EXPECT_EQ(delegate->GetConnectionErrorText(index, DataConnectionID()).toUtf8(), row.expected);
    }
}

TEST_F(DelegateEdit, MissingCredentialsOpenTheDialogInPlaceOfRefreshAndSchedule)
{
    const QModelIndex index = Source("cortest-server", CorTest::SingleDocument("cortest-server", ""));
    delegate->Refresh(index);
    delegate->OpenSchedule(index);
    // Refresh opens the dialog without a text and OpenSchedule with the one for missing
    // credentials. The recorder accepts both dialogs, but nothing was stored. So the accepted
    // dialog does not lead to a refresh, and the second call finds the credentials still missing.
    EXPECT_EQ(editActions->calls,
        (std::vector<std::string>{"credentials ds []", "credentials ds [" + LookupTStr(207316258).toUtf8() + "]"}));
    // Stored since: the accepted dialog clears the warning.
    credentials->Store(TString(u"ds"));
    definitions["ds"]->ResetAuthenticationFlags();
    editActions->calls.clear();
    delegate->Refresh(index);
    EXPECT_EQ(editActions->calls, std::vector<std::string>{"refresh ds"});
}

// The warning is required before the update in each case, so only the state afterwards is a field.
struct WarningCase
{
    const char *name;
    const char *databaseClass;
    std::string document;
    bool storeCredentials;
    bool engineError;
    bool warningAfter;
};

TEST_F(DelegateEdit, UpdateWarningAfterEditClearsOnlyWhatWasMended)
{
    // A single source loses its warning once its credentials are stored, and a file source loses
    // it although nothing is stored. With several connections, stored credentials are not enough
    // while the engine still reports an error: the fourth and fifth rows differ in engineError
    // alone, and the warning stays in one and goes in the other.
    const WarningCase cases[] = {
        {"single: credentials now stored", "cortest-server", CorTest::SingleDocument("cortest-server", ""), true, false,
            false},
        {"single: still missing", "cortest-server", CorTest::SingleDocument("cortest-server", ""), false, false, true},
        {"single file based", "cortest-file", CorTest::SingleDocument("cortest-file", "filename='/a.csv'"), false,
            false, false},
        {"several: stored but the engine still has an error", "federated",
            CorTest::FederatedDocument({{"a", "A", "cortest-server", ""}, {"b", "B", "cortest-server", ""}}), true,
            true, true},
        {"several: stored", "federated",
            CorTest::FederatedDocument({{"a", "A", "cortest-server", ""}, {"b", "B", "cortest-server", ""}}), true,
            false, false},
    };
    for (const WarningCase &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string uri = std::string("ds-") + row.name;
        const TString source = TString::fromUtf8(uri);
        const QModelIndex index = Source(row.databaseClass, row.document, uri);
        // A file needs no credentials and so has no warning to start with. The reported failure
        // with type 47 gives it one, which the check below requires.
        if (std::string(row.databaseClass) == "cortest-file")
            Model().OnRefreshFailed(source, 15, TString(), 47, TString(), nullptr);
        ASSERT_TRUE(delegate->HasWarning(index));
        if (row.storeCredentials) {
            // One block serves both kinds of source: the first call stores for the source as a
            // whole, the other two for the connections named a and b in the federated definitions.
            // A federated case with different names would need its own calls here.
            credentials->Store(source);
            credentials->Store(source, TString(u"a"));
            credentials->Store(source, TString(u"b"));
            definitions[uri]->ResetAuthenticationFlags();
        }
        if (row.engineError)
            refreshErrors[uri] = std::make_shared<DataSourceRefreshError>();
        // Called directly, so the outcome depends on the state prepared above and not on which
        // dialog was opened or accepted.
        delegate->UpdateWarningAfterEdit(index);
        EXPECT_EQ(delegate->HasWarning(index), row.warningAfter);
    }
}

} // namespace
