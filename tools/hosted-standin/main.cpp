// hosted-standin: the loopback stand-in of the hosted service, for manual runs and the demo.
// Prints the URL it listens on and the CA certificate file to trust, then serves until SIGINT or
// SIGTERM. HOSTED_STANDIN_DEMO_PASSWORD, when set, replaces the demo user's password.

#include "tools/hosted-standin/HostedStandin.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

// A default stands wherever its option is not given. ParseCommandLine fills the fields as it meets
// the options, so a repeated option keeps its last value, and the record is complete only when
// that function returns true.
struct CommandLine
{
    unsigned short port = 0;
    bool plainOnly = false;
    bool demoData = true;
    // Empty means that main picks a path in the temporary directory and removes the file at the
    // end; a path given by the user is left in place.
    std::string caFile;
    // The largest request body taken (an uploaded extract travels in one).
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    CorStandin::DemoOdbcTable demoTable;
    // Empty means that main sets no extract observer, so WriteExtract is not called.
    std::string extractFolder;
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
                 "  --demo-db-port N --demo-db-name NAME --demo-db-user NAME\n"
                 "  --demo-db-table NAME [--demo-db-server ADDRESS]\n"
                 "                  the demo data source reads that PostgreSQL table (schema public) through\n"
                 "                  the PostgreSQL class, is due at once and is assigned to each client that\n"
                 "                  registers; the server is a loopback address (default 127.0.0.1)\n"
                 "  --extract-folder DIR  writes each published extract there as <uri>-<n>.sqlite\n"
                 "The demo user is \""
              << CorStandin::Demo::kUserName << "\" with the password \"" << CorStandin::Demo::kPassword << "\".\n";
}

// The whole text must be one number from 0 to 65535: "80x" stops at the x and fails, and an empty
// text leaves end at its start. A number too large for long comes back clamped and fails the range
// check. On failure port keeps its value.
bool ParsePort(const char *text, unsigned short &port)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// Unlike strtol, from_chars takes no leading space or plus sign and reports an overflow as an
// error. "67108864" passes, "64M" stops at the M and fails, and 0 is refused; size is written only
// on success.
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

bool IsLoopbackAddress(const std::string &address)
{
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

// The table name goes into a definition's relation between brackets: plain names only.
bool IsPlainName(const std::string &name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (char character : name) {
        // The cast keeps a character above 127 from reaching isalnum as a negative value, for
        // which its behaviour is undefined.
        if (!std::isalnum(static_cast<unsigned char>(character)) && character != '_')
            return false;
    }
    return true;
}

// Reads the arguments in one pass, moving index past each value it takes. An unknown option, a
// missing value and a value its parser refuses all end in the same final branch and return false.
// The demo table options are judged together after the loop, since they may come in any order.
bool ParseCommandLine(int argc, char **argv, CommandLine &commandLine)
{
    commandLine.demoTable.server = "127.0.0.1";
    unsigned short port = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        // False for the last argument, so that a trailing "--port" falls through to the refusal
        // instead of reading past the end.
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
        else if (argument == "--demo-db-server" && hasValue)
            commandLine.demoTable.server = argv[++index];
        else if (argument == "--demo-db-port" && hasValue && ParsePort(argv[index + 1], port))
            commandLine.demoTable.port = port, ++index;
        else if (argument == "--demo-db-name" && hasValue)
            commandLine.demoTable.database = argv[++index];
        else if (argument == "--demo-db-user" && hasValue)
            commandLine.demoTable.userName = argv[++index];
        else if (argument == "--demo-db-table" && hasValue)
            commandLine.demoTable.table = argv[++index];
        else if (argument == "--extract-folder" && hasValue)
            commandLine.extractFolder = argv[++index];
        else
            return false;
    }
    const CorStandin::DemoOdbcTable &table = commandLine.demoTable;
    // The table options go together: a port alone is refused, and so is a full set combined with
    // --empty. The server is left out of this test because it has a default, so --demo-db-server
    // on its own asks for no table. Port 0 counts as not given.
    const bool anyTable = table.port != 0 || !table.database.empty() || !table.userName.empty() || !table.table.empty();
    if (!anyTable)
        return true;
    // The demo world names this machine only: a definition never sends a client elsewhere.
    return commandLine.demoData && table.port != 0 && !table.database.empty() && !table.userName.empty() &&
        IsPlainName(table.table) && IsLoopbackAddress(table.server);
}

