#include "tests/tray/shell/ActionsTestSupport.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corui/BalloonTipBox.h"
#include "sync/core/DataSyncException.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/connection/DataSourceConnWidget.h"
#include "tray/shell/TrayIconMenu.h"
#include "tray/signin/DataSyncServerLostDialog.h"

#include "tests/support/OpenLogFile.h"
#include "tests/support/Screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using CorTest::ActionsFixture;

// Ids for LookupTStr. The expected texts are looked up at run time, so the checks tie a box to its
// id and not to a wording or language.
constexpr uint32_t kRemoveQuestion = 222128822;
constexpr uint32_t kQuitWhileServiceRuns = 663406428;
constexpr uint32_t kQuitWhileRefreshing = 1240299725;
constexpr uint32_t kQuitQuestion = 1749826452;
constexpr uint32_t kLogoutQuestion = 1684028326;
constexpr uint32_t kUnauthorized = 1835325306;

// Answers each box through a function, which may look at the program while the box is up.
class ProbingPresenter : public IMessageBoxPresenter
{
public:
    // The function runs inside Present, before the asking code gets its answer. The locals it
    // captures by reference must therefore outlive the presenter's use.
    explicit ProbingPresenter(std::function<QMessageBox::StandardButton(const MessageBoxRequest &)> answer)
        : m_answer(std::move(answer))
    { }
    QMessageBox::StandardButton Present(const MessageBoxRequest &request) override
    {
        // The request is stored before the function runs. A box raised from within the function is
        // recorded as well, so a count of one proves that nothing nested was shown.
        requests.push_back(request);
        return m_answer(request);
    }
    std::vector<MessageBoxRequest> requests;

private:
    std::function<QMessageBox::StandardButton(const MessageBoxRequest &)> m_answer;
};

// Installs the presenter for its lifetime.
class ScopedPresenter
{
public:
    // The previous presenter is fetched in the initialiser list, before the body replaces it; the
    // other way round the destructor would restore the wrong one. Passing null makes the boxes
    // appear for real, which the screenshot tests rely on.
    explicit ScopedPresenter(std::shared_ptr<IMessageBoxPresenter> presenter) : m_previous(TMessageBox::GetPresenter())
    {
        TMessageBox::SetPresenter(std::move(presenter));
    }
    // Runs on an early return from an ASSERT too, so a failed test does not leave its presenter,
    // with references to dead locals, to the next one.
    ~ScopedPresenter() { TMessageBox::SetPresenter(m_previous); }

private:
    std::shared_ptr<IMessageBoxPresenter> m_previous;
};

// Shows the next box for real, saves a picture of it under the name and presses the button.
void ScreenshotNextBox(const QString &name, QMessageBox::StandardButton press)
{
    // The timer only fires once an event loop runs, which here is the loop of the modal box
    // itself. So this function has to be called before the action that opens the box, as that
    // action blocks until the button is pressed. Name and button are captured by value because the
    // function has returned by then.
    QTimer::singleShot(0, [name, press] {
        QMessageBox *box = nullptr;
        // A timed-out ASSERT returns from the lambda, so the null box is not used below.
        ASSERT_TRUE(CorTest::WaitUntil(
            [&box] {
                box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                return box && box->isVisible();
            },
            5s));
        CorTest::SaveWindowScreenshot(box, name);
        // The button must be one the box offers, since QMessageBox::button gives null for any
        // other. The click ends the modal loop and lets the blocked action go on.
        box->button(press)->click();
    });
}

// Builds the exception of a refused service call: type 29 and a fixed message, with the error id
// set afterwards as the one part that varies. The log-out test searches the log for this message,
// so the two have to change together.
VizoRuze::DataSyncWebResponseException ServiceFailure(const char16_t *errorId)
{
    VizoRuze::DataSyncWebResponseException failure(29, TString(u"The service refused the request."));
    failure.SetErrorId(TString(errorId));
    return failure;
}

// Adds nothing to the fixture; the name gives these tests a suite apart from the crash test, whose
// fixture sets an option first.
class DataSourceActions : public ActionsFixture
{ };

} // namespace

// The addresses handed to the browser; nothing is launched.
class ActionsOpenedAddresses : public QObject
{
    Q_OBJECT

public:
    // Qt calls the slot by its name as a string, so renaming Open breaks this at run time and not
    // at compile time. Only https addresses are caught.
    ActionsOpenedAddresses() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    // Qt keeps a bare pointer to the handler object, so it has to be unregistered before the
    // object goes.
    ~ActionsOpenedAddresses() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    std::vector<std::string> opened;

public Q_SLOTS:
    void Open(const QUrl &url) { opened.push_back(url.toString().toStdString()); }
};

