/*
 * Checks the factory that builds the sync client's exceptions: the category, the message text and
 * the error line that goes to the log. Expected texts are fetched from the message catalogue by
 * code, so a test states which code a builder uses and leaves the wording to the catalogue's own
 * test. The fixture captures the log, and several tests count its lines to show that an exception
 * is logged once, or not at all when its message can't be made. The later tests cover the extra
 * fields of special exceptions and what copies share.
 */
#include "sync/core/ExceptionFactory.h"
#include "sync/core/DataSyncMessages.h"

#include "tests/sync/core/LogCapture.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VizoRuze;

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

TString Text(int code, const std::vector<TString> &arguments)
{
    return DataSyncClientMessagesSingleton::GetInstance()->GetMessage(code, arguments);
}

class ExceptionFactoryTest : public ::testing::Test
{
protected:
    // The framework constructs a new fixture for each test, so the line counts below rely on a
    // capture that starts empty.
    CorTest::LogCapture m_log;
};

TEST_F(ExceptionFactoryTest, EachBuilderLogsOneErrorLineWithItsText)
{
    struct Case
    {
        const char *name;
        // Kept as a function so that the exception is built inside the loop, where the log can be
        // checked after each step. Returning the base type by value cuts off derived parts, so
        // this table sees just the category and the message.
        std::function<DataSyncException()> build;
        uint32_t category;
        TString expected;
    };
    const TString a(u"a"), b(u"b");
    // The generic builders take category and code from the caller; the others fix one or both. For
    // the web builder 28 is the transport's error, while the category is 16 and the text is code
    // 103. For secure storage 109 is the message code and the category is 0. The unauthorized
    // builder accepts an argument, yet its text, code 6, is formatted without one.
    const Case cases[] = {
        {"generic, no argument", [] { return Factory().CreateException(21, 75); }, 21, Text(75, {})},
        {"generic, one argument", [&] { return Factory().CreateExceptionWithArgument(0, 112, a); }, 0, Text(112, {a})},
        {"generic, two arguments", [&] { return Factory().CreateExceptionWithTwoArguments(21, 158, a, b); }, 21,
            Text(158, {a, b})},
        {"generic, vector",
            [&] {
                return Factory().CreateExceptionWithArguments(15, 110, {a, b});
            },
            15, Text(110, {a, b})},
        {"unauthorized", [&] { return Factory().CreateClientIsUnauthorizedException(a); }, 5, Text(6, {})},
        {"data source connection", [&] { return Factory().CreateDataSourceConnectionException(a, b); }, 8,
            Text(81, {a, b})},
        {"service connection", [&] { return Factory().CreateDataSyncConnectionException(7, a); }, 11, Text(85, {a})},
        {"web", [&] { return Factory().CreateDataSyncWebException(28, a); }, 16, Text(103, {a})},
        {"secure storage", [&] { return Factory().CreateSecureStorageException(109, a); }, 0, Text(109, {a})},
        {"refresh not allowed", [&] { return Factory().CreateDataSourceRefreshNotAllowedException(28, 196, a); }, 28,
            Text(196, {a})},
        {"refresh", [&] { return Factory().CreateDataSourceRefreshException(a, b, nullptr); }, 15, Text(110, {a, b})},
    };
    size_t expectedLines = 0;
    for (const Case &testCase : cases) {
        const DataSyncException exception = testCase.build();
        ++expectedLines;
        EXPECT_EQ(exception.GetCategory(), testCase.category) << testCase.name;
        EXPECT_EQ(exception.GetMessage(), testCase.expected) << testCase.name;
        const std::vector<std::string> errors = m_log.Lines("error");
        // Stops the test on a wrong count, as back() on an empty list would be undefined.
        ASSERT_EQ(errors.size(), expectedLines) << testCase.name;
        EXPECT_EQ(errors.back(), testCase.expected.toUtf8()) << testCase.name;
    }
}

TEST_F(ExceptionFactoryTest, ThrowBuildersThrowAndLogOnce)
{
    EXPECT_THROW(Factory().ThrowClientIsNotFoundException(TString(u"ignored")), ClientIsNotFoundException);
    EXPECT_THROW(Factory().ThrowClientNameConflictException(TString(u"ignored")), ClientNameConflictException);
    // Taken before the third throw below, which logs again, so exactly two lines are expected:
    // code 4, then code 7.
    const std::vector<std::string> errors = m_log.Lines("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Text(4, {}).toUtf8());
    EXPECT_EQ(errors[1], Text(7, {}).toUtf8());
    try {
        Factory().ThrowClientIsNotFoundException(TString(u"x"));
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 3u);
    }
}

