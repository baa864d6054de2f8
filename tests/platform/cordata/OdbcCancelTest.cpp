#include "platform/corcore/CancelMgr.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordata/QueryCancelledException.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

// Counts the cancels that reach it; a test waits until the statement is inside the driver.
class CancelCountingDriver : public ScriptedOdbcApi
{
public:
    SQLRETURN Cancel(SQLHSTMT) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_cancelCalls;
        m_changed.notify_all();
        return SQL_SUCCESS;
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }

protected:
    // Marks the statement as inside the driver; the lock guards the count of cancels.
    std::unique_lock<std::mutex> Enter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        return lock;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_cancelCalls = 0;

private:
    bool m_entered = false;
};

// A driver that only honours a cancel arriving while it works: the first SQLCancel reaches it
// just before it starts, as happens when a cancel lands between the last check and the call (or,
// not losing the first, every cancel finds it working).
class LateStartingDriver : public CancelCountingDriver
{
public:
    explicit LateStartingDriver(bool losesFirstCancel = true) : m_losesFirstCancel(losesFirstCancel) { }

    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *, SQLINTEGER) override
    {
        std::unique_lock<std::mutex> lock = Enter();
        int lostCancels = 0;
        if (m_losesFirstCancel) {
            m_changed.wait(lock, [this] { return m_cancelCalls >= 1; });
            lostCancels = m_cancelCalls;
        }
        // Long enough to tell a honoured cancel from a query that ran its full length.
        if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_cancelCalls > lostCancels; }))
            return SQL_SUCCESS;
        honouredInDriver = true;
        diagnostics[statement] = {{u"HY008", 0, u"Operation canceled"}};
        return SQL_ERROR;
    }

    bool honouredInDriver = false;

private:
    const bool m_losesFirstCancel;
};

TEST(OdbcCancel, ReachesAStatementThatWasJustEnteringTheDriver)
{
    LateStartingDriver driver;
    OdbcEnvironment environment(driver);
    const RefCntPtr<OdbcConnection> connection =
        OdbcConnection::Open(environment, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}");
    std::future<void> query = std::async(std::launch::async, [connection] { connection->Execute(u"SELECT 1"); });
    driver.WaitUntilEntered();
    EXPECT_TRUE(connection->Cancel());
    EXPECT_THROW(query.get(), QueryCancelledException);
    EXPECT_TRUE(driver.honouredInDriver);
}

// A task's cancel signals its token while the query waits in the driver, where no check can see
// it: the token itself must bring the SQLCancel.
TEST(OdbcCancel, ASignalOfTheRunningThreadsTokenReachesTheStatementInTheDriver)
{
    LateStartingDriver driver(false);
    OdbcEnvironment environment(driver);
    const RefCntPtr<OdbcConnection> connection =
        OdbcConnection::Open(environment, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}");
    const RefCntPtr<TCancelEvent> token(new TCancelEvent());
    std::future<void> query = std::async(std::launch::async, [connection, token] {
        const CancelEventScope scope(token);
        connection->Execute(u"SELECT 1");
    });
    driver.WaitUntilEntered();
    token->Signal();
    EXPECT_THROW(query.get(), QueryCancelledException);
    EXPECT_TRUE(driver.honouredInDriver);
}

// A driver that ignores every cancel: its call finishes successfully after the repeated cancel
// reached it. The caller still gets the cancel, not a result.
class CancelIgnoringDriver : public CancelCountingDriver
{
public:
    SQLRETURN ExecDirectW(SQLHSTMT, SQLWCHAR *, SQLINTEGER) override
    {
        std::unique_lock<std::mutex> lock = Enter();
        m_changed.wait(lock, [this] { return m_cancelCalls >= 2; });
        return SQL_SUCCESS;
    }
};

TEST(OdbcCancel, CallThatSucceedsAfterACancelStillRaisesTheCancel)
{
    struct Call
    {
        const char *name;
        void (*run)(OdbcConnection &connection);
    };
    const Call calls[] = {
        {"ExecuteCommand", [](OdbcConnection &connection) { connection.ExecuteCommand(u"UPDATE t SET x = 1"); }},
        {"Execute", [](OdbcConnection &connection) { connection.Execute(u"SELECT 1"); }},
    };
    for (const Call &call : calls) {
        CancelIgnoringDriver driver;
        OdbcEnvironment environment(driver);
        const RefCntPtr<OdbcConnection> connection =
            OdbcConnection::Open(environment, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}");
        std::future<void> query = std::async(std::launch::async, [connection, &call] { call.run(*connection); });
        driver.WaitUntilEntered();
        EXPECT_TRUE(connection->Cancel()) << call.name;
        EXPECT_THROW(query.get(), QueryCancelledException) << call.name;
    }
}

} // namespace
