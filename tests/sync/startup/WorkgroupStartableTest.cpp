#include "sync/startup/WorkgroupStartable.h"

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"

#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/corcore/TSettings.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/cordata/LogCommandObserver.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordoc/ExtSvcConfig.h"
#include "platform/cormixins/ConnectorEnvironments.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/DataSyncException.h"
#include "sync/startup/AppConfigStartable.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;
using Calls = std::vector<std::string>;

// The tray program's start-up component as far as the hooks go: they enter the call log, so that
// their place in the order shows.
class HookedStartable : public WorkgroupStartable
{
public:
    ~HookedStartable() override = default;
    void OnProcessInitialized() override { StandInCallLog::Enter("OnProcessInitialized"); }
    void OnProcessUninitializing() override { StandInCallLog::Enter("OnProcessUninitializing"); }
};

// The complete order of a successful start. The failure test also compares prefixes of this list,
// so a new step must be entered at the place where Start runs it.
const Calls kStartCalls = {"InitializeAssertHooks", "InitializeStaticRepository", "MetricsManager::Disable",
    "InitResourceRegistrationCache", "InitializeTBB", "OnProcessInitialized", "SetupEssbaseEnvironment",
    "SetupOracleEnvironment", "SetupFirebirdEnvironment", "SetupAutomaticDataModeler", "SetupDataEngineEnvironment",
    "SetupExternalProtocolEnvironment", "SetupVuvirEnvironment", "SetupTestV1MetadataRewriter",
    "SetupVerticaEnvironment", "RegisterDesktopDataSources", "ExternalProtocol::Initialize"};
// The hook comes first, while the platform is still up. After it the worker threads, the static
// repository and the assert hooks go in the reverse of their start order. The environment setups
// have no counterpart here.
const Calls kStopCalls = {
    "OnProcessUninitializing", "DeinitializeTBB", "DeinitializeStaticRepository", "DeinitializeAssertHooks"};

// Supplies the application object that Start insists on, and a startable whose hooks are logged.
// Its TearDown also cleans up after a start that failed half way, which lets the failure test call
// it between rows.
class StartableWorkgroup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandInCallLog::Reset();
        FeatureFlags::GetMutable().ResetForTesting();
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override
    {
        // Taken off first, because an observer set by a test refers to locals of that test, which
        // no longer exist at this point.
        StandInCallLog::SetEnterObserverForTesting(nullptr);
        // A start that failed after the process was set up leaves its platform state behind.
        if (ThreadContext::HasThreadContext()) {
            // Comes before Stop so that a failure planned for the test does not strike the
            // clean-up as well.
            StandInCallLog::Reset();
            try {
                m_startable.Stop();
            } catch (const DataSyncException &) { }
        }
        // The application object goes only after Stop, so the startable has it for its whole run.
        m_application.reset();
        StandInCallLog::Reset();
        FeatureFlags::GetMutable().ResetForTesting();
    }

    // Count must not be larger than the size of calls, since the end iterator is computed without
    // a check.
    static Calls Prefix(const Calls &calls, size_t count) { return Calls(calls.begin(), calls.begin() + count); }

    CorTest::LogCapture m_log;
    // QCoreApplication keeps a reference to the argument count and uses the argument array for as
    // long as it lives. Both are therefore members, declared before the application so that they
    // are destroyed after it.
    int m_argc = 1;
    char m_name[16] = "startable-test";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
    HookedStartable m_startable;
};