namespace {

// The opened addresses are compared as a whole list, so a help page opened twice fails as well as
// one not opened.
TEST_F(DataSourceActions, HelpOpensTheHelpPageAndThePageAddressComesFromTheService)
{
    ActionsOpenedAddresses browser;
    actions->OpenHelp();
    EXPECT_EQ(browser.opened, std::vector<std::string>{model->GetHelpUrl().toStdString()});

    PublishAndLoad({"orders"});
    const TString &address = actions->GetDataSourceUrl(TString(u"orders"));
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with". The port after the colon is left open.
    EXPECT_EQ(address.toUtf8().rfind("https://127.0.0.1:", 0), 0u) << address.toUtf8();
    EXPECT_NE(address.toUtf8().find("localExtractRefreshes"), std::string::npos) << address.toUtf8();
    // An address that is not in the list raises an exception; it does not give an empty address.
    EXPECT_THROW(actions->GetDataSourceUrl(TString(u"not-on-the-site")), VizoRuze::DataSyncException);
}

// Runs four refreshes against one loaded list. A refresh that is already running marks the row as
// failed and emits the signal, without asking the engine. A refresh that the engine itself fails
// leaves row, log and boxes untouched, so a caller cannot learn of it from them.
TEST_F(DataSourceActions, ARefreshAsksTheEngineUnlessARefreshRunsAndNeverReadsItsResult)
{
    PublishAndLoad({"busy", "zero", "failing", "refused"});
    std::vector<std::string> forceFailed;
    // Serves as the connection's context. It is declared after the vector and so destroyed first,
    // which cuts the connection before the vector the lambda writes to is gone.
    QObject receiver;
    QObject::connect(model.get(), &VizoRuze::DataSourceListModel::ForceRefreshFailed, &receiver,
        [&forceFailed](TString uri) { forceFailed.push_back(uri.toUtf8()); });
    struct Case
    {
        const char *uri;
        bool refreshRuns;
        std::function<void()> failure;
        uint32_t refreshType;
        const char *engineCall; // empty: the engine is not asked
    };
    // The engine records a call as the uri, a space and the refresh type: "zero" with type 1 is
    // expected as "zero 1". Only the first case holds the refresh lock, and it expects no call.
    const Case cases[] = {
        {"busy", true, nullptr, 0, ""},
        {"zero", false, nullptr, 1, "zero 1"},
        {"failing", false, [] { throw VizoRuze::DataSyncException(7, TString(u"no extract")); }, 0, "failing 0"},
        {"refused", false, [] { throw ServiceFailure(u"RemoteAgentServiceErrors.ONLY_OWNER_CAN_RETRIEVE_SCHEDULES"); },
            0, "refused 0"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.uri);
        const int rowStatusBefore = RowStatus(testCase.uri);
        const size_t logBefore = service->Log().Text().size();
        engine->refreshFailure = testCase.failure;
        // Holding this lock is what makes a refresh count as running. The optional lets one loop
        // body serve the cases with and without it.
        std::optional<VizoRuze::ClientAdmin::Lock> runningRefresh;
        if (testCase.refreshRuns)
            runningRefresh.emplace(VizoRuze::ClientTask::Refresh);
        const int callsBefore = engine->refreshCalls;
        actions->RefreshDataSource(TString::fromUtf8(testCase.uri), testCase.refreshType);
        ASSERT_TRUE(tasks.WaitUntilAllRan());
        // Released before the next case, which would otherwise find a refresh running and be
        // turned away as well.
        runningRefresh.reset();
        Settle();
        const bool engineAsked = *testCase.engineCall != '\0';
        EXPECT_EQ(engine->refreshCalls - callsBefore, engineAsked ? 1 : 0);
        if (engineAsked) {
            EXPECT_EQ(engine->Refreshes().back(), testCase.engineCall);
        }
        // The list of signals grows over the cases. After "busy" its last entry stays "busy", so
        // for "zero" the comparison is false, as expected of a refresh that was not turned away.
        EXPECT_EQ(!forceFailed.empty() && forceFailed.back() == testCase.uri, testCase.refreshRuns);
        EXPECT_EQ(RowStatus(testCase.uri),
            testCase.refreshRuns ? int(VizoRuze::DataSourceItem::ForceRefreshFailedStatus) : rowStatusBefore);
        EXPECT_TRUE(boxes->Requests().empty()) << "a refresh shows no box";
        if (!testCase.refreshRuns) {
            // Measured by length: even one more byte in the log, such as a line about the
            // exception, fails the case.
            EXPECT_EQ(service->Log().Text().size(), logBefore) << "a failed refresh task ends silently";
        }
    }
    // Checks the total over the four cases, which also catches a signal emitted twice for the busy
    // row.
    EXPECT_EQ(forceFailed, std::vector<std::string>{"busy"});
}

// Removes the same data source twice, first answering No and then Yes, to show that the question
// alone changes nothing. The first question goes to a presenter of its own and the second to the
// fixture's `boxes`.
TEST_F(DataSourceActions, RemovalAsksFirstThenRemovesAtTheServiceAndFromTheList)
{
    PublishAndLoad({"orders", "returns"});
    // Starts as true, the failing value, so the check below also fails if the presenter is not
    // called at all.
    bool noDialogWhileAsked = true;
    auto presenter = std::make_shared<ProbingPresenter>([&](const MessageBoxRequest &) {
        // Has to be read while the box is up. Afterwards the actions report no open dialog again,
        // and the mark that a question is being asked could not be seen.
        noDialogWhileAsked = actions->NoDialogIsOpen();
        return QMessageBox::No;
    });
    {
        ScopedPresenter scoped(presenter);
        actions->RemoveDataSource(TString(u"returns"));
    }
    ASSERT_EQ(presenter->requests.size(), 1u);
    const MessageBoxRequest &question = presenter->requests[0];
    EXPECT_EQ(question.text, LookupTStr(kRemoveQuestion));
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.defaultButton, QMessageBox::No);
    EXPECT_EQ(question.parent, &actions->GetListDialog());
    EXPECT_FALSE(noDialogWhileAsked) << "the list window would hide itself under the question";
    EXPECT_TRUE(actions->NoDialogIsOpen());
    EXPECT_TRUE(RequestsTo("DELETE", "datasources", "returns").empty()) << "answered No";
    EXPECT_EQ(RowUris().size(), 2u);

