/*
 * Checks the installer steps of the sync client by the traces they leave: registry keys, installed
 * and running services, log lines, files and program starts. A test prepares that state through
 * the fixture, calls the shared handler, then reads the state back through the same helpers. The
 * installation file joins the two halves of an upgrade: the step before it stores the running
 * service instances there, and the step after it reads them, starts those that qualify and deletes
 * the file. Elevation, the repository directory and the hub are process-wide, so the fixture sets
 * them for each test and resets them afterwards.
 */
#include "sync/install/InstallationHandler.h"

#include "tests/support/IdleRegistration.h"
#include "tests/sync/hub/CoreApplication.h"
#include "tests/sync/service/ServiceFixture.h"

#include "platform/corcore/AppConfig.h"
#include "platform/os/ProcessApi.h"
#include "sync/config/DataSyncPaths.h"
#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IClientRegistrationHandler.h"
#include "sync/install/InstallationData.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/service/DataSyncSvcController.h"
#include "sync/startup/InstallationPaths.h"
#include "sync/startup/RegistryKey.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace VizoRuze;
using CorTest::ServiceFixture;

const TString kProductKey(u"SOFTWARE\\Corvane\\Corvane Online Sync Client");
// Built from kProductKey, so it must stay below it: objects at namespace scope in one file are
// initialized in the order they are defined. Uninstall removes this key but leaves the product key
// above it.
const TString kVersionKey = kProductKey + u"\\10.2";

// Counts the forced log-outs; fails them with a sync core error when asked.
class RecordingRegistrationHandler : public CorTest::IdleRegistration<IClientRegistrationHandler>
{
public:
    // The count goes up before the throw, so a failed log-out still counts as an attempt; the
    // log-out failure row of the uninstall test expects 1.
    void LogOutAndUnregister() override
    {
        ++logOuts;
        if (failure)
            throw DataSyncException(5, *failure);
    }

    int logOuts = 0;
    // Text of the error to throw; while it is empty the log-out succeeds.
    std::optional<TString> failure;
};

