// hosted-standin: the loopback stand-in of the hosted service, for manual runs and the demo.
// Prints the URL it listens on and the CA certificate file to trust, then serves until SIGINT or
// SIGTERM.

#include "tools/hosted-standin/HostedStandin.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

struct CommandLine
{
    unsigned short port = 0;
    bool plainOnly = false;
    bool demoData = true;
    std::string caFile;
    // The largest request body taken (an uploaded extract travels in one).
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    bool help = false;
};

void PrintUsage()
{
    std::cout << "usage: hosted-standin [--port N] [--plain] [--empty] [--ca-file PATH] [--max-body-bytes N]\n"
                 "  --port N        listen on 127.0.0.1:N (default: a free port)\n"
                 "  --plain         plain HTTP only (default: TLS, with plain HTTP on the same port)\n"
                 "  --empty         start without the demo sites, user and data sources\n"
                 "  --ca-file PATH  where to write the CA certificate (default: a temporary file)\n"
                 "  --max-body-bytes N  the largest request body taken (default: 67108864, 64 MiB)\n"
                 "The demo user is \""
              << CorStandin::Demo::kUserName << "\" with the password \"" << CorStandin::Demo::kPassword << "\".\n";
}

bool ParsePort(const char *text, unsigned short &port)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

bool ParseSize(const char *text, std::size_t &size)
{
    std::size_t value = 0;
    const char *end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc() || last != end || value == 0)
        return false;
    size = value;
    return true;
}

bool ParseCommandLine(int argc, char **argv, CommandLine &commandLine)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--help" || argument == "-h")
            commandLine.help = true;
        else if (argument == "--plain")
            commandLine.plainOnly = true;
        else if (argument == "--empty")
            commandLine.demoData = false;
        else if (argument == "--port" && hasValue && ParsePort(argv[index + 1], commandLine.port))
            ++index;
        else if (argument == "--max-body-bytes" && hasValue && ParseSize(argv[index + 1], commandLine.maxBodyBytes))
            ++index;
        else if (argument == "--ca-file" && hasValue)
            commandLine.caFile = argv[++index];
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    CommandLine commandLine;
    if (!ParseCommandLine(argc, argv, commandLine)) {
        PrintUsage();
        return 2;
    }
    if (commandLine.help) {
        PrintUsage();
        return 0;
    }

    // Blocked before the server thread starts, so that it inherits the mask and only sigwait
    // below receives the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    static std::mutex outputMutex;
    CorStandin::HostedStandinOptions options;
    options.tls = !commandLine.plainOnly;
    options.seedDemoData = commandLine.demoData;
    options.maxBodyBytes = commandLine.maxBodyBytes;
    options.observer = [](const CorStandin::RecordedRequest &request, unsigned status) {
        std::lock_guard<std::mutex> lock(outputMutex);
        std::cout << request.method << ' ' << request.target << " -> " << status << std::endl;
    };

    const bool temporaryCaFile = commandLine.caFile.empty();
    const std::string caFile = temporaryCaFile
        ? (std::filesystem::temp_directory_path() / ("hosted-standin-" + std::to_string(getpid()) + "-ca.pem")).string()
        : commandLine.caFile;
    CorStandin::HostedStandin standin;
    try {
        standin.Start(options);
        standin.WriteCaCertificateFile(caFile);
    } catch (const std::exception &failure) {
        std::cerr << "hosted-standin: " << failure.what() << std::endl;
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(outputMutex);
        std::cout << "listening on " << (options.tls ? standin.HttpsUrl("") : standin.HttpUrl("")) << '\n'
                  << "CA certificate: " << caFile << std::endl;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    standin.Stop();
    if (temporaryCaFile)
        std::filesystem::remove(caFile);
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << "stopped (" << strsignal(received) << ")" << std::endl;
    return 0;
}
