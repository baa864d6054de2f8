/*
 * Runs a helper program as a second process on the credential folder of the test and checks that
 * both processes work on one store. The fixture saves a login first, because its client name is
 * part of the data source record names that both sides build. Start launches the helper, Finish
 * waits for it and checks how it ended, and the test then compares the helper's output, or the
 * records it wrote, with its own.
 */
#include "sync/storage/SecureStorage.h"

#include "sync/hosted/UserCredentials.h"

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/sync/storage/StorageTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;

const char kServiceUrl[] = "https://online.example.com/";

class SecureStorageProcesses : public ::testing::Test
{
protected:
    void SetUp() override { storage.SaveClientLoginInformation(CorTest::MakeLogin(u"client-7", u"auth", u"refresh")); }

    // The helper on the same store, started at once.
    std::unique_ptr<QProcess> Start(const QStringList &arguments) const
    {
        auto helper = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORSYNC_CREDENTIAL_DIR"), QString::fromStdString(folder.Folder().string()));
        helper->setProcessEnvironment(environment);
        // The mode, the service URL, then the mode's own arguments.
        QStringList line = arguments;
        // The list must already hold the mode: {"write", "a", "40"} becomes write, URL, a, 40,
        // which the helper sees as an argc of 5.
        line.insert(1, QString::fromLatin1(kServiceUrl));
        helper->start(QString::fromStdString(CorTest::FromProgramFolder(SECURE_STORAGE_HELPER)), line);
        return helper;
    }

    static void Finish(QProcess &helper)
    {
        // A timeout after 60 seconds leaves Finish but not the test that called it, which goes on
        // to its own checks.
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    }

    CorTest::LogCapture log;
    CorTest::CredentialFolder folder;
    SecureStorage storage{TString(kServiceUrl)};
};

TEST_F(SecureStorageProcesses, SecondProcessReadsTheRecordsBack)
{
    storage.SaveDataSourceCredentials(TString(u"ds1"),
        UserCredentials::MakeUnique(
            SecureString::MakeFromCopy(TString(u"db")), SecureString::MakeFromCopy(TString(u"pässword-1"))));
    const auto helper = Start({QStringLiteral("read")});
    Finish(*helper);
    EXPECT_EQ(helper->readAllStandardOutput().toStdString(), "client=client-7\npassword=p\xc3\xa4ssword-1\n");
}

TEST_F(SecureStorageProcesses, TwoProcessesWritingAtOnceKeepBoth)
{
    constexpr int kRecords = 40;
    const auto first = Start({QStringLiteral("write"), QStringLiteral("a"), QString::number(kRecords)});
    // Both helpers are started before either is waited for, so that their writes can overlap.
    const auto second = Start({QStringLiteral("write"), QStringLiteral("b"), QString::number(kRecords)});
    Finish(*first);
    Finish(*second);
    for (const char *prefix : {"a", "b"}) {
        for (int index = 0; index < kRecords; ++index) {
            const TString name = TString::fromUtf8(std::string(prefix) + "-" + std::to_string(index));
            const auto credentials = storage.LoadDataSourceCredentials(name, false);
            ASSERT_TRUE(credentials) << name.toUtf8();
            EXPECT_EQ(credentials->GetPassword().Get(), name + u"-secret");
        }
    }
    // The login from SetUp must also have outlived the 80 writes.
    EXPECT_TRUE(storage.LoadClientLoginInformation());
}

} // namespace