// ServiceFixture is a base and not a member, so it is complete before the members below are built
// and their initializers can already use Root().
class InstallationHandlerTest : public ::testing::Test, protected ServiceFixture
{
protected:
    // The body runs after the member initializers, so m_handler already exists when the
    // application object, the hub, the repository directory and the elevation are set. The handler
    // therefore sees these settings when its methods are called, not while it is constructed.
    InstallationHandlerTest()
    {
        CorTest::CoreApplication();
        ClientAdmin::ResetInstanceForTesting();
        m_hub = ClientAdmin::CreateInstance(nullptr);
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(Root().StdPath() / "repository"));
        Os::SetElevationForTesting(Os::ElevationStandIn{true, true, true});
    }
    // The values reset here outlive the fixture object; without this a later test in the same
    // program would start with this test's elevation, directory and hub.
    ~InstallationHandlerTest() override
    {
        Os::SetElevationForTesting(std::nullopt);
        AppConfig::GetInstance().SetUserRepositoryDir(TPath());
        ClientAdmin::ResetInstanceForTesting();
    }

    // Varies the third flag alone; the first two stay true as in the constructor.
    static void SetElevated(bool elevated) { Os::SetElevationForTesting(Os::ElevationStandIn{true, true, elevated}); }

    static void RegisterAutoStart(const TString &path)
    {
        RegistryKey(Os::HKEY_CURRENT_USER)
            .CreateKey(TString(kAutoStartKey))
            ->SetStringValue(TString(kAutoStartValueName), path);
    }

    // Gives nullopt both for a missing key and for a key without the value, so a test that must
    // tell these apart also asks KeyExists. Both checks come before the read, which then meets an
    // existing key and value.
    static std::optional<TString> RegisteredAutoStart()
    {
        const RegistryKey user(Os::HKEY_CURRENT_USER);
        if (!user.KeyExists(TString(kAutoStartKey)))
            return std::nullopt;
        const std::shared_ptr<RegistryKey> key = user.OpenKey(TString(kAutoStartKey));
        if (!key->ValueExists(TString(kAutoStartValueName)))
            return std::nullopt;
        TString path;
        key->GetStringValue(TString(kAutoStartValueName), path);
        return path;
    }

    static bool MachineKeyExists(const TString &key) { return RegistryKey(Os::HKEY_LOCAL_MACHINE).KeyExists(key); }

    static std::filesystem::path InstallationFile() { return GetInstallationFilePath().StdPath(); }

    // The parent directory is created first because writing a file does not create its
    // directories.
    static void WriteInstallationFile(const std::string &text)
    {
        std::filesystem::create_directories(InstallationFile().parent_path());
        CorTest::WriteFile(InstallationFile(), text);
    }

    // Compares whole lines, so the text must be the complete message and not a part of it.
    bool LogHas(const char *tag, const std::string &text) const
    {
        const std::vector<std::string> lines = Log().Lines(tag);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // The starts of the client program that the shell made.
    std::string ClientStarts() const { return CorTest::ReadFile(m_clientStarts); }

    // Must be declared before m_handler, which is initialized from it. The tests keep this pointer
    // to set the failure and read the count of the object the handler was given.
    std::shared_ptr<RecordingRegistrationHandler> m_registration = std::make_shared<RecordingRegistrationHandler>();
    InstallationHandler m_handler{m_registration};

private:
    std::shared_ptr<ClientAdmin> m_hub;
    // Must be declared before m_starts, which takes its c_str().
    std::filesystem::path m_clientStarts = Root() / "client-starts.txt";
    // The joined path is a temporary that ends with this initializer, so ScopedEnv must have
    // finished with the pointer when its constructor returns.
    CorTest::ScopedEnv m_events{"CORSYNC_EVENT_DIR", (Root().StdPath() / "events").c_str()};
    CorTest::ScopedEnv m_starts{"CORSYNC_TEST_CLIENT_STARTS", m_clientStarts.c_str()};
};

// The registry state before a row's calls. A value needs its key, so value is true only together
// with key.
struct AutoStartState
{
    const char *name;
    bool key;
    bool value;
};

// Takes each starting state through check, disable and enable. Disabling must succeed with nothing
// registered, and enabling must also create a missing key.
TEST_F(InstallationHandlerTest, AutoStartIsRegisteredAndRemovedFromAnyState)
{
    const AutoStartState states[] = {
        {"NoKey", false, false}, {"KeyWithoutValue", true, false}, {"Registered", true, true}};
    for (const AutoStartState &state : states) {
        // The previous row ended with auto start enabled, so the key is removed to give each row
        // its own start. In the first row there may be nothing to delete.
        RegistryKey(Os::HKEY_CURRENT_USER).DeleteKey(TString(kAutoStartKey));
        if (state.key)
            RegistryKey(Os::HKEY_CURRENT_USER).CreateKey(TString(kAutoStartKey));
        if (state.value)
            RegisterAutoStart(TString(u"/elsewhere/CorSyncClient"));

        std::shared_ptr<RegistryKey> key;
        // The registered path is /elsewhere/CorSyncClient, yet the check is expected to be true:
        // it asks whether the value exists, not which program it names.
        EXPECT_EQ(m_handler.IsAutoStartEnabled(key, false), state.value) << state.name;
        ASSERT_NO_THROW(m_handler.DisableAutoStart()) << state.name;
        EXPECT_EQ(RegisteredAutoStart(), std::nullopt) << state.name;
        // Disabling removes the value and leaves the key as it was: an existing key stays, and a
        // missing one is not created.
        EXPECT_EQ(RegistryKey(Os::HKEY_CURRENT_USER).KeyExists(TString(kAutoStartKey)), state.key) << state.name;

        m_handler.EnableAutoStart();
        EXPECT_EQ(RegisteredAutoStart(), GetClientExecutablePath().String()) << state.name;
        EXPECT_TRUE(m_handler.IsAutoStartEnabled(key, false)) << state.name;
        // The check hands the opened key back through its first argument; the assertion stops the
        // test before a null pointer is used.
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->ValueExists(TString(kAutoStartValueName)));
    }
}

