// What the other end of a service pipe sends is read without raising, in whatever pieces it
// arrives: the pieces never change the frames taken or whether the stream is refused, no frame is
// longer than the limit, and the frames re-encoded are exactly the bytes they were read from.
#include "fuzz/FuzzTarget.h"

#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <vector>

using namespace VizoRuze;

namespace {

struct ServicePipeRead
{
    std::vector<QString> frames;
    bool refused = false;
    size_t buffered = 0;
};

ServicePipeRead ReadServicePipePieces(size_t limit, const std::vector<QByteArray> &pieces)
{
    DataStreamFrameReader reader(limit);
    ServicePipeRead read;
    for (const QByteArray &piece : pieces) {
        reader.Append(piece);
        QString text;
        while (reader.TakeFrame(text))
            read.frames.push_back(text);
    }
    read.refused = reader.IsRefused();
    read.buffered = reader.BufferedBytes();
    return read;
}

} // namespace

COR_FUZZ_TARGET(service_pipe_frames)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int firstCut = size > 0 ? data[0] % (bytes.size() + 1) : 0;
    const int secondCut = size > 1 ? firstCut + data[1] % (bytes.size() - firstCut + 1) : firstCut;
    // The service pipes' own limit, and a small one that lengths in a short input can pass.
    for (const size_t limit : {ServicePipe::MaxFrameBytes(), size_t{16}}) {
        const ServicePipeRead whole = ReadServicePipePieces(limit, {bytes});
        const ServicePipeRead pieces = ReadServicePipePieces(
            limit, {bytes.left(firstCut), bytes.mid(firstCut, secondCut - firstCut), bytes.mid(secondCut)});
        CorFuzz::Check(
            whole.frames == pieces.frames && whole.refused == pieces.refused, "the pieces changed the frames read");
        QByteArray written;
        for (size_t index = 0; index < whole.frames.size(); ++index) {
            CorFuzz::Check(
                whole.frames[index].isNull() == pieces.frames[index].isNull(), "the pieces changed a null frame");
            CorFuzz::Check(static_cast<size_t>(whole.frames[index].size()) * 2 <= limit, "a frame beyond the limit");
            written += EncodeDataStreamFrame(whole.frames[index]);
        }
        CorFuzz::Check(bytes.startsWith(written), "the frames read are not what their writer makes of them");
        if (whole.refused)
            CorFuzz::Check(whole.buffered == 0, "a refused stream kept bytes");
        else
            CorFuzz::Check(static_cast<size_t>(written.size()) + whole.buffered == size, "bytes were lost");
    }
}
