/*
 * Tests how a starting tray process finds out whether it is the first, how a later one hands over
 * its URL or workflow, and how a restart child replaces its parent. Most tests run the server side
 * in this process as a RecordingApplication and play the other side with a raw QLocalSocket, a
 * real tray process or a helper under another user id. The server works from this process's event
 * loop, so a test has to keep events running while it waits for a result. The fixture redirects
 * HOME and the event folder through the environment, which the started programs inherit, so both
 * sides look for the socket in the same place.
 */
#include "tray/shell/TSingleApplication.h"

#include "platform/corcore/AppConfig.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"
#include "sync/core/Logger.h"
#include "tray/core/SingleInstanceMessage.h"
#include "tray/core/TrayNames.h"

#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

const TString kSingleInstanceLog(u"single-instance-test.txt");

// Counts the calls of the two hooks in place of their real work, so a quit leaves the test process
// running and a test can wait for a counter to change.
class RecordingApplication : public TSingleApplication
{
public:
    RecordingApplication(const QString &serverName, int &argc) : TSingleApplication(serverName, argc, nullptr) { }
    void OnAnotherInstanceStarted() override { ++started; }
    void Quit() override { ++quits; }
    int started = 0;
    int quits = 0;
};

// Reads the file afresh on each call. A file that cannot be opened gives an empty text, in which a
// check that something is absent would pass.
std::string LogText()
{
    std::ifstream file(Logger::GetLogFilePath(kSingleInstanceLog).StdPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SingleInstance : public ::testing::Test
{
protected:
    // Runs before any application object exists, because Qt reads the platform name when the GUI
    // application is constructed. The offscreen platform needs no display, and the started
    // programs inherit the setting.
    static void SetUpTestSuite()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Logger::Init(kSingleInstanceLog, TString(), TString());
    }

    void SetUp() override
    {
        // The subfolder is only named here, not created. A test that needs it before an
        // application has started must create it itself.
        eventFolder =
            std::make_unique<CorTest::ScopedEnv>("CORSYNC_EVENT_DIR", (events.Path().StdPath() / "events").c_str());
        home = std::make_unique<CorTest::ScopedEnv>("HOME", homeFolder.Path().StdPath().c_str());
        // The configuration is a singleton that outlives a test, so options set by the previous
        // one would otherwise take part in this one's start.
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    }

    // The read time-out is static and would carry over from the test that shortened it. The
    // application goes here, while the environment overrides still stand.
    void TearDown() override
    {
        TSingleApplication::SetReadTimeoutForTesting(0);
        application.reset();
    }

    // The new object is built before the assignment drops the old one, and Qt allows one
    // application object at a time. A test that starts repeatedly must therefore reset the
    // application in between.
    void Start(const QString &serverName) { application = std::make_unique<RecordingApplication>(serverName, argc); }

    QString SocketPath() const { return TSingleApplication::GetServerSocketPath(serverName); }

    // Sends the byte pieces one after the other, letting the server run between them, then closes
    // unless asked to stay.
    void Send(const std::vector<QByteArray> &pieces, bool close = true)
    {
        // Taken before connecting, because the loop below runs events and the hook may already be
        // called while pieces are still being written.
        const int before = application->started;
        QLocalSocket client;
        client.connectToServer(SocketPath());
        ASSERT_TRUE(client.waitForConnected(3000)) << client.errorString().toStdString();
        for (const QByteArray &piece : pieces) {
            client.write(piece);
            client.flush();
            // The piece has to leave the client's buffer before the next one is written; otherwise
            // the two could go out together and the server would never see a split frame.
            CorTest::WaitUntil([&client] { return client.bytesToWrite() == 0; }, 2s);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (close)
            client.disconnectFromServer();
        // A failed ASSERT leaves only this function, so the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(CorTest::WaitUntil([&] { return application->started > before; }, 10s));
    }

    // Tests that start the real tray program replace this with the name that program uses, so that
    // both sides meet at the same socket.
    QString serverName = QStringLiteral("single-instance-test-server");
    CorTest::TempDir events;
    CorTest::TempDir homeFolder;
    std::unique_ptr<CorTest::ScopedEnv> eventFolder;
    std::unique_ptr<CorTest::ScopedEnv> home;
    // The application takes this by reference, so it is declared first and outlives the
    // application.
    int argc = 0;
    std::unique_ptr<RecordingApplication> application;
};

QByteArray Frame(const char *text)
{
    return EncodeSingleInstanceMessage(QString::fromUtf8(text));
}

// The bare length field, highest byte first, for frames whose length and text do not match: 3
// becomes 00 00 00 03 and 0x10000000 becomes 10 00 00 00.
QByteArray Length(quint32 length)
{
    QByteArray bytes(4, '\0');
    for (int index = 0; index < 4; ++index)
        bytes[index] = char(length >> (24 - 8 * index));
    return bytes;
}

} // namespace

// All cases go to one running application, which also shows that a refused or broken-off message
// does not keep the server from taking the next connection. URL and workflow are cleared before
// each case, so that an earlier value cannot pass for a new result.
TEST_F(SingleInstance, ARawClientsFramesEachGiveThePartsResultAndTheHookRunsForEveryConnection)
{
    struct Case
    {
        const char *name;
        std::vector<QByteArray> pieces;
        const char *url;
        const char *workflow;
    };
    // The cut at byte 7 falls inside a character: four bytes of length, two for the U, and the
    // first half of the R. The server has to put both the frame and that character together again.
    const QByteArray split = Frame("URL=split");
    const Case cases[] = {
        {"url", {Frame("URL=x")}, "x", ""},
        {"workflow", {Frame("Workflow=w")}, "", "w"},
        {"pid hello without a restart", {Frame(std::to_string(::getpid()).c_str())}, "", ""},
        {"no bytes", {}, "", ""},
        {"one byte", {QByteArray(1, '\0')}, "", ""},
        {"odd byte count", {Length(3) + "abc"}, "", ""},
        {"null string", {Length(0xFFFFFFFF)}, "", ""},
        {"beyond the cap", {Length(0x10000000) + QByteArray(64, 'x')}, "", ""},
        {"split over two writes", {split.left(7), split.mid(7)}, "split", ""},
        {"prefix in lower case", {Frame("url=y")}, "", ""},
        {"url= with nothing after it", {Frame("URL=")}, "", ""},
    };
    Start(serverName);
    ASSERT_FALSE(application->IsRunning());
    for (const Case &testCase : cases) {
        application->ClearCommandLineUrl();
        application->ClearCommandLineWorkflow();
        const int before = application->started;
        Send(testCase.pieces);
        EXPECT_EQ(before + 1, application->started) << testCase.name;
        EXPECT_EQ(TString::fromUtf8(testCase.url), application->GetCommandLineUrl()) << testCase.name;
        EXPECT_EQ(TString::fromUtf8(testCase.workflow), application->GetCommandLineWorkflow()) << testCase.name;
    }
    const std::string log = LogText();
    EXPECT_EQ(1u, Occurrences(log, "IPC Commandline URL: x\n"));
    EXPECT_EQ(1u, Occurrences(log, "IPC Commandline URL: split\n"));
    EXPECT_EQ(0u, Occurrences(log, "IPC Commandline URL: \n")) << "an empty URL logs nothing";
    // The null string is a complete message, and the connections with no bytes or one byte merely
    // end too early, so none of these three counts as refused.
    EXPECT_EQ(2u, Occurrences(log, "Single-instance message refused")) << "the odd count and the over-cap length";
}

// Another process chooses what it hands over: a log line shows it cut and with its control
// characters escaped, so that it can neither fill the log nor forge lines of its own.
TEST_F(SingleInstance, AHandedOverUrlWithANulALineBreakOrTensOfKilobytesIsLoggedCutAndEscaped)
{
    const std::string forged = "\n[2030-01-01 00:00:00] error: forged line";
    // The NUL is added as a single char, since a literal would end there on its way into a
    // std::string. The length is 24 + 1 + 1 + 41 + 30000 = 30067 characters, the number the log
    // line has to name below.
    const std::string url = std::string("corvane-online-sync:///a") + '\0' + "b" + forged + std::string(30000, 'x');
    const TString whole = TString::fromUtf8(url);
    AppOptions::Map options;
    options.SetOptionValue(TString(u"URL"), whole);
    AppConfig::GetInstance().SetAppOptions(options);
    Start(serverName);
    EXPECT_EQ(application->GetCommandLineUrl(), whole) << "the value itself is kept whole";
    application->ClearCommandLineUrl();
    // Frame takes a C string and would stop at the NUL, so the encoder is called directly. With
    // the prefix there are 30071 characters, or 60142 bytes, which stays under the cap of 65536.
    Send({EncodeSingleInstanceMessage(QStringLiteral("URL=") + whole.toQString())});
    EXPECT_EQ(application->GetCommandLineUrl(), whole);

    const std::string log = LogText();
    EXPECT_EQ(log.find('\0'), std::string::npos) << "a NUL reached the log";
    EXPECT_EQ(log.find(forged), std::string::npos) << "a line was forged";
    size_t lines = 0;
    std::istringstream reader(log);
    for (std::string line; std::getline(reader, line);) {
        // The searched text leaves out the "IPC" in front, so it matches the line logged for the
        // start's own option as well as the one for the handed-over message.
        if (line.find("Commandline URL: corvane-online-sync:///a") == std::string::npos)
            continue;
        ++lines;
        EXPECT_NE(line.find("///a\\u0000b\\u000a[2030-01-01 00:00:00] error: forged line"), std::string::npos) << line;
        EXPECT_LT(line.size(), 1000u) << "logged whole";
        EXPECT_NE(line.find("(30067 characters)"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 2u) << "the start's own URL and the handed-over one";
}

// While a restart is under way only the child's hello, which names this process, ends it.
TEST_F(SingleInstance, ARestartingInstanceQuitsOnlyOnItsChildsHelloWithItsOwnProcessId)
{
    Start(serverName);
    // Puts the application into the state of a launched restart; the sockets below play the child.
    application->SetRestartLaunchedForTesting();
    // The last value is the right process id with a zero in front. As a number it would be equal,
    // so it shows that the hello has to match digit for digit.
    for (const std::string &other : {std::string("URL=corvane-online-sync:///x"), std::to_string(::getpid() + 1),
             std::string("0") + std::to_string(::getpid())}) {
        Send({Frame(other.c_str())});
        EXPECT_EQ(application->quits, 0) << other;
    }
    EXPECT_TRUE(application->GetCommandLineUrl().empty()) << "a restarting instance takes nothing over";

    QLocalSocket child;
    // Send is not used here, because it waits for the started counter while this step is judged by
    // the quits counter.
    child.connectToServer(SocketPath());
    ASSERT_TRUE(child.waitForConnected(3000));
    child.write(Frame(std::to_string(::getpid()).c_str()));
    child.flush();
    EXPECT_TRUE(CorTest::WaitUntil([this] { return application->quits == 1; }, 10s));
}

TEST_F(SingleInstance, AConnectionThatSaysNothingTimesOutWithoutBlockingTheEventLoop)
{
    // Replaces the default of 6000 ms, so that the silent connections below do not each take that
    // long.
    TSingleApplication::SetReadTimeoutForTesting(400);
    Start(serverName);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    for (const QByteArray &bytes : {QByteArray(), QByteArray(1, '\0'), Length(10) + "\0U"}) {
        QLocalSocket client;
        client.connectToServer(SocketPath());
        ASSERT_TRUE(client.waitForConnected(3000));
        client.write(bytes);
        client.flush();
        const int before = application->started;
        const int ticksBefore = ticks;
        // The connection stays open: only the time-out ends it.
        ASSERT_TRUE(CorTest::WaitUntil([&] { return application->started > before; }, 10s));
        // At one tick every 20 ms about 20 fit into the 400 ms wait. Asking for more than 5 leaves
        // room for a slow machine, while a server that blocked in its read would let hardly any
        // through.
        EXPECT_GT(ticks - ticksBefore, 5) << "the GUI timer ticked on while the server waited";
        EXPECT_TRUE(application->GetCommandLineUrl().empty());
    }
    // Both limits are pinned as plain numbers, so changing either of them has to be a deliberate
    // step here too.
    EXPECT_EQ(SingleInstanceFrameReader::kMaxMessageBytes, 65536u);
    EXPECT_EQ(6000, TSingleApplication::kReadTimeoutMilliseconds);
}

TEST_F(SingleInstance, TheServerSocketIsThisUsersOnlyInThePrivateEventFolder)
{
    Start(serverName);
    const std::filesystem::path socket = SocketPath().toStdString();
    EXPECT_EQ(std::filesystem::path(Os::NamedEvent::GetBaseFolder()), socket.parent_path());
    const auto folderRights = std::filesystem::status(socket.parent_path()).permissions();
    // The folder must have exactly mode 0700, so even a missing owner right fails. The socket is
    // checked more loosely: its owner rights may be anything, but group and others must have none.
    EXPECT_EQ(std::filesystem::perms::owner_all, folderRights);
    const auto socketRights = std::filesystem::status(socket).permissions();
    EXPECT_EQ(std::filesystem::perms::none,
        socketRights & (std::filesystem::perms::group_all | std::filesystem::perms::others_all));
    // The long, blank-bearing server name is hashed into a short file name, as the events' names.
    EXPECT_LT(socket.filename().string().size(), 40u);
}

TEST_F(SingleInstance, ASecondStartWithAUrlHandsItOverAndExitsWithoutRunning)
{
    serverName = GetSingleInstanceName(TString(kClientDisplayName).toQString());
    Start(serverName);
    struct Case
    {
        const char *name;
        QStringList arguments;
        const char *url;
        const char *workflow;
    };
    // When both options are given, only the URL arrives; the workflow is expected to stay empty.
    const Case cases[] = {
        {"url", {"-DURL=corvane-online-sync:///x"}, "corvane-online-sync:///x", ""},
        {"url and workflow", {"-DURL=u", "-DWorkflow=w"}, "u", ""},
        {"workflow", {"-DWorkflow=w2"}, "", "w2"},
        {"neither", {}, "", ""},
    };
    for (const Case &testCase : cases) {
        application->ClearCommandLineUrl();
        application->ClearCommandLineWorkflow();
        const int before = application->started;
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)),
            QStringList{"-DSERVICE=off"} + testCase.arguments);
        ASSERT_TRUE(second.waitForStarted(5000));
        // The state is polled while events run. Blocking in waitForFinished would stop the server
        // in this process, which the second program needs in order to hand over its message.
        ASSERT_TRUE(CorTest::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s)) << testCase.name;
        EXPECT_EQ(QProcess::NormalExit, second.exitStatus()) << testCase.name;
        EXPECT_EQ(0, second.exitCode()) << testCase.name;
        // The program can be gone before this process has read its connection, so the exit alone
        // does not prove delivery.
        ASSERT_TRUE(CorTest::WaitUntil([&] { return application->started > before; }, 10s)) << testCase.name;
        EXPECT_EQ(TString::fromUtf8(testCase.url), application->GetCommandLineUrl()) << testCase.name;
        EXPECT_EQ(TString::fromUtf8(testCase.workflow), application->GetCommandLineWorkflow()) << testCase.name;
    }
    EXPECT_EQ(1u, Occurrences(LogText(), "IPC Commandline URL: corvane-online-sync:///x\n"));
}

