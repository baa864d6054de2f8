/*
 * Checks the two layers of the service pipe: cutting a byte stream into text frames, and the JSON
 * requests those frames carry. A frame is a four-byte length followed by that many bytes of UTF-16
 * text. The tests append bytes to a reader, take frames until none is left, and then look at how
 * many bytes it still holds and whether it has refused the stream. Requests are parsed back and
 * compared member by member.
 */
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/ServicePipeMessages.h"

#include "sync/core/JsonHelper.h"
#include "tests/tray/ipc/FrameBytes.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VizoRuze;
using CorTest::FrameLengthThen;

namespace {

// Empties the reader of whole frames. The end is told by TakeFrame's result and not by the text,
// because an empty or null string is a frame too.
std::vector<QString> FramesOf(DataStreamFrameReader &reader)
{
    std::vector<QString> frames;
    QString text;
    while (reader.TakeFrame(text))
        frames.push_back(text);
    return frames;
}

} // namespace

// A stream carries any number of frames: each whole one is taken in order, a part waits for the rest.
TEST(ServicePipesFrames, EveryWholeFrameIsTakenInOrderAndAPartWaitsForTheRest)
{
    const QByteArray first = EncodeDataStreamFrame(QStringLiteral("{\"ipc-notification\": 2}"));
    const QByteArray second = EncodeDataStreamFrame(QStringLiteral("{\"ipc-notification\": 3}"));
    // Four UTF-16 units, as the first character needs a surrogate pair, so the text takes 8 bytes
    // and not the 7 it has in UTF-8.
    const QByteArray astral = EncodeDataStreamFrame(QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9"));
    const struct
    {
        const char *name;
        QByteArray bytes;
        std::vector<QString> frames;
        // Bytes left waiting after the whole frames are taken. The first 7 bytes of a frame are
        // its length and 3 bytes of text, and they are kept in full.
        std::size_t buffered;
    } cases[] = {
        {"two frames in one piece", first + second,
            {QStringLiteral("{\"ipc-notification\": 2}"), QStringLiteral("{\"ipc-notification\": 3}")}, 0},
        {"a frame and the start of the next", first + second.left(7), {QStringLiteral("{\"ipc-notification\": 2}")}, 7},
        {"a length alone", first.left(4), {}, 4},
        {"three bytes", first.left(3), {}, 3},
        {"text beyond the basic plane", astral, {QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9")}, 0},
        {"an empty and a null string", FrameLengthThen(0, {}) + QByteArray("\xff\xff\xff\xff", 4),
            {QLatin1String(""), QString()}, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        DataStreamFrameReader reader(ServicePipe::MaxFrameBytes());
        reader.Append(row.bytes);
        const std::vector<QString> frames = FramesOf(reader);
        ASSERT_EQ(frames.size(), row.frames.size());
        for (std::size_t index = 0; index < frames.size(); ++index) {
            EXPECT_EQ(frames[index], row.frames[index]);
            // QString treats a null and an empty string as equal, so the difference between length
            // 0 and length 0xFFFFFFFF needs its own check.
            EXPECT_EQ(frames[index].isNull(), row.frames[index].isNull());
        }
        EXPECT_EQ(reader.BufferedBytes(), row.buffered);
        EXPECT_FALSE(reader.IsRefused());
    }

    // Cut anywhere, the same two frames arrive, the first as soon as it is whole.
    const QByteArray both = first + second;
    // Each frame here is 4 + 23 * 2 = 50 bytes. Cuts at 0 to 49 give no frame at first, 50 to 99
    // give one, and 100 gives both.
    for (int cut = 0; cut <= both.size(); ++cut) {
        DataStreamFrameReader reader(ServicePipe::MaxFrameBytes());
        reader.Append(both.left(cut));
        std::vector<QString> frames = FramesOf(reader);
        EXPECT_EQ(frames.size(), cut == both.size() ? 2u : cut >= first.size() ? 1u : 0u) << cut;
        // The same reader gets the rest, so it must join a length or a character split between the
        // two pieces.
        reader.Append(both.mid(cut));
        for (QString &frame : FramesOf(reader))
            frames.push_back(frame);
        EXPECT_EQ(frames.size(), 2u) << cut;
    }
}

// Refusal is decided from the length alone: apart from the odd case, none of the refused frames
// here brings any text. A reader therefore does not buffer towards a length it would reject.
TEST(ServicePipesFrames, ALengthBeyondTheLimitOrOddRefusesTheStreamBeforeItsBytesArrive)
{
    const struct
    {
        const char *name;
        std::size_t limit;
        QByteArray bytes;
        // Frames completed before the bad length are still delivered. With a limit of 8, "ab"
        // takes 4 bytes and passes, and the 10 announced next is refused.
        std::size_t framesBefore;
    } cases[] = {
        {"twice the JSON limit and two bytes", ServicePipe::MaxFrameBytes(),
            FrameLengthThen(static_cast<quint32>(ServicePipe::MaxFrameBytes() + 2), {}), 0},
        {"the largest length", ServicePipe::MaxFrameBytes(), FrameLengthThen(0xFFFFFFFE, {}), 0},
        {"an odd byte count", ServicePipe::MaxFrameBytes(), FrameLengthThen(3, "abc"), 0},
        {"after a good frame", 8, EncodeDataStreamFrame(QStringLiteral("ab")) + FrameLengthThen(10, {}), 1},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        DataStreamFrameReader reader(row.limit);
        reader.Append(row.bytes);
        EXPECT_EQ(FramesOf(reader).size(), row.framesBefore);
        EXPECT_TRUE(reader.IsRefused());
        EXPECT_EQ(reader.BufferedBytes(), 0u) << "nothing of a refused stream is kept";
        // Refusal is final. After a bad length the start of the next frame is unknown, so even a
        // well-formed frame is ignored.
        reader.Append(EncodeDataStreamFrame(QStringLiteral("later")));
        EXPECT_TRUE(FramesOf(reader).empty()) << "nothing after it is read";
    }
    // The limit counts the text's bytes without the length and is itself allowed: "abcd" is
    // exactly 8 bytes.
    DataStreamFrameReader atLimit(8);
    atLimit.Append(EncodeDataStreamFrame(QStringLiteral("abcd")));
    EXPECT_EQ(FramesOf(atLimit), std::vector<QString>{QStringLiteral("abcd")});
    EXPECT_EQ(ServicePipe::MaxFrameBytes(), 64u * 1024u * 1024u);
}

// The requests as the service reads them: one object, members in the table's order, the refresh's
// time-out as a duration text and its type under the wire's misspelt key.
TEST(ServicePipesFrames, RequestsAreOneObjectWithTheirMembersInOrder)
{
    // Values are written as JSON text, so a string keeps its quotes and the refresh type, a bare
    // 1, is seen to be a number.
    const struct
    {
        const char *name;
        TString text;
        std::vector<std::pair<std::string, std::string>> members;
    } cases[] = {
        {"handshake", ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest),
            {{"ipc-client-request", "\"ipc-client-service-handshake\""}}},
        {"get state", ServicePipe::MakeRequest(ServicePipe::kGetStateRequest),
            {{"ipc-client-request", "\"ipc-client-get-state\""}}},
        {"download", ServicePipe::MakeRequest(ServicePipe::kDownloadDataSourcesRequest),
            {{"ipc-client-request", "\"ipc-client-download-datasources\""}}},
        {"refresh",
            ServicePipe::MakeRefreshRequest(
                TString(u"corvane://site/datasources/7"), 1, boost::posix_time::minutes(15)),
            {{"ipc-client-request", "\"ipc-client-refresh-datasource\""},
                {"ipc-dataSourceUri", "\"corvane://site/datasources/7\""}, {"ipc-refesh-type", "1"},
                {"ipc-time-duration", "\"00:15:00\""}}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        JsonHelper::Object object;
        ASSERT_TRUE(JsonHelper::TryParseObject(row.text, object)) << row.text.toUtf8();
        std::vector<std::pair<std::string, std::string>> members;
        // Members are collected in the order the object holds them, so comparing the vectors
        // checks order as well as content.
        for (const auto &member : object)
            members.emplace_back(std::string(member.key()), boost::json::serialize(member.value()));
        EXPECT_EQ(members, row.members);
    }
}
