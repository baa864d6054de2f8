/*
 * Exercises the file-backed version of the Windows credential calls: writing, reading, enumerating
 * and deleting records in a folder that belongs to the test. The records live in credentials.json
 * and depend on the key in credentials.key beside it. Some tests use the calls as a Windows
 * program would; others change modes, swap the key or put links and FIFOs in place of the files,
 * then check that the store refuses or repairs them without losing a record.
 */
#include "platform/os/CredentialManager.h"

#include "platform/os/ProcessApi.h"

#include "tests/platform/os/PrivateFileProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Points the store at a folder of its own for each test. The setting is shared by the whole
// process, so the destructor clears it, and it does so before the temporary folder is removed.
class SecureStorageCredentialManager : public ::testing::Test
{
protected:
    SecureStorageCredentialManager() { Os::SetCredentialStoreFolder(TPath(m_root / "store")); }
    ~SecureStorageCredentialManager() override { Os::SetCredentialStoreFolder(TPath()); }

    // The struct's pointers are not const, hence the casts. They point at the caller's data, which
    // has to live until the call returns.
    static bool Write(const char16_t *target, const std::vector<uint8_t> &blob, const char16_t *userName = u"user")
    {
        Os::CREDENTIALW credential;
        credential.Type = Os::CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<char16_t *>(target);
        credential.UserName = const_cast<char16_t *>(userName);
        credential.CredentialBlobSize = static_cast<uint32_t>(blob.size());
        credential.CredentialBlob = const_cast<uint8_t *>(blob.data());
        credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
        return Os::CredWriteW(&credential, 0);
    }

    // Gives the target names as a set, since the order of records is not part of the contract. A
    // failure becomes a set with the single entry "error N", so one comparison covers both
    // outcomes.
    static std::set<std::string> Enumerate(const char16_t *filter)
    {
        std::set<std::string> targets;
        uint32_t count = 0;
        Os::CREDENTIALW **credentials = nullptr;
        // A null filter is passed together with the flag for all credentials; any other filter
        // goes without it.
        if (!Os::CredEnumerateW(filter, filter ? 0 : Os::CRED_ENUMERATE_ALL_CREDENTIALS, &count, &credentials))
            return {"error " + std::to_string(Os::GetLastError())};
        for (uint32_t index = 0; index < count; ++index)
            targets.insert(TString(credentials[index]->TargetName).toUtf8());
        // Frees the array and its records in one call, so the names must have been copied out
        // before.
        Os::CredFree(credentials);
        return targets;
    }

    CorTest::TempDir m_root;
};

