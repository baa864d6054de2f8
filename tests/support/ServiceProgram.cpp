// The stand-in of the service program and of the client program for the tests that start them
// through the service manager or the shell. Named "CorSyncClient" it notes its start in the file
// $CORSYNC_TEST_CLIENT_STARTS and ends. Under any other name it is a service: it writes its process
// id into the folder $CORSYNC_TEST_SERVICE_READY_DIR once its signals are set up and runs until
// SIGTERM, which it ignores when $CORSYNC_TEST_SERVICE_IGNORES_TERM is 1. It dies with the test
// process that started it, so a failed test leaves no process behind.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool IsSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

void NoteReady()
{
    const char *folder = std::getenv("CORSYNC_TEST_SERVICE_READY_DIR");
    if (!folder || !*folder)
        return;
    const std::string file = std::string(folder) + "/" + std::to_string(::getpid());
    const std::string temporary = file + ".tmp";
    std::ofstream(temporary) << ::getpid() << '\n';
    std::rename(temporary.c_str(), file.c_str());
}

} // namespace

int main(int, char **argv)
{
    const std::string program = argv[0] ? argv[0] : "";
    const std::string name = program.substr(program.find_last_of('/') + 1);
    if (name == "CorSyncClient") {
        if (const char *file = std::getenv("CORSYNC_TEST_CLIENT_STARTS"); file && *file)
            std::ofstream(file, std::ios::app) << "started\n";
        return 0;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    if (IsSet("CORSYNC_TEST_SERVICE_IGNORES_TERM")) {
        ::signal(SIGTERM, SIG_IGN);
        NoteReady();
        for (;;)
            ::pause();
    }
    ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
    NoteReady();
    int received = 0;
    ::sigwait(&terminate, &received);
    return 0;
}