// Walks through the two reasons for auto start being off, first no key, then a key without the
// value. The second argument decides whether the reason is logged.
TEST_F(InstallationHandlerTest, AutoStartCheckSaysWhyItIsOff)
{
    std::shared_ptr<RegistryKey> key;
    EXPECT_FALSE(m_handler.IsAutoStartEnabled(key, true));
    EXPECT_TRUE(LogHas("info",
        "Auto start is disabled because the registry key: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run does not "
        "exist."));
    RegistryKey(Os::HKEY_CURRENT_USER).CreateKey(TString(kAutoStartKey));
    EXPECT_FALSE(m_handler.IsAutoStartEnabled(key, true));
    EXPECT_TRUE(LogHas(
        "info", "Auto start is disabled because the registry key value: Corvane Online Sync Client does not exist."));
    // The state is the same as in the call before, so an unchanged line count shows that false
    // keeps the check silent.
    const size_t lines = Log().Lines("info").size();
    EXPECT_FALSE(m_handler.IsAutoStartEnabled(key, false));
    EXPECT_EQ(Log().Lines("info").size(), lines);
}

TEST_F(InstallationHandlerTest, InstallNeedsElevationThenWritesTheKeysAndRepointsTheInstances)
{
    const TString instance = InstanceName(u"user1");
    InstallInstance(instance);
    ChangeServicePathName(instance, TString(u"\"/old/CorSyncSvc\""));

    SetElevated(false);
    // The refusal must come before any change: the product key is still missing and the instance
    // keeps its old path afterwards.
    try {
        m_handler.Install();
        ADD_FAILURE() << "installed without elevation";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 0u);
        EXPECT_EQ(exception.GetMessage(), TString(u"Corvane Online sync client must be elevated."));
    }
    EXPECT_FALSE(MachineKeyExists(kProductKey));
    EXPECT_EQ(Configuration(instance).binaryPath, TString(u"\"/old/CorSyncSvc\""));

    SetElevated(true);
    EXPECT_TRUE(m_handler.Install());
    EXPECT_TRUE(MachineKeyExists(kProductKey));
    EXPECT_TRUE(MachineKeyExists(kVersionKey));
    // The instance was set to /old/CorSyncSvc above, so this shows that Install repoints services
    // that were already installed.
    EXPECT_EQ(Configuration(instance).binaryPath, GetServiceBinaryPath());
    // Again over existing keys.
    EXPECT_TRUE(m_handler.Install());
    EXPECT_TRUE(LogHas("info",
        "Step4: Update the executable pathname of all the instances of the Corvane Online sync "
        "service"));
}

// One uninstall: the state before it, then what must remain. With another version's key present
// the log-out is skipped and the configuration kept, while the services and this version's key
// still go.
struct UninstallCase
{
    const char *name;
    bool elevated;
    // Another version's key beside this one.
    bool otherVersion;
    // The Run value names this client's program (else another installation's).
    bool autoStartOfThisClient;
    bool logOutFails;
    int logOuts;
    bool configurationKept;
    bool autoStartKept;
    // The start of the (19, 148) argument; empty when Uninstall succeeds.
    std::string failureStart;
};

