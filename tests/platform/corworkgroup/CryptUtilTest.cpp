#include "platform/corworkgroup/CryptUtil.h"

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "platform/os/CredentialManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CryptUtilStore : public ::testing::Test
{
protected:
    void SetUp() override { Os::SetCredentialStoreFolder(TPath(m_folder.StdPath() / "credentials")); }
    void TearDown() override { Os::SetCredentialStoreFolder(TPath()); }

    CorTest::TempDir m_folder;
};

// The user's key is made once and kept in the credential store, never in the text it seals: a
// second sealing of the same text differs, both open, and a changed text opens to nothing.
TEST_F(CryptUtilStore, SealsUnderTheStoredKeyWithAFreshNonceAndRefusesAChangedText)
{
    std::string first;
    std::string second;
    ASSERT_TRUE(CryptUtil::encryptSymmetricInternal("pass word é", first));
    ASSERT_TRUE(CryptUtil::encryptSymmetricInternal("pass word é", second));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("pass"), std::string::npos);
    std::string opened;
    ASSERT_TRUE(CryptUtil::decryptSymmetricInternal(second, opened));
    EXPECT_EQ(opened, "pass word é");
    std::string changed = first;
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(CryptUtil::decryptSymmetricInternal(changed, opened));
    EXPECT_FALSE(CryptUtil::decryptSymmetricInternal("not base64 !", opened));
    EXPECT_FALSE(CryptUtil::decryptSymmetricInternal("", opened));

    // Another user's store holds another key: what this one sealed does not open there.
    Os::SetCredentialStoreFolder(TPath(m_folder.StdPath() / "other"));
    EXPECT_FALSE(CryptUtil::decryptSymmetricInternal(first, opened));
}

TEST(CryptUtilKey, RefusesAKeyOfAnotherSizeAndAnotherKeysText)
{
    std::string sealed;
    EXPECT_FALSE(CryptUtil::SealWithKey(std::vector<uint8_t>(16, 1), "x", sealed));
    const std::vector<uint8_t> key = CryptUtil::MakeSymmetricKey();
    ASSERT_TRUE(CryptUtil::SealWithKey(key, "", sealed));
    std::string opened = "left";
    ASSERT_TRUE(CryptUtil::OpenWithKey(key, sealed, opened));
    EXPECT_EQ(opened, "");
    EXPECT_FALSE(CryptUtil::OpenWithKey(CryptUtil::MakeSymmetricKey(), sealed, opened));
}

// The signed-in connection seals the service password and a keychain so that only a holder of the
// service key opens them: the keychain's own key travels sealed beside it.
TEST(CryptUtilKey, TheConnectionSealsPasswordsAndKeychainsForTheServiceKey)
{
    RefCntPtr<WorkgroupConnection> connection(
        new WorkgroupConnection(TString(u"https://127.0.0.1"), nullptr, TString(), false));
    const std::vector<uint8_t> serviceKey(CryptUtil::kSymmetricKeyBytes, 7);
    connection->SetServiceKey(serviceKey);
    std::string opened;
    ASSERT_TRUE(CryptUtil::OpenWithKey(serviceKey, connection->EncryptDBPassword(TString(u"pw")).toUtf8(), opened));
    EXPECT_EQ(opened, "pw");
    TString key;
    const TString keychain = connection->EncryptKeychain(TString(u"<keychain/>"), key);
    std::string keyText;
    ASSERT_TRUE(CryptUtil::OpenWithKey(serviceKey, key.toUtf8(), keyText));
    EXPECT_FALSE(CryptUtil::OpenWithKey(serviceKey, keychain.toUtf8(), opened));
    EXPECT_THROW(connection->SetServiceKey(std::vector<uint8_t>(3, 1)), CorvaneException);
    EXPECT_FALSE(connection->IsConnected());
}

} // namespace
