#pragma once

#include "platform/corsys/TString.h"

#include <QApplication>
#include <QString>

#include <mutex>

class QLocalServer;
class QLocalSocket;

namespace VizoRuze {

// The QApplication that runs once per user. Constructed, it looks for a running instance of the
// same user on the single-instance server and hands it the start's URL or workflow; a restart
// child takes over from its parent; the first instance listens for later starts.
//
// The server's socket lives in the named events' per-user 0700 folder, is listened on for this
// user only, and a connection from a process of another user is dropped unread. Messages are read
// as they arrive, never with a blocking wait on the GUI thread.
class TSingleApplication : public QApplication
{
    Q_OBJECT

public:
    // The longest wait for a connection's message before it counts as saying nothing.
    static constexpr int kReadTimeoutMilliseconds = 6000;

    TSingleApplication(const QString &serverName, int &argc, char **argv);
    ~TSingleApplication() override;

    virtual void Quit() { }
    virtual void OnAnotherInstanceStarted() { }

    bool IsRunning() const { return m_anotherInstanceRunning; }
    bool HasTakenOver() const { return m_hasTakenOver; }
    int GetElevatedMode() const { return m_elevatedMode; }
    int GetRestartInterval() const { return m_restartInterval; }
    bool IsRestartIntervalSet() const { return m_restartIntervalSet; }
    // True once a restart child was started; never cleared, so a process restarts at most once.
    bool IsRestarting();

    // Starts a new instance of this program that takes over from this one (its hello makes this
    // instance quit). A call after a successful one does nothing; a failed start is logged and a
    // later call may try again. Callable from any thread.
    void Restart();
    // As Restart, but the new instance starts as administrator, asked to start (true) or stop the
    // service mode. A failed or declined start shows the critical box. On the main thread only.
    void RestartElevated(bool startService);

    const TString &GetCommandLineUrl() const { return m_commandLineUrl; }
    const TString &GetCommandLineWorkflow() const { return m_commandLineWorkflow; }
    void ClearCommandLineUrl() { m_commandLineUrl.clear(); }
    void ClearCommandLineWorkflow() { m_commandLineWorkflow.clear(); }
    // Test seam: as after a successful Restart, without a child process.
    void SetRestartLaunchedForTesting()
    {
        std::lock_guard<std::mutex> lock(m_restartMutex);
        m_restartLaunched = true;
    }
    // Test seam: the URL and workflow as a start would have handed them over.
    void SetCommandLineForTesting(const TString &url, const TString &workflow)
    {
        m_commandLineUrl = url;
        m_commandLineWorkflow = workflow;
    }

    // The socket path the server of that name listens on.
    static QString GetServerSocketPath(const QString &serverName);
    // Test seam: a shorter read time-out; 0 puts kReadTimeoutMilliseconds back.
    static void SetReadTimeoutForTesting(int milliseconds);
    // Test seam: each of the restart child's ten waits for its parent to end lasts this long
    // instead of 1000 ms; 0 puts 1000 ms back.
    static void SetParentWaitForTesting(int milliseconds);

private Q_SLOTS:
    void OnNewInstanceConnection();

private:
    void CheckExistingInstance(int parentId);
    void CreatePipe();
    void SendMessage(QLocalSocket &socket, const QString &key, const TString &value);
    void OnMessageRead(QLocalSocket *socket, bool delivered, const QString &text);

    bool m_anotherInstanceRunning = false;
    QLocalServer *m_localServer = nullptr;
    QString m_serverName;
    QString m_lastMessage;
    bool m_restartLaunched = false;
    int m_restartInterval = 86400;
    bool m_restartIntervalSet = false;
    bool m_hasTakenOver = false;
    int m_elevatedMode = 0;
    TString m_commandLineUrl;
    TString m_commandLineWorkflow;
    std::mutex m_restartMutex;
};

} // namespace VizoRuze
