// The frames the push service sends (texts separated by NUL bytes, in order) are handled without
// raising, by a client that sent no CONNECT and by one whose CONNECT went out under a known id. The
// first stays disconnected whatever arrives. The second is connected only by a CONNECTED frame
// that answers its id, and once connected stays so (only its socket can end that), announcing it
// once. Every request either queues is valid and carries no pushed data-source path.
// What the frames make the clients log is whole lines of bounded length: a text of the service
// holds no line break and no NUL when it reaches the log.
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/AppConfig.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"

#include <boost/json/object.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

using namespace VizoRuze;

namespace {

// Far above any line the client writes for one frame, far below a frame's size.
constexpr size_t kLongestPushLogLine = 8192;
// The log is started afresh beyond this size, so that the fuzzer's long runs stay small on disk.
constexpr std::uintmax_t kLargestPushLog = 16u * 1024u * 1024u;

std::filesystem::path OpenPushLog()
{
    const std::filesystem::path folder = std::filesystem::path(CorFuzz::ScratchFolder()) / "push-log";
    Logger::ResetForTesting();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    AppConfig::GetInstance().SetLogDefaultDir(TPath(TString::fromUtf8(folder.string())));
    Logger::Init(TString(u"log.txt"), TString(u"debug"), TString());
    return folder / "CorSyncClient" / "log.txt";
}

std::uintmax_t PushLogSize(const std::filesystem::path &file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// "yyyy-MM-dd HH:mm:ss.zzz [tid] ": how the log begins each of its lines. The frame is handled on
// this thread, so a line with another thread's number was forged by a text.
bool StartsAsALogLine(const std::string &line)
{
    static const char kShape[] = "dddd-dd-dd dd:dd:dd.ddd ";
    const std::string thread = "[" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] ";
    if (line.size() < sizeof(kShape) - 1 + thread.size())
        return false;
    for (size_t index = 0; index + 1 < sizeof(kShape); ++index) {
        const bool digit = line[index] >= '0' && line[index] <= '9';
        if (kShape[index] == 'd' ? !digit : line[index] != kShape[index])
            return false;
    }
    return line.compare(sizeof(kShape) - 1, thread.size(), thread) == 0;
}

void CheckPushLogLines(const std::filesystem::path &file, std::uintmax_t from)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CorFuzz::Check(added.find('\0') == std::string::npos, "a NUL reached the log");
    size_t start = 0;
    while (start < added.size()) {
        size_t end = added.find('\n', start);
        if (end == std::string::npos)
            end = added.size();
        const std::string line = added.substr(start, end - start);
        CorFuzz::Check(StartsAsALogLine(line), "a logged text began a line of its own");
        CorFuzz::Check(line.size() <= kLongestPushLogLine, "a logged text was not cut short");
        start = end + 1;
    }
}

constexpr char16_t kPushConnectId[] = u"0f8fad5b-d9cb-469f-a165-70867728950e";

void CheckQueuedPushRequests(RemoteAgentPushClient &client)
{
    while (const std::shared_ptr<LQARequest> request = client.GetRequestQueue()->Pop()) {
        CorFuzz::Check(request->IsValid(), "an invalid request was queued");
        const auto dataSource = request->GetAttributes().find(TString(u"datasource"));
        CorFuzz::Check(dataSource == request->GetAttributes().end() || dataSource->second.isEmpty(),
            "a pushed data-source path was queued");
    }
}

bool AnswersPushConnect(const TString &frame)
{
    JsonHelper::Object object;
    TString type;
    TString responseTo;
    return JsonHelper::TryParseObject(frame, object) && JsonHelper::TryGetString(object, TString(u"type"), type) &&
        type == u"CONNECTED" && JsonHelper::TryGetString(object, TString(u"responseTo"), responseTo) &&
        responseTo == kPushConnectId;
}

} // namespace

COR_FUZZ_TARGET(push_frames)
{
    static std::filesystem::path log = OpenPushLog();
    if (PushLogSize(log) > kLargestPushLog)
        log = OpenPushLog();
    const std::uintmax_t logged = PushLogSize(log);
    RemoteAgentPushClient silent(nullptr, nullptr);
    RemoteAgentPushClient announced(nullptr, nullptr);
    announced.AssumeAnnouncedForTesting(TString(kPushConnectId));
    int announcements = 0;
    QObject::connect(&announced, &RemoteAgentPushClient::OnServiceConnected, [&announcements] { ++announcements; });
    for (const std::string_view piece : CorFuzz::SplitAtNul(data, size)) {
        const TString frame = TString::fromUtf8(piece);
        silent.HandleMessage(frame);
        CorFuzz::Check(silent.GetState() == 0, "a frame changed the state of a client that sent no CONNECT");
        CheckQueuedPushRequests(silent);

        const int before = announced.GetState();
        announced.HandleMessage(frame);
        const int after = announced.GetState();
        CorFuzz::Check(after == 1 || after == 2, "a frame put an announced client in another state");
        CorFuzz::Check(before != 2 || after == 2, "a frame disconnected a connected client");
        if (before == 1 && after == 2)
            CorFuzz::Check(AnswersPushConnect(frame), "a frame that answers no CONNECT of the client connected it");
        if (before == 1 && AnswersPushConnect(frame))
            CorFuzz::Check(after == 2, "the answer to the client's CONNECT left it unconnected");
        CorFuzz::Check(announcements == (after == 2 ? 1 : 0), "the connection was announced another number of times");
        CheckQueuedPushRequests(announced);
    }
    CheckPushLogLines(log, logged);
}