TEST_F(SingleInstance, AfterTheFirstInstanceIsKilledTheNextStartListensAgain)
{
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without a system tray the program waits in its critical message box, listening all the while.
    first.start(QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)), {"-DSERVICE=off"});
    ASSERT_TRUE(first.waitForStarted(5000));
    serverName = GetSingleInstanceName(TString(kClientDisplayName).toQString());
    // Only a successful connect proves that the program listens; a file at the path would not, as
    // the check after the kill shows.
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(SocketPath());
            return probe.waitForConnected(100);
        },
        60s));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(std::filesystem::exists(SocketPath().toStdString())) << "the dead instance left its socket";

    // SIGKILL leaves the program no chance to clean up, so the socket file is there but nobody
    // answers. The start must not take it for a running instance and has to listen at the same
    // path, which the message sent next confirms.
    Start(serverName);
    EXPECT_FALSE(application->IsRunning());
    Send({Frame("URL=after")});
    EXPECT_EQ(TString(u"after"), application->GetCommandLineUrl());
}

TEST_F(SingleInstance, ARestartOptionNamingAnotherProgramIsAPlainStartAndKillsNothing)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {"30"});
    ASSERT_TRUE(other.waitForStarted(5000));
    AppOptions::Map options;
    // The id belongs to a live process, so the start can turn the takeover down only by finding
    // out that it runs a different program.
    options.SetOptionValue(TString(u"Restart"), TString::number(static_cast<long long>(other.processId())));
    AppConfig::GetInstance().SetAppOptions(options);
    Start(serverName);
    EXPECT_FALSE(application->HasTakenOver());
    EXPECT_FALSE(application->IsRunning());
    EXPECT_EQ(QProcess::Running, other.state()) << "a process of another program is never killed";
    other.kill();
    other.waitForFinished(5000);
}