TEST_F(StartableWorkgroup, StartAndStopCallThePlatformInOrder)
{
    // The count covers the whole process and keeps growing from test to test, so only the
    // difference made by this start can be checked.
    const int registrationsBefore = RegisterProDataServer::GetRegistrationCount();
    m_startable.Start();
    EXPECT_EQ(StandInCallLog::GetCalls(), kStartCalls);

    // The program's connectors joined the platform registration, once.
    EXPECT_NE(RegisterDataSources::extraDataSources.load(), nullptr);
    EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), registrationsBefore + 1);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Corvane Online sync client 10.2"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Corvane"));
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    // The SAML option is on by default.
    EXPECT_TRUE(FeatureFlags::Get().IsOn(FeatureIds::kOnlineTokenSignIn));
    // The calling thread has its platform contexts, progress and cancel.
    ASSERT_TRUE(ThreadContext::HasThreadContext());
    EXPECT_TRUE(ThreadContext::Get().HasSessionContext());
    EXPECT_NE(ProcessContext::Get().GetExtSvcConfig(), nullptr);
    EXPECT_NE(CancelMgr::GetCancelEvent(), nullptr);
    EXPECT_EQ(GetEssbaseEnvironmentFolder().String(), TString::fromQString(QCoreApplication::applicationDirPath()));

    // Cleared so that the stop sequence can be compared on its own.
    StandInCallLog::Reset();
    m_startable.Stop();
    EXPECT_EQ(StandInCallLog::GetCalls(), kStopCalls);
    EXPECT_FALSE(ThreadContext::HasThreadContext());
}

// The stand-in routines alone do not show where the steps between them run: each entry also
// records what was set up by then (the thread's contexts with the command-log observer on the
// session, the cancel event, the external service configuration, the program's connectors).
TEST_F(StartableWorkgroup, StartSetsUpThePlatformInItsWholeOrder)
{
    const int registrationsBefore = RegisterProDataServer::GetRegistrationCount();
    Calls timeline;
    // Called from inside each routine's entry while Start is still running, so an entry describes
    // the state at that moment. For example, InitializeTBB is recorded with contexts and command
    // log but without the cancel event, which is set up after it.
    StandInCallLog::SetEnterObserverForTesting([&](const std::string &routine) {
        std::string entry = routine;
        if (ThreadContext::HasThreadContext()) {
            entry += " +contexts";
            if (SessionContext::HasSessionContext() &&
                SessionContext::Get().GetObservable().HasObserver(LogCommandObserver::Singleton::Instance().get()))
                entry += " +command-log";
            if (ProcessContext::Get().GetExtSvcConfig())
                entry += " +ext-svc-config";
        }
        if (CancelMgr::GetCancelEvent())
            entry += " +cancel";
        if (RegisterProDataServer::GetRegistrationCount() > registrationsBefore)
            entry += " +connectors";
        timeline.push_back(entry);
    });
    m_startable.Start();
    StandInCallLog::SetEnterObserverForTesting(nullptr);

    // The suffixes must be written in the order in which the observer appends them, since entries
    // are compared as plain text.
    const std::string ready = " +contexts +command-log +cancel";
    const std::string configured = " +contexts +command-log +ext-svc-config +cancel";
    // Read downwards, the suffixes place the unlogged steps: contexts come before InitializeTBB,
    // the cancel event before the hook, and the service configuration between the hook and the
    // Essbase setup. The connectors are registered after RegisterDesktopDataSources has made its
    // entry, so they first show at ExternalProtocol::Initialize.
    const Calls expected = {"InitializeAssertHooks", "InitializeStaticRepository", "MetricsManager::Disable",
        "InitResourceRegistrationCache", "InitializeTBB +contexts +command-log", "OnProcessInitialized" + ready,
        "SetupEssbaseEnvironment" + configured, "SetupOracleEnvironment" + configured,
        "SetupFirebirdEnvironment" + configured, "SetupAutomaticDataModeler" + configured,
        "SetupDataEngineEnvironment" + configured, "SetupExternalProtocolEnvironment" + configured,
        "SetupVuvirEnvironment" + configured, "SetupTestV1MetadataRewriter" + configured,
        "SetupVerticaEnvironment" + configured, "RegisterDesktopDataSources" + configured,
        "ExternalProtocol::Initialize" + configured + " +connectors"};
    EXPECT_EQ(timeline, expected);
}

TEST_F(StartableWorkgroup, SignInFeatureStaysOffWithoutSamlAndToken)
{
    AppOptions::Map options;
    // The default start turns the sign-in feature on, so the options have to say false explicitly.
    // Leaving them out would not turn it off.
    options.SetOptionValue(TString(u"SAML"), TString(u"false"));
    options.SetOptionValue(TString(u"TOKEN"), TString(u"false"));
    AppConfig::GetInstance().SetAppOptions(options);
    m_startable.Start();
    EXPECT_FALSE(FeatureFlags::Get().IsOn(FeatureIds::kOnlineTokenSignIn));
    AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
}

