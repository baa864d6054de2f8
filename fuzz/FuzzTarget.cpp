/*
 * Keeps the list of fuzz targets and gives them input decoding, scratch files and folders. Targets
 * enter the list during static initialisation, and a runner looks them up there later. The
 * scratch, credential and registry folders are each made on the first call and their path is kept
 * in a static; the last two lie inside the first, so asking for either also creates it. A failed
 * step throws PropertyFailure.
 */
#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/CredentialManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CorFuzz {

namespace {

std::vector<Target> &MutableTargets()
{
    // Local to the function, so the list exists at the first registration, whatever order the
    // static initialisers of the target files run in.
    static std::vector<Target> targets;
    return targets;
}

} // namespace

const std::vector<Target> &Targets()
{
    return MutableTargets();
}

bool RegisterTarget(const char *name, TargetFunction run)
{
    MutableTargets().push_back(Target{name, run});
    return true;
}

void Fail(const std::string &what)
{
    throw PropertyFailure(what);
}

TString Utf8Text(const uint8_t *data, size_t size)
{
    return TString::fromUtf8(Bytes(data, size));
}

TString Utf16Text(const uint8_t *data, size_t size)
{
    TString text;
    text.reserve(size / 2);
    // The low byte comes first: 41 00 gives U+0041. The test on index + 1 leaves out an odd last
    // byte, so 5 bytes give 2 units.
    for (size_t index = 0; index + 1 < size; index += 2)
        text.push_back(static_cast<char16_t>(data[index] | (data[index + 1] << 8)));
    return text;
}

std::vector<std::string_view> SplitAtNul(const uint8_t *data, size_t size)
{
    // The parts are views into data and hold only as long as it does. Empty parts are kept, so an
    // empty input gives one empty part.
    std::vector<std::string_view> parts;
    const std::string_view bytes = Bytes(data, size);
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        // After a trailing NUL start equals the size, where substr is still valid and gives an
        // empty last part.
        start = end + 1;
    }
}

const std::string &ScratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corfuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
        if (!mkdtemp(pattern.data()))
            Fail("cannot create the scratch folder");
        setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

std::vector<std::string> FolderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    // A folder it cannot enter is still listed itself.
    for (const std::filesystem::directory_entry &entry : std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied))
        names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no fixed order; sorting lets two listings be compared.
    std::sort(names.begin(), names.end());
    return names;
}

std::string WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
    // Private, as the stores that read these files demand of theirs.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = descriptor >= 0;
    for (size_t offset = 0; written && offset < size;) {
        // write may take fewer bytes than asked, so the loop goes on from offset; a count of 0 or
        // -1 ends it as a failure.
        const ssize_t count = write(descriptor, data + offset, size - offset);
        written = count > 0;
        offset += written ? static_cast<size_t>(count) : 0;
    }
    if (descriptor >= 0)
        close(descriptor);
    // Checked only after the close, so that the throw does not leak the descriptor.
    if (!written)
        Fail("cannot write the file " + path);
    return path;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteScratchFile(const std::string &name, const uint8_t *data, size_t size)
{
    return WriteFile(ScratchFolder() + "/" + name, data, size);
}

std::string CredentialStoreFolder()
{
    static const std::string folder = [] {
        const std::string path = ScratchFolder() + "/credentials";
        if (mkdir(path.c_str(), 0700) != 0)
            Fail("cannot create the credential folder");
        std::vector<uint8_t> key(32);
        for (size_t index = 0; index < key.size(); ++index)
            key[index] = static_cast<uint8_t>(index + 1);
        WriteFile(path + "/credentials.key", key.data(), key.size());
        Os::SetCredentialStoreFolder(TPath(TString::fromUtf8(path)));
        return path;
    }();
    return folder;
}

std::string RegistryFolder()
{
    static const std::string folder = [] {
        const std::string path = ScratchFolder() + "/registry";
        if (mkdir(path.c_str(), 0700) != 0)
            Fail("cannot create the registry folder");
        setenv("CORSYNC_REGISTRY_DIR", path.c_str(), 1);
        return path;
    }();
    return folder;
}

} // namespace CorFuzz
