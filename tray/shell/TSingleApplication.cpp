/*
 * Lets one instance per user run, and passes restarts and command line values between instances
 * over a local socket. The constructor reads the options and tries to connect: when nobody answers
 * it starts to listen, and when an instance answers it hands over its URL or workflow and marks
 * itself as second. A restart's child instead sends the parent's process id, waits for the parent
 * to end, terminates it if it must, and then listens. On the listening side each connection's
 * single message ends in OnMessageRead, which quits once a launched child has sent this process's
 * own id. The launch flag behind this is shared under a mutex.
 */
#include "tray/shell/TSingleApplication.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/TFormatString.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"
#include "platform/os/ProcessApi.h"
#include "sync/core/Logger.h"
#include "sync/hub/SmartHandle.h"
#include "sync/startup/ProcessException.h"
#include "sync/startup/ProcessHelpers.h"
#include "tray/core/SingleInstanceMessage.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/shell/TrayRestart.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace VizoRuze {

namespace {

constexpr int kConnectMilliseconds = 3000;
// Ten waits of 1000 ms give the parent ten seconds to quit before it is terminated.
constexpr int kParentWaits = 10;
constexpr uint32_t kParentWaitMilliseconds = 1000;
// In seconds: an "Interval" of 5 is raised to 60, and without the option the interval is 86400,
// one day.
constexpr int kMinimumRestartInterval = 60;
constexpr int kDefaultRestartInterval = 86400;

// Zero, or anything below it, means that the built-in time applies.
std::atomic<int> s_readTimeoutForTesting{0};
std::atomic<int> s_parentWaitForTesting{0};

// The critical boxes of a failed elevated restart: starting, or stopping, the service mode.
constexpr uint32_t kStartServiceElevatedFailedText = 676888896;
constexpr uint32_t kStopServiceElevatedFailedText = 699516465;

void LogInfo(const char16_t *text)
{
    Logger::LogInfo(TString(text));
}

// The longest part of a handed-over URL or workflow a log line shows.
constexpr size_t kLoggedValueLength = 512;

// A value another process handed over, as a log line may hold it: cut to its first 512 code units,
// control characters (a NUL, a line break that would forge a line of its own) written as \uXXXX.
TString LoggableValue(const TString &value)
{
    TString shown;
    const size_t kept = std::min(value.size(), kLoggedValueLength);
    for (size_t index = 0; index < kept; ++index) {
        const char16_t unit = value[index];
        // Only control units are rewritten: a tab, unit 9, becomes a backslash followed by u0009.
        if (unit >= 0x20 && unit != 0x7F) {
            shown += unit;
            continue;
        }
        shown += u"\\u" + TString::number(static_cast<unsigned>(unit), 16, 4, u'0');
    }
    // The full length is added to a cut value: 600 units show as the first 512 and "... (600
    // characters)".
    if (kept < value.size())
        shown += TFormatString(u"... (%1 characters)").arg(static_cast<unsigned long long>(value.size())).str();
    return shown;
}

void LogHandOver(const char16_t *format, const TString &value)
{
    Logger::LogInfo(TFormatString(format).arg(LoggableValue(value)).str());
}

AppOptions::Map Options()
{
    return AppConfig::GetInstance().GetAppOptions();
}

// The process the start names as its restart parent is taken over only when it is this program,
// run by this user: "-DRestart=<pid>" must not let a start end anything else.
bool IsThisProgramOfThisUser(Os::HANDLE parent)
{
    uid_t owner = 0;
    if (!Os::GetProcessOwnerUid(parent, &owner) || owner != ::getuid())
        return false;
    // A path that cannot be read counts as another program, so that process is neither waited for
    // nor terminated.
    try {
        return GetProcessImagePath(parent) == GetExecutablePath();
    } catch (const ProcessException &) {
        return false;
    }
}

// One connection's message as it arrives: whole, refused or cut off by the time-out or the peer.
class PendingMessage : public QObject
{
public:
    using Done = std::function<void(QLocalSocket *, bool delivered, const QString &text)>;

