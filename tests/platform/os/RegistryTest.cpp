/*
 * Tests a registry that answers like the one of Windows but keeps its keys in files. The fixture
 * points CORSYNC_REGISTRY_DIR at a temporary folder, so a test begins with empty trees, and closes
 * the keys it has collected at the end. The first tests create, read, list and delete keys and
 * compare the error codes. The later ones replace the file with damaged text, links or a FIFO, or
 * widen the modes, and check what is refused, what is repaired and what stays untouched.
 */
#include "platform/os/Registry.h"

#include "tests/platform/os/PrivateFileProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace Os;

class InterProcessRegistry : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the keys are closed while CORSYNC_REGISTRY_DIR
    // still names the test's folder.
    void TearDown() override
    {
        for (HKEY key : m_keys)
            RegCloseKey(key);
    }
    // The key also goes into m_keys, and TearDown closes it; a test must not close it a second
    // time.
    HKEY Create(HKEY root, const char16_t *path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKey(root, TString(path), &key), ERROR_SUCCESS);
        m_keys.push_back(key);
        return key;
    }
    // The size is given in bytes and includes the final zero: "/opt/corvane" has 12 characters and
    // is stored as 13 * 2 = 26 bytes.
    static LSTATUS SetText(HKEY key, const char16_t *name, const TString &text)
    {
        return RegSetValueEx(key, TString(name), REG_SZ, reinterpret_cast<const uint8_t *>(text.c_str()),
            static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t)));
    }

    CorTest::TempDir m_root;
    CorTest::ScopedEnv m_folder{"CORSYNC_REGISTRY_DIR", m_root.StdPath().c_str()};
    std::vector<HKEY> m_keys;
};

TEST_F(InterProcessRegistry, KeysAndValuesPersistAcrossHandlesWithoutRegardToCase)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\Corvane\\Corvane Online Sync Client");
    ASSERT_EQ(SetText(key, u"Path", TString(u"/opt/corvane")), ERROR_SUCCESS);

    HKEY again = nullptr;
    // Opened by the path in other letter case and through a second handle, so the value has to
    // come from the tree and not from the handle that wrote it.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, TString(u"software\\CORVANE\\corvane online sync client"), 0,
                  MAXIMUM_ALLOWED, &again),
        ERROR_SUCCESS);
    m_keys.push_back(again);
    uint32_t type = 0;
    uint8_t data[64] = {};
    // Goes in as the buffer's 64 bytes and comes back as the 26 bytes of the value.
    uint32_t size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(again, TString(u"PATH"), &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 13u * 2);
    EXPECT_EQ(TString(reinterpret_cast<const char16_t *>(data)), TString(u"/opt/corvane"));

    struct stat status
    { };
    ASSERT_EQ(::stat(GetRegistryFile(HKEY_CURRENT_USER).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(InterProcessRegistry, AnswersAsTheSystemDoes)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"A\\B");
    HKEY missing = nullptr;
    // A exists, as creating A\B made it on the way, so only the last part of the path is missing.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, TString(u"A\\C"), 0, MAXIMUM_ALLOWED, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, TString(u"none"), nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, TString(u"none")), ERROR_FILE_NOT_FOUND);
    // The literal stands for two backslashes in a row, so the path has an empty part between them.
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, TString(u"A\\\\B"), &missing), ERROR_INVALID_PARAMETER);
    // This value did not come from a create or open call and must be answered with an error.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);

    const TString text(u"a longer text than the buffer");
    ASSERT_EQ(SetText(key, u"v", text), ERROR_SUCCESS);
    uint8_t small[4] = {};
    uint32_t size = sizeof(small);
    EXPECT_EQ(RegQueryValueEx(key, TString(u"v"), nullptr, small, &size), ERROR_MORE_DATA);
    // The size needed comes back even though the value did not fit: 29 characters and the zero, 60
    // bytes instead of the 4 offered.
    EXPECT_EQ(size, (text.size() + 1) * 2);
    // Without a buffer only the size is answered.
    size = 0;
    EXPECT_EQ(RegQueryValueEx(key, TString(u"v"), nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, (text.size() + 1) * 2);

    // A still has the subkey B and so can't be deleted; B itself can, and a second attempt no
    // longer finds it.
    EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, TString(u"A"), 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, TString(u"A\\B"), 0), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, TString(u"A\\B"), 0), ERROR_FILE_NOT_FOUND);
    // The handle outlived its key.
    EXPECT_EQ(RegQueryValueEx(key, TString(u"v"), nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST_F(InterProcessRegistry, SubKeysEnumerateInCreationOrder)
{
    HKEY parent = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Product");
    // The order differs from both sorted ones: as text it would be 10.10, 10.2, 9.3 and by number
    // 9.3, 10.2, 10.10.
    for (const char16_t *version : {u"10.2", u"9.3", u"10.10"})
        Create(parent, version);
    std::vector<TString> names;
    for (uint32_t index = 0;; ++index) {
        char16_t name[261];
        // Set anew for each turn, since the call replaces the capacity with the length of the name
        // it found.
        uint32_t length = 261;
        const LSTATUS result = RegEnumKeyEx(parent, index, name, &length);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        names.emplace_back(name, length);
    }
    EXPECT_EQ(names, (std::vector<TString>{TString(u"10.2"), TString(u"9.3"), TString(u"10.10")}));
    // Machine and user trees are apart.
    HKEY none = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, TString(u"SOFTWARE\\Corvane"), 0, MAXIMUM_ALLOWED, &none),
        ERROR_FILE_NOT_FOUND);
}

