/*
 * Checks the capture file that a request dispatcher writes when the "LQSCapture" option has a
 * value, and that an empty value creates none. CaptureOption has to exist before the dispatcher,
 * because the option takes effect while the dispatcher is built. The tests then write through the
 * capture, flush it and read the file back, using SplitLines and Decoded to recover the original
 * bytes. One test drives the truncating file channel directly, without a dispatcher.
 */
#include "sync/livequery/RequestCapture.h"
#include "sync/livequery/LQARequestDispatcher.h"

#include "tests/sync/core/LogCapture.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TLogEvent.h"
#include "platform/corcore/TruncateFileChannel.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

// Sets "LQSCapture" for one test and points the log folder into a fresh folder.
class CaptureOption
{
public:
    // Both members are initialised before this body runs, so the log folder is already redirected
    // and the old options are held when the new value goes in.
    explicit CaptureOption(const char16_t *value)
    {
        // Starting from the saved options keeps the other settings in force during the test.
        AppOptions::Map options = m_saved;
        options.SetOptionValue(TString(u"LQSCapture"), TString(value));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    // The old options return while m_log still exists, since members are destroyed after this
    // body.
    ~CaptureOption() { AppConfig::GetInstance().SetAppOptions(m_saved); }

    std::filesystem::path Folder() const { return m_log.File().parent_path(); }

private:
    CorTest::LogCapture m_log;
    AppOptions::Map m_saved = AppConfig::GetInstance().GetAppOptions();
};

// A closing line break adds no empty last element, while empty lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// On a mismatch it returns a text with the whole line instead of throwing, so the caller's
// EXPECT_EQ fails and prints what was found.
std::string Decoded(const std::string &line, const std::string &member)
{
    const std::string prefix = "    " + member + ": ";
    if (line.rfind(prefix, 0) != 0)
        return "<no member " + member + " in: " + line + ">";
    return QByteArray::fromBase64(QByteArray::fromStdString(line.substr(prefix.size()))).toStdString();
}

} // namespace

TEST(RequestCapture, UnsetOrEmptyOptionMakesNoCaptureAndNoFile)
{
    CaptureOption option(u"");
    VizoRuze::LQARequestDispatcher dispatcher;
    EXPECT_EQ(dispatcher.GetRequestCapture(), nullptr);
    std::size_t files = 0;
    // The log shares this folder, so log.txt is left out of the count.
    for (const auto &entry : std::filesystem::directory_iterator(option.Folder()))
        files += entry.path().filename() != "log.txt";
    EXPECT_EQ(files, 0u);
}

TEST(RequestCapture, WritesOneOwnerOnlyEntryPerRecordWithEachMemberOneBase64Line)
{
    CaptureOption option(u"lqs");
    VizoRuze::LQARequestDispatcher dispatcher;
    const std::shared_ptr<VizoRuze::RequestCapture> capture = dispatcher.GetRequestCapture();
    ASSERT_NE(capture, nullptr);

    // The name is what follows the last slash; without a slash, npos + 1 wraps to 0 and the whole
    // path is used.
    const std::string fileName = capture->GetPath().Utf8().substr(capture->GetPath().Utf8().rfind('/') + 1);
    EXPECT_TRUE(std::regex_match(fileName, std::regex(R"(lqs-\d{4}-\d\d-\d\dT\d{12}\.txt)"))) << fileName;
    EXPECT_EQ(std::filesystem::path(capture->GetPath().Utf8()).parent_path(), option.Folder());

    // Quotes, a backslash and line breaks inside the frame would break a plain-text entry; base64
    // has to keep them on one line.
    const TString frame(u"{\"type\":\"SEND\",\n\"id\":\"a\\\"b\"}\r\n");
    capture->CaptureRequest(TString(u"frame\n1"), frame);
    capture->CaptureResponse(TString(u"frame-2"), TString(u"<r a='1'/>"));
    // A zero byte, a line break and 0xff, which is not valid UTF-8, show that the data is kept as
    // bytes and not as text.
    capture->CaptureResponseData(TString(u"frame-3"), TString(u"<q/>"), {'\0', '\n', '\xff'});
    capture->CaptureDefinition(TString(u"ds"), {'<', 'd', '/', '>'});
    capture->Flush();

    struct stat status
    { };
    ASSERT_EQ(::stat(capture->GetPath().Utf8().c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::vector<std::string> lines = SplitLines(CorTest::ReadFile(capture->GetPath().Utf8()));
    // Each entry has one head line plus one line per member: 2 + 2 + 3 + 2 = 9, the third entry
    // having both data and response.
    ASSERT_EQ(lines.size(), 9u) << CorTest::ReadFile(capture->GetPath().Utf8());
    // The name is escaped, so a frame id with a line break cannot start a line of its own.
    EXPECT_NE(lines[0].find(" frame\\x0a1"), std::string::npos) << lines[0];
    EXPECT_EQ(Decoded(lines[1], "request"), frame.toUtf8());
    EXPECT_NE(lines[2].find(" frame-2"), std::string::npos);
    EXPECT_EQ(Decoded(lines[3], "response"), "<r a='1'/>");
    EXPECT_NE(lines[4].find(" frame-3"), std::string::npos);
    // The length is given because a plain literal would end at its leading zero byte.
    EXPECT_EQ(Decoded(lines[5], "data"), std::string("\0\n\xff", 3));
    EXPECT_EQ(Decoded(lines[6], "response"), "<q/>");
    EXPECT_NE(lines[7].find(" ds"), std::string::npos);
    EXPECT_EQ(Decoded(lines[8], "cds"), "<d/>");
}

TEST(RequestCapture, ChannelEmptiesAnOldFileAndTakesTheOthersRightsAway)
{
    CorTest::TempDir folder;
    const std::filesystem::path file = folder.StdPath() / "capture.txt";
    {
        FILE *old = std::fopen(file.c_str(), "w");
        std::fputs("old entry\n", old);
        std::fclose(old);
        // Set explicitly because the mode fopen gives a new file depends on the umask.
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    }
    TLog::TruncateFileChannel channel(TPath(TString::fromUtf8(file.string())), 9, 1);
    channel.Write(TLog::Event(TString(u"n"), TLog::Object::Make({{TString(u"k"), TString(u"v")}})));
    channel.Flush();
    const std::string text = CorTest::ReadFile(file);
    EXPECT_EQ(text.find("old entry"), std::string::npos);
    EXPECT_NE(text.find(" n\n    k: v\n"), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
}

TEST(RequestCapture, UnwritableFolderFailsTheDispatchersConstruction)
{
    // The slash puts the capture file in a subfolder "nested", whose name the test then occupies
    // with a regular file, so the folder cannot be made.
    CaptureOption option(u"nested/lqs");
    const std::filesystem::path blocker = option.Folder() / "nested";
    std::filesystem::create_directories(option.Folder());
    FILE *file = std::fopen(blocker.c_str(), "w");
    std::fclose(file);
    EXPECT_ANY_THROW(VizoRuze::LQARequestDispatcher());
}
