/*
 * Runs the process-wide logger against real files and reads them back: opening and closing, the
 * session prefix, severity filtering and writing from several threads. The logger's state is
 * static, so the tests that write lines reset it before and after, through the fixture or through
 * LogCapture. The lifecycle tests call Init themselves, because they check what happens before,
 * between and after such calls. The others let LogCapture open the log at a chosen level and
 * compare the lines it picks out by severity tag.
 */
#include "sync/core/Logger.h"

#include "tests/sync/core/LogCapture.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <type_traits>

namespace {

using VizoRuze::Logger;

class LoggerLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Init raises when a log path is already set, so a path left by an earlier test would fail
        // the first Init here.
        Logger::ResetForTesting();
        // Neither "deep" nor "er" exists in the fresh folder, so Init has to create the entire
        // chain down to the log's own folder.
        AppConfig::GetInstance().SetLogDefaultDir(TPath(m_root.StdPath() / "deep" / "er"));
    }
    void TearDown() override { Logger::ResetForTesting(); }

    std::filesystem::path LogFile() const { return m_root / "deep" / "er" / "CorSyncClient" / "log.txt"; }

    CorTest::TempDir m_root;
};

TEST_F(LoggerLifecycle, DropsLinesBeforeInitAndCreatesMissingFolders)
{
    // With no log path set the line is dropped, not held back until the log opens; the last search
    // in the text after Init checks that.
    Logger::LogError(TString(u"before init"));
    EXPECT_FALSE(std::filesystem::exists(LogFile()));

    Logger::Init(TString(u"log.txt"), TString(u"debug"), TString());
    EXPECT_EQ(Logger::GetLogFilePath(TString(u"log.txt")).StdPath(), LogFile());
    Logger::LogInfo(TString(u"after init"));
    // The log is still open here, so the line has to reach the file without waiting for a close.
    const std::string text = CorTest::ReadFile(LogFile());
    EXPECT_NE(text.find("after init"), std::string::npos);
    EXPECT_EQ(text.find("before init"), std::string::npos);

    Logger::CloseLog();
    Logger::LogInfo(TString(u"after close"));
    EXPECT_EQ(CorTest::ReadFile(LogFile()).find("after close"), std::string::npos);
}

TEST_F(LoggerLifecycle, SecondInitIsALogicErrorAndKeepsTheFirstPath)
{
    Logger::Init(TString(u"log.txt"), TString(), TString());
    try {
        Logger::Init(TString(u"other.txt"), TString(), TString());
        FAIL() << "second Init accepted";
    } catch (const LogicException &exception) {
        // The exception carries the text of the failed check, so rewording that check in the
        // logger means changing this string too.
        EXPECT_EQ(exception.GetExpression(), u"s_logFilePath.empty()");
    }
    // The refused call must leave the first log open and writable, and must not have created a
    // file under the second name.
    Logger::LogWarning(TString(u"still here"));
    EXPECT_NE(CorTest::ReadFile(LogFile()).find("still here"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(LogFile().parent_path() / "other.txt"));
}

TEST_F(LoggerLifecycle, CloseBeforeInitRaisesAndALaterInitWorks)
{
    try {
        Logger::CloseLog();
        FAIL() << "CloseLog before Init accepted";
    } catch (const LogicException &exception) {
        EXPECT_EQ(exception.GetExpression(), u"!s_logFilePath.empty()");
    }
    // The failed close must leave nothing behind that blocks a normal Init.
    Logger::Init(TString(u"log.txt"), TString(), TString());
    Logger::LogError(TString(u"works"));
    EXPECT_NE(CorTest::ReadFile(LogFile()).find("works"), std::string::npos);
}

TEST_F(LoggerLifecycle, DetailGoesStraightToThePlatformWithoutPrefix)
{
    // The platform log is opened directly and Init has not run, so the line can arrive only if
    // LogDetail does not need the logger's own path.
    CorTest::TempDir platformLog;
    LogImpl::Get().SetDetail(TString(u"query"));
    LogImpl::Get().Open(TPath(platformLog.StdPath() / "platform.txt"));
    Logger::LogDetail(LogDetail::Query, TString(u"detail before init"));
    // Init opens this same shared platform log on its own file, so the first file is closed before
    // that.
    LogImpl::Get().Close();
    EXPECT_NE(CorTest::ReadFile(platformLog / "platform.txt").find("detail before init"), std::string::npos);

    Logger::Init(TString(u"log.txt"), TString(), TString(u"query"));
    Logger::GetInstance().SetSessionContext(TString(u"S"), TString(u"T"));
    Logger::LogDetail(LogDetail::Query, TString(u"detail line"));
    const std::string text = CorTest::ReadFile(LogFile());
    EXPECT_NE(text.find("detail: detail line"), std::string::npos);
    // A session and site are set, so a detail line sent through FormatMessage would carry this
    // prefix.
    EXPECT_EQ(text.find("[sessionId=S site=T] detail line"), std::string::npos);
}

// The engine's logger is a static object that closes the platform log when it is destroyed at
// exit; the platform log, made after it, was destroyed before it. It must outlive every static.
TEST(LoggerAtExit, PlatformLogIsNeverDestroyedBeforeTheLoggerClosesIt)
{
    // The trait is false when the destructor is deleted or not accessible from here, so giving
    // LogImpl a public destructor fails this test.
    EXPECT_FALSE(std::is_destructible_v<LogImpl>);
}

TEST(LoggerPrefix, FormsBySessionAndSite)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char16_t *session;
        const char16_t *site;
        const char *expected;
    };
    // A site without a session gives no prefix. The last row guards against filling placeholders
    // one after another, where a session of "%2" would itself be replaced by the site.
    const Case cases[] = {
        {u"", u"", "x"},
        {u"S", u"", "[sessionId=S] x"},
        {u"S", u"T", "[sessionId=S site=T] x"},
        {u"", u"T", "x"},
        {u"%2", u"%1", "[sessionId=%2 site=%1] x"},
    };
    for (const Case &testCase : cases) {
        Logger::GetInstance().SetSessionContext(testCase.session, testCase.site);
        EXPECT_EQ(Logger::FormatMessage(TString(u"x")).toUtf8(), testCase.expected);
        Logger::LogInfo(TString(u"x"));
        // The newest line is taken, because the file also holds the header and the lines of
        // earlier cases.
        EXPECT_EQ(log.Lines("info").back(), testCase.expected);
    }
}