TEST_F(SecureStorageCredentialManager, FiltersByPrefixAndNamesWithoutCase)
{
    ASSERT_TRUE(Write(u"APP_one", {1, 2}));
    ASSERT_TRUE(Write(u"APP_two", {3}));
    ASSERT_TRUE(Write(u"OTHER", {}));
    // Target names have no case: this replaces the first record.
    ASSERT_TRUE(Write(u"app_ONE", {9, 9, 9}));
    struct Case
    {
        const char16_t *filter;
        std::set<std::string> targets;
    };
    const std::string notFound = "error " + std::to_string(Os::ERROR_NOT_FOUND);
    // A trailing asterisk makes the filter a prefix; without it the whole name must match, so
    // "APP" finds nothing although two names begin with it. Case is ignored in matching, but the
    // names come back as last written: "app_ONE", not "APP_one".
    const Case cases[] = {
        {nullptr, {"APP_two", "OTHER", "app_ONE"}},
        {u"APP_*", {"APP_two", "app_ONE"}},
        {u"app_*", {"APP_two", "app_ONE"}},
        {u"*", {"APP_two", "OTHER", "app_ONE"}},
        {u"OTHER", {"OTHER"}},
        {u"APP", {notFound}},
        {u"NONE*", {notFound}},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(Enumerate(testCase.filter), testCase.targets)
            << (testCase.filter ? TString(testCase.filter).toUtf8() : "null");

    Os::CREDENTIALW *credential = nullptr;
    // Reads with yet another spelling and must get the three bytes of the replacement, not the two
    // of the first write.
    ASSERT_TRUE(Os::CredReadW(u"APP_ONE", Os::CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(
        std::vector<uint8_t>(credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize),
        (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(TString(credential->UserName), u"user");
    EXPECT_GT(credential->LastWritten, 116444736000000000ull);
    Os::CredFree(credential);

    // The record was written as "OTHER", so deleting ignores case too. The second attempt and the
    // read must both say that nothing was found.
    ASSERT_TRUE(Os::CredDeleteW(u"Other", Os::CRED_TYPE_GENERIC, 0));
    EXPECT_FALSE(Os::CredDeleteW(u"Other", Os::CRED_TYPE_GENERIC, 0));
    EXPECT_EQ(Os::GetLastError(), Os::ERROR_NOT_FOUND);
    EXPECT_FALSE(Os::CredReadW(u"Other", Os::CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(Os::GetLastError(), Os::ERROR_NOT_FOUND);
}

TEST_F(SecureStorageCredentialManager, RefusesWhatWindowsRefuses)
{
    EXPECT_FALSE(Write(u"", {1}));
    EXPECT_EQ(Os::GetLastError(), EINVAL);
    // One byte over the limit is refused, while a blob of exactly the limit is stored below.
    EXPECT_FALSE(Write(u"big", std::vector<uint8_t>(Os::CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 7)));
    EXPECT_EQ(Os::GetLastError(), EINVAL);
    EXPECT_TRUE(Write(u"largest", std::vector<uint8_t>(Os::CRED_MAX_CREDENTIAL_BLOB_SIZE, 7)));
    Os::CREDENTIALW *credential = nullptr;
    // The record exists, so the refusal is about the type: it is an invalid argument, not a
    // missing record.
    EXPECT_FALSE(Os::CredReadW(u"largest", 3, 0, &credential));
    EXPECT_EQ(Os::GetLastError(), EINVAL);
    EXPECT_FALSE(Os::CredReadW(nullptr, Os::CRED_TYPE_GENERIC, 0, &credential));
    // Freeing null must do nothing, so callers can free without a check after a failed call.
    Os::CredFree(nullptr);
}

// A store folder that others may enter is closed again; one of another owner is refused.
TEST_F(SecureStorageCredentialManager, KeepsItsFolderPrivate)
{
    const std::string folder = (m_root / "store").string();
    ASSERT_TRUE(Write(u"a", {1}));
    // Opens the folder to others. The next write has to succeed and bring the mode back to 0700.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(Write(u"b", {2}));
    struct stat status = {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A link in place of the folder is no folder of ours.
    const std::filesystem::path link = m_root / "link";
    // The link leads to a good, private store, so a refusal can only be due to the link itself.
    std::filesystem::create_directory_symlink(m_root / "store", link);
    Os::SetCredentialStoreFolder(TPath(link));
    EXPECT_FALSE(Write(u"c", {3}));
    EXPECT_EQ(Os::GetLastError(), EACCES);
}

// A delete saved without the key check: under a key being replaced it lost records for good, and
// the next write began a new key check under the wrong key.
TEST_F(SecureStorageCredentialManager, RefusesADeleteUnderAWrongOrMissingKey)
{
    ASSERT_TRUE(Write(u"kept", {1, 2, 3}));
    const std::filesystem::path keyFile = m_root / "store" / "credentials.key";
    // Kept so that each round can put back the right key and look whether the record survived.
    const std::string key = CorTest::ReadFile(keyFile);
    struct Case
    {
        const char *name;
        bool keyPresent;
    };
    for (const Case &testCase : {Case{"another key", true}, Case{"no key", false}}) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove(keyFile);
        // The wrong key has the same length as the real one, so its size cannot give it away.
        if (testCase.keyPresent)
            CorTest::WriteFile(keyFile, std::string(key.size(), 'x'));
        EXPECT_FALSE(Os::CredDeleteW(u"kept", Os::CRED_TYPE_GENERIC, 0));
        // The record is still there. Answering that it was not found would let a caller believe
        // that it is gone.
        EXPECT_NE(Os::GetLastError(), Os::ERROR_NOT_FOUND);
        std::filesystem::remove(keyFile);
        CorTest::WriteFile(keyFile, key);
        ::chmod(keyFile.c_str(), 0600);
        // With the real key back, the record must still be listed, which shows that the failed
        // delete changed nothing for good.
        EXPECT_EQ(Enumerate(u"kept"), (std::set<std::string>{"kept"}));
    }
    EXPECT_TRUE(Os::CredDeleteW(u"kept", Os::CRED_TYPE_GENERIC, 0));
}

// A FIFO at the store's or the key's path blocked every call in open; a link is never followed; a
// key file others could read was used as it was.
TEST_F(SecureStorageCredentialManager, TakesOnlyPrivateRegularFiles)
{
    ASSERT_TRUE(Write(u"a", {1}));
    const std::filesystem::path store = m_root / "store" / "credentials.json";
    const std::filesystem::path keyFile = m_root / "store" / "credentials.key";
    // A key file readable by others is still used, but the store must narrow it to 0600 while
    // doing so.
    ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0);
    EXPECT_EQ(Enumerate(u"a"), (std::set<std::string>{"a"}));
    EXPECT_EQ(CorTest::ModeOf(keyFile), 0600u);

    for (const std::filesystem::path &file : {store, keyFile}) {
        SCOPED_TRACE(file.filename().string());
        const std::string saved = CorTest::ReadFile(file);
        // The call only has to come back while a FIFO lies at the path; what it returns then is
        // not checked.
        EXPECT_TRUE(CorTest::EndsDespiteAFifo(file, [] { return Enumerate(u"a"); }));

        const std::filesystem::path elsewhere = m_root / "elsewhere";
        // The link's target holds the very same content, so reading through the link would succeed
        // and list the record. Any other result shows that the link was not followed.
        CorTest::WriteFile(elsewhere, saved);
        std::filesystem::remove(file);
        std::filesystem::create_symlink(elsewhere, file);
        EXPECT_NE(Enumerate(u"a"), (std::set<std::string>{"a"}));
        std::filesystem::remove(file);
        // Puts a regular file with the old content back, so the check below and the next round
        // start from a working store.
        CorTest::WriteFile(file, saved);
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(Enumerate(u"a"), (std::set<std::string>{"a"}));
    }
}

} // namespace