TEST_F(InterProcessRegistry, DamagedFileIsRefusedAndKept)
{
    std::filesystem::create_directories(m_root.StdPath());
    // The list is left open, so the text can't be parsed.
    CorTest::WriteFile(GetRegistryFile(HKEY_CURRENT_USER), "{\"keys\": [ broken");
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, TString(u"X"), &key), ERROR_BADDB);
    // The bytes must stay as they were: writing a fresh tree over them would lose whatever could
    // still be recovered.
    EXPECT_EQ(CorTest::ReadFile(GetRegistryFile(HKEY_CURRENT_USER)), "{\"keys\": [ broken");
    EXPECT_FALSE(FormatRegistryMessage(ERROR_BADDB).empty());
}

// The tree file once followed links (rewriting their target), read /dev/zero without bound,
// hung on a FIFO, and its folder was never checked.
TEST_F(InterProcessRegistry, TakesOnlyAPrivateRegularFileInAPrivateFolder)
{
    const std::filesystem::path file = GetRegistryFile(HKEY_CURRENT_USER);
    // Closes its key at once, so no handle stays open between the attempts. It captures nothing,
    // as the FIFO check below runs it on another thread.
    const auto createKey = [] {
        HKEY key = nullptr;
        const LSTATUS status = RegCreateKey(HKEY_CURRENT_USER, TString(u"X"), &key);
        if (status == ERROR_SUCCESS)
            RegCloseKey(key);
        return status;
    };
    ASSERT_EQ(createKey(), ERROR_SUCCESS);
    // Valid content, used again below so that a refusal is due to the kind of file and not to what
    // it holds.
    const std::string saved = CorTest::ReadFile(file);

    const std::filesystem::path target = m_root.StdPath() / "target.json";
    CorTest::WriteFile(target, saved);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    EXPECT_NE(createKey(), ERROR_SUCCESS);
    EXPECT_EQ(CorTest::ReadFile(target), saved);

    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_NE(createKey(), ERROR_SUCCESS);

    // Puts the FIFO in place of the link and allows the call 20 seconds. Only its ending counts
    // here, not its status.
    EXPECT_TRUE(CorTest::EndsDespiteAFifo(file, createKey));

    std::filesystem::remove(file);
    CorTest::WriteFile(file, saved);
    // Modes that are too wide are narrowed, not refused: the file goes from 0644 to 0600 and its
    // folder from 0777 to 0700.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(m_root.StdPath().c_str(), 0777), 0);
    EXPECT_EQ(createKey(), ERROR_SUCCESS);
    EXPECT_EQ(CorTest::ModeOf(file), 0600u);
    EXPECT_EQ(CorTest::ModeOf(m_root.StdPath()), 0700u);

    // A link in place of the folder is no folder of ours.
    const std::filesystem::path linkedFolder = m_root.StdPath() / "linked";
    // The link leads to the very folder that has just been accepted, so the link itself is the
    // only reason to refuse it.
    std::filesystem::create_directory_symlink(m_root.StdPath(), linkedFolder);
    CorTest::ScopedEnv linked("CORSYNC_REGISTRY_DIR", linkedFolder.c_str());
    EXPECT_EQ(createKey(), ERROR_ACCESS_DENIED);
}

} // namespace