// Writes each published extract as <uri>-<n>.sqlite, readable by the user only.
void WriteExtract(const std::string &folder, const CorStandin::PublishedExtract &extract, std::mutex &outputMutex)
{
    // Shared by all calls and atomic, so that two extracts published at once get different
    // numbers. It starts afresh with each run, and a file of the same name from an earlier run is
    // overwritten.
    static std::atomic<unsigned> written{0};
    // A URI is the service's text: it names a file here only when it is a plain name.
    const bool plain = IsPlainName(extract.dataSourceUri) ||
        extract.dataSourceUri.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
    // The emptiness test is needed because find_first_not_of finds nothing in an empty URI either.
    // As the first extract, "sales-a" becomes "sales-a-1.sqlite"; a URI with a slash or a dot,
    // coming second, becomes "extract-2.sqlite".
    const std::string name = plain && !extract.dataSourceUri.empty() ? extract.dataSourceUri : "extract";
    const std::filesystem::path file =
        std::filesystem::path(folder) / (name + "-" + std::to_string(++written) + ".sqlite");
    // The mask takes effect when the file is created, so it must be set before the stream opens.
    // It belongs to the whole process, hence the former value is put back afterwards.
    const mode_t previous = umask(077);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(extract.bytes.data(), static_cast<std::streamsize>(extract.bytes.size()));
    // Closing flushes what is still buffered, so a write that fails only now is also seen by the
    // test of the stream below.
    out.close();
    umask(previous);
    std::lock_guard<std::mutex> lock(outputMutex);
    if (out)
        std::cout << "extract written: " << file.string() << std::endl;
    else
        std::cout << "extract could not be written: " << file.string() << std::endl;
}

} // namespace

// Returns 0 after --help or a stop by signal, 1 when starting up throws, and 2 for a command line
// that ParseCommandLine refuses.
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

    // Static, so that the observers below can use it without capturing it. It keeps the request
    // lines, the extract messages and main's own output from mixing.
    static std::mutex outputMutex;
    CorStandin::HostedStandinOptions options;
    options.tls = !commandLine.plainOnly;
    options.seedDemoData = commandLine.demoData;
    options.maxBodyBytes = commandLine.maxBodyBytes;
    options.observer = [](const CorStandin::RecordedRequest &request, unsigned status) {
        std::lock_guard<std::mutex> lock(outputMutex);
        std::cout << request.method << ' ' << request.target << " -> " << status << std::endl;
    };

    // Remembered for the end of main, where only a file at a path chosen here is removed. The
    // process id in the name keeps two running instances apart.
    const bool temporaryCaFile = commandLine.caFile.empty();
    const std::string caFile = temporaryCaFile
        ? (std::filesystem::temp_directory_path() / ("hosted-standin-" + std::to_string(getpid()) + "-ca.pem")).string()
        : commandLine.caFile;
    CorStandin::HostedStandin standin;
    try {
        standin.Start(options);
        standin.WriteCaCertificateFile(caFile);
        // An empty variable counts as unset. The demoData test must stay: FindUser's result is
        // dereferenced without a check, and with --empty no demo user has been seeded. The account
        // is copied, changed and handed back through AddUser.
        if (const char *password = std::getenv("HOSTED_STANDIN_DEMO_PASSWORD");
            password && *password && commandLine.demoData) {
            CorStandin::UserAccount user = *standin.Model().FindUser(CorStandin::Demo::kUserName);
            user.password = password;
            standin.Model().AddUser(user);
        }
        // A table name here means that ParseCommandLine has accepted the full set, since it
        // refuses a name without port, database and user.
        if (!commandLine.demoTable.table.empty())
            standin.Model().UseDemoOdbcTable(commandLine.demoTable);
        if (!commandLine.extractFolder.empty()) {
            std::filesystem::create_directories(commandLine.extractFolder);
            // The lambda holds its own copy of the folder name, while the mutex is reached as a
            // static.
            standin.Model().SetExtractObserver(
                [folder = commandLine.extractFolder](
                    const CorStandin::PublishedExtract &extract) { WriteExtract(folder, extract, outputMutex); });
        }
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
    // A signal that arrived during start-up is still pending because it was blocked, so it ends
    // this wait at once.
    sigwait(&stopSignals, &received);
    standin.Stop();
    if (temporaryCaFile)
        std::filesystem::remove(caFile);
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << "stopped (" << strsignal(received) << ")" << std::endl;
    return 0;
}