TEST_F(SingleInstance, OptionsOfTheStartAreReadWithTheirDefaultsForBadValues)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char16_t *, const char16_t *>> options;
        int interval;
        bool intervalSet;
        int elevatedMode;
    };
    // The interval has a lower bound of 60: both 10 and -500 become 60, while 120 stays. Text that
    // is no integer gives the default 86400, yet the option still counts as set. The values of
    // Elevated are case-sensitive, and a Restart value that is no process id leads to no takeover.
    const Case cases[] = {
        {"none", {}, 86400, false, 0},
        {"interval 10", {{u"Interval", u"10"}}, 60, true, 0},
        {"negative interval", {{u"Interval", u"-500"}}, 60, true, 0},
        {"no integer", {{u"Interval", u"soon"}, {u"Restart", u"x"}}, 86400, true, 0},
        {"interval 120", {{u"Interval", u"120"}}, 120, true, 0},
        {"StartSvc", {{u"Elevated", u"StartSvc"}}, 86400, false, 1},
        {"StopSvc", {{u"Elevated", u"StopSvc"}}, 86400, false, 2},
        {"startsvc in lower case", {{u"Elevated", u"startsvc"}}, 86400, false, 0},
    };
    for (const Case &testCase : cases) {
        AppOptions::Map options;
        for (const auto &[name, value] : testCase.options)
            options.SetOptionValue(TString(name), TString(value));
        AppConfig::GetInstance().SetAppOptions(options);
        // Each case listens under a name of its own, made from the case name without its blanks,
        // so no start can meet the socket of the one before.
        Start(serverName + QString::fromUtf8(testCase.name).remove(QLatin1Char(' ')));
        EXPECT_EQ(testCase.interval, application->GetRestartInterval()) << testCase.name;
        EXPECT_EQ(testCase.intervalSet, application->IsRestartIntervalSet()) << testCase.name;
        EXPECT_EQ(testCase.elevatedMode, application->GetElevatedMode()) << testCase.name;
        EXPECT_FALSE(application->HasTakenOver()) << testCase.name;
        application.reset();
    }
}

