#include "sync/startup/TStartup.h"

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CorICU.h"
#include "platform/corcore/CorvaneRepository.h"
#include "platform/corcore/FaultReporting.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/corcore/TSettings.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/TlsEngine.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/startup/ThreadContextScope.h"

#include <QSslCipher>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace VizoRuze;
namespace fs = std::filesystem;

TEST(ProcessInit, DefaultConverterIsFixedOnlyWhenAscii)
{
    // The default converter name belongs to the whole process, so it is kept here and put back at
    // the end for the tests that follow.
    const std::string original = t_ucnv_getDefaultName();
    t_ucnv_setDefaultName("US-ASCII");
    TStartup::FixDefaultConverter();
    EXPECT_EQ(t_ucnv_getDefaultName(), "UTF-8");
    // A name other than US-ASCII has to survive the call. Only the plain ASCII default is replaced
    // by UTF-8.
    t_ucnv_setDefaultName("ISO-8859-1");
    TStartup::FixDefaultConverter();
    EXPECT_EQ(t_ucnv_getDefaultName(), "ISO-8859-1");
    t_ucnv_setDefaultName(original);
}

// Gives the tests four features of known maturity and a settings file in a temporary folder, so
// that a user's own settings cannot decide which flags come on. Flags, options and settings are
// process-wide, which is why Reset runs again before each row of the table test.
class ProcessInitFeatureFlags : public ::testing::Test
{
protected:
    // Features of the test with their maturities: A done, B feedback, C preliminary, D none.
    static constexpr FeatureId kA = 9001, kB = 9002, kC = 9003, kD = 9004;

    void SetUp() override
    {
        // The redirection has to come before Reset, because Reset writes three settings. In the
        // other order those writes would land in whatever settings file was in use before.
        TSettings::SetFileForTesting(TPath(m_folder.StdPath() / "settings.ini"));
        Reset();
    }
    void TearDown() override
    {
        FeatureFlags::GetMutable().ResetForTesting();
        Features::Get().ResetForTesting();
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        // Reset does not touch this switch, so it is cleared here after the test that turns it on.
        AppConfig::GetInstance().SetVuvirExtractQueryingEnabled(false);
        // An empty path ends the redirection and brings back the regular settings file.
        TSettings::SetFileForTesting(TPath());
    }
    void Reset()
    {
        FeatureFlags &flags = FeatureFlags::GetMutable();
        flags.ResetForTesting();
        // The last argument is the maturity that the names in FeatureMaturitiesToEnable select:
        // Done picks 3, Feedback 2 and Preliminary 1. Feature D has 0, which none of these names
        // selects, so it comes on only through the on list or the Override option.
        flags.RegisterFeature(kA, TString(u"A"), 3);
        flags.RegisterFeature(kB, TString(u"B"), 2);
        flags.RegisterFeature(kC, TString(u"C"), 1);
        flags.RegisterFeature(kD, TString(u"D"), 0);
        Features::Get().ResetForTesting();
        // The three settings live in the file, not in the flags, so resetting the flags alone
        // would let one row's lists leak into the next.
        for (const char16_t *key : {u"FeatureMaturitiesToEnable", u"FeatureOverrideOn", u"FeatureOverrideOff"})
            TSettings::SetString(7, TString(key), TString());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    }

    CorTest::TempDir m_folder;
};

