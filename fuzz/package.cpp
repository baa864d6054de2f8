#include "fuzz/FuzzTarget.h"

#include "platform/cordoc/ArchiveFile.h"
#include "platform/corsys/CorvaneException.h"

#include <filesystem>

namespace {

// Lower than the shipped bounds so that one input stays fast; the checks are the same code.
ArchiveLimits FuzzLimits()
{
    ArchiveLimits limits;
    limits.maxUnpackedBytes = 64ull * 1024ull * 1024ull;
    limits.maxEntryCount = 2000;
    return limits;
}

} // namespace

// The package bytes through the real unpacking path. Whatever happens, nothing may stay behind
// outside the one unpack folder, and that folder goes with the opened archive.
COR_FUZZ_TARGET(package)
{
    const std::string input = CorFuzz::WriteScratchFile("input.cdsx", data, size);
    const std::vector<std::string> before = CorFuzz::FolderEntries(CorFuzz::ScratchFolder());
    try {
        std::unique_ptr<ArchiveFile> archive =
            OpenArchiveDatasource(TPath(input), kArchiveModePackageOrDocument, FuzzLimits());
        if (archive->IsPackage()) {
            const std::filesystem::path folder = archive->GetUnpackFolder().StdPath();
            const std::filesystem::path document = archive->GetPath().StdPath();
            CorFuzz::Check(folder.parent_path() == std::filesystem::path(CorFuzz::ScratchFolder()),
                "the unpack folder is not a fresh folder of the temporary folder");
            const auto relative = document.lexically_relative(folder);
            CorFuzz::Check(
                !relative.empty() && *relative.begin() != "..", "the document lies outside the unpack folder");
            CorFuzz::Check(std::filesystem::is_regular_file(document), "the document is not an unpacked file");
        } else {
            CorFuzz::Check(
                archive->GetPath().StdPath() == std::filesystem::path(input), "a plain document changed its path");
        }
    } catch (const CorvaneException &) { }
    CorFuzz::Check(CorFuzz::FolderEntries(CorFuzz::ScratchFolder()) == before, "the package left files behind");
}