// Two barriers are tested apart. Without the capability the helper already fails at the folder's
// rights and exits with 2; with it the helper gets past them and connects, and then the server has
// to drop it for its user id.
TEST_F(SingleInstance, AProcessOfAnotherUserReachesTheSocketOnlyWithDacOverrideAndDeliversNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop a helper to another user (CI runs as root)";
    Start(serverName);
    struct Case
    {
        const char *keepOverride;
        int exitCode;
    };
    // 0: connected and sent; 2: could not connect.
    for (const Case testCase : {Case{"1", 0}, Case{"0", 2}}) {
        const std::string before = LogText();
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
            {SocketPath(), QString::fromUtf8(testCase.keepOverride)});
        ASSERT_TRUE(helper.waitForStarted(5000));
        // Events must run during this wait: the connected helper reads until the server closes the
        // connection, and exits only then.
        ASSERT_TRUE(CorTest::WaitUntil([&] { return helper.state() == QProcess::NotRunning; }, 20s));
        EXPECT_EQ(testCase.exitCode, helper.exitCode()) << "override " << testCase.keepOverride;
        // A dropped connection does not raise the started counter, so the log line is the one sign
        // that can be waited for. It is counted against the earlier text, in which it may already
        // occur.
        if (testCase.exitCode == 0) {
            ASSERT_TRUE(CorTest::WaitUntil(
                [&] {
                    return Occurrences(LogText(), "connection of another user was dropped") >
                        Occurrences(before, "connection of another user was dropped");
                },
                10s));
        }
        EXPECT_TRUE(application->GetCommandLineUrl().empty());
        EXPECT_EQ(0, application->started) << "nothing was delivered";
    }
}