// Later sources win over earlier ones: maturities, then the on list, then the off list, then the
// Override option. For example, Done,Feedback turns on A and B, the on list adds D, and the off
// list A,D takes both of those away again, which leaves B alone.
TEST_F(ProcessInitFeatureFlags, SettingsAndOverrideApplyInTheirPrecedence)
{
    struct Case
    {
        const char *name;
        const char16_t *maturities;
        const char16_t *onList;
        const char16_t *offList;
        const char16_t *override; // null: no "Override" option
        // False leaves the three settings out but still applies the Override option. In the last
        // row Done and D therefore have no effect, while C from the option is on.
        bool applySettings;
        std::set<FeatureId> on;
    };
    // Override items are separated by commas and their parts by colons. A name alone turns its
    // feature on, and with two parts the second decides: 1, on and yes turn it on, while off, 0
    // and the wrongly cased On do not. The three parts of A:on:x still turn A on. Unknown names
    // and empty items are passed over without ending the list.
    const Case cases[] = {
        {"nothing set", u"", u"", u"", nullptr, true, {}},
        {"override items", u"", u"", u"", u"A,B:off,C:yes", true, {kA, kC}},
        {"three parts turn on", u"", u"", u"", u"A:on:x", true, {kA}},
        {"second part is exact", u"", u"", u"", u"A:On,B:1,C:0,D:yes", true, {kB, kD}},
        {"unknown names are skipped", u"", u"", u"", u"Nope,B,:on", true, {kB}},
        {"name alone and empty items", u"", u"", u"", u",A,,", true, {kA}},
        {"maturity done and a bogus name", u"Done,Bogus", u"", u"", nullptr, true, {kA}},
        {"maturity names are exact", u"done,Feedback", u"", u"", nullptr, true, {kB}},
        {"all maturities", u"Done,Feedback,Preliminary", u"", u"", nullptr, true, {kA, kB, kC}},
        {"on list adds", u"Done", u"D", u"", nullptr, true, {kA, kD}},
        {"off list beats maturity and on list", u"Done,Feedback", u"D", u"A,D", nullptr, true, {kB}},
        {"override beats the off list", u"Done", u"", u"A", u"A", true, {kA}},
        {"override turns off what settings enabled", u"Done,Feedback", u"", u"", u"A:off", true, {kB}},
        {"settings ignored unless applied", u"Done", u"D", u"", u"C", false, {kC}},
    };
    for (const Case &row : cases) {
        Reset();
        TSettings::SetString(7, TString(u"FeatureMaturitiesToEnable"), TString(row.maturities));
        TSettings::SetString(7, TString(u"FeatureOverrideOn"), TString(row.onList));
        TSettings::SetString(7, TString(u"FeatureOverrideOff"), TString(row.offList));
        // Null and empty text differ here: for null the option map stays as Reset left it, with no
        // Override entry at all.
        if (row.override) {
            AppOptions::Map options;
            options.SetOptionValue(TString(u"Override"), TString(row.override));
            AppConfig::GetInstance().SetAppOptions(options);
        }
        TStartup::ApplyFeatureFlags(row.applySettings);
        // The features that are on are gathered into a set, so that one comparison catches both a
        // missing flag and one that should have stayed off.
        std::set<FeatureId> on;
        for (const FeatureId id : {kA, kB, kC, kD}) {
            if (FeatureFlags::Get().IsOn(id))
                on.insert(id);
        }
        EXPECT_EQ(on, row.on) << row.name;
    }
}

TEST_F(ProcessInitFeatureFlags, RuntimeOptionAndExtractQuerying)
{
    // This first run, made without options, shows that neither switch is on by itself, so the
    // results further down must come from the options.
    TStartup::ApplyFeatureFlags(true);
    EXPECT_FALSE(Features::Get().IsEnabled(TString(u"Runtime")));
    EXPECT_FALSE(AppConfig::GetInstance().IsVuvirExtractQueryingEnabled());

    AppOptions::Map options;
    options.SetOptionValue(TString(u"Runtime"), TString());
    // VuvirExtractQuerying is not among the features Reset registers. As an Override item it sets
    // the switch in AppConfig instead, which is where the result is read.
    options.SetOptionValue(TString(u"Override"), TString(u"VuvirExtractQuerying"));
    AppConfig::GetInstance().SetAppOptions(options);
    // Passing false leaves the settings out, so both switches are shown to depend on the options
    // alone.
    TStartup::ApplyFeatureFlags(false);
    EXPECT_TRUE(Features::Get().IsEnabled(TString(u"Runtime")));
    EXPECT_TRUE(AppConfig::GetInstance().IsVuvirExtractQueryingEnabled());
}

