#include "platform/cordoc/ArchiveFile.h"

#include "platform/corsys/CorvaneException.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path Fixture(const char *name)
{
    return fs::path(CorTest::FromProgramFolder(PACKAGE_FIXTURES)) / name;
}

// Unpacking goes to the system's temporary folder; each test gets its own so that it can see what
// was left there.
class DefinitionFileArchive : public ::testing::Test
{
protected:
    CorTest::TempDir m_temporary;
    CorTest::ScopedEnv m_tmpdir{"TMPDIR", m_temporary.StdPath().c_str()};

    bool TemporaryFolderIsEmpty() const { return fs::is_empty(m_temporary.StdPath()); }
};

TEST_F(DefinitionFileArchive, TakesAPlainDocumentAsItIs)
{
    const std::unique_ptr<ArchiveFile> archive =
        OpenArchiveDatasource(TPath(Fixture("plain.cds")), kArchiveModePackageOrDocument);

    EXPECT_FALSE(archive->IsPackage());
    EXPECT_EQ(archive->GetPath(), TPath(Fixture("plain.cds")));
    EXPECT_TRUE(archive->GetName().empty());
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(DefinitionFileArchive, UnpacksAPackageAndNamesItsTopDocument)
{
    TPath folder;
    {
        const std::unique_ptr<ArchiveFile> archive =
            OpenArchiveDatasource(TPath(Fixture("packaged.cdsx")), kArchiveModePackageOrDocument);
        ASSERT_TRUE(archive->IsPackage());
        folder = archive->GetUnpackFolder();
        EXPECT_EQ(folder.Parent(), TPath(m_temporary.StdPath()));
        // "Data/deeper.cds" is a document too, but one level further down.
        EXPECT_EQ(archive->GetPath(), folder / TPath(u"orders.cds"));
        EXPECT_EQ(archive->GetName(), TString(u"packaged.cdsx"));
        EXPECT_NE(CorTest::ReadFile(archive->GetPath().StdPath()).find("dbname='packaged'"), std::string::npos);
        EXPECT_EQ(fs::file_size((folder / TPath(u"Data/Extracts/notes.txt")).StdPath()), 1910u);
    }
    EXPECT_FALSE(fs::exists(folder.StdPath()));
}

struct RefusedPackage
{
    const char *fixture;
    const char *reason;
};

void PrintTo(const RefusedPackage &refused, std::ostream *out)
{
    *out << refused.fixture;
}

class DefinitionFileArchiveRefused : public DefinitionFileArchive, public ::testing::WithParamInterface<RefusedPackage>
{ };

TEST_P(DefinitionFileArchiveRefused, RaisesAndLeavesNothingUnpacked)
{
    const RefusedPackage &refused = GetParam();
    try {
        OpenArchiveDatasource(TPath(Fixture(refused.fixture)), kArchiveModePackageOrDocument);
        FAIL() << refused.fixture << " was opened";
    } catch (const CorvaneException &exception) {
        EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find(refused.reason), std::string::npos)
            << exception.GetConcatenatedMessages().toUtf8();
    }
    // A ".." entry would have landed in the temporary folder itself.
    EXPECT_TRUE(TemporaryFolderIsEmpty());
    EXPECT_FALSE(fs::exists("/tmp/absolute.cds"));
}

