/*
 * Checks that a temporary folder is private to its owner and goes with its object unless detached,
 * and that a TFile opened for truncating writes replaces old content and refuses a symbolic link.
 * Each test works inside its own CorTest::TempDir, and what a destructor did is examined once the
 * inner scope has closed.
 */
#include "platform/cordoc/AutoTempDirectory.h"

#include "platform/corcore/TFile.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(AutoTempDirectory, AFolderOfTheUsersAloneGoesWithItsContentsUnlessDetached)
{
    CorTest::TempDir parent;
    TempFileProperties properties;
    properties.folder = parent.Path();
    fs::path kept;
    fs::path removed;
    {
        AutoTempDirectory folder(properties);
        removed = folder.GetPath().StdPath();
        struct stat status
        { };
        ASSERT_EQ(::stat(removed.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        // A file inside makes the later removal cover contents and not just an empty folder.
        TFile file(TPath(removed / "table000.tbl"), TFile::kOpenWriteTruncate);
        file.Write("a|b\n", 4);
        file.Close();
        // Made from the same properties as the first folder, so Detach alone accounts for its
        // survival.
        AutoTempDirectory detached(properties);
        kept = detached.GetPath().StdPath();
        detached.Detach();
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::is_directory(kept));
}

TEST(AutoTempDirectory, AParentThatIsNoFolderIsRefused)
{
    CorTest::TempDir parent;
    std::ofstream(parent / "plain-file") << "x";
    TempFileProperties properties;
    properties.folder = TPath(parent / "plain-file");
    EXPECT_THROW(AutoTempDirectory folder(properties), CorvaneException);
}

TEST(TFileWriter, TruncatesWritesInPiecesAndNeverFollowsALink)
{
    CorTest::TempDir folder;
    const fs::path path = folder / "data.tbl";
    // Longer than the four bytes written below, so without truncation a tail of it would show in
    // the comparison.
    std::ofstream(path) << "old content that is longer";
    {
        TFile file(TPath(path), TFile::kOpenWriteTruncate);
        file.Write("ab", 2);
        file.Write("c\n", 2);
        file.Close();
    }
    EXPECT_EQ(TFile::LoadTextFile(TPath(path)), u"abc\n");
    fs::create_symlink(path, folder / "link.tbl");
    EXPECT_THROW(TFile(TPath(folder / "link.tbl"), TFile::kOpenWriteTruncate), CorvaneException);
}

} // namespace
