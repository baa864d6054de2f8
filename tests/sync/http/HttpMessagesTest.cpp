/*
 * Checks the parts of a request and its reply one at a time, with literal input and literal
 * expected output and no connection: header text, error bodies, the byte buffer, header values,
 * Base64 and request ids. The parsers are driven by tables of cases, each on a fresh object, so
 * nothing carries over from one case to the next. The authorization tests build a value from
 * credentials or tokens and read it back from the header; one of them also watches freed memory
 * for copies of the secret.
 */
#include "sync/http/HttpBase64.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestData.h"
#include "sync/http/HttpRequestHandlerBase.h"
#include "sync/http/ServiceErrorReply.h"

#include "sync/core/TextHelpers.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"

#include "tests/support/FreedSecretProbe.h"
#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace VizoRuze;
using CorTest::FailureText;

SecureString::Ptr Secret(const char16_t *text)
{
    return SecureString::MakeFromCopy(TString(text));
}

// An entry that is missing and a line that was dropped both read as the empty text, so the cases
// expecting u"" show that nothing was stored under that name. The single blank after a colon is
// skipped, but a value with a blank inside it, such as the date, is not stored at all.
TEST(HttpMessagesResponseHeader, ParsesLinesAsTheServiceSendsThem)
{
    struct Case
    {
        const char *name;
        std::string text;
        // The name to look up, which may differ in case from the name in the text.
        const char16_t *header;
        const char16_t *expected;
    };
    const Case cases[] = {
        // The carriage return of a line's end is no part of the value.
        {"blank after colon", "X-Response-ID: abc-1\r\n", u"X-Response-ID", u"abc-1"},
        {"no blank", "X-Response-ID:abc-2\r\n", u"X-Response-ID", u"abc-2"},
        {"last line without line feed", "X-Response-ID: abc-3", u"X-Response-ID", u"abc-3"},
        {"a date holds blanks", "Date: Mon, 14 Dec 2026 09:05:00 GMT\r\n", u"Date", u""},
        {"a parameter holds a blank", "Content-Type: application/json; charset=utf-8\r\n", u"Content-Type", u""},
        {"the status line stores nothing", "HTTP/1.1 500 Internal Server Error\r\n", u"HTTP/1.1", u""},
        {"a later line replaces", "X-Response-ID: one\r\nX-Response-ID: two\r\n", u"X-Response-ID", u"two"},
        {"names in lower case, as HTTP/2 sends them", "x-response-id: low\r\n", u"X-Response-ID", u"low"},
        {"a later line in other case replaces", "X-Response-ID: one\r\nx-response-id: two\r\n", u"X-Response-ID",
            u"two"},
        // A redirect's headers come first in the text; only the last reply's count.
        {"a redirect's id is not the reply's",
            "HTTP/1.1 302 Found\r\nX-Response-ID: redirect\r\nLocation: /x\r\n\r\nHTTP/1.1 500 Error\r\n\r\n",
            u"X-Response-ID", u""},
        {"after 100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nX-Response-ID: final\r\n",
            u"X-Response-ID", u"final"},
        // A carriage return inside a line used to stay in the value, where it would start a header of
        // its own when passed on.
        {"a carriage return inside a line drops the line", "X-Response-ID: one\r\nX-Response-ID: a\rb\r\n",
            u"X-Response-ID", u"one"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HttpResponseHeader header;
        header.Parse(testCase.text);
        EXPECT_EQ(header.GetValue(TString(testCase.header)), TString(testCase.expected));
        // Goes through all stored entries and not just the one asked for, so a carriage return
        // kept under another name fails too.
        for (const auto &entry : header.GetEntries()) {
            EXPECT_EQ(entry.second.find(u'\r'), TString::npos);
        }
    }
    // An HTTP/2 status line has no reason phrase, and the names come in lower case; the id must be
    // found all the same.
    HttpResponseHeader header;
    header.Parse("HTTP/2 404\r\nx-response-id: 7f3a\r\n\r\n");
    EXPECT_EQ(header.GetResponseId(), u"7f3a");
    EXPECT_EQ(HttpResponseHeader().GetResponseId(), u"");
}

// A body counts as parsed once it is JSON with an "error" member that is itself an object; the
// members inside are optional. One of the wrong type reads as empty without spoiling the rest: the
// number 7 and the list leave errorId and message empty, while stack still gives "s".
TEST(HttpMessagesErrorReply, ReadsOnlyAnErrorObject)
{
    struct Case
    {
        const char *body;
        bool parsed;
        const char16_t *errorId;
        const char16_t *message;
        const char16_t *stack;
    };
    // The last body breaks off after a complete errorId. The E.Y already passed must not show up
    // in the reply, since a failed parse leaves all three texts empty.
    const Case cases[] = {
        {"<html>Bad gateway</html>", false, u"", u"", u""},
        {"", false, u"", u"", u""},
        {"{}", false, u"", u"", u""},
        {R"({"error": "text"})", false, u"", u"", u""},
        {R"({"error": {}})", true, u"", u"", u""},
        {R"({"error": {"errorId": "E.X", "message": "Gone", "stack": "at a"}})", true, u"E.X", u"Gone", u"at a"},
        {R"({"error": {"errorId": 7, "message": ["no"], "stack": "s"}})", true, u"", u"", u"s"},
        {R"({"error": {"errorId": "E.Y", "message": "cut)", false, u"", u"", u""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.body);
        ServiceErrorReply reply;
        EXPECT_EQ(reply.Parse(TString::fromUtf8(testCase.body)), testCase.parsed);
        EXPECT_EQ(reply.errorId, TString(testCase.errorId));
        EXPECT_EQ(reply.message, TString(testCase.message));
        EXPECT_EQ(reply.stack, TString(testCase.stack));
    }
}

// The buffer keeps a read position: of five bytes written, a read of three gives "abc", the next
// gives the remaining two although eight are asked for, and the one after gives 0.
TEST(HttpMessagesRequestData, ReadsInPiecesAndWritesOnlyBytes)
{
    HttpRequestData data;
    uint8_t buffer[8] = {};
    EXPECT_EQ(data.Read(buffer, sizeof(buffer)), 0u);
    // A null source with a size, and a real source with size 0, both report nothing written and
    // leave the data empty.
    EXPECT_EQ(data.Write(nullptr, 3), 0u);
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(data.Write(bytes, 0), 0u);
    EXPECT_EQ(data.GetSize(), 0u);

    EXPECT_EQ(data.Write(bytes, sizeof(bytes)), 5u);
    EXPECT_EQ(data.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 3), "abc");
    EXPECT_EQ(data.Read(buffer, sizeof(buffer)), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 2), "de");
    EXPECT_EQ(data.Read(buffer, sizeof(buffer)), 0u);

    // A new text starts reading from the beginning; an empty one changes nothing.
    data.SetText(TString(u"Grüße"));
    data.SetText(TString());
    EXPECT_EQ(std::string(data.GetBytes().begin(), data.GetBytes().end()),
        "Gr\xc3\xbc\xc3\x9f"
        "e");
    // Seven bytes, as ü and ß take two each in UTF-8. The earlier reads had stopped at position 5,
    // so without the reset only two bytes would come back.
    EXPECT_EQ(data.Read(buffer, sizeof(buffer)), 7u);
}