    // The object is a child of its socket and goes with it. The callback runs at most once,
    // whichever of message, time-out or disconnect comes first.
    PendingMessage(QLocalSocket *socket, int timeoutMilliseconds, Done done)
        : QObject(socket), m_socket(socket), m_done(std::move(done))
    {
        connect(socket, &QLocalSocket::readyRead, this, [this] { ReadAvailable(); });
        // A peer may send and close at once, so what is left in the socket is read first; if that
        // completes the message, the Finish(false) after it does nothing.
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            ReadAvailable();
            Finish(false);
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { Finish(false); });
        // One deadline for the whole message: arriving bytes do not start it again, so a slow
        // sender cannot hold the connection open beyond it.
        m_timer.start(timeoutMilliseconds);
        // Bytes sent before the connection was taken raise no readyRead of their own.
        QTimer::singleShot(0, this, [this] { ReadAvailable(); });
    }

private:
    void ReadAvailable()
    {
        if (m_finished)
            return;
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        // The reader keeps the bytes of earlier calls, so a message may arrive in several pieces.
        switch (m_reader.Append(bytes)) {
        case SingleInstanceFrameReader::State::NeedMore:
            return;
        case SingleInstanceFrameReader::State::Complete:
            Finish(true);
            return;
        case SingleInstanceFrameReader::State::Refused:
            Logger::LogError(TFormatString(u"Single-instance message refused (longer than %1 bytes or not a "
                                           u"string): connection dropped.")
                                 .arg(static_cast<unsigned>(SingleInstanceFrameReader::kMaxMessageBytes))
                                 .str());
            Finish(false);
            return;
        }
    }

    void Finish(bool delivered)
    {
        if (m_finished)
            return;
        // Set before the callback, because the callback aborts the socket and the disconnected
        // signal may then lead back here.
        m_finished = true;
        m_timer.stop();
        m_done(m_socket, delivered, delivered ? m_reader.Text() : QString());
    }

    QLocalSocket *m_socket;
    Done m_done;
    SingleInstanceFrameReader m_reader;
    QTimer m_timer;
    bool m_finished = false;
};

} // namespace

TSingleApplication::TSingleApplication(const QString &serverName, int &argc, char **argv)
    : QApplication(argc, argv), m_serverName(serverName)
{
    const AppOptions::Map options = Options();
    // Without the option the id is -1, which stands for no restart parent.
    const int parentId = options.GetOptionValueInt(TString(u"Restart"), -1);
    const TString elevated = options.GetOptionValue(TString(u"Elevated"));
    if (elevated == TString(u"StartSvc"))
        m_elevatedMode = 1;
    else if (elevated == TString(u"StopSvc"))
        m_elevatedMode = 2;
    m_commandLineUrl = options.GetOptionValue(TString(u"URL"));
    m_commandLineWorkflow = options.GetOptionValue(TString(u"Workflow"));
    m_restartIntervalSet = options.HasOption(TString(u"Interval"));
    // A negative or tiny interval would restart the program over and over.
    m_restartInterval =
        std::max(kMinimumRestartInterval, options.GetOptionValueInt(TString(u"Interval"), kDefaultRestartInterval));
    // Comes last because it needs the URL and workflow read above. It may block for several
    // seconds, before the event loop runs.
    CheckExistingInstance(parentId);
}

TSingleApplication::~TSingleApplication()
{
    // The server is also a Qt child of this object; deleting it here takes it off the list of
    // children, so it is not deleted a second time.
    delete m_localServer;
}

bool TSingleApplication::IsRestarting()
{
    std::lock_guard<std::mutex> lock(m_restartMutex);
    return m_restartLaunched;
}

void TSingleApplication::Restart()
{
    {
        // Held during the launch: the child may send its id before the launch call returns, and
        // IsRestarting then waits for the outcome instead of answering false.
        std::lock_guard<std::mutex> lock(m_restartMutex);
        if (m_restartLaunched)
            return;
        LogInfo(u"Restart - launching child process.");
        // A failed launch leaves the flag false, so a later call may try again; after a success
        // every further call returns at once.
        m_restartLaunched = TrayRestart::LaunchChildProcess(m_restartInterval, m_restartIntervalSet);
        if (m_restartLaunched)
            return;
    }
    Logger::LogError(TString(u"Restart - failed to launch child process."));
}

