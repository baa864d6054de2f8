/*
 * Exercises the registry wrapper against a registry kept in a temporary folder, chosen through an
 * environment variable. Values are written either through the wrapper or as raw bytes through the
 * system-style calls, then read back through the wrapper to pin down its length, type and error
 * rules. Absence is an answer of false for existence checks and deletions, while opening or
 * reading something absent raises RegistryException. The last test shows that the auto-start path
 * lookup follows the same length rule.
 */
#include "sync/startup/RegistryKey.h"

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"

#include "sync/startup/InstallationPaths.h"
#include "sync/startup/RegistryException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;

// Each test starts with an empty registry of its own, so keys and values created in one are not
// seen by another.
class RegistryKeyTest : public ::testing::Test
{
protected:
    // Stores raw bytes as a value, the way another writer might.
    static void StoreBytes(Os::HKEY key, const TString &name, uint32_t type, const std::vector<uint8_t> &bytes)
    {
        // Stores exactly the given number of bytes, with no terminating zero added.
        ASSERT_EQ(
            Os::RegSetValueEx(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), Os::ERROR_SUCCESS);
    }

    // Lays the text out as UTF-16 with a zero and then cuts it to byteCount. "abc" takes 8 bytes
    // in full; 6 drops the zero and 7 leaves half of it.
    static std::vector<uint8_t> Utf16Bytes(const std::u16string &text, size_t byteCount)
    {
        // The buffer starts zeroed, so its last two bytes already are the terminating zero.
        std::vector<uint8_t> bytes(text.size() * 2 + 2, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * 2);
        bytes.resize(byteCount);
        return bytes;
    }

    CorTest::TempDir m_root;
    // Declared after m_root because it needs the folder's path, and for the same reason destroyed
    // before it.
    CorTest::ScopedEnv m_registry{"CORSYNC_REGISTRY_DIR", m_root.StdPath().c_str()};
    CorTest::LogCapture m_log;
};

// One stored value and the text expected when it is read back.
struct LengthCase
{
    const char *name;
    std::u16string stored;
    // How many bytes of the text and its zero are stored.
    size_t byteCount;
    std::u16string read;
};

// The reader trusts the stored size, not the content: it halves the byte count, rounding down, and
// takes one character off for the zero. 8 bytes give 4 units and 3 characters, 7 bytes give 3
// units and 2 characters, and 0 or 1 byte gives an empty text.
TEST_F(RegistryKeyTest, StringLengthFollowsTheStoredSize)
{
    // 3000 characters take 6002 bytes with the zero, enough to make the reader ask again with a
    // larger buffer.
    const std::u16string longText(3000, u'\u00e9');
    const LengthCase cases[] = {
        {"WithZero", u"abc", 8, u"abc"},
        {"WithoutZeroLosesTheLastCharacter", u"abc", 6, u"ab"},
        {"OddSizeRoundsDown", u"abc", 7, u"ab"},
        {"OnlyTheZero", u"", 2, u""},
        {"OneByte", u"a", 1, u""},
        {"NoBytes", u"a", 0, u""},
        {"LongerThanTheFirstBuffer", longText, longText.size() * 2 + 2, longText},
    };
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    const std::shared_ptr<RegistryKey> key = user.CreateKey(TString(u"Software\\Lengths"));
    Os::HKEY raw = nullptr;
    // A second, raw handle to the same key, because the wrapper's own setter cannot store a value
    // without its zero.
    ASSERT_EQ(Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(u"Software\\Lengths"), 0, Os::MAXIMUM_ALLOWED, &raw),
        Os::ERROR_SUCCESS);
    const RegistryKey closing(raw);
    for (const LengthCase &row : cases) {
        StoreBytes(raw, TString(u"Value"), Os::REG_SZ, Utf16Bytes(row.stored, row.byteCount));
        // Starts with other content, so the rows expecting an empty text prove that the output is
        // overwritten and not left alone.
        TString text(u"unchanged");
        key->GetStringValue(TString(u"Value"), text);
        EXPECT_EQ(text, TString(row.read)) << row.name;
    }
}

TEST_F(RegistryKeyTest, SetStringValueRoundTripsWithItsZero)
{
    const std::shared_ptr<RegistryKey> key = RegistryKey(Os::HKEY_CURRENT_USER).CreateKey(TString(u"Software\\Trip"));
    // The empty text must store 2 bytes. The last text has 4 UTF-16 units, because the emoji takes
    // two, and so stores 10 bytes.
    for (const TString &text :
        {TString(), TString(u"/opt/Corvane/bin/CorSyncClient"), TString(u"\u00fc\u4e2d\U0001F600")}) {
        key->SetStringValue(TString(u"Path"), text);
        uint32_t size = 0;
        uint32_t type = 0;
        Os::HKEY raw = nullptr;
        Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(u"Software\\Trip"), 0, Os::MAXIMUM_ALLOWED, &raw);
        // With no data buffer the query returns only the type and the size in bytes.
        EXPECT_EQ(Os::RegQueryValueEx(raw, TString(u"Path"), &type, nullptr, &size), Os::ERROR_SUCCESS);
        Os::RegCloseKey(raw);
        EXPECT_EQ(type, Os::REG_SZ);
        EXPECT_EQ(size, (text.size() + 1) * 2);
        TString read;
        key->GetStringValue(TString(u"Path"), read);
        EXPECT_EQ(read, text);
    }
}

