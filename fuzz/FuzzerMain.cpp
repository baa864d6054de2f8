#include "fuzz/FuzzTarget.h"

#include "platform/corcore/AppConfig.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer's entries: each fuzz program links exactly one target.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Parsers log what they refuse; never into the real user's folders.
    AppConfig::GetInstance().SetLogDefaultDir(TPath(TString::fromUtf8(CorFuzz::ScratchFolder())));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<CorFuzz::Target> &targets = CorFuzz::Targets();
    if (targets.size() != 1) {
        std::fprintf(stderr, "a fuzz program links exactly one target, not %zu\n", targets.size());
        std::abort();
    }
    try {
        targets.front().run(data, size);
    } catch (const std::exception &error) {
        // Neither the parser's typed refusal (the target catches that) nor a property that holds.
        std::fprintf(stderr, "%s: %s\n", targets.front().name, error.what());
        std::abort();
    }
    return 0;
}