TEST(ProcessInitOpenSSL, Rc4CiphersAreRemovedInAnyCase)
{
    // RC4-SHA, ECDHE-rc4-MD5 and ARC4x all contain the letters rc4 in some case and are dropped,
    // wherever in the name they stand. RC-4 stays because the hyphen breaks the sequence. The
    // first name is listed twice to show that the remaining names keep their order and their
    // duplicates.
    const std::vector<TString> names = {TString(u"ECDHE-RSA-AES128-GCM-SHA256"), TString(u"RC4-SHA"),
        TString(u"TLS_AES_256_GCM_SHA384"), TString(u"ECDHE-rc4-MD5"), TString(u"ARC4x"), TString(u"RC-4"),
        TString(u"ECDHE-RSA-AES128-GCM-SHA256")};
    EXPECT_EQ(TStartup::WithoutRc4Ciphers(names),
        (std::vector<TString>{TString(u"ECDHE-RSA-AES128-GCM-SHA256"), TString(u"TLS_AES_256_GCM_SHA384"),
            TString(u"RC-4"), TString(u"ECDHE-RSA-AES128-GCM-SHA256")}));
    EXPECT_TRUE(TStartup::WithoutRc4Ciphers({}).empty());
}

// Runs StartOpenSSL with an empty call log, default flags and captured log lines, so that the
// engine request and its messages can be told apart from those of other tests.
class ProcessInitOpenSSLStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandInCallLog::Reset();
        FeatureFlags::GetMutable().ResetForTesting();
    }
    void TearDown() override
    {
        FeatureFlags::GetMutable().ResetForTesting();
        AppConfig::GetInstance().SetIsServer(false);
        StandInCallLog::Reset();
    }

    CorTest::LogCapture m_log;
    // The variable starts out unset. A value found after StartOpenSSL was therefore put there by
    // that call, and a null one shows that it was left alone.
    CorTest::ScopedEnv m_engines{"OPENSSL_ENGINES", nullptr};
};

TEST_F(ProcessInitOpenSSLStart, CapiEngineIsAskedForAndItsAbsenceIsAWarning)
{
    // The engine is asked for only when this flag is on and the process is not a server. The next
    // test takes away one of the two conditions at a time.
    FeatureFlags::GetMutable().Enable(FeatureIds::kOpenSslCapiEngine);
    TStartup::StartOpenSSL();
    EXPECT_EQ(TlsEngine::GetDefaultSslEngine(), TString(u"capi"));
    const std::string folder = ExecutablePath().Utf8();
    // Has to be an ASSERT, since building a std::string from a null pointer on the next line would
    // be undefined.
    ASSERT_NE(std::getenv("OPENSSL_ENGINES"), nullptr);
    EXPECT_EQ(std::string(std::getenv("OPENSSL_ENGINES")), folder);
    const std::vector<std::string> infos = m_log.Lines("info");
    // The path line is searched for among the info lines, so others may stand beside it. The
    // warnings are compared as a whole list, so a second warning would fail the test.
    EXPECT_NE(std::find(infos.begin(), infos.end(), "TStartup::StartOpenSSL: path is " + folder), infos.end());
    EXPECT_EQ(m_log.Lines("warn"), (std::vector<std::string>{"TStartup::StartOpenSSL: failed to load engine."}));

    // Checks the result of the cipher filter where it takes effect, in the default configuration
    // that new Qt TLS connections start from.
    for (const QSslCipher &cipher : QSslConfiguration::defaultConfiguration().ciphers())
        EXPECT_FALSE(cipher.name().contains(QStringLiteral("RC4"), Qt::CaseInsensitive)) << cipher.name().toStdString();
}

TEST_F(ProcessInitOpenSSLStart, ServerProcessAndFlagOffLeaveTheEngineAlone)
{
    // First a server process with the flag on, then a client process with the flag off. The log is
    // checked once after both runs, so an engine call from either of them fails the test.
    AppConfig::GetInstance().SetIsServer(true);
    FeatureFlags::GetMutable().Enable(FeatureIds::kOpenSslCapiEngine);
    TStartup::StartOpenSSL();
    AppConfig::GetInstance().SetIsServer(false);
    FeatureFlags::GetMutable().ResetForTesting();
    TStartup::StartOpenSSL();
    EXPECT_TRUE(StandInCallLog::GetCalls().empty());
    EXPECT_EQ(std::getenv("OPENSSL_ENGINES"), nullptr);
    EXPECT_TRUE(m_log.Lines("warn").empty());
}

