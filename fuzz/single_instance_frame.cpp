// What a connection to the single-instance server sends is read without raising, in whatever
// pieces it arrives: a message is whole only when its byte count is even and within the cap, the
// pieces never change what is read, a refused or unfinished message yields no text, and a whole
// one is exactly what the sender's writer makes of that text.
#include "fuzz/FuzzTarget.h"

#include "tray/core/SingleInstanceMessage.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(single_instance_frame)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    SingleInstanceFrameReader whole;
    const SingleInstanceFrameReader::State wholeState = whole.Append(bytes);

    // The same bytes in three pieces, cut where the first bytes say.
    const int firstCut = size > 0 ? data[0] % (bytes.size() + 1) : 0;
    const int secondCut = size > 1 ? firstCut + data[1] % (bytes.size() - firstCut + 1) : firstCut;
    SingleInstanceFrameReader pieces;
    pieces.Append(bytes.left(firstCut));
    pieces.Append(bytes.mid(firstCut, secondCut - firstCut));
    const SingleInstanceFrameReader::State piecesState = pieces.Append(bytes.mid(secondCut));
    CorFuzz::Check(piecesState == wholeState, "the pieces changed whether the message was read");
    CorFuzz::Check(pieces.Text() == whole.Text() && pieces.Text().isNull() == whole.Text().isNull(),
        "the pieces changed the message read");

    if (wholeState != SingleInstanceFrameReader::State::Complete) {
        CorFuzz::Check(whole.Text().isNull(), "an unread message left text");
        return;
    }
    CorFuzz::Check(static_cast<size_t>(whole.Text().size()) * 2 <= SingleInstanceFrameReader::kMaxMessageBytes,
        "a message beyond the cap was read");
    const QByteArray written = EncodeSingleInstanceMessage(whole.Text());
    CorFuzz::Check(bytes.startsWith(written), "the message read is not what its writer makes of it");
}
