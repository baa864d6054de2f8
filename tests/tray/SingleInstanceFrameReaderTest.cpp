/*
 * Pins down the wire format of the single-instance message and how its reader treats input that is
 * whole, cut, malformed or too long. Frames come from the encoder, or from FrameLengthThen where a
 * test picks the length itself; Append takes the bytes and returns the state, and Text gives the
 * result. A reader keeps its state between calls, so each case gets a fresh one.
 */
#include "tray/core/SingleInstanceMessage.h"

#include "tests/tray/ipc/FrameBytes.h"

#include <gtest/gtest.h>

#include <string>

using namespace VizoRuze;

TEST(SingleInstanceFrameReader, TheWireFormIsABigEndianByteCountThenUtf16BigEndian)
{
    const QByteArray frame = EncodeSingleInstanceMessage(QStringLiteral("URL=x"));
    // Five characters of two bytes each make the length 10. The size is passed along because the
    // literal begins with a NUL.
    EXPECT_EQ(CorTest::FrameLengthThen(10, QByteArray("\0U\0R\0L\0=\0x", 10)), frame);
    EXPECT_EQ(QByteArray("\xff\xff\xff\xff", 4), EncodeSingleInstanceMessage(QString()));
}

TEST(SingleInstanceFrameReader, FramesAreReadWholeOrNotAtAll)
{
    using State = SingleInstanceFrameReader::State;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        State state;
        QString text;
    };
    const QByteArray url = EncodeSingleInstanceMessage(QStringLiteral("URL=x"));
    const Case cases[] = {
        {"url", url, State::Complete, QStringLiteral("URL=x")},
        {"empty string", CorTest::FrameLengthThen(0, {}), State::Complete, QStringLiteral("")},
        {"null string", QByteArray("\xff\xff\xff\xff", 4), State::Complete, QString()},
        {"nothing", QByteArray(), State::NeedMore, QString()},
        {"one byte", QByteArray(1, '\0'), State::NeedMore, QString()},
        {"length only", CorTest::FrameLengthThen(10, {}), State::NeedMore, QString()},
        {"cut text", url.left(url.size() - 1), State::NeedMore, QString()},
        {"odd byte count", CorTest::FrameLengthThen(3, "abc"), State::Refused, QString()},
        {"beyond the cap", CorTest::FrameLengthThen(64 * 1024 + 2, "\0A"), State::Refused, QString()},
        {"at the cap", EncodeSingleInstanceMessage(QString(32 * 1024, QLatin1Char('U'))), State::Complete,
            QString(32 * 1024, QLatin1Char('U'))},
        {"a second frame after", url + EncodeSingleInstanceMessage(QStringLiteral("URL=y")), State::Complete,
            QStringLiteral("URL=x")},
    };
    for (const Case &testCase : cases) {
        SingleInstanceFrameReader reader;
        EXPECT_EQ(testCase.state, reader.Append(testCase.bytes)) << testCase.name;
        EXPECT_EQ(testCase.text, reader.Text()) << testCase.name;
        // QString compares null and empty as equal, so the line above cannot tell the two apart.
        EXPECT_EQ(testCase.text.isNull(), reader.Text().isNull()) << testCase.name;
    }
}

TEST(SingleInstanceFrameReader, AFrameInPiecesArrivesWhole)
{
    const QByteArray frame = EncodeSingleInstanceMessage(QStringLiteral("Workflow=w-17"));
    // The cuts include those inside the length field and both ends: at the last one the second
    // Append gets no bytes and must still answer Complete.
    for (int cut = 0; cut <= frame.size(); ++cut) {
        SingleInstanceFrameReader reader;
        reader.Append(frame.left(cut));
        EXPECT_EQ(SingleInstanceFrameReader::State::Complete, reader.Append(frame.mid(cut))) << cut;
        EXPECT_EQ(QStringLiteral("Workflow=w-17"), reader.Text());
    }
}

TEST(SingleInstanceFrameReader, ALengthBeyondTheCapIsRefusedBeforeItsBytesArrive)
{
    SingleInstanceFrameReader reader;
    // The length is even, so it is the cap and not the odd-count rule that refuses it.
    EXPECT_EQ(SingleInstanceFrameReader::State::Refused, reader.Append(CorTest::FrameLengthThen(0x7FFFFFFE, {})));
    EXPECT_EQ(0u, reader.BufferedBytes()) << "nothing of a refused message is kept";
    EXPECT_EQ(SingleInstanceFrameReader::State::Refused, reader.Append(QByteArray(1000, 'x')));
    EXPECT_EQ(0u, reader.BufferedBytes());
}