TEST_F(StartableWorkgroup, StaticRepositoryOwnedElsewhereIsLeftAlone)
{
    // With true, the log shows neither the static repository nor the metrics call. The startable
    // remembers this, since UninitializeProcess takes no argument and still leaves the repository
    // out.
    m_startable.InitializeProcess(true);
    Calls calls = StandInCallLog::GetCalls();
    EXPECT_EQ(calls, (Calls{"InitializeAssertHooks", "InitResourceRegistrationCache", "InitializeTBB"}));
    StandInCallLog::Reset();
    m_startable.UninitializeProcess();
    EXPECT_EQ(StandInCallLog::GetCalls(), (Calls{"DeinitializeTBB", "DeinitializeAssertHooks"}));
}

TEST_F(StartableWorkgroup, WithoutTheQtApplicationNothingIsTouched)
{
    // The missing application is noticed before the first platform call. The empty log at the end
    // proves it, so nothing needs to be undone.
    m_application.reset();
    try {
        m_startable.Start();
        // Reached only if Start returns. Without this line a start that wrongly succeeded would
        // skip the checks in the handler and pass.
        ADD_FAILURE() << "started without an application object";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 13u);
        EXPECT_EQ(exception.GetMessage(), TString(u"The QCore application object can not be null."));
    }
    EXPECT_TRUE(StandInCallLog::GetCalls().empty());
}

TEST_F(StartableWorkgroup, PlatformFailuresRaiseTheirCodesAndEndTheStart)
{
    using Failure = StandInCallLog::Failure;
    // Callback reports its text through the error callback, ReturnFalse gives only a false result,
    // and Throw raises an exception with the text. The first two lead to a message naming the
    // environment, with the text added when there is one, while a thrown failure is wrapped in the
    // general message for the component.
    struct Case
    {
        const char *routine;
        Failure failure;
        const char16_t *failureText;
        const char16_t *message;
        // True where the platform threw: the original exception must then be kept inside the new
        // one. A failure reported by result or callback has no exception to keep.
        bool inner;
    };
    const Case cases[] = {
        {"SetupEssbaseEnvironment", Failure::Callback, u"no client library",
            u"Failed to setup the Essbase environment due to the following error: no client library", false},
        {"SetupEssbaseEnvironment", Failure::ReturnFalse, u"", u"Failed to setup the Essbase environment.", false},
        {"SetupOracleEnvironment", Failure::ReturnFalse, u"", u"Failed to setup the Oracle environment.", false},
        {"SetupFirebirdEnvironment", Failure::ReturnFalse, u"", u"Failed to setup the Firebird environment.", false},
        {"InitializeStaticRepository", Failure::Throw, u"repository gone",
            u"Failed to initialize the Workgroup component due to the following error: repository gone", true},
        {"SetupAutomaticDataModeler", Failure::Throw, u"modeler broke",
            u"Failed to initialize the Workgroup component due to the following error: modeler broke", true},
        {"RegisterDesktopDataSources", Failure::Throw, u"registry full",
            u"Failed to initialize the Workgroup component due to the following error: registry full", true},
        {"ExternalProtocol::Initialize", Failure::Throw, u"no protocol",
            u"Failed to initialize the Workgroup component due to the following error: no protocol", true},
    };
    for (const Case &row : cases) {
        // The framework calls these two only once around the whole test. Calling them here stops
        // what the last row had started and gives the next row a new application and an empty log,
        // which matters because one startable serves all rows.
        TearDown();
        SetUp();
        StandInCallLog::SetFailure(row.routine, row.failure, TString(row.failureText));
        try {
            m_startable.Start();
            ADD_FAILURE() << row.routine << " did not fail the start";
        } catch (const DataSyncException &exception) {
            EXPECT_EQ(exception.GetCategory(), 13u) << row.routine;
            EXPECT_EQ(exception.GetMessage(), TString(row.message)) << row.routine;
            EXPECT_EQ(exception.GetInnerException() != nullptr, row.inner) << row.routine;
            if (row.inner) {
                EXPECT_EQ(exception.GetInnerException()->GetMessage(), TString(row.failureText)) << row.routine;
            }
        }
        const Calls calls = StandInCallLog::GetCalls();
        ASSERT_FALSE(calls.empty()) << row.routine;
        // The failing routine has to be the last entry, and the comparison below makes sure that
        // no earlier step was left out. For InitializeStaticRepository the log thus holds just two
        // names, InitializeAssertHooks and its own.
        EXPECT_EQ(calls.back(), row.routine) << "later steps ran after " << row.routine;
        EXPECT_EQ(calls, Prefix(kStartCalls, calls.size())) << row.routine;
    }
}

