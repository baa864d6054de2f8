/*
 * Checks that a temporary file appears in the requested folder with the requested extension and
 * mode 0600, and that its destructor removes both that file and a path given later to SetPath. A
 * folder that does not exist raises CorvaneException.
 */
#include "platform/cordoc/AutoTempFile.h"

#include "platform/corsys/CorvaneException.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(DefinitionFileTempFile, CreatesAPrivateFileAndRemovesWhatItPointsAt)
{
    CorTest::TempDir folder;
    TempFileProperties properties;
    properties.extension = TString(u".cds");
    properties.folder = folder.Path();
    TPath created;
    TPath download;
    {
        AutoTempFile file(properties);
        created = file.GetPath();
        EXPECT_EQ(created.Parent(), folder.Path());
        EXPECT_EQ(created.Extension(), TString(u".cds"));
        struct stat status;
        ASSERT_EQ(stat(created.Utf8().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The first file still exists here, so the same properties must lead to a different name.
        EXPECT_NE(AutoTempFile(properties).GetPath(), created);

        // A download written beside the created file goes away with it.
        download = folder.Path() / TPath(u"download.cdsx");
        CorTest::WriteFile(download.StdPath(), "bytes");
        // From here GetPath reports the download, yet the file created first must still be
        // removed, which is why both paths were saved.
        file.SetPath(download);
        EXPECT_EQ(file.GetPath(), download);
    }
    EXPECT_FALSE(fs::exists(created.StdPath()));
    EXPECT_FALSE(fs::exists(download.StdPath()));
}

TEST(DefinitionFileTempFile, RaisesForAFolderThatDoesNotExist)
{
    TempFileProperties properties;
    properties.folder = TPath(u"/nonexistent-folder-for-temp-files");
    EXPECT_THROW(AutoTempFile file(properties), CorvaneException);
}

} // namespace