    const int downloadsBefore = engine->downloads;
    // The answer is queued beforehand because RemoveDataSource asks and waits for it within the
    // call.
    boxes->AnswerNextWith(QMessageBox::Yes);
    actions->RemoveDataSource(TString(u"returns"));
    ASSERT_TRUE(tasks.WaitUntilAllRan());
    EXPECT_EQ(RequestsTo("DELETE", "datasources", "returns").size(), 1u);
    EXPECT_EQ(service->Standin().Model().AssignedUris(CorStandin::Demo::kSiteUri, "client"),
        std::vector<std::string>{"orders"});
    EXPECT_EQ(RowUris(), std::vector<std::string>{"orders"});
    EXPECT_EQ(engine->downloads, downloadsBefore + 1) << "the list is downloaded again afterwards";
    // One and not two, because the question answered No went to the other presenter.
    EXPECT_EQ(boxes->Requests().size(), 1u) << "only the question";
}

// Each refusal must give a box with the text for its error id and leave the row in place. That row
// is also what the next case removes, so a case that lost it would spoil the following ones.
TEST_F(DataSourceActions, ARemovalTheServiceRefusesShowsTheTextOfItsErrorAndKeepsTheRow)
{
    PublishAndLoad({"orders"});
    struct Case
    {
        const char *name;
        unsigned status;
        const char *errorId;
        uint32_t textId;
    };
    // The third id is one the client has no text for. It shows that an unknown error still gets a
    // general text instead of an empty box.
    const Case cases[] = {
        {"publisher permission", 403, "RemoteAgentServiceErrors.PUBLISHER_PERMISSION_REQUIRED", 1109277017},
        {"only the owner", 403, "RemoteAgentServiceErrors.ONLY_OWNER_CAN_DELETE_REMOTE_AGENT", 1723226665},
        {"an error the client does not know", 409, "RemoteAgentServiceErrors.SOMETHING_NEW", 57035252},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Scripts the reply to a DELETE of a data source; the wildcards stand for the site, the
        // agent and the data source. It has to be in place before the removal starts.
        service->Standin().Script("DELETE",
            std::string(CorStandin::kRemoteAgentBasePath) + "/sites/*/remoteagents/*/datasources/*",
            CorStandin::ScriptedReply::ServiceError(testCase.status, testCase.errorId, "refused"));
        const size_t before = boxes->Requests().size();
        boxes->AnswerNextWith(QMessageBox::Yes);
        actions->RemoveDataSource(TString(u"orders"));
        // Two boxes for each case, the question and then the failure: the count goes from 0 to 2,
        // then 4, then 6. Both are there when RemoveDataSource returns, so no wait is needed.
        ASSERT_EQ(boxes->Requests().size(), before + 2);
        const MessageBoxRequest &failure = boxes->Requests().back();
        // The box joins two texts with a blank line: the one chosen by the error id, then the one
        // for error type 29, which is the same in the three cases.
        EXPECT_EQ(
            failure.text, LookupTStr(testCase.textId) + u"\n\n" + VizoRuze::DataSyncApplication::GetErrorTypeText(29));
        EXPECT_EQ(failure.icon, QMessageBox::Critical);
        EXPECT_EQ(failure.buttons, QMessageBox::Ok);
        EXPECT_EQ(failure.defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(failure.parent, &actions->GetListDialog());
        EXPECT_EQ(RowUris(), std::vector<std::string>{"orders"});
    }
    // A scripted reply that no request used up would still be counted here.
    EXPECT_EQ(service->Standin().PendingScriptCount(), 0u) << "every removal reached the service";
}

// Shows how the state of client, service and refresh selects the question, and that a client which
// is not registered quits without one. The running service also offers just Ok, so in that case
// the box informs and does not ask.
TEST_F(DataSourceActions, QuittingAsksWithTheTextAndDefaultOfTheSituation)
{
    struct Case
    {
        const char *name;
        bool registered;
        bool registrationFails;
        bool serviceRunning;
        bool refreshRuns;
        QMessageBox::StandardButton answer;
        uint32_t textId; // 0: no question
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        bool quits;
    };
    const auto yesNo = QMessageBox::Yes | QMessageBox::No;
    const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // The last two rows fix the order of precedence. With both service and refresh running, the
    // text about the service wins. When the registration cannot be found out, the plain question
    // is asked although a refresh runs.
    const Case cases[] = {
        {"not registered", false, false, false, false, QMessageBox::NoButton, 0, QMessageBox::NoIcon, {},
            QMessageBox::NoButton, true},
        {"idle, no", true, false, false, false, QMessageBox::No, kQuitQuestion, QMessageBox::Question, yesNo,
            QMessageBox::No, false},
        {"idle, yes", true, false, false, false, QMessageBox::Yes, kQuitQuestion, QMessageBox::Question, yesNo,
            QMessageBox::No, true},
        {"refreshing, cancel", true, false, false, true, QMessageBox::Cancel, kQuitWhileRefreshing,
            QMessageBox::Warning, okCancel, QMessageBox::Cancel, false},
        {"refreshing, ok", true, false, false, true, QMessageBox::Ok, kQuitWhileRefreshing, QMessageBox::Warning,
            okCancel, QMessageBox::Cancel, true},
        {"service runs", true, false, true, true, QMessageBox::Ok, kQuitWhileServiceRuns, QMessageBox::Information,
            QMessageBox::Ok, QMessageBox::NoButton, true},
        {"registration unknown", true, true, false, true, QMessageBox::Yes, kQuitQuestion, QMessageBox::Question, yesNo,
            QMessageBox::No, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A case that quits leaves its application quitting, so each case starts with a new one.
        // The settings below come after this call so that they apply to the new objects.
        ASSERT_TRUE(MakeApplicationAgain());
        engine->registered = testCase.registered;
        engine->registrationFailure = testCase.registrationFails
            ? std::function<void()>([] { throw VizoRuze::DataSyncException(3, TString(u"no answer")); })
            : nullptr;
        actions->serviceRunning = testCase.serviceRunning;
        std::optional<VizoRuze::ClientAdmin::Lock> runningRefresh;
        if (testCase.refreshRuns)
            runningRefresh.emplace(VizoRuze::ClientTask::Refresh);
        // Starts as false, the failing value, so a question that was not asked cannot pass the
        // check below.
        bool busyWhileAsked = false;
        auto presenter = std::make_shared<ProbingPresenter>([&](const MessageBoxRequest &) {
            busyWhileAsked = !actions->NoDialogIsOpen();
            return testCase.answer;
        });
        {
            ScopedPresenter scoped(presenter);
            actions->QuitApplication();
        }
        // Freed before the checks, since some of them leave the loop body early and the next case
        // must start without a running refresh.
        runningRefresh.reset();
        engine->registrationFailure = nullptr;
        EXPECT_EQ(application->IsQuitting(), testCase.quits);
        // Without a question there is no request to inspect, and indexing the empty list below
        // would be undefined.
        if (testCase.textId == 0) {
            EXPECT_TRUE(presenter->requests.empty());
            continue;
        }
        ASSERT_EQ(presenter->requests.size(), 1u);
        const MessageBoxRequest &question = presenter->requests[0];
        EXPECT_EQ(question.text, LookupTStr(testCase.textId));
        EXPECT_EQ(question.icon, testCase.icon);
        EXPECT_EQ(question.buttons, testCase.buttons);
        EXPECT_EQ(question.defaultButton, testCase.defaultButton);
        EXPECT_EQ(question.parent, &actions->GetListDialog());
        EXPECT_TRUE(busyWhileAsked);
        EXPECT_TRUE(actions->NoDialogIsOpen());
    }
    // The log is read once for the whole table, so this shows that each line was written at least
    // once, not in which case.
    const std::string log = service->Log().Text();
    EXPECT_NE(log.find("User initiated quitting Online sync client."), std::string::npos);
    EXPECT_NE(log.find("Confirmed to quit data sync client, terminating all pending jobs"), std::string::npos);
}

// Takes pictures of the real boxes, so it sets no expectations on their texts; the test before
// this one covers those. It calls ConfirmQuit directly and checks its answer.
TEST_F(DataSourceActions, TheThreeQuitBoxesAsTheUserSeesThem)
{
    struct Case
    {
        const char *name;
        bool serviceRunning;
        bool refreshRuns;
        QMessageBox::StandardButton press;
    };
    const Case cases[] = {
        {"quit-question", false, false, QMessageBox::No},
        {"quit-while-refreshing", false, true, QMessageBox::Cancel},
        {"quit-while-service-runs", true, false, QMessageBox::Ok},
    };
    // Null replaces the fixture's recording presenter, without which no box would reach the screen
    // and the wait for it would time out.
    ScopedPresenter real(nullptr);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        actions->serviceRunning = testCase.serviceRunning;
        std::optional<VizoRuze::ClientAdmin::Lock> runningRefresh;
        if (testCase.refreshRuns)
            runningRefresh.emplace(VizoRuze::ClientTask::Refresh);
        ScreenshotNextBox(QString::fromLatin1(testCase.name), testCase.press);
        // Blocks until the timer armed above presses the button. Ok gives true; No and Cancel give
        // false. The table has no Yes, so comparing with Ok is enough.
        EXPECT_EQ(actions->ConfirmQuit(testCase.refreshRuns), testCase.press == QMessageBox::Ok);
    }
}

// Checks the order of the steps at a log-out as well as the question. A cancelled log-out still
// fades the balloon but stops nothing and keeps the server state; a client that is not registered
// is logged out without a question and without stopping the service.
TEST_F(DataSourceActions, LoggingOutAsksAndStopsTheServiceBeforeTheSignInLogsOut)
{
    // Writes into the same list in which the actions note StopService. One list for both objects
    // is what makes their order visible: for "ok" it must read StopService, then UnregisterClient.
    engine->onUnregister = [this] { actions->calls.push_back("UnregisterClient"); };
    struct Case
    {
        const char *name;
        bool registered;
        QMessageBox::StandardButton answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"cancel", true, QMessageBox::Cancel, {}},
        {"ok", true, QMessageBox::Ok, {"StopService", "UnregisterClient"}},
        {"not registered", false, QMessageBox::NoButton, {"UnregisterClient"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        engine->registered = testCase.registered;
        actions->calls.clear();
        // Puts the balloon up again for each case, since the log-out of the case before has faded
        // it out.
        actions->OnDisplayBalloon({TString(u"Orders")}, false);
        ASSERT_TRUE(CorTest::WaitUntil([this] { return actions->GetBalloon()->isVisible(); }, 5s));
        // Clears the signed-out state that an earlier case left, so that the state checked below
        // can only come from this log-out.
        application->SetServerStateForTesting(VizoRuze::kServerStateNone);
        bool busyWhileAsked = false;
        auto presenter = std::make_shared<ProbingPresenter>([&](const MessageBoxRequest &) {
            busyWhileAsked = !actions->NoDialogIsOpen();
            return testCase.answer;
        });
        {
            ScopedPresenter scoped(presenter);
            actions->LogoutClient();
        }
        Settle();
        EXPECT_EQ(actions->calls, testCase.calls);
        EXPECT_TRUE(CorTest::WaitUntil([this] { return !actions->GetBalloon()->isVisible(); }, 5s))
            << "the balloon fades out at every log-out";
        // An empty list of expected calls stands for a log-out that was cancelled, as in the first
        // case, where the state must not become signed out.
        const bool loggedOut = !testCase.calls.empty();
        EXPECT_EQ(application->GetServerState() == VizoRuze::kServerStateSignedOut, loggedOut);
        if (!testCase.registered) {
            EXPECT_TRUE(presenter->requests.empty());
            continue;
        }
        ASSERT_EQ(presenter->requests.size(), 1u);
        const MessageBoxRequest &question = presenter->requests[0];
        EXPECT_EQ(question.text, LookupTStr(kLogoutQuestion));
        EXPECT_EQ(question.icon, QMessageBox::Question);
        EXPECT_EQ(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(question.defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(question.parent, &actions->GetListDialog());
        EXPECT_TRUE(busyWhileAsked);
    }
}

// The failure strikes while the client's registration is looked up, before any question can be
// asked. So one error box is the only box, and nothing is unregistered.
TEST_F(DataSourceActions, AFailedLogoutShowsTheErrorInsteadOfTheQuitQuestion)
{
    struct Case
    {
        const char *name;
        std::function<void()> failure;
        TString text;
        const char *logged;
    };
    // One object serves both as the thrown exception, copied into the lambda, and as the source of
    // the expected text, so the two cannot drift apart.
    const auto webFailure = ServiceFailure(u"UserErrorCode.USER_LOGIN_FAILED_LOCKED_SITE");
    // The logged line begins with the class of the exception, so the two cases also tell apart
    // which kind was caught.
    const Case cases[] = {
        {"service error", [webFailure] { throw webFailure; },
            VizoRuze::DataSyncApplication::GetServerErrorText(webFailure),
            "DataSyncWebResponseException caught, message is The service refused the request."},
        {"engine error", [] { throw VizoRuze::DataSyncException(4, TString(u"no connection")); },
            VizoRuze::DataSyncApplication::GetErrorTypeText(4), "DataSyncException caught, message is no connection"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        engine->registrationFailure = testCase.failure;
        const size_t before = boxes->Requests().size();
        actions->LogoutClient();
        engine->registrationFailure = nullptr;
        ASSERT_EQ(boxes->Requests().size(), before + 1);
        const MessageBoxRequest &shown = boxes->Requests().back();
        EXPECT_EQ(shown.text, testCase.text);
        EXPECT_NE(shown.text, LookupTStr(kQuitQuestion));
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QMessageBox::Ok);
        EXPECT_EQ(shown.defaultButton, QMessageBox::NoButton);
        EXPECT_NE(service->Log().Text().find(testCase.logged), std::string::npos);
    }
    // Counted over both cases: a log-out that fails at the lookup must not go on to unregister.
    EXPECT_EQ(engine->unregistrations, 0);
}

// The service cannot be reached at the log-out: the computer is signed out here all the same, and
// the list window, where the log-out was asked, says that the site was not told.
TEST_F(DataSourceActions, ALogoutTheServiceCouldNotBeToldOfSaysSoInTheListWindow)
{
    engine->registered = true;
    engine->onUnregister = [] { throw VizoRuze::DataSyncException(11, TString(u"Corvane Online cannot be reached.")); };
    // Two boxes come up with different buttons, so the answer depends on the icon: Ok for the
    // question, and no button for the critical box that follows.
    auto presenter = std::make_shared<ProbingPresenter>([](const MessageBoxRequest &request) {
        return request.icon == QMessageBox::Question ? QMessageBox::Ok : QMessageBox::NoButton;
    });
    {
        ScopedPresenter scoped(presenter);
        actions->LogoutClient();
    }
    // Reset before the remaining events run, so that nothing later in the fixture meets the
    // exception.
    engine->onUnregister = nullptr;
    Settle();
    EXPECT_EQ(application->GetServerState(), VizoRuze::kServerStateSignedOut);
    ASSERT_EQ(presenter->requests.size(), 2u) << "the question, then the failure";
    const MessageBoxRequest &told = presenter->requests[1];
    // The same form as a refused removal: a text for the action that failed, a blank line, then
    // the text of the error type, here the 11 thrown above.
    EXPECT_EQ(told.text, LookupTStr(1931731117) + u"\n\n" + VizoRuze::DataSyncApplication::GetErrorTypeText(11));
    EXPECT_EQ(told.icon, QMessageBox::Critical);
    EXPECT_EQ(told.parent, &actions->GetListDialog());
}

// Both questions are declined, so the closing checks also show that the real boxes' No and Cancel
// leave list and registration alone. Each picture has to be armed before its own action, because
// the action blocks.
TEST_F(DataSourceActions, TheRemoveAndLogoutQuestionsAsTheUserSeesThem)
{
    PublishAndLoad({"orders"});
    ScopedPresenter real(nullptr);
    ScreenshotNextBox(QStringLiteral("remove-question"), QMessageBox::No);
    actions->RemoveDataSource(TString(u"orders"));
    ScreenshotNextBox(QStringLiteral("logout-question"), QMessageBox::Cancel);
    actions->LogoutClient();
    EXPECT_EQ(RowUris(), std::vector<std::string>{"orders"});
    EXPECT_EQ(engine->unregistrations, 0);
}

// Each case goes through the whole sequence: the list closes, one box appears, cookies are deleted
// once and the sign-in opens. It ends with the sign-in dismissed, as the next case needs the list
// window open again.
TEST_F(DataSourceActions, UnauthorizedNoticesShowTheirTextAndOpenTheSignInOnceAtATime)
{
    struct Case
    {
        int errorType;
        TString text;
    };
    // Types 3, 5 and 27 are shown with the text of their own type, while 14 gets the unauthorized
    // text.
    const Case cases[] = {
        {3, VizoRuze::DataSyncApplication::GetErrorTypeText(3)},
        {5, VizoRuze::DataSyncApplication::GetErrorTypeText(5)},
        {27, VizoRuze::DataSyncApplication::GetErrorTypeText(27)},
        {14, LookupTStr(kUnauthorized)},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.errorType);
        ASSERT_TRUE(actions->ShowDataSourceList(TString(u"Marketing")));
        // The list must really be on screen first; otherwise finding it hidden under the box would
        // prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&actions->GetListDialog(), 5000));
        const int cookiesBefore = engine->cookieDeletions;
        bool listShownUnderTheBox = true;
        auto presenter = std::make_shared<ProbingPresenter>([&](const MessageBoxRequest &) {
            listShownUnderTheBox = actions->GetListDialog().isVisible();
            // A second notice while the first is handled does nothing.
            actions->OnClientUnauthorizedNotified(5);
            return QMessageBox::Ok;
        });
        {
            ScopedPresenter scoped(presenter);
            // Queued, so the notice is handled from the event loop that the wait below runs, and
            // not within this call. The slot is found by its name, so a renamed slot fails at run
            // time.
            QMetaObject::invokeMethod(
                actions, "OnClientUnauthorizedNotified", Qt::QueuedConnection, Q_ARG(int, testCase.errorType));
            ASSERT_TRUE(CorTest::WaitUntil([&] { return !presenter->requests.empty(); }, 5s));
            // Stays inside the scope so that a late box would still reach this presenter and be
            // counted.
            Settle();
        }
        // The notice sent from inside the presenter would have added a second request had it been
        // handled.
        ASSERT_EQ(presenter->requests.size(), 1u);
        const MessageBoxRequest &shown = presenter->requests[0];
        EXPECT_EQ(shown.text, testCase.text);
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QMessageBox::Ok);
        EXPECT_EQ(shown.defaultButton, QMessageBox::NoButton);
        EXPECT_EQ(shown.parent, &actions->GetListDialog());
        EXPECT_FALSE(listShownUnderTheBox) << "the list window closes first";
        EXPECT_EQ(engine->cookieDeletions, cookiesBefore + 1);
        EXPECT_TRUE(actions->IsLoginDialogVisible());
        EXPECT_TRUE(actions->IsReauthenticating());
        EXPECT_FALSE(actions->IsUnauthorizedHandlingPending()) << "the next notice is handled again";
        actions->DismissLoginUi();
        Settle();
    }
}

// Called directly, so it returns only after the timer has pressed Ok; the sign-in is already up by
// then and needs no wait.
TEST_F(DataSourceActions, TheUnauthorizedBoxAsTheUserSeesIt)
{
    ScopedPresenter real(nullptr);
    ScreenshotNextBox(QStringLiteral("unauthorized"), QMessageBox::Ok);
    actions->OnClientUnauthorizedNotified(5);
    EXPECT_TRUE(actions->IsLoginDialogVisible());
}

TEST_F(DataSourceActions, AServerLostNoticeShowsThePopUpUnlessTheSignInIsUp)
{
    // Searches the application's top-level widgets, so it finds the pop-up without needing access
    // to it through the actions.
    const auto serverLostShown = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<DataSyncServerLostDialog *>(widget) && widget->isVisible())
                return true;
        }
        return false;
    };
    actions->ShowLoginForReauthentication(true);
    ASSERT_TRUE(CorTest::WaitUntil([this] { return actions->IsLoginDialogVisible(); }, 5s));
    actions->OnServerLostNotificatified();
    // Gives a pop-up the chance to appear before its absence is checked; without it the check
    // could pass too early.
    Settle();
    EXPECT_FALSE(serverLostShown()) << "the sign-in dialog is up";
    actions->DismissLoginUi();
    Settle();

    ASSERT_TRUE(actions->ShowDataSourceList(TString(u"Marketing")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&actions->GetListDialog(), 5000));
    actions->OnServerLostNotificatified();
    EXPECT_TRUE(CorTest::WaitUntil(serverLostShown, 5s));
    // The list window, open just before, must have given way to the pop-up.
    EXPECT_FALSE(actions->GetListDialog().isVisible());
}

