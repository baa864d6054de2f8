#include "fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

namespace CorFuzz {

// Names the target in test output instead of its bytes.
void PrintTo(const Target &target, std::ostream *out)
{
    *out << target.name;
}

} // namespace CorFuzz

namespace {

std::filesystem::path FuzzFolder()
{
    const char *folder = std::getenv("COR_FUZZ_DIR");
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FuzzCorpusReplay : public ::testing::TestWithParam<CorFuzz::Target>
{ };

// Every input a target ever broke stays in its corpus; here each runs once more, as libFuzzer
// would run it, and must neither throw nor break the target's properties.
TEST_P(FuzzCorpusReplay, EveryCorpusFilePasses)
{
    ASSERT_FALSE(FuzzFolder().empty()) << "COR_FUZZ_DIR is not set";
    const std::vector<std::filesystem::path> files = CorpusFiles(FuzzFolder() / "corpus" / GetParam().name);
    ASSERT_FALSE(files.empty()) << "no corpus for " << GetParam().name;
    for (const std::filesystem::path &file : files) {
        const std::vector<uint8_t> bytes = ReadBytes(file);
        try {
            GetParam().run(bytes.data(), bytes.size());
        } catch (const std::exception &error) {
            ADD_FAILURE() << file.filename() << ": " << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay, ::testing::ValuesIn(CorFuzz::Targets()),
    [](const ::testing::TestParamInfo<CorFuzz::Target> &info) { return std::string(info.param.name); });

// A corpus folder without a target (a renamed or misspelt one) would silently replay nothing.
TEST(FuzzCorpus, EveryCorpusFolderHasATarget)
{
    std::set<std::string> names;
    for (const CorFuzz::Target &target : CorFuzz::Targets())
        names.insert(target.name);
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(FuzzFolder() / "corpus", error))
        EXPECT_TRUE(names.count(entry.path().filename().string())) << "corpus/" << entry.path().filename();
    EXPECT_FALSE(error) << error.message();
}

} // namespace
