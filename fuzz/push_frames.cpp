// A frame the push service sends is handled without raising: a client that sent no CONNECT stays
// disconnected whatever arrives, and every request it queues is valid and carries no pushed
// data-source path. What the frame makes the client log is whole lines of bounded length: a text
// of the service holds no line break and no NUL when it reaches the log.
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/AppConfig.h"
#include "sync/core/Logger.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"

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

} // namespace

COR_FUZZ_TARGET(push_frames)
{
    static std::filesystem::path log = OpenPushLog();
    if (PushLogSize(log) > kLargestPushLog)
        log = OpenPushLog();
    const std::uintmax_t logged = PushLogSize(log);
    RemoteAgentPushClient client(nullptr, nullptr);
    client.HandleMessage(CorFuzz::Utf8Text(data, size));
    CorFuzz::Check(client.GetState() == 0, "a frame changed the state of a client that sent no CONNECT");
    while (const std::shared_ptr<LQARequest> request = client.GetRequestQueue()->Pop()) {
        CorFuzz::Check(request->IsValid(), "an invalid request was queued");
        const auto dataSource = request->GetAttributes().find(TString(u"datasource"));
        CorFuzz::Check(dataSource == request->GetAttributes().end() || dataSource->second.isEmpty(),
            "a pushed data-source path was queued");
    }
    CheckPushLogLines(log, logged);
}
