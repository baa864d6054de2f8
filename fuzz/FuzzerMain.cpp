#include "fuzz/FuzzTarget.h"

#include "platform/corcore/AppConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// libFuzzer's entries. Every target links into one program, and each fuzz_<name> is a link to it:
// the name it was started under picks the target, so the build links one program instead of one a
// target.
namespace {

const CorFuzz::Target *g_selectedTarget = nullptr;

const CorFuzz::Target *TargetOfProgramName(std::string_view program)
{
    const size_t slash = program.rfind('/');
    if (slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    constexpr std::string_view kPrefix = "fuzz_";
    if (program.substr(0, kPrefix.size()) != kPrefix)
        return nullptr;
    program.remove_prefix(kPrefix.size());
    for (const CorFuzz::Target &target : CorFuzz::Targets()) {
        if (program == target.name)
            return &target;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_selectedTarget = *argc > 0 ? TargetOfProgramName((*argv)[0]) : nullptr;
    if (!g_selectedTarget) {
        std::fprintf(stderr, "start a fuzz target as fuzz_<name> (scripts/fuzz --list), not as %s\n",
            *argc > 0 ? (*argv)[0] : "?");
        std::exit(2);
    }
    // Parsers log what they refuse; never into the real user's folders.
    AppConfig::GetInstance().SetLogDefaultDir(TPath(TString::fromUtf8(CorFuzz::ScratchFolder())));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        g_selectedTarget->run(data, size);
    } catch (const std::exception &error) {
        // Neither the parser's typed refusal (the target catches that) nor a property that holds.
        std::fprintf(stderr, "%s: %s\n", g_selectedTarget->name, error.what());
        std::abort();
    }
    return 0;
}