// A failing step must not stop the later ones. In the NotElevated row the elevation check fails,
// yet the log-out is made, the services and configuration are removed and the version key is gone;
// the error comes in one exception at the end.
TEST_F(InstallationHandlerTest, UninstallRunsEveryStepAndReportsAllFailuresAtTheEnd)
{
    const UninstallCase cases[] = {
        {"OnlyVersion", true, false, true, false, 1, false, false, ""},
        {"NotElevated", false, false, true, false, 1, false, false,
            "Failed to verify that the process of the Corvane Online sync client is elevated due to the following "
            "error: Corvane Online sync client must be elevated."},
        {"TwoVersionsKeepTheLoginAndConfiguration", true, true, true, false, 0, true, false, ""},
        {"AutoStartOfAnotherInstallationStays", true, false, false, false, 1, false, true, ""},
        {"LogOutFailureIsReportedAndLaterStepsRun", true, false, true, true, 1, false, false,
            "Failed to force logout from the Corvane Online sync client due to the following error: offline"},
    };
    const TString running = InstanceName(u"running");
    const TString stopped = InstanceName(u"stopped");
    for (const UninstallCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Install refuses to run without elevation, so the row's own level is set just before
        // Uninstall.
        SetElevated(true);
        ASSERT_TRUE(m_handler.Install());
        if (row.otherVersion)
            RegistryKey(Os::HKEY_LOCAL_MACHINE).CreateKey(kProductKey + u"\\10.1");
        InstallInstance(running);
        InstallInstance(stopped);
        const uint32_t processId = StartInstance(running);
        RegisterAutoStart(
            row.autoStartOfThisClient ? GetClientExecutablePath().String() : TString(u"/other/CorSyncClient"));
        const std::filesystem::path configuration = GetConfigurationFilePath().StdPath();
        std::filesystem::create_directories(configuration.parent_path());
        CorTest::WriteFile(configuration, "{}");
        // The rows share one registration handler, so its count and failure are set anew for each.
        m_registration->logOuts = 0;
        m_registration->failure = row.logOutFails ? std::optional<TString>(TString(u"offline")) : std::nullopt;
        SetElevated(row.elevated);

        // Stays empty when nothing is thrown; otherwise it holds the message without its fixed
        // prefix, ready for the comparison with failureStart.
        std::string failure;
        try {
            m_handler.Uninstall();
        } catch (const DataSyncException &exception) {
            EXPECT_EQ(exception.GetCategory(), 19u);
            const std::string prefix = "Failed to uninstall the Corvane Online sync client because: ";
            const std::string message = exception.GetMessage().toUtf8();
            ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
            failure = message.substr(prefix.size());
        }
        if (row.failureStart.empty())
            EXPECT_EQ(failure, "");
        else
            EXPECT_EQ(failure.rfind(row.failureStart, 0), 0u) << failure;

        EXPECT_TRUE(WaitFor([processId] { return IsGone(processId); }));
        EXPECT_FALSE(DataSyncSvcController(running).IsInstalled());
        EXPECT_FALSE(DataSyncSvcController(stopped).IsInstalled());
        EXPECT_EQ(m_registration->logOuts, row.logOuts);
        EXPECT_EQ(std::filesystem::exists(configuration), row.configurationKept);
        EXPECT_EQ(RegisteredAutoStart().has_value(), row.autoStartKept);
        EXPECT_FALSE(MachineKeyExists(kVersionKey));
        EXPECT_TRUE(MachineKeyExists(kProductKey));
        EXPECT_EQ(MachineKeyExists(kProductKey + u"\\10.1"), row.otherVersion);
        // Removes the other version again, or the next row would also count as having two versions
        // and skip its log-out.
        RegistryKey(Os::HKEY_LOCAL_MACHINE).DeleteKey(kProductKey + u"\\10.1");
    }
    EXPECT_TRUE(LogHas("info",
        "Auto start is disabled because the registered Corvane Online sync client: /other/CorSyncClient does not "
        "match the running Corvane Online sync client: " +
            GetClientExecutablePath().String().toUtf8()));
}

