/*
 * Checks reading and writing of whole text files, the resolution of a file's last write time, and
 * the replaceable source of the system proxy. The file tests each work in a temporary folder of
 * their own and compare raw bytes on disk with the decoded text. Files that cannot be read or
 * written whole must raise CorvaneException and not give partial text.
 */
#include "platform/corcore/TFile.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corsys/CorvaneException.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

TEST(ConfigFileText, LoadsUtf8WithOrWithoutAByteOrderMark)
{
    CorTest::TempDir folder;
    struct Case
    {
        const char *name;
        std::string bytes;
        std::u16string text;
    };
    // EF BB BF encodes U+FEFF: at the start it is a mark and is dropped, after the a it is text
    // and stays. The byte FF occurs in no valid UTF-8, so it turns into U+FFFD.
    const Case cases[] = {
        {"plain", "{\"a\": 1}", u"{\"a\": 1}"},
        {"byte-order mark skipped", "\xEF\xBB\xBF{\"\xC3\xA9\": 1}", u"{\"\u00e9\": 1}"},
        {"only a byte-order mark", "\xEF\xBB\xBF", u""},
        {"a mark inside the text stays", "a\xEF\xBB\xBF", u"a\uFEFF"},
        {"empty", "", u""},
        {"invalid UTF-8 replaced", "a\xFF", u"a\uFFFD"},
    };
    for (const Case &testCase : cases) {
        CorTest::WriteFile(folder / "text.txt", testCase.bytes);
        EXPECT_EQ(TFile::LoadTextFile(TPath(folder / "text.txt")), TString(testCase.text)) << testCase.name;
    }
}

TEST(ConfigFileText, RefusesWhatItCannotReadWhole)
{
    CorTest::TempDir folder;
    EXPECT_THROW(TFile::LoadTextFile(TPath(folder / "missing.txt")), CorvaneException);
    // A folder exists but has no text to load, so it must fail like a missing file.
    EXPECT_THROW(TFile::LoadTextFile(folder.Path()), CorvaneException);
    CorTest::WriteFile(folder / "big.txt", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
    EXPECT_THROW(TFile::LoadTextFile(TPath(folder / "big.txt"), 99), CorvaneException);
    EXPECT_EQ(TFile::LoadTextFile(TPath(folder / "big.txt"), 100).size(), 100u);
}

TEST(ConfigFileText, SavesWithoutAMarkAndReplacesTheFileWhole)
{
    CorTest::TempDir folder;
    const TPath file(folder / "out.txt");
    TFile::SaveTextFile(file, TString(u"first \u00e9"));
    EXPECT_EQ(CorTest::ReadFile(folder / "out.txt"), "first \xC3\xA9");
    // Shorter than the first text, so bytes left over from it would show.
    TFile::SaveTextFile(file, TString(u"2"));
    EXPECT_EQ(CorTest::ReadFile(folder / "out.txt"), "2");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.StdPath()), {}), 1);
    // Saving does not create the missing parent folder.
    EXPECT_THROW(TFile::SaveTextFile(TPath(folder / "no-folder" / "out.txt"), TString(u"x")), CorvaneException);
}

TEST(ConfigFileText, LastWriteTimeHasMicroseconds)
{
    CorTest::TempDir folder;
    const auto path = folder / "stamp.txt";
    // The file does not exist yet, and the answer is a default DateTime, not an exception.
    EXPECT_EQ(LastWriteTime(TPath(path)), DateTime());
    CorTest::WriteFile(path, "x");
    const auto base = std::filesystem::last_write_time(path);
    const DateTime before = LastWriteTime(TPath(path));
    // One microsecond must show as a difference of exactly 1; a time cut to milliseconds would
    // give 0 or 1000.
    std::filesystem::last_write_time(path, base + std::chrono::microseconds(1));
    const DateTime after = LastWriteTime(TPath(path));
    EXPECT_GT(after, before);
    EXPECT_EQ(after.GetMicrosecondsSinceEpoch() - before.GetMicrosecondsSinceEpoch(), 1);
}

TEST(ServiceSettingsSystemProxy, TheSourceIsInjectable)
{
    TString asked;
    TNetworkProxy::SetSystemProxySourceForTesting([&asked](const TString &url) {
        asked = url;
        return TNetworkProxy(
            TNetworkProxy::Socks5Proxy, TString(u"socks.example.com"), 1080, TString(u"u"), TString(u"p"));
    });
    const TNetworkProxy proxy = TNetworkProxy::GetSystemProxyForUrl(TString(u"https://online.example.com"));
    // The source refers to the local variable asked, so it has to be taken out before this test
    // returns.
    TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
    EXPECT_EQ(asked, u"https://online.example.com");
    EXPECT_EQ(proxy.GetType(), TNetworkProxy::Socks5Proxy);
    EXPECT_EQ(proxy.GetHostName(), u"socks.example.com");
    EXPECT_EQ(proxy.GetPort(), 1080);
    EXPECT_EQ(proxy.GetUser(), u"u");
    EXPECT_EQ(proxy.GetPassword(), u"p");
    EXPECT_EQ(TNetworkProxy().GetType(), TNetworkProxy::NoProxy);
}

} // namespace