TEST(HttpMessagesRequestHeader, WritesTheServiceHeaderFormats)
{
    CorTest::LogCapture log;
    EXPECT_EQ(HttpRequestHeader::GetVerbText(HTTP_VERB_POST), u"POST");
    EXPECT_EQ(HttpRequestHeader::GetVerbText(HTTP_VERB_PUT), u"PUT");
    EXPECT_EQ(HttpRequestHeader::GetVerbText(HTTP_VERB_GET), u"GET");
    EXPECT_EQ(HttpRequestHeader::GetVerbText(HTTP_VERB_DELETE), u"DELETE");
    // An unknown verb number gives an empty text, unlike an unknown content type, which raises
    // below.
    EXPECT_EQ(HttpRequestHeader::GetVerbText(7), u"");

    HttpRequestHeader header;
    const char16_t *contentTypes[] = {
        u"application/json", u"application/x-www-form-urlencoded", u"application/octet-stream"};
    // The type number is the index into the table above; 3 is the first number past its end.
    for (uint32_t type = 0; type < 3; ++type) {
        header.SetContentType(type);
        EXPECT_EQ(header.GetValue(TString(u"Content-Type")), TString(contentTypes[type]));
    }
    EXPECT_EQ(FailureText([&] { header.SetContentType(3); }), "0/Invalid content type option.");

    // The bytes appear in the text in array order, with no swapping inside the first groups: 00 11
    // 22 33 becomes "00112233".
    header.SetRequestId(
        {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    EXPECT_EQ(header.GetValue(TString(u"X-Request-ID")), u"00112233-4455-4677-8899-aabbccddeeff");
    header.SetRequestDate(TimeFromString(TString(u"2026-12-14T09:05:00")));
    EXPECT_EQ(header.GetValue(TString(u"X-Request-Date")), u"2026-12-14T09:05:00");

    // "ann:pw" in Base64.
    UserCredentials credentials(Secret(u"ann"), Secret(u"pw"));
    header.SetAuthorization(credentials);
    EXPECT_EQ(header.GetValue(TString(u"Authorization")), u"Basic YW5uOnB3");
    const AuthorizationData::Ptr tokens = AuthorizationTokens::Create(
        Secret(u"device"), Secret(u"auth"), Secret(u"pod"), true, Secret(u"refresh"), Secret(u"access-1"));
    // Set on the same header, so the Bearer value must replace the Basic one. Of the texts given
    // to Create, only the last one is sent.
    header.SetAuthorization(*tokens);
    EXPECT_EQ(header.GetValue(TString(u"Authorization")), u"Bearer access-1");
}

// The Basic value passed through temporaries (the Base64 list, the UTF-16 line) that were freed
// with the secret in them.
TEST(HttpMessagesRequestHeader, LeavesNoUnwipedCopyOfTheAuthorization)
{
    // Both texts are long, so copies of them lie in heap blocks and not inside a string object's
    // own short buffer.
    const TString userName(u"a-user-name-longer-than-any-short-buffer");
    const TString password(u"a-password-longer-than-any-short-buffer");
    UserCredentials credentials(SecureString::MakeFromCopy(userName), SecureString::MakeFromCopy(password));
    // Worked out before a probe exists, so the temporaries of this call are not counted.
    const TString value = credentials.GetAuthorizationValue();
    {
        // Proves first that the value really is written; otherwise a count of zero below could
        // come from a header that holds nothing.
        HttpRequestHeader header;
        header.SetAuthorization(credentials);
        EXPECT_EQ(header.GetValue(TString(u"Authorization")), TString(u"Basic ") + value);
    }
    for (const TString &secret : {value, password}) {
        SCOPED_TRACE(secret.toUtf8());
        CorTest::FreedSecretProbe probe(secret);
        {
            // The inner scope destroys the header before the count is taken, so its own storage is
            // included.
            HttpRequestHeader header;
            header.SetAuthorization(credentials);
        }
        EXPECT_EQ(probe.UnwipedBlocks(), 0u);
    }
}

TEST(HttpMessagesBase64, EncodesBytesAndTextsAsTheStandardSays)
{
    // RFC 4648's test vectors.
    const std::pair<const char *, const char16_t *> vectors[] = {{"", u""}, {"f", u"Zg=="}, {"fo", u"Zm8="},
        {"foo", u"Zm9v"}, {"foob", u"Zm9vYg=="}, {"fooba", u"Zm9vYmE="}, {"foobar", u"Zm9vYmFy"}};
    for (const auto &[plain, encoded] : vectors) {
        const std::string text(plain);
        EXPECT_EQ(EncodeBytesBase64(std::vector<uint8_t>(text.begin(), text.end())), TString(encoded)) << plain;
        EXPECT_EQ(EncodeTextBase64(TString::fromUtf8(text)), TString(encoded)) << plain;
    }
    // The bits of ff fe 00 split into 63, 63, 56 and 0, which gives "//4A" in the standard
    // alphabet with its slash.
    EXPECT_EQ(EncodeBytesBase64({0xff, 0xfe, 0x00}), u"//4A");
    // The text is encoded from its UTF-8 bytes, here c3 a9, and not from its UTF-16 units.
    EXPECT_EQ(EncodeTextBase64(TString(u"é")), u"w6k=");
}

TEST(HttpMessagesRequestId, DrawsDistinctVersion4IdsOnManyThreads)
{
    // The third group must start with the version digit 4, the fourth with the variant digits 8,
    // 9, a or b.
    const std::regex version4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::mutex mutex;
    std::set<std::string> ids;
    std::vector<std::thread> threads;
    constexpr int kThreads = 8;
    constexpr int kIdsPerThread = 500;
    for (int threadIndex = 0; threadIndex < kThreads; ++threadIndex) {
        threads.emplace_back([&] {
            // Each thread collects its ids privately and takes the lock once at the end, so the
            // drawing itself overlaps; a lock around each id would keep the threads from meeting
            // in the generator.
            std::vector<std::string> drawn;
            for (int index = 0; index < kIdsPerThread; ++index)
                drawn.push_back(UuidBytesToTString(HttpRequestHandlerBase::GenerateRequestId()).toUtf8());
            std::lock_guard<std::mutex> lock(mutex);
            ids.insert(drawn.begin(), drawn.end());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The set drops duplicates, so a single repeated id among the 4000 would leave 3999.
    EXPECT_EQ(ids.size(), size_t(kThreads * kIdsPerThread));
    for (const std::string &id : ids)
        ASSERT_TRUE(std::regex_match(id, version4)) << id;
}

} // namespace