// Runs the step before an upgrade through PreInstall with two running instances, an idle one and a
// running foreign service. Only the two running instances may be stored and stopped.
TEST_F(InstallationHandlerTest, PreUpgradeStoresTheRunningInstancesStopsThemAndAsksTheClientToQuit)
{
    const TString first = InstanceName(u"first");
    const TString idle = InstanceName(u"idle");
    // The prefix is in lower case here, so the test also shows that instances are recognized
    // whatever the letter case of their names.
    const TString second = TString(u"corvane online sync service-second");
    const TString foreign(u"Another service");
    for (const TString &name : {first, idle, second})
        InstallInstance(name);
    InstallForeign(foreign);
    const uint32_t firstProcess = StartInstance(first);
    const uint32_t secondProcess = StartInstance(second);
    const uint32_t foreignProcess = StartInstance(foreign);

    // Started before PreInstall so that it is already listening when the request to quit is made.
    DataSyncNotificationManager manager(nullptr);
    manager.Start();
    QSignalSpy quit(ClientAdmin::GetInstance().get(), &ClientAdmin::OnForceToQuitSyncClient);

    EXPECT_TRUE(m_handler.PreInstall());
    // Runs the event loop for up to 10 seconds and returns true only if the signal arrives during
    // that time.
    EXPECT_TRUE(quit.wait(10000));
    manager.Stop();

    // Fixes the exact file text: four-space indentation, pid before name, and no entry for the
    // idle or foreign service.
    EXPECT_EQ(CorTest::ReadFile(InstallationFile()),
        "{\n    \"runningServices\": [\n        {\n            \"pid\": " + std::to_string(firstProcess) +
            ",\n            \"name\": \"" + first.toUtf8() +
            "\"\n        },\n        {\n            \"pid\": " + std::to_string(secondProcess) +
            ",\n            \"name\": \"" + second.toUtf8() + "\"\n        }\n    ]\n}");
    // A stop is a request the service takes in its own time, as the service manager's is.
    EXPECT_TRUE(WaitFor([&] { return IsGone(firstProcess) && IsGone(secondProcess); }));
    EXPECT_FALSE(IsGone(foreignProcess));
    EXPECT_EQ(Configuration(first).startType, Os::SERVICE_DEMAND_START);
}

// Nothing to store is not an error: the file is still written, with an empty array under its usual
// name.
TEST_F(InstallationHandlerTest, PreUpgradeWithNothingRunningStoresAnEmptyList)
{
    EXPECT_TRUE(m_handler.PreUpgrade());
    const std::shared_ptr<InstallationData> data = LoadInstallationData();
    EXPECT_TRUE(data->GetServiceInstances().empty());
    EXPECT_NE(CorTest::ReadFile(InstallationFile()).find("\"runningServices\": ["), std::string::npos);
}

TEST_F(InstallationHandlerTest, PostUpgradeRewritesAMovedRunPathAndStartsTheClient)
{
    RegisterAutoStart(TString(u"/old/installation/CorSyncClient"));
    m_handler.PostUpgrade();
    EXPECT_EQ(RegisteredAutoStart(), GetClientExecutablePath().String());
    // The client runs as a separate process, so its mark in the file may come after PostUpgrade
    // has returned.
    EXPECT_TRUE(WaitFor([&] { return ClientStarts() == "started\n"; })) << ClientStarts();
    EXPECT_TRUE(LogHas("info", "Auto start is enabled."));

    // The same path in another letter case is left as it is.
    const TString upper = GetClientExecutablePath().String().toUpper();
    RegisterAutoStart(upper);
    m_handler.PostInstall();
    EXPECT_EQ(RegisteredAutoStart(), upper);
    // Each start adds a line, so the second one proves that the client was started again although
    // the path was not rewritten.
    EXPECT_TRUE(WaitFor([&] { return ClientStarts() == "started\nstarted\n"; })) << ClientStarts();
}