namespace {

// Gone, or a zombie that nobody reaped yet.
bool ProcessHasEnded(qint64 process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // A line of this file reads like "123 (name) S 1": the state letter follows the name in
    // brackets. The name may itself contain a closing bracket, so the last one is searched for. A
    // line without any bracket counts as ended.
    const size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || text.compare(nameEnd, 3, ") Z") == 0;
}

} // namespace

// A server at the socket's path that runs as another user (here with CAP_DAC_OVERRIDE, past the
// private folder) is no running instance: the start hands it nothing and serves the socket itself.
TEST_F(SingleInstance, AStartThatReachesAServerOfAnotherUserIgnoresItAndBecomesTheFirstInstance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop a helper to another user (CI runs as root)";
    // The helper binds its socket in this folder before the test has an application that could
    // have created it.
    ASSERT_TRUE(Os::PrivateSockets::EnsurePrivateFolder(Os::NamedEvent::GetBaseFolder()));
    QProcess foreign;
    foreign.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    foreign.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
        {SocketPath(), QStringLiteral("1"), QStringLiteral("listen")});
    ASSERT_TRUE(foreign.waitForStarted(5000));
    ASSERT_TRUE(CorTest::WaitUntil([this] { return std::filesystem::exists(SocketPath().toStdString()); }, 10s));

    AppOptions::Map options;
    options.SetOptionValue(TString(u"URL"), TString(u"corvane-online-sync:///mine"));
    AppConfig::GetInstance().SetAppOptions(options);
    Start(serverName);
    EXPECT_FALSE(application->IsRunning()) << "handed over to another user's server";
    EXPECT_NE(LogText().find("The single-instance server runs as another user; it is not used."), std::string::npos);
    EXPECT_EQ(application->GetCommandLineUrl(), TString(u"corvane-online-sync:///mine"));
    // The helper ends when this start has dropped its connection. Read from /proc: the helper was
    // started before this start's application object, whose event loop does not hear of its end.
    const qint64 helper = foreign.processId();
    EXPECT_TRUE(CorTest::WaitUntil([helper] { return ProcessHasEnded(helper); }, 20s)) << "the connection is held";
    // Cleared so that the value checked below can come only from the message sent next, not from
    // this start's own option.
    application->ClearCommandLineUrl();
    Send({Frame("URL=later")});
    EXPECT_EQ(application->GetCommandLineUrl(), TString(u"later")) << "this start serves the socket now";
}

