// What the other end of a service pipe sends is read without raising, in whatever pieces it
// arrives: the pieces never change the frames taken or whether the stream is refused, no frame is
// longer than the limit, and the frames re-encoded are exactly the bytes they were read from. Each
// frame's integer members are read as the pipe carries them: a text is taken only when it is a
// plain decimal integer, whose value it is.
#include "fuzz/FuzzTarget.h"

#include "sync/core/JsonHelper.h"
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/json/object.hpp>

#include <charconv>
#include <string>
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

void CheckServicePipeIntegers(const QString &frame)
{
    JsonHelper::Object message;
    if (!JsonHelper::TryParseObject(TString::fromQString(frame), message))
        return;
    for (const char16_t *key : {ServicePipe::kNotificationKey, ServicePipe::kErrorTypeKey,
             ServicePipe::kInternetStateKey, ServicePipe::kSkippedReasonKey}) {
        int32_t number = 0;
        if (!ServicePipe::TryGetWireInt(message, key, number))
            continue;
        const boost::json::value &member = message.at(TString(key).toUtf8());
        CorFuzz::Check(member.is_string() || member.is_int64() || member.is_uint64(), "a non-integer was taken");
        if (!member.is_string()) {
            CorFuzz::Check(member.to_number<int64_t>() == number, "an integer changed its value");
            continue;
        }
        const boost::json::string &text = member.get_string();
        CorFuzz::Check(!text.empty(), "an empty text was taken as a number");
        size_t digitsFrom = text[0] == '-' ? 1 : 0;
        CorFuzz::Check(digitsFrom < text.size(), "a sign alone was taken as a number");
        for (size_t index = digitsFrom; index < text.size(); ++index)
            CorFuzz::Check(text[index] >= '0' && text[index] <= '9', "a text with more than digits was taken");
        int32_t reread = 0;
        std::from_chars(text.data(), text.data() + text.size(), reread);
        CorFuzz::Check(reread == number, "a text read as another number");
    }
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
            if (limit == ServicePipe::MaxFrameBytes())
                CheckServicePipeIntegers(whole.frames[index]);
        }
        CorFuzz::Check(bytes.startsWith(written), "the frames read are not what their writer makes of them");
        if (whole.refused)
            CorFuzz::Check(whole.buffered == 0, "a refused stream kept bytes");
        else
            CorFuzz::Check(static_cast<size_t>(written.size()) + whole.buffered == size, "bytes were lost");
    }
}
