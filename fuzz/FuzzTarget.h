#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fuzz target is one function over bytes, run by libFuzzer (FuzzerMain.cpp) and by the corpus
// replay of the normal test run (tests/fuzz). It returns normally for any input the parser either
// reads or refuses with its own typed error; any other exception, or a broken property, is a
// finding.
namespace CorFuzz {

using TargetFunction = void (*)(const uint8_t *data, size_t size);

struct Target
{
    const char *name;
    TargetFunction run;
};

// Targets register themselves once, at start-up, through COR_FUZZ_TARGET.
const std::vector<Target> &Targets();
bool RegisterTarget(const char *name, TargetFunction run);

// A property that does not hold. Not derived from any parser's error type, so that no target's
// catch of a typed refusal swallows it.
class PropertyFailure : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void Fail(const std::string &what);
inline void Check(bool holds, const char *what)
{
    if (!holds)
        Fail(what);
}

// The input as UTF-8 text (invalid sequences become U+FFFD, as for every file the client reads).
TString Utf8Text(const uint8_t *data, size_t size);
// The input as UTF-16 code units (pairs of bytes, little-endian; an odd last byte is dropped), so
// that unpaired surrogates and NULs reach the parser too.
TString Utf16Text(const uint8_t *data, size_t size);
inline std::string_view Bytes(const uint8_t *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}
// Parts of the input separated by a NUL byte, for targets that take several texts.
std::vector<std::string_view> SplitAtNul(const uint8_t *data, size_t size);

// A folder of this process's own, made once and also made the system's temporary folder, so that
// a target can see what a parser left behind. It is not removed: the process ends soon after.
const std::string &ScratchFolder();
// Every name below the folder, at every level, as a path relative to it; sorted.
std::vector<std::string> FolderEntries(const std::string &folder);
// Replaces the file (mode 0600) with the bytes and gives its path.
std::string WriteFile(const std::string &path, const uint8_t *data, size_t size);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string &path);
// Writes the bytes to a file of that name in the scratch folder and gives its path.
std::string WriteScratchFile(const std::string &name, const uint8_t *data, size_t size);

// The credential store's folder in the scratch folder, holding a key of fixed bytes, so that the
// seeds written by the seed writer open under the fuzz target's key.
std::string CredentialStoreFolder();
// The registry's folder in the scratch folder ($CORSYNC_REGISTRY_DIR points at it).
std::string RegistryFolder();

} // namespace CorFuzz

#define COR_FUZZ_TARGET(name)                                                                                          \
    static void CorFuzzTarget_##name(const uint8_t *data, size_t size);                                                \
    [[maybe_unused]] static const bool corFuzzRegistered_##name =                                                      \
        CorFuzz::RegisterTarget(#name, CorFuzzTarget_##name);                                                          \
    static void CorFuzzTarget_##name(const uint8_t *data, size_t size)