// Initialises fault reporting twice without destroying it in between. The second call replaces the
// active options, and the flag for prompting the user is read at each call and not remembered from
// the first.
TEST(ProcessInitFaultReporting, OptionsCarryTheNameTheLogFolderAndTheLogCopier)
{
    StandInCallLog::Reset();
    FeatureFlags::GetMutable().ResetForTesting();
    TStartup::InitializeFaultReporting(TString(u"CorSyncClient-error"));
    std::optional<FaultReporting::Options> options = FaultReporting::GetActiveOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->reportName, TString(u"CorSyncClient-error"));
    EXPECT_EQ(options->logFolder, AppConfig::GetInstance().LogGetDefaultDir());
    EXPECT_FALSE(options->promptUser);
    EXPECT_EQ(options->firstNumber, 0);
    EXPECT_EQ(options->secondNumber, 1);
    ASSERT_TRUE(options->copyLogs);
    // The copier is a callback that setup only stores. Running it by hand is what puts
    // ExternalProtocol::CopyServerProcessLogs between the two setup entries in the expected call
    // list.
    options->copyLogs(TString(u"/tmp/report"));

    FeatureFlags::GetMutable().Enable(FeatureIds::kFaultReportingPrompt);
    // Without a name the report falls back to corvane-error.
    TStartup::InitializeFaultReporting(TString());
    options = FaultReporting::GetActiveOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->reportName, TString(u"corvane-error"));
    EXPECT_TRUE(options->promptUser);
    // Destroying drops the active options, so a later query finds none.
    FaultReporting::DestroyFaultReporting();
    EXPECT_FALSE(FaultReporting::GetActiveOptions());
    EXPECT_EQ(StandInCallLog::GetCalls(),
        (std::vector<std::string>{"SetupFaultReporting", "ExternalProtocol::CopyServerProcessLogs",
            "SetupFaultReporting", "DestroyFaultReporting"}));
    FeatureFlags::GetMutable().ResetForTesting();
    StandInCallLog::Reset();
}

TEST(ProcessInitGeocoding, TwoNamespacesAreFetchedAndAFailureReachesTheCaller)
{
    StandInCallLog::Reset();
    TStartup::CacheGeocodingNamespaces();
    EXPECT_EQ(StandInCallLog::GetCalls(),
        (std::vector<std::string>{"GeocodingUtils::GetGeocodingNamespace", "GeocodingUtils::GetGeocodingNamespace"}));
    // The planned failure shows that an exception from the lookup is passed on to the caller. This
    // step differs from the missing TLS engine, which only leads to a warning.
    StandInCallLog::SetFailure("GeocodingUtils::GetGeocodingNamespace", StandInCallLog::Failure::Throw);
    EXPECT_THROW(TStartup::CacheGeocodingNamespaces(), CorvaneException);
    StandInCallLog::Reset();
}

TEST(ProcessInitSessionContext, SessionGetsItsItems)
{
    // The session context belongs to a thread, so the test uses a thread of its own and leaves the
    // contexts of the test runner's thread alone.
    std::thread([] {
        ThreadContextScope scope;
        FeatureFlags::GetMutable().Enable(FeatureIds::kLazyConnections);

        // Not a desktop process and second false: lazy connections are left as they are.
        TStartup::InitializeSessionContext(false, false);
        const SessionContext &session = SessionContext::Get();
        EXPECT_EQ(session.GetLanguage().GetISOString(), LanguageCode::GetUILanguageCode().GetISOString());
        ASSERT_NE(session.GetPreferences(), nullptr);
        EXPECT_FALSE(session.GetPreferences()->IsReadOnly());
        EXPECT_NE(session.GetShapeManager(), nullptr);
        EXPECT_NE(session.GetApplicationStylesheet(), nullptr);
        EXPECT_FALSE(session.IsLazyConnectionsEnabled());

        // The same session is initialised again with both arguments true. Preferences become
        // read-only, and lazy connections follow the flag that was already on during the first
        // call, when they stayed off.
        TStartup::InitializeSessionContext(true, true);
        EXPECT_TRUE(SessionContext::Get().GetPreferences()->IsReadOnly());
        EXPECT_TRUE(SessionContext::Get().IsLazyConnectionsEnabled());
        FeatureFlags::GetMutable().ResetForTesting();
    }).join();
}