// Follows one completed workflow from the new data sources at the service to the balloon and the
// click on it. The already loaded "orders" must not be among the names.
TEST_F(DataSourceActions, NewDataSourcesAfterAWorkflowShowTheBalloonWithTheirNamesAsPlainText)
{
    PublishAndLoad({"orders"});
    Q_EMIT hub->OnClientLoggedIn();
    // The names hold tags and an entity on purpose: a label that guessed its format would render
    // them as markup.
    const std::vector<std::string> names = {"<b>Sales</b> &amp; more", "Web <i>traffic</i>"};
    for (size_t position = 0; position < names.size(); ++position) {
        CorStandin::PublishedDataSource dataSource;
        dataSource.siteUri = CorStandin::Demo::kSiteUri;
        dataSource.uri = "new-" + std::to_string(position);
        dataSource.name = names[position];
        dataSource.definition = CorTest::PlainDefinition();
        service->Standin().Model().AddDataSource(dataSource);
        service->Standin().Model().AssignDataSource(CorStandin::Demo::kSiteUri, "client", dataSource.uri);
    }
    QMetaObject::invokeMethod(
        actions, "OnWorkflowCompleted", Qt::QueuedConnection, Q_ARG(TString, TString(u"wf-1")), Q_ARG(bool, true));
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] {
            BalloonTipBox *balloon = actions->GetBalloon();
            return balloon && balloon->isVisible();
        },
        20s));
    ASSERT_TRUE(tasks.WaitUntilAllRan());
    // By now the lock on the list update must be free again, while the flag checked next shows
    // that it was still held up to the moment the balloon appeared.
    EXPECT_FALSE(VizoRuze::ClientAdmin::IsTaskBusy(VizoRuze::ClientTask::TrayListUpdate));
    EXPECT_TRUE(actions->listUpdateHeldByBalloon) << "the task holds the list update until the balloon shows";

    BalloonTipBox *balloon = actions->GetBalloon();
    std::vector<std::string> lines;
    for (QLabel *line : balloon->GetLines()) {
        // The format is checked separately because QLabel::text returns the string as set, tags
        // included, even when the label would display it as rich text.
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
        lines.push_back(line->text().toStdString());
    }
    EXPECT_EQ(lines, names);
    EXPECT_EQ(balloon->pos(), application->GetTrayPopupPosition(balloon->sizeHint(), 3));
    // The balloon fades in, so it is visible before it is opaque; a picture taken earlier would be
    // translucent.
    ASSERT_TRUE(CorTest::WaitUntil([balloon] { return balloon->windowOpacity() > 0.99; }, 5s));
    CorTest::SaveWindowScreenshot(balloon, QStringLiteral("balloon"));

    // A click fades it out and opens what a click on the tray icon opens: the list.
    QTest::mouseClick(balloon, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(CorTest::WaitUntil([balloon] { return !balloon->isVisible(); }, 5s));
    EXPECT_TRUE(CorTest::WaitUntil([this] { return actions->GetListDialog().isVisible(); }, 5s));
}