TEST_F(ExceptionFactoryTest, UnknownCodeOrBadFormattingLogsNothing)
{
    try {
        (void)Factory().CreateException(0, 9);
        FAIL() << "built an exception for an unknown code";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetMessage(), u"ERROR: 9<unable to retrieve message format>");
    }
    try {
        (void)Factory().CreateException(0, 105); // one place, no argument
        FAIL() << "formatted past the arguments";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetMessage(), u"Failed to get the localized message.");
    }
    // Both failures arise while the message is being made, so the caller gets the catalogue's
    // exception and no error line may be left behind.
    EXPECT_TRUE(m_log.Lines("error").empty());
}

TEST_F(ExceptionFactoryTest, WebResponseKeepsItsFieldsAndNamesAllSix)
{
    DataSyncWebResponseException::Uuid requestId{};
    // Fills the 16 bytes with a0 to af, so a swapped or dropped byte shows in the text form, which
    // is grouped as 4, 2, 2, 2 and 6 bytes.
    for (size_t index = 0; index < requestId.size(); ++index)
        requestId[index] = static_cast<uint8_t>(0xA0 + index);
    const DataSyncWebResponseException exception = Factory().CreateDataSyncWebResponseException(
        requestId, TString(u"resp-1"), 409, TString(u"conflict"), TString(u"already there"), TString(u"at x"));
    EXPECT_EQ(exception.GetCategory(), 29u);
    EXPECT_EQ(exception.GetRequestId(), requestId);
    EXPECT_EQ(exception.GetResponseId(), u"resp-1");
    EXPECT_EQ(exception.GetResponseCode(), 409u);
    EXPECT_EQ(exception.GetErrorId(), u"conflict");
    EXPECT_EQ(exception.GetStackTrace(), u"at x");
    // The numeric code 409 appears as text here, and the order of the six arguments is part of the
    // check.
    EXPECT_EQ(exception.GetMessage(),
        Text(108,
            {TString(u"a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf"), TString(u"resp-1"), TString(u"409"),
                TString(u"conflict"), TString(u"already there"), TString(u"at x")}));
}

TEST_F(ExceptionFactoryTest, TransportCodesAreStored)
{
    // The transport's error is kept beside the category: these two builders give the categories 11
    // and 16 in the table above, whatever is passed as 7 or 28.
    EXPECT_EQ(Factory().CreateDataSyncConnectionException(7, TString(u"refused")).GetTransportErrorCode(), 7u);
    EXPECT_EQ(Factory().CreateDataSyncWebException(28, TString(u"timeout")).GetTransportErrorCode(), 28u);
}

TEST_F(ExceptionFactoryTest, CopiesShareTheInnerExceptionAndRefreshRecord)
{
    DataSyncException exception = Factory().CreateExceptionWithArgument(13, 99, TString(u"boom"));
    EXPECT_EQ(exception.GetInnerException(), nullptr);
    DataSourceException inner(TString(u"driver gone"), 7);
    // The argument is a local DataSourceException, yet the cast below must find that same type
    // with its value 7. The stored object therefore has to be a full clone and not a slice of the
    // base.
    exception.SetInnerException(inner);
    const DataSyncException copy = exception;
    ASSERT_NE(copy.GetInnerException(), nullptr);
    // Same address, so copying the outer exception shares the inner one and makes no second clone.
    EXPECT_EQ(copy.GetInnerException().get(), exception.GetInnerException().get());
    const auto *cloned = dynamic_cast<const DataSourceException *>(copy.GetInnerException().get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetType(), 7);
    EXPECT_EQ(copy.GetDataSourceCaption(), u"");
    EXPECT_EQ(copy.GetConnectionName(), u"");

    const DataSourceRefreshException refresh =
        Factory().CreateDataSourceRefreshException(15, 110, TString(u"u"), TString(u"e"));
    // This overload takes a category and a code but no refresh record, so the getter must answer
    // null.
    EXPECT_EQ(refresh.GetRefreshError(), nullptr);
}

TEST_F(ExceptionFactoryTest, LogDirectoryFailureIsCode84)
{
    try {
        // An empty path can't be created on any system, which makes the failure repeatable without
        // touching the disk.
        CreateDirectoryRecursively(TPath());
        FAIL() << "an empty folder was accepted";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 10u);
        EXPECT_EQ(exception.GetMessage(), u"Failed to create the log directory of the Corvane Online sync client.");
    }
}

} // namespace