// A registry that fails while the program's connection classes are entered ends the start as a
// platform failure would; what was entered before it stays.
TEST_F(StartableWorkgroup, ConnectorRegistrationEndedByARegistryFailsTheStartKeepingItsEntries)
{
    const TString openEdge(ProgressOpenEdgeConstants::valueClassAttr);
    // Only the key of one connection class throws, so the registration stops in the middle and not
    // at its beginning. The hook holds a reference to a local and is therefore removed again
    // before the test ends.
    ValidatingConnector::sKeychainAttributeRegistry.SetRegisterHookForTesting([&openEdge](const TString &key) {
        if (key == openEdge)
            throw CorvaneException(TString(u"keychain registry full"));
    });
    try {
        m_startable.Start();
        ADD_FAILURE() << "the start went on past the registry's failure";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 13u);
        EXPECT_EQ(exception.GetMessage(),
            TString(
                u"Failed to initialize the Workgroup component due to the following error: keychain registry full"));
        ASSERT_NE(exception.GetInnerException(), nullptr);
    }
    ValidatingConnector::sKeychainAttributeRegistry.SetRegisterHookForTesting(nullptr);
    // The exception comes out of the registration after that routine has made its entry, so this
    // is the last name and ExternalProtocol::Initialize is not reached.
    EXPECT_EQ(StandInCallLog::GetCalls().back(), "RegisterDesktopDataSources");
    // These checks show how far the registration came: the connection and the protocol of this
    // class were entered before its keychain attributes failed, and SQLLayeredConstants, a later
    // class, was not reached. Nothing is rolled back.
    EXPECT_TRUE(DataConnection::DataConnectionRegistered(openEdge));
    EXPECT_TRUE(Protocol::FindProtocol(openEdge).has_value());
    EXPECT_FALSE(ValidatingConnector::sKeychainAttributeRegistry.Contains(openEdge));
    EXPECT_FALSE(DataConnection::DataConnectionRegistered(TString(SQLLayeredConstants::valueClassAttr)));
}

TEST_F(StartableWorkgroup, VerticaResultIsIgnored)
{
    // Essbase, Oracle and Firebird end the start when they return false. For Vertica the same
    // result changes nothing, and the full list of calls is expected.
    StandInCallLog::SetFailure("SetupVerticaEnvironment", StandInCallLog::Failure::ReturnFalse);
    m_startable.Start();
    EXPECT_EQ(StandInCallLog::GetCalls(), kStartCalls);
}

TEST_F(StartableWorkgroup, StopFailureIsWrapped)
{
    m_startable.Start();
    // Set only after Start has succeeded, so that the failure belongs to the stop alone.
    StandInCallLog::SetFailure("DeinitializeStaticRepository", StandInCallLog::Failure::Throw, TString(u"held open"));
    try {
        m_startable.Stop();
        ADD_FAILURE() << "stop did not fail";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 13u);
        EXPECT_EQ(exception.GetMessage(),
            TString(u"Failed to stop the Workgroup component due to the following error: held open"));
        ASSERT_NE(exception.GetInnerException(), nullptr);
    }
    // The failed stop ended part way. With the planned failure cleared, the process part is taken
    // down directly, without going through the hook in Stop again.
    StandInCallLog::Reset();
    m_startable.UninitializeProcess();
}