// Points the home and configuration folders, the settings file and the install root into one
// temporary folder, so that InitializeRepository creates its folders there and not in the
// documents of whoever runs the tests.
class ProcessInitRepository : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSettings::SetFileForTesting(TPath(m_folder.StdPath() / "settings.ini"));
        AppConfig::GetInstance().SetInstallRootDir(TPath(m_folder.StdPath() / "install"));
        // With no earlier repository and no recent files folder, a first call has nothing to move.
        // The test for moved repositories sets both itself.
        AppConfig::GetInstance().SetUserRepositoryDir(TPath());
        RecentFileList::SetFolder(TPath());
    }
    void TearDown() override
    {
        TSettings::SetFileForTesting(TPath());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath());
        RecentFileList::SetFolder(TPath());
    }

    // Only builds the path and does not create the folder, so the tests can check that start-up
    // makes it, or put a plain file in its place.
    fs::path Documents() const { return m_folder.StdPath() / "Documents"; }

    CorTest::LogCapture m_log;
    // Must stay declared before the two environment members, because their initialisers read its
    // path and members are initialised in the order of declaration.
    CorTest::TempDir m_folder;
    CorTest::ScopedEnv m_home{"HOME", m_folder.StdPath().c_str()};
    CorTest::ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_folder.StdPath() / "config").c_str()};
};

TEST_F(ProcessInitRepository, DefaultRepositoryLiesInTheDocumentsFolder)
{
    // The content of install/defaults is the template for a new repository, so Samples/a.txt has
    // to turn up under the same relative path in the user's repository.
    fs::create_directories(m_folder.StdPath() / "install" / "defaults" / "Samples");
    CorTest::WriteFile(m_folder.StdPath() / "install" / "defaults" / "Samples" / "a.txt", "sample");
    TStartup::InitializeRepository();

    const fs::path repository = Documents() / "My Corvane Repository";
    EXPECT_EQ(AppConfig::GetInstance().GetUserRepositoryDir(), TPath(repository));
    EXPECT_TRUE(fs::is_directory(repository));
    EXPECT_EQ(CorTest::ReadFile(repository / "Samples" / "a.txt"), "sample");
    const TString language = AppConfig::GetInstance().GetRepositoryLanguage();
    EXPECT_FALSE(language.empty());
    // The language chosen on the first run is also written to the settings, where later runs find
    // it and keep it.
    EXPECT_EQ(TSettings::GetString(30, TString(u"RepositoryLanguage")), language);
    const std::vector<std::string> infos = m_log.Lines("info");
    EXPECT_NE(std::find(infos.begin(), infos.end(), "User documents directory created: " + Documents().string()),
        infos.end());
}

TEST_F(ProcessInitRepository, RootOptionThenSettingChooseTheRepository)
{
    // With only the setting present, the setting wins over the default place in the documents
    // folder. It stays in the file for the second half, where the Root option has to beat it.
    TSettings::SetString(9, TString(u"Repository"), TString::fromUtf8((m_folder.StdPath() / "fromSetting").string()));
    TStartup::InitializeRepository();
    EXPECT_EQ(AppConfig::GetInstance().GetUserRepositoryDir(), TPath(m_folder.StdPath() / "fromSetting"));

    AppOptions::Map options;
    options.SetOptionValue(TString(u"Root"), TString::fromUtf8((m_folder.StdPath() / "fromOption").string()));
    AppConfig::GetInstance().SetAppOptions(options);
    TStartup::InitializeRepository();
    EXPECT_EQ(AppConfig::GetInstance().GetUserRepositoryDir(), TPath(m_folder.StdPath() / "fromOption"));
    EXPECT_TRUE(fs::is_directory(m_folder.StdPath() / "fromOption"));
}