TEST(LoggerSeverity, MinimalSeverityFiltersLines)
{
    CorTest::LogCapture log("warning");
    Logger::LogDebug(TString(u"d"));
    Logger::LogInfo(TString(u"i"));
    Logger::LogWarning(TString(u"w"));
    Logger::LogError(TString(u"e"));
    EXPECT_TRUE(log.Lines("debug").empty());
    ASSERT_EQ(log.Lines("info").size(), 1u); // the header is written whatever the level
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(log.Lines("info")[0].rfind("Log opened", 0), 0u);
    EXPECT_EQ(log.Lines("warn"), std::vector<std::string>{"w"});
    EXPECT_EQ(log.Lines("error"), std::vector<std::string>{"e"});
}

TEST(LoggerThreads, LinesFromManyThreadsStayWhole)
{
    CorTest::LogCapture log;
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 400;
    const std::string payload(200, 'p');
    std::vector<std::thread> threads;
    for (int threadIndex = 0; threadIndex < kThreads; ++threadIndex) {
        // The index is captured by value because the loop changes it; the payload may be a
        // reference since it outlives the joins below.
        threads.emplace_back([threadIndex, &payload] {
            for (int lineIndex = 0; lineIndex < kLinesPerThread; ++lineIndex) {
                if (lineIndex % 50 == 0)
                    Logger::GetInstance().SetSessionContext(TString(u"S") + TString::number(threadIndex), TString());
                Logger::LogInfo(
                    TString::fromUtf8(std::to_string(threadIndex) + ":" + std::to_string(lineIndex) + ":" + payload));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::set<std::string> seen;
    for (const std::string &line : log.Lines("info")) {
        const size_t close = line.find("] ");
        // The header has no session prefix and is skipped. Each thread sets a session before its
        // first line, so its own lines do have one.
        if (line.rfind("[sessionId=", 0) != 0 || close == std::string::npos)
            continue;
        const std::string body = line.substr(close + 2);
        // For "3:17:" followed by the payload the body has 205 characters and its last colon is at
        // 4, which leaves 205 - 4 - 1 = 200. A line cut short or mixed with another would give a
        // different length.
        ASSERT_EQ(body.size() - body.rfind(':') - 1, payload.size()) << line;
        seen.insert(body.substr(0, body.rfind(':')));
    }
    // Thread and line number together make a unique key such as "3:17", so 8 * 400 = 3200 keys
    // mean that no line was lost.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesPerThread));
}

} // namespace