TEST_F(SingleInstance, ARestartChildOfThisProgramTakesOverAndEndsAParentThatDoesNotQuit)
{
    serverName = GetSingleInstanceName(TString(kClientDisplayName).toQString());
    // A probe tells that some process listens, not which one. Before the child starts that is the
    // parent; once the parent has ended, it can only be the child.
    const auto listening = [this] {
        QLocalSocket probe;
        probe.connectToServer(SocketPath());
        return probe.waitForConnected(100);
    };
    QProcess parent;
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parent.start(QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)), {"-DSERVICE=off"});
    ASSERT_TRUE(parent.waitForStarted(5000));
    ASSERT_TRUE(CorTest::WaitUntil(listening, 60s));

    // The parent is not restarting: it ignores the hello, so the child ends it after its 10 s wait.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This process id belongs to the same program, unlike the one in the test with a foreign
    // process, so here the child does take over.
    child.start(QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)),
        {"-DSERVICE=off", QStringLiteral("-DRestart=%1").arg(parent.processId())});
    ASSERT_TRUE(child.waitForStarted(5000));
    // No application object runs here: the processes are waited for, not watched through events.
    ASSERT_TRUE(parent.waitForFinished(60000));
    // QProcess reports an end by a signal as CrashExit. A parent that had quit by itself would
    // show NormalExit.
    EXPECT_EQ(QProcess::CrashExit, parent.exitStatus()) << "killed";
    EXPECT_TRUE(CorTest::WaitUntil(listening, 30s)) << "the child took the server over";
    EXPECT_EQ(QProcess::Running, child.state());
    child.kill();
    child.waitForFinished(10000);
}