// Walks one key through its life: absent, created, blocked from deletion by a sub-key, and finally
// deleted while a handle to it is still open.
TEST_F(RegistryKeyTest, NotFoundAnswersFalseAndOtherFailuresRaise)
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    EXPECT_FALSE(user.KeyExists(TString(u"Software\\Missing")));
    EXPECT_FALSE(user.DeleteKey(TString(u"Software\\Missing")));
    EXPECT_THROW(user.OpenKey(TString(u"Software\\Missing")), RegistryException);

    const std::shared_ptr<RegistryKey> parent = user.CreateKey(TString(u"Software\\Parent"));
    // Names are looked up without regard to case.
    EXPECT_TRUE(user.KeyExists(TString(u"software\\PARENT")));
    // Creating opens an existing key too.
    parent->CreateKey(TString(u"Child"));
    // Differs from the existing sub-key in case only, so it opens that one; the listing below
    // keeps the spelling used first.
    parent->CreateKey(TString(u"child"));
    EXPECT_EQ(*parent->EnumerateSubKeys(), std::vector<TString>{TString(u"Child")});
    try {
        // Deletion does not recurse. The sub-key has to be removed first, which is done below
        // before the parent is deleted for good.
        user.DeleteKey(TString(u"Software\\Parent"));
        ADD_FAILURE() << "a key with sub-keys was deleted";
    } catch (const RegistryException &exception) {
        EXPECT_EQ(exception.GetCategory(), 0u);
        EXPECT_EQ(exception.GetMessage(), TString(u"Access is denied."));
    }
    EXPECT_TRUE(parent->DeleteKey(TString(u"Child")));
    EXPECT_TRUE(parent->EnumerateSubKeys()->empty());

    EXPECT_FALSE(parent->ValueExists(TString(u"Path")));
    EXPECT_FALSE(parent->DeleteValue(TString(u"Path")));
    TString text;
    try {
        // ValueExists answers false for the same missing value, but reading it raises, so callers
        // who expect absence have to ask first.
        parent->GetStringValue(TString(u"Path"), text);
        ADD_FAILURE() << "a missing value was read";
    } catch (const RegistryException &exception) {
        EXPECT_EQ(exception.GetMessage(), TString(u"The system cannot find the file specified."));
    }
    parent->SetStringValue(TString(u"Path"), TString(u"x"));
    EXPECT_TRUE(parent->ValueExists(TString(u"path")));
    EXPECT_TRUE(parent->DeleteValue(TString(u"Path")));
    EXPECT_FALSE(parent->ValueExists(TString(u"Path")));

    // The key went away under an open handle.
    EXPECT_TRUE(user.DeleteKey(TString(u"Software\\Parent")));
    // The handle does not bring the deleted key back: writing and listing through it both raise.
    EXPECT_THROW(parent->SetStringValue(TString(u"Path"), TString(u"x")), RegistryException);
    EXPECT_THROW(parent->EnumerateSubKeys(), RegistryException);
}

TEST_F(RegistryKeyTest, ValueOfAnotherTypeIsNoString)
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    const std::shared_ptr<RegistryKey> key = user.CreateKey(TString(u"Software\\Typed"));
    Os::HKEY raw = nullptr;
    Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(u"Software\\Typed"), 0, Os::MAXIMUM_ALLOWED, &raw);
    const RegistryKey closing(raw);
    // Four little-endian bytes holding the number 7. The type alone decides, so the bytes are not
    // interpreted as characters.
    StoreBytes(raw, TString(u"Number"), Os::REG_DWORD, {7, 0, 0, 0});
    TString text;
    try {
        key->GetStringValue(TString(u"Number"), text);
        ADD_FAILURE() << "a number was read as text";
    } catch (const RegistryException &exception) {
        EXPECT_EQ(exception.GetMessage(), TString(u"The value of the registry key is not string."));
    }
}

TEST_F(RegistryKeyTest, SubKeysListInCreationOrderPastTheFirstBuffer)
{
    const std::shared_ptr<RegistryKey> key = RegistryKey(Os::HKEY_LOCAL_MACHINE).CreateKey(TString(u"SOFTWARE\\Many"));
    std::vector<TString> names;
    for (int index = 0; index < 12; ++index) {
        // Counts down from Version11 to Version0, so creation order differs from alphabetical
        // order and a sorted listing would fail.
        names.push_back(TString(u"Version") + TString::number(11 - index));
        key->CreateKey(names.back());
    }
    EXPECT_EQ(*key->EnumerateSubKeys(), names);
    // A name that does not fit the system's longest key name is a failure, not a cut name.
    key->CreateKey(TString(300, u'k'));
    EXPECT_THROW(key->EnumerateSubKeys(), RegistryException);
}

TEST_F(RegistryKeyTest, AutoStartPathReadsWithTheSameLengthRule)
{
    const std::shared_ptr<RegistryKey> run = RegistryKey(Os::HKEY_CURRENT_USER).CreateKey(TString(kAutoStartKey));
    // The key exists but holds no value yet, so the lookup falls back to the client's own path.
    EXPECT_EQ(GetAutoStartExecutablePath(), GetClientExecutablePath());
    Os::HKEY raw = nullptr;
    Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(kAutoStartKey), 0, Os::MAXIMUM_ALLOWED, &raw);
    const RegistryKey closing(raw);
    // The text has 21 characters, so 42 bytes leave out the zero. The reader takes the final X for
    // the zero and drops it.
    StoreBytes(raw, TString(kAutoStartValueName), Os::REG_SZ, Utf16Bytes(u"/opt/a/CorSyncClientX", 42));
    EXPECT_EQ(GetAutoStartExecutablePath().String(), TString(u"/opt/a/CorSyncClient"));
    // Written through the wrapper the value has its zero, so the path comes back whole.
    run->SetStringValue(TString(kAutoStartValueName), TString(u"/opt/b/CorSyncClient"));
    EXPECT_EQ(GetAutoStartExecutablePath().String(), TString(u"/opt/b/CorSyncClient"));
}

} // namespace