TEST_F(DataSourceActions, AWorkflowWithoutNewDataSourcesShowsNoBalloon)
{
    PublishAndLoad({"orders"});
    // Sets the model's creation time to now, after "orders" was published. Nothing is published
    // later, so no data source is newer than the model.
    model->SetCreatedAtForTesting(VizoRuze::GetUtcNow());
    actions->OnWorkflowCompleted(TString(u"wf-2"), false);
    ASSERT_TRUE(tasks.WaitUntilAllRan());
    Settle();
    // Null means that no balloon was even created, which says more than one that is merely hidden.
    EXPECT_EQ(actions->GetBalloon(), nullptr);
}

// Four starts with a handed-over workflow show its four ends: followed, kept for later in service
// mode, replaced by the list when its id is empty, and dropped in favour of the sign-in when the
// client is not registered.
TEST_F(DataSourceActions, AHandedOverWorkflowIsFollowedOnlyForARegisteredClientOutsideTheServiceMode)
{
    Q_EMIT hub->OnClientLoggedIn();
    // Published but not loaded here, so a loaded list further down is the work of the followed
    // workflow.
    service->Publish("orders", CorTest::PlainDefinition(), 600);
    struct Case
    {
        const char *name;
        const char *workflow;
        bool registered;
        uint32_t clientMode;
        std::vector<std::string> followed;
        bool workflowKept;
        bool listShown;
        bool signInShown;
    };
    const Case cases[] = {
        {"registered", "wf-7", true, 0, {"wf-7"}, false, false, false},
        {"service mode", "wf-8", true, 2, {}, true, false, false},
        {"empty workflow id", "", true, 0, {}, false, true, false},
        {"not registered", "wf-9", false, 0, {}, false, false, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        engine->workflows.clear();
        engine->registered = testCase.registered;
        hub->SetClientMode(testCase.clientMode);
        application->SetCommandLineForTesting(TString(), TString::fromUtf8(testCase.workflow));
        actions->OnProcessWorkflow();
        Settle();
        // Put back before the checks, so a failure cannot carry the service mode into the next
        // case.
        hub->SetClientMode(0);
        EXPECT_EQ(engine->workflows, testCase.followed);
        EXPECT_EQ(!application->GetCommandLineWorkflow().empty(), testCase.workflowKept);
        EXPECT_EQ(actions->GetListDialog().isVisible(), testCase.listShown);
        EXPECT_EQ(actions->IsLoginDialogVisible(), testCase.signInShown);
        if (!testCase.followed.empty()) {
            EXPECT_EQ(model->GetLoadState(), 1) << "the list is loaded before the workflow is followed";
        }
        // The service mode case keeps "wf-8" on the command line, and other cases leave the list
        // or the sign-in open. These have to go, or the next case would see them as its own
        // result.
        application->ClearCommandLineWorkflow();
        actions->GetListDialog().reject();
        actions->DismissLoginUi();
        Settle();
    }
}

// Both slots end in the same way, with the list open, and differ in the one call they make.
// Comparing the whole list of calls rules out a slot that makes both.
TEST_F(DataSourceActions, AnElevatedStartSwitchesTheServiceModeAsAskedThenOpensTheList)
{
    Q_EMIT hub->OnClientLoggedIn();
    struct Case
    {
        const char *slot;
        const char *call;
    };
    for (const Case &testCase :
        {Case{"OnRestartToStartSvc", "RunAsService"}, Case{"OnRestartToStopSvc", "StopRunAsService"}}) {
        SCOPED_TRACE(testCase.slot);
        actions->calls.clear();
        QMetaObject::invokeMethod(actions, testCase.slot, Qt::QueuedConnection);
        ASSERT_TRUE(CorTest::WaitUntil([this] { return actions->GetListDialog().isVisible(); }, 5s));
        EXPECT_EQ(actions->calls, std::vector<std::string>{testCase.call});
        // Closed again, since the wait of the second pass would otherwise succeed at once on the
        // window of the first.
        actions->GetListDialog().reject();
        Settle();
    }
}

// Ends the next modal dialog from inside its own event loop with the result and keeps a pointer
// to it. A wait still pending goes with the object.
class NextDialog
{
public:
    explicit NextDialog(QDialog::DialogCode result)
    {
        // The member object is the timer's context: if this object goes before the timer fires, Qt
        // drops the call, which would otherwise use a dead `this`. As with the boxes, it has to be
        // created before the dialog is opened.
        QTimer::singleShot(0, &m_context, [this, result] {
            const bool up = CorTest::WaitUntil(
                [this] {
                    seen = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    return seen && seen->isVisible();
                },
                5s);
            ASSERT_TRUE(up) << "no dialog came up";
            // Ends the dialog's modal loop with the chosen result. It hides the dialog and does
            // not by itself delete it.
            seen->done(result);
        });
    }

    // Becomes null by itself when the dialog is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QDialog> seen;

private:
    QObject m_context;
};

// Opens each dialog twice, accepting and then rejecting it. The first dialog must survive its
// closing, hidden, and be deleted by the second opening.
TEST_F(DataSourceActions, EachConnectionDialogRunsModallyAndItsNextOpeningDeletesTheLastOne)
{
    PublishAndLoad({"orders"});
    VizoRuze::DataSourceItem item;
    ASSERT_TRUE(model->CopyItemIfExists(0, item));
    const TString uri = item.m_uri;
    // As the delegate keeps them: fresh records in the same list for each opening, since the dialog
    // that took a record's page deletes it.
    std::vector<std::shared_ptr<::DataSourceConnWidget>> records;
    QWidget *listWindow = &actions->GetListDialog();
    // Each opening; one that answers nothing gives false.
    const struct
    {
        const char *name;
        const char *className;
        QWidget *parent;
        // True where the opening function returns whether the dialog was accepted. The others
        // return nothing, so their entry gives false for both openings.
        bool answersItsResult;
        std::function<bool()> open;
    } dialogs[] = {
        {"credentials", "DataSourceCredentialsDialog", nullptr, true,
            [&] { return actions->ShowCredentialsDialog(item, TString()); }},
        {"edit path", "DataSourceEditPathDialog", nullptr, true,
            [&] { return actions->ShowEditPathDialog(item, TString()); }},
        {"view credentials", "DataSourceViewCredentialsDialog", nullptr, false,
            [&] {
                actions->ShowViewCredentialsDialog(uri, item.m_databaseName, item.m_databaseName);
                return false;
            }},
        {"tabbed", "TabbedDataSourceConnDialog", listWindow, true,
            [&] {
                // Assigning builds a new record for each opening and drops the list's hold on the
                // one before.
                records = {std::make_shared<::DataSourceConnWidget>(TString(u"postgres"),
                    VizoRuze::DataConnectionID(TString(u"a"), TString(u"A")), AttributeMap(), uri, item.m_databaseName,
                    TString(), actions)};
                return actions->ShowTabbedConnectionDialog(item, records);
            }},
        {"detail error", "DataSyncDetailErrorDialog", nullptr, false,
            [&] {
                actions->ShowDetailErrorDialog(TString(u"The refresh failed."));
                return false;
            }},
    };
    for (const auto &row : dialogs) {
        SCOPED_TRACE(row.name);
        NextDialog accepted(QDialog::Accepted);
        // The accepted opening gives true only in rows that answer their result; for "detail
        // error", for instance, false is expected here too.
        EXPECT_EQ(row.open(), row.answersItsResult);
        ASSERT_FALSE(accepted.seen.isNull()) << "the dialog stays until the next opening";
        EXPECT_STREQ(accepted.seen->metaObject()->className(), row.className);
        EXPECT_EQ(accepted.seen->parentWidget(), row.parent);
        EXPECT_FALSE(accepted.seen->isVisible());

        // A second watcher, armed while the first still points to the old dialog, so the old and
        // the new one can be told apart.
        NextDialog rejected(QDialog::Rejected);
        EXPECT_FALSE(row.open());
        EXPECT_TRUE(accepted.seen.isNull()) << "the second opening deleted the first dialog";
        ASSERT_FALSE(rejected.seen.isNull());
        EXPECT_STREQ(rejected.seen->metaObject()->className(), row.className);
    }
    EXPECT_TRUE(boxes->Requests().empty());
}

class DataSourceActionsCrash : public ActionsFixture
{
protected:
    // Set in the constructor, which GoogleTest runs before SetUp. The base class is built first,
    // so `options` already exists.
    DataSourceActionsCrash() { options.SetOptionValue(TString(u"DebugMode"), TString(u"true")); }
};

TEST_F(DataSourceActionsCrash, TheDebugMenusCrashEntryLogsItsLineAndEndsTheProcessByAnAccessViolation)
{
    // In this style the child process starts the program afresh and runs this test from its
    // beginning up to the EXPECT_EXIT, instead of carrying on from a fork. The lines before that
    // point therefore run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QAction *crash = application->GetTray()->GetCrashAction();
    ASSERT_NE(crash, nullptr) << "the entry exists in debug mode";
    // The child runs this test again with a log of its own: it writes into this process's log
    // file instead, named through the environment the child inherits.
    static const char kCrashLogVariable[] = "COR_ACTIONS_CRASH_LOG";
    // The child finds the variable already set by its parent and leaves it alone. Setting it
    // unconditionally would put the child's own log file there, and the parent would look for the
    // line in a file without it.
    if (!std::getenv(kCrashLogVariable))
        ::setenv(kCrashLogVariable, service->Log().File().c_str(), 1);
    // Runs in the child alone. The log is closed and opened again on the parent's file before the
    // crash is triggered, so the line written on the way down lands where the parent reads it.
    const auto crashInChild = [crash] {
        LogImpl::Get().Close();
        LogImpl::Get().Open(TPath(std::filesystem::path(std::getenv(kCrashLogVariable))));
        crash->trigger();
    };
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reports the signal and ends the process itself.
    EXPECT_EXIT(crashInChild(), ::testing::ExitedWithCode(1), "AddressSanitizer: SEGV");
#else
    EXPECT_EXIT(crashInChild(), ::testing::KilledBySignal(SIGSEGV), "");
#endif
    ::unsetenv(kCrashLogVariable);
    // Reached in the parent only, as the child has ended. The exit signal alone would fit any
    // crash; this line shows that it was the one behind the menu entry.
    EXPECT_NE(
        CorTest::ReadOpenLogFile(service->Log().File()).find("We purposely crash the Sync client in DoCrashApp()"),
        std::string::npos);
}

} // namespace

#include "DataSourceActionsTest.moc"
