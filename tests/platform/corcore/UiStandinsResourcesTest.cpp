/*
 * Checks the lookup of embedded resources and the message box's behaviour before a window exists.
 * Picture ids lead to embedded file paths, and named resources are chosen by language with
 * fallbacks. The message box test reads back both standard error and a log file in a temporary
 * folder, as the text has to reach both.
 */
#include "tests/support/TempDir.h"

#include "platform/corcore/LanguageCode.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/MessageBoxW.h"
#include "platform/corcore/TResource.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UiStandinsResources, EveryTrayPictureHasAnEmbeddedFileAndAnUnknownIdNone)
{
    for (const uint32_t id : {1418920816u, 1159854371u, 968909019u, 81971517u}) {
        const TString path = LookupDefaultQtCorRes(QtCorResourceId(id));
        ASSERT_FALSE(path.isEmpty()) << id;
        EXPECT_TRUE(QFile::exists(path.toQString())) << id << " " << path.toStdString();
    }
    // Existing files alone would not show that different ids lead to different pictures.
    EXPECT_NE(LookupDefaultQtCorRes(QtCorResourceId(1418920816)), LookupDefaultQtCorRes(QtCorResourceId(968909019)));
    // One above a known id, so a nearest match would be caught.
    EXPECT_TRUE(LookupDefaultQtCorRes(QtCorResourceId(1418920817)).isEmpty());
    EXPECT_TRUE(LookupDefaultQtCorRes(QtCorResourceId(0)).isEmpty());
}

LanguageCode MakeLanguage(const char16_t *iso)
{
    LanguageCode language;
    language.SetLanguageCode(TString(iso), false);
    return language;
}

TEST(UiStandinsResources, ANamedResourceIsTakenForTheLanguageThenItsLanguagePartThenAlone)
{
    struct Case
    {
        const char *name;
        const char16_t *resource;
        const char16_t *language;
        bool valid;
        const char *bytes;
    };
    // The bytes tell which variant was chosen: de_DE has its own, fr_FR falls back to fr, and
    // es_ES has neither and takes the plain name.
    const Case cases[] = {
        {"the language's own", u"TQRC_TEST", u"de_DE", true, "de_DE"},
        {"the language part", u"TQRC_TEST", u"fr_FR", true, "fr"},
        {"the name alone", u"TQRC_TEST", u"es_ES", true, "plain"},
        {"no such name", u"TQRC_QTR_QT", u"de_DE", false, ""},
        {"a name's prefix is no name", u"TQRC_TES", u"en_US", false, ""},
    };
    for (const Case &testCase : cases) {
        const TResource resource(TString(testCase.resource), MakeLanguage(testCase.language));
        EXPECT_EQ(resource.IsValid(), testCase.valid) << testCase.name;
        // Built from pointer and size, so no terminating zero is needed; a resource that was not
        // found must have size 0.
        EXPECT_EQ(std::string(resource.GetPtr(), resource.size()), testCase.bytes) << testCase.name;
    }
}

TEST(UiStandinsMessageBoxW, BeforeAnyWindowTheMessageIsOneLineOnStandardErrorAndInTheLog)
{
    CorTest::TempDir folder;
    const TPath logFile(folder.StdPath() / "log.txt");
    LogImpl::Get().Open(logFile);
    ::testing::internal::CaptureStderr();
    // The line break in the text becomes a space, which keeps the output on one line, and the
    // empty caption adds no prefix.
    const int answer = Os::MessageBoxW(nullptr,
        TString(u"UniquifyForUser failed to get unique name size, code 5\nnext"), TString(), Os::kMessageBoxOk);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // Closed before the file is read, so that the whole message is in it.
    LogImpl::Get().Close();
    EXPECT_EQ(answer, Os::kMessageBoxIdOk);
    EXPECT_EQ(written, "UniquifyForUser failed to get unique name size, code 5 next\n");
    const std::string log = CorTest::ReadFile(folder.StdPath() / "log.txt");
    EXPECT_NE(log.find("UniquifyForUser failed to get unique name size, code 5 next"), std::string::npos) << log;

    ::testing::internal::CaptureStderr();
    // A caption goes in front of the text with a colon; the log is closed by now, and standard
    // error still gets the line.
    Os::MessageBoxW(nullptr, TString(u"text"), TString(u"Caption"), Os::kMessageBoxOk);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: text\n");
}

} // namespace