// The registrar is shared through a global pointer that platform registrations look at when they
// run. Installing again must name the same object, so that the connectors are not registered twice
// in one run.
TEST(StartableConnectorRegistrar, InstallsOneRegistrarThatEveryRegistrationRuns)
{
    RegisterProDataServer::Install();
    RegisterDataSources *installed = RegisterDataSources::extraDataSources.load();
    ASSERT_NE(installed, nullptr);
    // Every call names the one registrar again, also after something else was named.
    RegisterDataSources::extraDataSources = nullptr;
    RegisterProDataServer::Install();
    EXPECT_EQ(RegisterDataSources::extraDataSources.load(), installed);

    const int before = RegisterProDataServer::GetRegistrationCount();
    // One execution runs the installed registrar once, so two executions raise the count by two.
    RegisterDesktopDataSources().Execute();
    RegisterDesktopDataSources().Execute();
    EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), before + 2);
    // The registrar's own run registers none of its connection classes: it is no extra of itself.
    installed->Execute();
    EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), before + 2);
    StandInCallLog::Reset();
}

// AppConfigStartable configures the process only once, and that memory is static. It is reset
// before and after each test, or the outcome would depend on which test ran first.
class StartableAppConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConfigStartable::ResetForTesting();
        TSettings::SetFileForTesting(TPath(m_folder.StdPath() / "settings.ini"));
        AppConfig::GetInstance().SetInstallRootDir(TPath(m_folder.StdPath() / "install"));
    }
    void TearDown() override
    {
        TSettings::SetFileForTesting(TPath());
        AppConfigStartable::ResetForTesting();
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath());
    }

    CorTest::TempDir m_folder;
    CorTest::ScopedEnv m_home{"HOME", m_folder.StdPath().c_str()};
    CorTest::ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_folder.StdPath() / "config").c_str()};
};

TEST_F(StartableAppConfig, InitializeAppConfigConfiguresOnce)
{
    AppConfig &config = AppConfig::GetInstance();
    // Leftover options and the interactive mode are set on purpose, so that the first call has
    // something to clear and its effect can be seen.
    AppOptions::Map stale;
    stale.SetOptionValue(TString(u"stale"), TString(u"1"));
    config.SetAppOptions(stale);
    config.SetIsInteractive(true);

    AppConfigStartable::InitializeAppConfig();
    EXPECT_EQ(config.GetBuildType(), 1);
    EXPECT_FALSE(config.IsTestMode());
    EXPECT_TRUE(config.GetUseProxyCredential());
    EXPECT_FALSE(config.IsInteractive());
    EXPECT_TRUE(config.GetAppOptions().empty());
    EXPECT_TRUE(config.GetCorvaneSupportPath().String().endsWith(u"/../../../corvane-support"));

    // Changes one value that the first call had set. It survives the second call, which shows that
    // the configuration did not run again.
    config.SetIsInteractive(true);
    AppConfigStartable::InitializeAppConfig();
    EXPECT_TRUE(config.IsInteractive());
}

TEST_F(StartableAppConfig, StartConfiguresSettingsAndTheRepository)
{
    AppConfigStartable startable;
    // Unlike the test above, this goes through the whole start, which also chooses and creates the
    // user's repository.
    startable.Start();
    // The repository went into the documents folder of this (test) home.
    EXPECT_EQ(AppConfig::GetInstance().GetUserRepositoryDir(),
        TPath(m_folder.StdPath() / "Documents" / "My Corvane Repository"));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.StdPath() / "Documents" / "My Corvane Repository"));
    // The settings live under the organisation, the title and the version.
    TSettings::SetFileForTesting(TPath());
    // Only the end of the path is compared, since the part before it depends on the configuration
    // folder. The redirection has to be lifted first, or the path would name the temporary
    // settings file.
    EXPECT_TRUE(TSettings::GetFilePath().String().endsWith(u"/Corvane/Corvane Desktop 10.2.ini"))
        << TSettings::GetFilePath().Utf8();
    startable.Stop();
}

} // namespace