// A missing installation file is accepted quietly. The installed instance stays stopped, and
// another file in the same directory is not touched.
TEST_F(InstallationHandlerTest, PostUpgradeWithoutAutoStartOrFileStartsAndDeletesNothing)
{
    const TString instance = InstanceName(u"stays");
    InstallInstance(instance);
    const std::filesystem::path other = InstallationFile().parent_path() / "CorSyncClientConfiguration.txt";
    std::filesystem::create_directories(other.parent_path());
    CorTest::WriteFile(other, "{}");
    m_handler.PostUpgrade();
    EXPECT_FALSE(DataSyncSvcController(instance).IsRunning());
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(ClientStarts(), "");
    EXPECT_EQ(RegisteredAutoStart(), std::nullopt);
}

// A stored name is started only if it belongs to an installed instance of this service. Of the six
// elements two qualify: kept, and nopid, which matches although its name is in upper case and its
// pid is missing. The foreign service is installed but no instance, the ghost has the right prefix
// but is not installed, and the shell command is neither.
TEST_F(InstallationHandlerTest, PostUpgradeStartsOnlyStoredNamesTheServiceManagerKnows)
{
    const TString kept = InstanceName(u"kept");
    const TString noPid = InstanceName(u"nopid");
    const TString foreign(u"Another service");
    InstallInstance(kept);
    InstallInstance(noPid);
    InstallForeign(foreign);
    WriteInstallationFile("{\"runningServices\": ["
                          "{\"pid\": 11, \"name\": \"" +
        kept.toUtf8() +
        "\"},"
        "{\"pid\": 12},"
        "{\"name\": \"" +
        noPid.toUpper().toUtf8() +
        "\"},"
        "{\"pid\": 13, \"name\": \"Another service\"},"
        "{\"pid\": 14, \"name\": \"Corvane Online sync service-ghost\"},"
        "{\"pid\": 15, \"name\": \"/bin/sh -c 'touch /tmp/x'\"}"
        "]}");

    m_handler.PostUpgrade();

    EXPECT_TRUE(DataSyncSvcController(kept).IsRunning());
    EXPECT_TRUE(DataSyncSvcController(noPid).IsRunning());
    EXPECT_FALSE(QtServiceController(foreign.toQString()).isRunning());
    EXPECT_FALSE(DataSyncSvcController(TString(u"Corvane Online sync service-ghost")).IsInstalled());
    // The file is deleted even though four of its elements were skipped.
    EXPECT_FALSE(std::filesystem::exists(InstallationFile()));
    const std::string skipped = "\" is not started: it is not an installed instance of the Corvane Online sync "
                                "service.";
    // The first name is empty because the element with pid 12 has none; it is reported like an
    // unknown name.
    for (const std::string &name :
        {std::string(), std::string("Another service"), std::string("Corvane Online sync service-ghost")})
        EXPECT_TRUE(LogHas("warn", "The stored service instance \"" + name + skipped)) << name;
    EXPECT_TRUE(WaitUntilReady(ProcessIdOf(kept)));
    EXPECT_TRUE(WaitUntilReady(ProcessIdOf(noPid)));
}

// A file that cannot be read must raise an error, stay unchanged on disk and start nothing.
TEST_F(InstallationHandlerTest, PostUpgradeKeepsAnUnreadableInstallationFile)
{
    const TString instance = InstanceName(u"waiting");
    InstallInstance(instance);
    struct BadFile
    {
        const char *name;
        std::string text;
        // Null when only the error category is checked, as for ArrayAtTop.
        const char16_t *message;
    };
    const std::string storedName = instance.toUtf8();
    const BadFile files[] = {
        {"NotJson", "runningServices: none", u"Failed to parse the JSON string: runningServices: none"},
        {"ArrayAtTop", "[{\"name\": \"" + storedName + "\"}]", nullptr},
        {"ElementNotAnObject", "{\"runningServices\": [{\"name\": \"" + storedName + "\"}, 7]}",
            u"Failed to parse the JSON string: \"runningServices[1]\": \"7\""},
    };
    for (const BadFile &file : files) {
        WriteInstallationFile(file.text);
        try {
            m_handler.PostUpgrade();
            ADD_FAILURE() << file.name;
        } catch (const DataSyncException &exception) {
            EXPECT_EQ(exception.GetCategory(), 0u) << file.name;
            if (file.message) {
                EXPECT_EQ(exception.GetMessage(), TString(file.message)) << file.name;
            }
        }
        EXPECT_EQ(CorTest::ReadFile(InstallationFile()), file.text) << file.name;
        EXPECT_FALSE(DataSyncSvcController(instance).IsRunning()) << file.name;
    }
}