INSTANTIATE_TEST_SUITE_P(Packages, DefinitionFileArchiveRefused,
    ::testing::Values(RefusedPackage{"dotdot.cdsx", "reaches outside the package"},
        RefusedPackage{"backslash-dotdot.cdsx", "reaches outside the package"},
        RefusedPackage{"absolute.cdsx", "has an absolute path"}, RefusedPackage{"symlink.cdsx", "is a link"},
        RefusedPackage{"nodocument.cdsx", "holds no data source document"},
        RefusedPackage{"corrupt.cdsx", "cannot be opened"}, RefusedPackage{"truncated.cdsx", "cannot be opened"},
        // Its directory is whole; the damage shows only while unpacking, after files were written.
        RefusedPackage{"damaged.cdsx", "cannot be opened"}),
    [](const ::testing::TestParamInfo<RefusedPackage> &info) {
        std::string name = info.param.fixture;
        name = name.substr(0, name.find('.'));
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST_F(DefinitionFileArchive, RefusesAPackageThatUnpacksBeyondTheLimit)
{
    // packaged.cdsx unpacks to 2373 bytes.
    ArchiveLimits limits;
    limits.maxUnpackedBytes = 2373;
    EXPECT_NO_THROW(OpenArchiveDatasource(TPath(Fixture("packaged.cdsx")), kArchiveModePackageOrDocument, limits));
    limits.maxUnpackedBytes = 2372;
    EXPECT_THROW(OpenArchiveDatasource(TPath(Fixture("packaged.cdsx")), kArchiveModePackageOrDocument, limits),
        CorvaneException);
    limits = ArchiveLimits();
    limits.maxEntryCount = 3;
    EXPECT_THROW(OpenArchiveDatasource(TPath(Fixture("packaged.cdsx")), kArchiveModePackageOrDocument, limits),
        CorvaneException);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// A package with a document and an entry "Data/zeros.bin" of that many zero bytes whose local and
// central headers both declare another uncompressed size.
void WriteLyingPackage(const fs::path &file, std::size_t realSize, std::uint32_t declaredSize)
{
    int error = 0;
    zip_t *archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const char document[] = "<datasource><connection class='sqlite'/></datasource>";
    const std::string zeros(realSize, '\0');
    zip_source_t *documentSource = zip_source_buffer(archive, document, std::strlen(document), 0);
    zip_source_t *zerosSource = zip_source_buffer(archive, zeros.data(), zeros.size(), 0);
    ASSERT_GE(zip_file_add(archive, "orders.cds", documentSource, 0), 0);
    ASSERT_GE(zip_file_add(archive, "Data/zeros.bin", zerosSource, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);

    std::string bytes = CorTest::ReadFile(file);
    const auto patch = [&bytes, declaredSize](const char *signature, std::size_t sizeOffset, std::size_t nameOffset) {
        bool patched = false;
        for (std::size_t at = bytes.find(signature, 0, 4); at != std::string::npos;
             at = bytes.find(signature, at + 4, 4)) {
            if (bytes.compare(at + nameOffset, 14, "Data/zeros.bin") != 0)
                continue;
            for (int byte = 0; byte < 4; ++byte)
                bytes[at + sizeOffset + byte] = static_cast<char>((declaredSize >> (8 * byte)) & 0xFF);
            patched = true;
        }
        return patched;
    };
    ASSERT_TRUE(patch("PK\x03\x04", 22, 30));
    ASSERT_TRUE(patch("PK\x01\x02", 24, 46));
    CorTest::WriteFile(file, bytes);
}

// An entry declaring 1,000 bytes that inflates to 4 MiB is refused at its declared size, naming
// it, not after it was written whole (libzip notices only at the entry's end) or at the limit of
// the whole package.
TEST_F(DefinitionFileArchive, StopsAnEntryAsSoonAsItPassesItsDeclaredSize)
{
    // The package sits in the temporary folder itself; nothing may be left beside it.
    const fs::path lying = m_temporary / "lying.cdsx";
    WriteLyingPackage(lying, 4u << 20, 1000);
    ArchiveLimits limits;
    limits.maxUnpackedBytes = 2u << 20;
    try {
        OpenArchiveDatasource(TPath(lying), kArchiveModePackageOrDocument, limits);
        FAIL() << "the lying package was opened";
    } catch (const CorvaneException &exception) {
        EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find(
                      "\"Data/zeros.bin\" holds more than the 1000 bytes it declares"),
            std::string::npos)
            << exception.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(m_temporary.StdPath()), fs::directory_iterator()), 1);

    // The same package telling the truth opens.
    WriteLyingPackage(lying, 1000, 1000);
    EXPECT_NO_THROW(OpenArchiveDatasource(TPath(lying), kArchiveModePackageOrDocument, limits));
}

TEST_F(DefinitionFileArchive, RefusesAMissingFileAndOtherModes)
{
    EXPECT_THROW(
        OpenArchiveDatasource(TPath(Fixture("missing.cdsx")), kArchiveModePackageOrDocument), CorvaneException);
    EXPECT_THROW(OpenArchiveDatasource(TPath(Fixture("plain.cds")), 2), CorvaneException);
}

} // namespace