// Launches as Restart does and shares its flag, so only one of the two can succeed. Since a
// failure shows a message box, this belongs on the GUI thread.
void TSingleApplication::RestartElevated(bool startService)
{
    {
        std::lock_guard<std::mutex> lock(m_restartMutex);
        if (m_restartLaunched)
            return;
        LogInfo(u"RestartElevated - launching child process as admin");
        m_restartLaunched =
            TrayRestart::LaunchElevatedChildProcess(m_restartInterval, m_restartIntervalSet, startService);
        if (m_restartLaunched)
            return;
    }
    Logger::LogError(TString(u"RestartElevated - failed to launch child process."));
    // After the mutex: the box runs an event loop, in which a child's hello must find it free.
    TMessageBox::Show(nullptr,
        LookupTStr(startService ? kStartServiceElevatedFailedText : kStopServiceElevatedFailedText),
        QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

QString TSingleApplication::GetServerSocketPath(const QString &serverName)
{
    return PrivateSocketPath(serverName);
}

void TSingleApplication::SetReadTimeoutForTesting(int milliseconds)
{
    s_readTimeoutForTesting = milliseconds;
}

void TSingleApplication::SetParentWaitForTesting(int milliseconds)
{
    s_parentWaitForTesting = milliseconds;
}

// Ends in one of three ways: listening as the first instance, listening after taking over from the
// parent, or marked as a second instance that does not listen.
void TSingleApplication::CheckExistingInstance(int parentId)
{
    m_anotherInstanceRunning = false;
    if (!m_commandLineUrl.empty())
        LogHandOver(u"Commandline URL: %1", m_commandLineUrl);
    if (!m_commandLineWorkflow.empty())
        LogHandOver(u"Commandline Workflow: %1", m_commandLineWorkflow);

    SmartHandle<Os::HANDLE, WINDOWS_HANDLE_RELEASER> parent(parentId >= 0 ? Os::OpenProcess(parentId) : nullptr);
    // A parent that fails this check is treated as if none had been named: the start then becomes
    // a normal first or second instance.
    const bool parentIsThisProgram = parent.IsSet() && IsThisProgramOfThisUser(parent.Get());

    // A failure here is only logged; the start goes on.
    if (!Os::PrivateSockets::EnsurePrivateFolder(Os::NamedEvent::GetBaseFolder()))
        Logger::LogError(TString(u"The single-instance folder is not private: ") + Os::GetLastErrorMessage());
    const QString socketPath = GetServerSocketPath(m_serverName);
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::ReadWrite);
    bool connected = socket.waitForConnected(kConnectMilliseconds);
    // A server of another user gets no data and counts as no answer.
    if (connected && !PeerIsThisUser(socket)) {
        Logger::LogError(TString(u"The single-instance server runs as another user; it is not used."));
        socket.abort();
        connected = false;
    }

    bool waitForParent = false;
    if (!connected) {
        // With no server and no parent to replace, this is the first instance. With a parent that
        // does not answer, there is no way to ask it to quit, so it is terminated below without a
        // wait.
        if (!parentIsThisProgram) {
            CreatePipe();
            return;
        }
        Logger::LogError(TString(u"Restart: child instance failed to connect to the parent socket"));
    } else if (parentId >= 0 && parentIsThisProgram) {
        LogInfo(u"Restart: child instance is up and running.");
        // The parent compares this text with its own id: process 4321 quits on "4321", provided
        // that it has launched a restart.
        socket.write(EncodeSingleInstanceMessage(QString::number(parentId)));
        socket.flush();
        socket.waitForBytesWritten(kConnectMilliseconds);
        waitForParent = true;
    } else {
        LogInfo(u"An existing instance is already running, quitting current instance.");
        // Only one value is sent, the URL before the workflow. With neither, the bare connection
        // is enough: the other side ends it as undelivered and still calls
        // OnAnotherInstanceStarted.
        if (!m_commandLineUrl.empty()) {
            LogInfo(u"Sending the command line URL option to the existing instance.");
            SendMessage(socket, QStringLiteral("URL="), m_commandLineUrl);
        } else if (!m_commandLineWorkflow.empty()) {
            LogInfo(u"Sending the command line Workflow option to the existing instance.");
            SendMessage(socket, QStringLiteral("Workflow="), m_commandLineWorkflow);
        }
        m_anotherInstanceRunning = true;
        socket.disconnectFromServer();
        return;
    }

    socket.abort();
    if (waitForParent) {
        LogInfo(u"Restart: child instance is waiting for the other instance to quit gracefully.");
        const uint32_t waitMilliseconds =
            s_parentWaitForTesting > 0 ? static_cast<uint32_t>(s_parentWaitForTesting.load()) : kParentWaitMilliseconds;
        // With a test time of 50 ms the loop lasts at most 500 ms instead of ten seconds.
        for (int wait = 0; wait < kParentWaits; ++wait) {
            if (Os::WaitForSingleObject(parent.Get(), waitMilliseconds) == Os::kWaitObject0) {
                m_hasTakenOver = true;
                CreatePipe();
                return;
            }
        }
    }
    // Reached when the parent outlived all the waits, or when its socket could not be used at all.
    LogInfo(u"Restart: child instance is killing the other instance.");
    Os::TerminateProcess(parent.Get(), static_cast<unsigned>(-1));
    m_hasTakenOver = true;
    CreatePipe();
}

void TSingleApplication::CreatePipe()
{
    LogInfo(u"Creating the pipe.");
    m_localServer = new QLocalServer(this);
    // Connected before listening starts, so that no early connection is missed.
    connect(m_localServer, &QLocalServer::newConnection, this, &TSingleApplication::OnNewInstanceConnection);
    // Only this user may connect and each peer is checked; a socket in use is a dead instance's, since
    // nobody answered within the connect time.
    if (ListenPrivately(*m_localServer, m_serverName))
        return;
    Logger::LogError(
        TString(u"The single-instance server cannot listen: ") + TString::fromQString(m_localServer->errorString()));
}

void TSingleApplication::SendMessage(QLocalSocket &socket, const QString &key, const TString &value)
{
    socket.write(EncodeSingleInstanceMessage(QStringLiteral("%1%2").arg(key, value.toQString())));
    socket.flush();
    // No event loop runs yet to send the bytes, so this waits for them before the caller
    // disconnects.
    socket.waitForBytesWritten(kConnectMilliseconds);
}

void TSingleApplication::OnNewInstanceConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken now.
    while (m_localServer && m_localServer->hasPendingConnections()) {
        LogInfo(u"New instance is starting.");
        QLocalSocket *socket = m_localServer->nextPendingConnection();
        if (!socket)
            return;
        // Checked before a single byte is read from the connection.
        if (!PeerIsThisUser(*socket)) {
            Logger::LogError(TString(u"A single-instance connection of another user was dropped."));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const int timeout = s_readTimeoutForTesting > 0 ? s_readTimeoutForTesting.load() : kReadTimeoutMilliseconds;
        new PendingMessage(socket, timeout,
            [this](QLocalSocket *from, bool delivered, const QString &text) { OnMessageRead(from, delivered, text); });
    }
}

// m_lastMessage is filled only during a restart. After an ordinary message it is empty and so
// differs from the process id, which makes the call at the end happen.
void TSingleApplication::OnMessageRead(QLocalSocket *socket, bool delivered, const QString &text)
{
    const QString processId = QString::number(::getpid());
    m_lastMessage.clear();
    if (delivered) {
        if (IsRestarting()) {
            // During a restart a URL or workflow is not taken over; the text is only compared with
            // this process's id.
            m_lastMessage = text;
            LogInfo(u"Restart: child instance is up and running, this instance quiting now.");
            if (text == processId)
                Quit();
        } else if (!text.isEmpty()) {
            if (text.startsWith(QLatin1String("URL="))) {
                // The prefix "URL=" is 4 characters long, so "URL=abc" stores "abc"; "URL=" alone
                // empties the stored value and logs nothing. "Workflow=" is cut off after 9
                // characters in the same way.
                m_commandLineUrl = TString::fromQString(text.mid(4));
                if (!m_commandLineUrl.empty())
                    LogHandOver(u"IPC Commandline URL: %1", m_commandLineUrl);
            } else if (text.startsWith(QLatin1String("Workflow="))) {
                m_commandLineWorkflow = TString::fromQString(text.mid(9));
                if (!m_commandLineWorkflow.empty())
                    LogHandOver(u"IPC Commandline Workflow: %1", m_commandLineWorkflow);
            }
        }
    }
    socket->disconnect(this);
    socket->abort();
    // Deleted later because this runs inside a call of the PendingMessage, which the socket owns
    // and would take down with it.
    socket->deleteLater();
    // Only this process's own id received during a restart, which has just asked for the quit,
    // skips this; a cut off or refused message still counts as a start.
    if (m_lastMessage != processId)
        OnAnotherInstanceStarted();
}

} // namespace VizoRuze