// One stored element and the values it must read as; a missing or unusable pid gives 0, and such a
// name gives an empty one.
struct InstanceCase
{
    const char *name;
    std::string element;
    uint32_t processId;
    const char16_t *instanceName;
};

// Covers reading single elements, lists that are missing or of the wrong type, and the writing and
// deleting of the file. A number stored as text, "42", reads as 42, and the order of the two
// fields does not matter.
TEST_F(InstallationHandlerTest, StoredInstancesReadTolerantlyAndWritePidBeforeName)
{
    const InstanceCase cases[] = {
        {"Both", "{\"pid\": 42, \"name\": \"x\"}", 42, u"x"},
        {"PidAsText", "{\"pid\": \"42\", \"name\": \"x\"}", 42, u"x"},
        {"NameFirst", "{\"name\": \"x\", \"pid\": 7}", 7, u"x"},
        {"NoPid", "{\"name\": \"x\"}", 0, u"x"},
        {"NoName", "{\"pid\": 3}", 3, u""},
        {"MistypedName", "{\"pid\": 3, \"name\": 5}", 3, u""},
        {"MistypedPid", "{\"pid\": [1], \"name\": \"x\"}", 0, u"x"},
        {"Empty", "{}", 0, u""},
    };
    for (const InstanceCase &row : cases) {
        WriteInstallationFile("{\"runningServices\": [" + row.element + "]}");
        const std::shared_ptr<InstallationData> data = LoadInstallationData();
        ASSERT_EQ(data->GetServiceInstances().size(), 1u) << row.name;
        EXPECT_EQ(data->GetServiceInstances()[0]->GetProcessId(), row.processId) << row.name;
        EXPECT_EQ(data->GetServiceInstances()[0]->GetName(), TString(row.instanceName)) << row.name;
    }
    // A missing list or one that is not an array reads as empty without an error, unlike an
    // element that is not an object, which makes the load fail.
    for (const char *text : {"{}", "{\"runningServices\": 5}", "{\"other\": []}"}) {
        WriteInstallationFile(text);
        EXPECT_TRUE(LoadInstallationData()->GetServiceInstances().empty()) << text;
    }

    InstallationData data;
    data.AddServiceInstance(std::make_shared<ServiceInstance>(42, TString(u"Corvane Online sync service-\u00e9")));
    // The null instance must be refused without changing the list; the file saved below holds just
    // the first one.
    try {
        data.AddServiceInstance(nullptr);
        ADD_FAILURE() << "an empty instance was added";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 25u);
        EXPECT_EQ(exception.GetMessage(), TString(u"The service instance object can not be null."));
    }
    SaveInstallationData(data);
    // The accented letter is written as its two UTF-8 bytes, C3 A9, and not as a JSON escape.
    EXPECT_EQ(CorTest::ReadFile(InstallationFile()),
        "{\n    \"runningServices\": [\n        {\n            \"pid\": 42,\n            \"name\": \"Corvane Online "
        "sync service-\xc3\xa9\"\n        }\n    ]\n}");
    EXPECT_TRUE(InstallationFileExists());
    DeleteInstallationFile();
    EXPECT_FALSE(InstallationFileExists());
    // Deleting a file that is already gone is allowed.
    EXPECT_NO_THROW(DeleteInstallationFile());
}

} // namespace
