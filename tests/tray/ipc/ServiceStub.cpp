// The sync service's side of both pipes, played from a script, for the tray's tests. The request
// pipe's name is $CORSYNC_TEST_STUB_PIPE; the sockets live in the private folder of
// $CORSYNC_EVENT_DIR as the tray's do. Commands, one a line, come from the file
// $CORSYNC_TEST_STUB_SCRIPT (so that the service manager can start it), else from standard input:
//   listen             listen on the request pipe
//   notify             connect to the notification pipe and keep the connection
//   answer KIND JSON   from now on answer every request of that kind with the JSON text
//   send JSON          one frame on the request pipe's connection
//   bytes HEX          these bytes as they are: split, cut, doubled or oversize frames
//   hangup             close the request pipe's connection
//   unnotify           close the notification connection
//   exit               end
// A command that needs a connection waits for it. Each command done prints "done N" (N counts
// them from 1); each request read prints "request BASE64" (its text in UTF-8). With
// $CORSYNC_TEST_STUB_RECORD the same lines are appended to that file. It dies with its parent.
#include "sync/core/JsonHelper.h"
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/json/object.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace VizoRuze;

class ScriptedService : public QObject
{
public:
    ScriptedService(const QString &pipeName, std::string recordFile)
        : m_pipeName(pipeName), m_recordFile(std::move(recordFile))
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket *next = m_server.nextPendingConnection();
            if (m_connection)
                m_connection->abort();
            m_connection = next;
            m_reader.Reset();
            connect(m_connection, &QLocalSocket::readyRead, this, [this, next] { ReadRequests(next); });
            RunPending();
        });
    }

    void Add(const std::string &line)
    {
        m_pending.push_back(line);
        RunPending();
    }

private:
    void Report(const std::string &line)
    {
        std::cout << line << std::endl;
        if (!m_recordFile.empty())
            std::ofstream(m_recordFile, std::ios::app) << line << '\n';
    }

    void ReadRequests(QLocalSocket *socket)
    {
        if (socket != m_connection)
            return;
        m_reader.Append(socket->readAll());
        QString text;
        while (m_reader.TakeFrame(text)) {
            Report("request " + text.toUtf8().toBase64().toStdString());
            JsonHelper::Object request;
            TString kind;
            if (!JsonHelper::TryParseObject(TString::fromQString(text), request) ||
                !JsonHelper::TryGetString(request, TString(ServicePipe::kRequestKey), kind))
                continue;
            const auto answer = m_answers.find(kind.toUtf8());
            if (answer != m_answers.end())
                Write(EncodeDataStreamFrame(QString::fromStdString(answer->second)));
        }
    }

    void Write(const QByteArray &bytes)
    {
        m_connection->write(bytes);
        m_connection->flush();
        m_connection->waitForBytesWritten(5000);
    }

    bool NeedsConnection(const std::string &command) const
    {
        return command == "send" || command == "bytes" || command == "hangup";
    }

    void RunPending()
    {
        while (!m_pending.empty()) {
            const std::string line = m_pending.front();
            const std::string command = line.substr(0, line.find(' '));
            const std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
            if (NeedsConnection(command) && !m_connection)
                return;
            m_pending.pop_front();
            Run(command, rest);
            Report("done " + std::to_string(++m_done));
        }
    }

    void Run(const std::string &command, const std::string &rest)
    {
        if (command == "listen") {
            if (!ListenPrivately(m_server, m_pipeName))
                Report("error listen " + m_server.errorString().toStdString());
        } else if (command == "notify") {
            m_notification = new QLocalSocket(this);
            m_notification->connectToServer(
                PrivateSocketPath(m_pipeName + TString(ServicePipe::kNotificationPipeSuffix).toQString()));
            if (!m_notification->waitForConnected(5000))
                Report("error notify " + m_notification->errorString().toStdString());
        } else if (command == "answer") {
            const size_t blank = rest.find(' ');
            m_answers[rest.substr(0, blank)] = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        } else if (command == "send") {
            Write(EncodeDataStreamFrame(QString::fromStdString(rest)));
        } else if (command == "bytes") {
            Write(QByteArray::fromHex(QByteArray::fromStdString(rest)));
        } else if (command == "hangup") {
            m_connection->disconnectFromServer();
            m_connection = nullptr;
        } else if (command == "unnotify") {
            if (m_notification)
                m_notification->disconnectFromServer();
        } else if (command == "exit") {
            // Queued: a script read before the event loop runs ends only once it runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        } else if (!command.empty()) {
            Report("error unknown " + command);
        }
    }

    QString m_pipeName;
    std::string m_recordFile;
    QLocalServer m_server;
    QLocalSocket *m_connection = nullptr;
    QLocalSocket *m_notification = nullptr;
    DataStreamFrameReader m_reader{ServicePipe::MaxFrameBytes()};
    std::map<std::string, std::string> m_answers;
    std::deque<std::string> m_pending;
    int m_done = 0;
};

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char **argv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication application(argc, argv);
    ScriptedService service(
        QString::fromStdString(Environment("CORSYNC_TEST_STUB_PIPE")), Environment("CORSYNC_TEST_STUB_RECORD"));
    const std::string script = Environment("CORSYNC_TEST_STUB_SCRIPT");
    if (!script.empty()) {
        std::ifstream file(script);
        std::string line;
        while (std::getline(file, line))
            service.Add(line);
    } else {
        // Lines reach the main thread in order; the end of input ends the stub.
        std::thread([&service] {
            std::string line;
            while (std::getline(std::cin, line))
                QMetaObject::invokeMethod(
                    &service, [&service, line] { service.Add(line); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                &service, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }).detach();
    }
    return application.exec();
}
