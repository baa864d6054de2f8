#pragma once

#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// Drives the scripted service stub (ServiceStub.cpp): as a child of the test, commanded line by
// line, or, with a script, as the program the service manager starts. Both write the same record
// file, from which the test reads what the stub did and received.
class ServiceStubDriver
{
public:
    ServiceStubDriver(const std::filesystem::path &folder, const QString &pipeName)
        : m_record(folder / "stub-record.txt")
        , m_script(folder / "stub-script.txt")
        , m_pipe("CORSYNC_TEST_STUB_PIPE", pipeName.toStdString().c_str())
        , m_recordEnv("CORSYNC_TEST_STUB_RECORD", m_record.c_str())
    {
        std::ofstream(m_record, std::ios::trunc);
    }
    ~ServiceStubDriver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The script of a stub that the service manager starts.
    void UseScript(const std::vector<std::string> &lines)
    {
        std::ofstream file(m_script, std::ios::trunc);
        for (const std::string &line : lines)
            file << line << '\n';
        m_scriptEnv = std::make_unique<ScopedEnv>("CORSYNC_TEST_STUB_SCRIPT", m_script.c_str());
    }

    // Starts the stub as the test's child, commanded through its standard input.
    bool Start()
    {
        ScopedEnv interactive("CORSYNC_TEST_STUB_SCRIPT", "");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromStdString(CorTest::FromProgramFolder(COR_SERVICE_STUB_PROGRAM)), QStringList());
        return m_process.waitForStarted(5000);
    }

    // Sends one command and waits until the stub has done it (a command that needs a connection
    // waits for one: pass wait false to go on at once).
    bool Command(const std::string &line, bool wait = true)
    {
        m_process.write(QByteArray::fromStdString(line + "\n"));
        m_process.waitForBytesWritten(5000);
        ++m_commands;
        return !wait || WaitDone(m_commands);
    }
    bool WaitDone(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const std::string done = "done " + std::to_string(count);
        return WaitUntil([&] { return HasLine(done); }, timeout);
    }
    // Raw bytes in one write.
    bool Bytes(const QByteArray &bytes, bool wait = true)
    {
        return Command("bytes " + bytes.toHex().toStdString(), wait);
    }

    // The requests received, in order, as their texts.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> requests;
        for (const std::string &line : Lines()) {
            if (line.rfind("request ", 0) == 0)
                requests.push_back(QByteArray::fromBase64(QByteArray::fromStdString(line.substr(8))).toStdString());
        }
        return requests;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(m_record);
        std::string line;
        while (std::getline(file, line))
            lines.push_back(line);
        return lines;
    }
    bool HasLine(const std::string &wanted) const
    {
        for (const std::string &line : Lines()) {
            if (line == wanted)
                return true;
        }
        return false;
    }

    // kill -9: the stub's end of both pipes goes with it.
    void KillHard()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    QProcess &Process() { return m_process; }

private:
    std::filesystem::path m_record;
    std::filesystem::path m_script;
    ScopedEnv m_pipe;
    ScopedEnv m_recordEnv;
    std::unique_ptr<ScopedEnv> m_scriptEnv;
    QProcess m_process;
    int m_commands = 0;
};

} // namespace CorTest