TEST_F(ProcessInitRepository, MovedRepositoryTakesTheRecentFilesAlongOnlyFromInside)
{
    // This folder is never created. Whether the recent files move along is decided by comparing
    // paths: old/Recent Files lies inside the old repository and follows to the new root, while
    // elsewhere lies outside and stays.
    const fs::path old = m_folder.StdPath() / "old";
    AppConfig::GetInstance().SetUserRepositoryDir(TPath(old));
    RecentFileList::SetFolder(TPath(old / "Recent Files"));
    TStartup::InitializeRepository();
    const TPath root = AppConfig::GetInstance().GetUserRepositoryDir();
    EXPECT_EQ(RecentFileList::GetFolder(), root / TPath(u"Recent Files"));

    // The first call replaced the user repository with the new one, so the old location has to be
    // set again before the second case.
    AppConfig::GetInstance().SetUserRepositoryDir(TPath(old));
    RecentFileList::SetFolder(TPath(m_folder.StdPath() / "elsewhere"));
    TStartup::InitializeRepository();
    EXPECT_EQ(RecentFileList::GetFolder(), TPath(m_folder.StdPath() / "elsewhere"));
}

TEST_F(ProcessInitRepository, MissingDocumentsFolderIsAWarningAndNeverAFailure)
{
    // A file where the documents folder should be: it can be neither found nor created.
    CorTest::WriteFile(Documents(), "not a folder");
    TPath folder;
    TString language;
    // The result is false, yet the language is still filled in with the closest supported one, so
    // a caller can go on without a documents folder.
    EXPECT_FALSE(TStartup::GetUserDocumentsAndLanguage(folder, language));
    EXPECT_EQ(language, LanguageCode::GetClosestSupportedLanguageCode(1024).GetISOString());
    // The text <unset> is the fallback passed to the query. Getting it back proves that nothing
    // was stored for the language in this failing case.
    EXPECT_EQ(TSettings::GetString(30, TString(u"RepositoryLanguage"), TString(u"<unset>")), TString(u"<unset>"));
    EXPECT_EQ(m_log.Lines("warn"), (std::vector<std::string>{"Could not find user's documents directory."}));
    EXPECT_NO_THROW(TStartup::InitializeRepository());
}

TEST_F(ProcessInitRepository, StoredLanguageIsKept)
{
    TSettings::SetString(30, TString(u"RepositoryLanguage"), TString(u"de_DE"));
    TPath folder;
    TString language;
    // The stored de_DE takes the place of detection, and the folder is filled in by the same call.
    EXPECT_TRUE(TStartup::GetUserDocumentsAndLanguage(folder, language));
    EXPECT_EQ(language, TString(u"de_DE"));
    EXPECT_EQ(folder, TPath(Documents()));
}

TEST(ProcessInitDirectories, EnsureDirectory)
{
    CorTest::TempDir folder;
    // Covers the four outcomes: an empty path fails, an existing folder succeeds, one missing
    // level is created, and two missing levels fail because the parent is not created along the
    // way.
    EXPECT_FALSE(TStartup::EnsureDirectory(TPath()));
    EXPECT_TRUE(TStartup::EnsureDirectory(folder.Path()));
    EXPECT_TRUE(TStartup::EnsureDirectory(TPath(folder.StdPath() / "new")));
    EXPECT_TRUE(fs::is_directory(folder.StdPath() / "new"));
    EXPECT_FALSE(TStartup::EnsureDirectory(TPath(folder.StdPath() / "missing" / "parent")));
}

// Both functions reach the platform exactly once and in this order, with no other logged routine
// between them.
TEST(ProcessInitStaticRepository, CallsThePlatform)
{
    StandInCallLog::Reset();
    TStartup::InitializeStaticRepository();
    TStartup::DeinitializeStaticRepository();
    EXPECT_EQ(StandInCallLog::GetCalls(),
        (std::vector<std::string>{"InitializeStaticRepository", "DeinitializeStaticRepository"}));
    StandInCallLog::Reset();
}

} // namespace
