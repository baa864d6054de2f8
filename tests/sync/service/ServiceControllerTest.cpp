/*
 * Exercises the service controller and the functions that act on all its instances against a
 * service manager kept in a private table file, with real child processes as the services. A
 * typical test installs an instance, acts on it through DataSyncSvcController, and compares the
 * controller's answers with the recorded configuration and the child's state in /proc. Some
 * failures are made by a hook that refuses manager calls, others by editing the table file on
 * disk. The hook stays set until it is cleared, so a test clears it before it needs the manager
 * again.
 */
#include "sync/service/DataSyncSvcController.h"

#include "tests/sync/service/ServiceFixture.h"

#include "platform/corcore/TSystem.h"
#include "platform/os/ProcessApi.h"
#include "platform/os/Registry.h"
#include "sync/service/ServiceManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>

namespace {

using namespace VizoRuze;
using CorTest::ServiceFixture;

// Protected inheritance lets the test bodies call the fixture's helpers by their bare names. gtest
// builds a new object for each test, so no test sees another one's table, log or children.
class ServiceController : public ::testing::Test, protected ServiceFixture
{ };

// One row of the install test: the account and the automatic flag go into Install, the remaining
// values are what the manager must have recorded afterwards.
struct InstallCase
{
    const char *name;
    const char16_t *account;
    bool automatic;
    uint32_t startType;
    uint32_t serviceType;
    // Differs from the account passed in when the controller rewrites it: an empty account is
    // recorded as LocalSystem, and a bare user name gains a leading dot and backslash.
    const char16_t *recordedAccount;
};

// gtest finds this overload through the argument's namespace and uses it to show the parameter;
// without it a failing row would be printed as raw bytes.
void PrintTo(const InstallCase &row, std::ostream *out)
{
    *out << row.name;
}

class ServiceControllerInstall : public ServiceController, public ::testing::WithParamInterface<InstallCase>
{ };

// Installs one row under a fresh name and reads the record back through the manager itself, not
// through the controller that wrote it.
TEST_P(ServiceControllerInstall, RecordsStartTypeAccountAndFailureActions)
{
    const InstallCase &row = GetParam();
    const TString name = InstanceName(u"install");
    DataSyncSvcController controller(name);
    EXPECT_FALSE(controller.IsInstalled());
    ASSERT_TRUE(controller.Install(TString(row.account), TString(u"pass"), row.automatic));
    EXPECT_TRUE(controller.IsInstalled());
    // Installing does not launch anything, not even for the rows with automatic start.
    EXPECT_FALSE(controller.IsRunning());

    const Os::ServiceConfiguration configuration = Configuration(name);
    EXPECT_EQ(configuration.startType, row.startType);
    EXPECT_EQ(configuration.serviceType, row.serviceType);
    EXPECT_EQ(configuration.account, TString(row.recordedAccount));
    EXPECT_EQ(configuration.errorControl, Os::SERVICE_ERROR_NORMAL);
    EXPECT_EQ(configuration.displayName, name);
    // The quotes are part of the recorded string, so the whole path is compared with them
    // included.
    EXPECT_EQ(configuration.binaryPath, TString(u"\"") + ExecutablePath().String() + u"/CorSyncSvc\"");
    EXPECT_EQ(configuration.resetPeriod, 3600u);
    // An assertion that ends the test, because a wrong count would make the loop below check too
    // few actions or none at all and still pass.
    ASSERT_EQ(configuration.failureActions.size(), 3u);
    for (const Os::SC_ACTION &action : configuration.failureActions) {
        EXPECT_EQ(action.type, Os::SC_ACTION_RESTART);
        EXPECT_EQ(action.delay, 5000u);
    }
    // The name is taken now.
    EXPECT_FALSE(DataSyncSvcController(name).Install(TString(row.account), TString(u"pass"), row.automatic));
}

// The rows pair up: automatic gives start type 2 and demand gives 3, while the rows recorded as
// LocalSystem expect service type 272 and those with a user account expect 16. The third row names
// LocalSystem explicitly and must end up exactly like an empty account. The lambda turns the row
// name into the test's suffix, so names must be unique and hold only characters that are valid in
// a test name.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceControllerInstall,
    ::testing::Values(InstallCase{"AutomaticWithoutAccount", u"", true, 2, 272, u"LocalSystem"},
        InstallCase{"DemandWithoutAccount", u"", false, 3, 272, u"LocalSystem"},
        InstallCase{"LocalSystemAccountIsNoAccount", u"NT AUTHORITY\\LocalSystem", false, 3, 272, u"LocalSystem"},
        InstallCase{"LocalAccountGetsTheDotPrefix", u"svcuser", true, 2, 16, u".\\svcuser"},
        InstallCase{"DomainAccountKeptAsGiven", u"CORP\\svcuser", false, 3, 16, u"CORP\\svcuser"}),
    [](const ::testing::TestParamInfo<InstallCase> &info) { return std::string(info.param.name); });

// Takes one instance through start, refused second start, stop and restart, checking after each
// step that the controller, the table and the process agree.
TEST_F(ServiceController, StartRunsARealChildAndStopEndsIt)
{
    const TString name = InstanceName(u"run");
    InstallInstance(name);
    DataSyncSvcController controller(name);
    const uint32_t processId = StartInstance(name);
    ASSERT_NE(processId, 0u);
    EXPECT_FALSE(IsGone(processId));
    EXPECT_TRUE(controller.IsRunning());
    // InstallInstance records demand start, so finding automatic start here shows that Start
    // itself changed the start type; Stop must turn it back below.
    EXPECT_EQ(Configuration(name).startType, Os::SERVICE_AUTO_START);
    EXPECT_EQ(controller.GetLastErrorCode(), 0u);

    // The second start must fail without disturbing the running child, and it leaves a code behind
    // that the restart further down has to clear.
    EXPECT_FALSE(controller.Start());
    EXPECT_EQ(controller.GetLastErrorCode(), DataSyncSvcController::AlreadyRunning);

    controller.Stop();
    // Checked without waiting: Stop has to return only after the child has ended, not just after
    // it was asked to.
    EXPECT_TRUE(IsGone(processId));
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(Configuration(name).startType, Os::SERVICE_DEMAND_START);
    EXPECT_EQ(ProcessIdOf(name), 0u);

    // A stopped service starts again, and the code of the earlier failure is cleared.
    ASSERT_TRUE(controller.Start());
    EXPECT_EQ(controller.GetLastErrorCode(), 0u);
    // The restarted service is a new process, so its id is read from the table again.
    const uint32_t again = ProcessIdOf(name);
    // Stop must not come before the child has set up its signals, which is what being ready means
    // here.
    ASSERT_TRUE(WaitUntilReady(again));
    controller.Stop();
    EXPECT_TRUE(IsGone(again));
}

// Covers the stop that runs out of patience: the start type changes to demand even though the
// child lives on, so the two results have to be checked apart.
TEST_F(ServiceController, StopGivesUpOnAChildThatIgnoresTermAndStillSetsDemandStart)
{
    const TString name = InstanceName(u"stubborn");
    InstallInstance(name);
    uint32_t processId = 0;
    {
        // A process receives its environment when it is launched, so the variable is needed just
        // around the start and the block ends before the stop.
        CorTest::ScopedEnv ignores("CORSYNC_TEST_SERVICE_IGNORES_TERM", "1");
        processId = StartInstance(name);
    }
    ASSERT_NE(processId, 0u);
    DataSyncSvcController controller(name);
    controller.Stop();
    EXPECT_EQ(Configuration(name).startType, Os::SERVICE_DEMAND_START);
    // Not killed: it outlived the polls and the manager still counts it.
    EXPECT_FALSE(IsGone(processId));
    EXPECT_TRUE(controller.IsRunning());
    EXPECT_EQ(ProcessIdOf(name), processId);

    // The fixture would kill this child at the end anyway; doing it here lets the next line check
    // that a child which died by itself is no longer counted as running.
    KillAndWait(processId);
    EXPECT_FALSE(controller.IsRunning());
}

// Reads the effect of Pause and Resume from the kernel's state letter, where T means stopped by a
// signal, since the controller's own answer would not show that the child was reached.
TEST_F(ServiceController, PauseAndResumeReachTheChild)
{
    const TString name = InstanceName(u"pause");
    InstallInstance(name);
    const uint32_t processId = StartInstance(name);
    ASSERT_NE(processId, 0u);
    DataSyncSvcController controller(name);
    ASSERT_TRUE(controller.Pause());
    // The state letter may change a moment after the call has returned, so it is polled and not
    // read once.
    EXPECT_TRUE(WaitFor([&] { return ProcessState(processId) == 'T'; }));
    // A paused service still has its process and still counts as running.
    EXPECT_TRUE(controller.IsRunning());
    ASSERT_TRUE(controller.Resume());
    EXPECT_TRUE(WaitFor([&] { return ProcessState(processId) != 'T'; }));
    // Needed besides the line before: ProcessState gives 0 for a process that is gone, and 0 also
    // differs from T, so a child that died on Resume would satisfy that wait.
    EXPECT_FALSE(IsGone(processId));

    // A paused child still takes the stop.
    ASSERT_TRUE(controller.Pause());
    EXPECT_TRUE(WaitFor([&] { return ProcessState(processId) == 'T'; }));
    controller.Stop();
    EXPECT_TRUE(IsGone(processId));
    // With the child gone there is nothing to pause or resume, and both calls must say so by
    // returning false.
    EXPECT_FALSE(controller.Pause());
    EXPECT_FALSE(controller.Resume());
}

// One way to make Start fail: prepare runs after the instance has been installed and before the
// controller under test is built, and code is what that controller must then report.
struct FailureCase
{
    const char *name;
    // Prepares the failure on the installed instance.
    std::function<void(const TString &instanceName)> prepare;
    uint32_t code;
};

// Runs each row on its own instance and checks that the manager's error is translated into the
// controller's code.
TEST_F(ServiceController, FailedStartsGiveTheirCodes)
{
    const FailureCase cases[] = {
        {"LogonFailed",
            [](const TString &) {
                // The hook receives the name of the manager call and returns the error to fail it
                // with; 0 lets the call go on. Here just the start is refused, so the calls
                // leading up to it behave normally.
                Os::SetServiceFailureForTesting([](const char *call, const TString &) {
                    return std::string(call) == "StartService" ? Os::ERROR_SERVICE_LOGON_FAILED : 0;
                });
            },
            DataSyncSvcController::LogonFailed},
        {"Disabled", [](const TString &name) { ChangeServiceStartupMode(name, Os::SERVICE_DISABLED); },
            DataSyncSvcController::ServiceDisabled},
        {"ProgramMissing",
            [](const TString &name) { ChangeServicePathName(name, TString(u"\"/nonexistent/CorSyncSvc\"")); },
            DataSyncSvcController::OtherError},
        {"AccessDenied",
            [](const TString &) {
                // Ignores the call name, so whichever manager call Start makes first is already
                // refused.
                Os::SetServiceFailureForTesting(
                    [](const char *, const TString &) { return Os::ERROR_SERVICE_ACCESS_DENIED; });
            },
            DataSyncSvcController::AccessDenied},
        {"MarkedForDelete",
            [](const TString &name) {
                // A running service that is uninstalled stays until it has stopped.
                DataSyncSvcController(name).Start();
                // The child keeps the record alive, so the uninstall can only mark it; the Start
                // made by the test then meets a service that still exists but is about to go.
                DataSyncSvcController(name).Uninstall();
            },
            DataSyncSvcController::MarkedForDelete},
    };
    int caseIndex = 0;
    for (const FailureCase &row : cases) {
        // Gives failure-0 to failure-4 as suffixes. A shared name would carry the disabled start
        // type, the wrong program path or the delete mark into the next row.
        const TString name = InstanceName(u"failure-") + TString::number(caseIndex++);
        InstallInstance(name);
        row.prepare(name);
        DataSyncSvcController controller(name);
        EXPECT_FALSE(controller.Start()) << row.name;
        EXPECT_EQ(controller.GetLastErrorCode(), row.code) << row.name;
        // Has to happen before the next turn: the access-denied hook refuses every call put to it,
        // so the install for the row after it would fail.
        Os::SetServiceFailureForTesting(nullptr);
    }
}

// No instance is installed, so each change fails as soon as the service is opened. The controller
// reports the general OtherError, and the log keeps the precise reason.
TEST_F(ServiceController, ConfigurationChangesOfAMissingInstanceFailAndAreLogged)
{
    DataSyncSvcController controller(InstanceName(u"missing"));
    EXPECT_FALSE(controller.UpdateBinaryPath());
    EXPECT_EQ(controller.GetLastErrorCode(), DataSyncSvcController::OtherError);
    EXPECT_FALSE(controller.ChangeCredentials(TString(u"user"), TString(u"pass")));
    EXPECT_EQ(controller.GetLastErrorCode(), DataSyncSvcController::OtherError);
    EXPECT_FALSE(controller.IsInstalled());
    EXPECT_FALSE(controller.Uninstall());
    // The lines are compared whole, including the function name in front, but are looked up
    // anywhere in the log because the calls above may log more than these two.
    const std::vector<std::string> errors = Log().Lines("error");
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                  "`anonymous-namespace'::ChangeServicePathName failed in OpenService(): error=1060"),
        errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                  "`anonymous-namespace'::ChangeServiceCredential failed in OpenService(): error=1060"),
        errors.end());
}

// Checks the three things an enumeration decides: which names belong to the sync service, which
// state filter applies, and when the callback ends it.
TEST_F(ServiceController, EnumerationTakesOurNamesInAnyCaseAndReportsPidZeroWhenStopped)
{
    const TString running = InstanceName(u"Alice");
    // Written out in capitals instead of built by InstanceName, so that it matches the service's
    // name only when case is ignored.
    const TString stopped = TString(u"CORVANE ONLINE SYNC SERVICE-bob");
    const TString foreign = TString(u"Another service");
    InstallInstance(running);
    InstallInstance(stopped);
    InstallForeign(foreign);
    const uint32_t processId = StartInstance(running);
    // The foreign service runs too, so it would turn up in the listing of all services and in that
    // of active ones if the name filter let it through.
    ASSERT_TRUE(QtServiceController(foreign.toQString()).start());

    std::map<TString, uint32_t> all;
    ASSERT_TRUE(EnumerateServiceInstances(
        [&all](const TString &name, uint32_t pid) {
            all[name] = pid;
            return true;
        },
        Os::SERVICE_STATE_ALL));
    // Comparing whole maps also proves that the foreign service is absent. The stopped instance is
    // listed with process id 0.
    EXPECT_EQ(all, (std::map<TString, uint32_t>{{running, processId}, {stopped, 0}}));

    std::vector<TString> active;
    ASSERT_TRUE(EnumerateServiceInstances(
        [&active](const TString &name, uint32_t) {
            active.push_back(name);
            return true;
        },
        Os::SERVICE_ACTIVE));
    EXPECT_EQ(active, std::vector<TString>{running});

    // A callback that returns false ends the enumeration, and that still counts as success: two
    // instances match, one call is made, and the result is true.
    int calls = 0;
    ASSERT_TRUE(EnumerateServiceInstances(
        [&calls](const TString &, uint32_t) {
            ++calls;
            return false;
        },
        Os::SERVICE_STATE_ALL));
    EXPECT_EQ(calls, 1);

    // Refuses just the opening of the manager, which is the one case here where the enumeration
    // itself returns false.
    Os::SetServiceFailureForTesting([](const char *call, const TString &) {
        return std::string(call) == "OpenSCManager" ? Os::ERROR_SERVICE_ACCESS_DENIED : 0;
    });
    EXPECT_FALSE(EnumerateServiceInstances([](const TString &, uint32_t) { return true; }, Os::SERVICE_STATE_ALL));
    Os::SetServiceFailureForTesting(nullptr);
    const std::vector<std::string> errors = Log().Lines("error");
    ASSERT_FALSE(errors.empty());
    // The failed enumeration is the latest thing that happened, so its message must be the last
    // error line.
    EXPECT_EQ(errors.back(), "`anonymous-namespace'::EnumerateServiceInstances failed in OpenSCManager(): error=5");
}

// Follows three instances and one foreign service through update, listing, stop and uninstall. At
// each stage the foreign service is in a condition the function would change if it picked it up by
// mistake.
TEST_F(ServiceController, AllInstanceFunctionsActOnEveryInstanceAndLeaveForeignOnes)
{
    const TString first = InstanceName(u"one");
    const TString second = InstanceName(u"two");
    const TString third = InstanceName(u"three");
    const TString foreign = TString(u"Another service");
    for (const TString &name : {first, second, third})
        InstallInstance(name);
    InstallForeign(foreign);
    const TString elsewhere(u"\"/old/installation/CorSyncSvc\"");
    // The foreign service gets the old path as well; otherwise an update that wrongly included it
    // would leave no trace.
    for (const TString &name : {first, second, third, foreign})
        ASSERT_TRUE(ChangeServicePathName(name, elsewhere));

    ASSERT_TRUE(UpdateAllServiceInstancesBinaryPath());
    for (const TString &name : {first, second, third})
        EXPECT_EQ(Configuration(name).binaryPath, GetServiceBinaryPath());
    EXPECT_EQ(Configuration(foreign).binaryPath, elsewhere);
    // Put back by hand, because the foreign service is started below and needs a program that
    // exists.
    ChangeServicePathName(foreign, GetServiceBinaryPath());

    const uint32_t firstProcess = StartInstance(first);
    const uint32_t thirdProcess = StartInstance(third);
    ASSERT_TRUE(QtServiceController(foreign.toQString()).start());
    const uint32_t foreignProcess = ProcessIdOf(foreign);
    ASSERT_TRUE(WaitUntilReady(foreignProcess));

    // Starts with a leftover entry to show that the list is replaced and not appended to: two
    // instances run, so the size must be 2 and not 3.
    ServiceInstanceList instances{std::make_shared<ServiceInstance>(1, TString(u"stale"))};
    ASSERT_TRUE(GetRunningServiceInstances(instances));
    ASSERT_EQ(instances.size(), 2u);
    // The second instance was never started and must be skipped, leaving the first and the third
    // in this order.
    EXPECT_EQ(instances[0]->GetName(), first);
    EXPECT_EQ(instances[0]->GetProcessId(), firstProcess);
    EXPECT_EQ(instances[1]->GetName(), third);
    EXPECT_EQ(instances[1]->GetProcessId(), thirdProcess);

    ASSERT_TRUE(StopAllServiceInstances());
    EXPECT_TRUE(IsGone(firstProcess));
    EXPECT_TRUE(IsGone(thirdProcess));
    EXPECT_FALSE(IsGone(foreignProcess));
    EXPECT_EQ(Configuration(first).startType, Os::SERVICE_DEMAND_START);
    // Reuses the filled list on purpose: with nothing running it has to come back empty, not keep
    // the two old entries.
    ASSERT_TRUE(GetRunningServiceInstances(instances));
    EXPECT_TRUE(instances.empty());

    // Leaves one instance running and two stopped, so the uninstall has to deal with both kinds in
    // a single call.
    const uint32_t secondProcess = StartInstance(second);
    ASSERT_TRUE(UninstallAllServiceInstances());
    EXPECT_TRUE(IsGone(secondProcess));
    for (const TString &name : {first, second, third})
        EXPECT_FALSE(DataSyncSvcController(name).IsInstalled());
    EXPECT_TRUE(QtServiceController(foreign.toQString()).isInstalled());
    EXPECT_FALSE(IsGone(foreignProcess));
    // Each message is looked up for a different instance, one per operation, which also shows that
    // the name in the message is that of the instance acted on.
    const std::vector<std::string> infos = Log().Lines("info");
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Stopping service instance: " + first.toUtf8()), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Uninstalling service instance: " + second.toUtf8()), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Updated service instance binary pathname: " + third.toUtf8()),
        infos.end());
}

// Sends a password through install, a successful change and a failed change, then searches the log
// and the files under the private root for it.
TEST_F(ServiceController, AccountPasswordIsKeptNowhere)
{
    const std::string password = "Pw-9f3c71e0-secret";
    const TString name = InstanceName(u"account");
    DataSyncSvcController controller(name);
    ASSERT_TRUE(controller.Install(TString(u"svcuser"), TString::fromUtf8(password), true));
    // The new password begins with the old one, so the single search at the end finds either of
    // them.
    ASSERT_TRUE(controller.ChangeCredentials(TString(u"other"), TString::fromUtf8(password + "-new")));
    // Changing the account records the name as it was given, whereas Install puts a dot prefix
    // before a bare name.
    EXPECT_EQ(Configuration(name).account, TString(u"other"));
    // The failing path matters as well, since it writes an error to the log, which is among the
    // files searched.
    EXPECT_FALSE(DataSyncSvcController(InstanceName(u"absent"))
                     .ChangeCredentials(TString(u"other"), TString::fromUtf8(password)));
    // The child runs as this user all the same.
    const uint32_t processId = StartInstance(name);
    // The word struct is required, because a function of the same name hides the type.
    struct stat status
    { };
    ASSERT_EQ(::stat(("/proc/" + std::to_string(processId)).c_str(), &status), 0);
    // A process's folder in /proc belongs to the user it runs as, so its owner tells which account
    // the child really has, whatever the record says.
    EXPECT_EQ(status.st_uid, ::getuid());
    controller.Stop();

    // Covers the log and every regular file below the root, which includes the registry folder the
    // fixture places there.
    std::vector<std::filesystem::path> files{Log().File()};
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Root().StdPath()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    for (const std::filesystem::path &file : files)
        EXPECT_EQ(CorTest::ReadFile(file).find(password), std::string::npos) << file;
}

// Checks where the table lies and who may read it, then that a file which does not parse stops
// both reading and writing.
TEST_F(ServiceController, TableIsAPrivateFileBesideTheMachineRegistry)
{
    InstallInstance(InstanceName(u"table"));
    const std::filesystem::path table(Os::GetServiceTableFile());
    EXPECT_EQ(table.parent_path(), std::filesystem::path(Os::GetRegistryFile(Os::HKEY_LOCAL_MACHINE)).parent_path());
    struct stat status
    { };
    ASSERT_EQ(::stat(table.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions: reading and writing for the
    // owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A damaged table is refused, not read as empty and overwritten.
    CorTest::WriteFile(table, "{ not json");
    DataSyncSvcController controller(InstanceName(u"table"));
    EXPECT_FALSE(controller.IsInstalled());
    EXPECT_FALSE(controller.Install(TString(), TString(), false));
    // Compared to the last character, since a refused install must not have touched the file.
    EXPECT_EQ(CorTest::ReadFile(table), "{ not json");
}

// Process ids are reused by the system, so an id alone does not identify the child. The test
// imitates this by putting its own id in the record and leaving the rest of the entry as it was.
TEST_F(ServiceController, StopNeverSignalsAProcessThatOnlyReusedTheRecordedId)
{
    const TString name = InstanceName(u"reused");
    InstallInstance(name);
    const uint32_t processId = StartInstance(name);
    ASSERT_NE(processId, 0u);
    // The table names another live process (this test) under the child's start time.
    std::string table = CorTest::ReadFile(Os::GetServiceTableFile());
    // Must match the spacing with which the table is written; the assertion below stops the test
    // if that layout changes.
    const std::string recorded = "\"pid\": " + std::to_string(processId);
    const size_t found = table.find(recorded);
    ASSERT_NE(found, std::string::npos) << table;
    table.replace(found, recorded.size(), "\"pid\": " + std::to_string(::getpid()));
    CorTest::WriteFile(Os::GetServiceTableFile(), table);
    ::chmod(Os::GetServiceTableFile().c_str(), 0600);

    DataSyncSvcController controller(name);
    EXPECT_FALSE(controller.IsRunning());
    // If the recorded id were taken at its word, the signal would go to the test program itself.
    controller.Stop();
    EXPECT_FALSE(controller.Pause());
    // The table no longer holds the child's id, so the fixture's clean-up could not find this
    // process and it has to be killed here.
    KillAndWait(processId);
}

// Edits the numbers of an installed service directly in the file and reads them back through the
// manager, to show that values outside the range are clamped and not wrapped around.
TEST_F(ServiceController, ADamagedPeriodOrDelayReadsAsTheNearestValueItCanHold)
{
    const TString name = InstanceName(u"damaged-delays");
    ASSERT_TRUE(DataSyncSvcController(name).Install(TString(), TString(), false));
    QJsonObject table = QJsonDocument::fromJson(QByteArray::fromStdString(
        CorTest::ReadFile(Os::GetServiceTableFile()))).object();
    QJsonArray services = table.value(QStringLiteral("services")).toArray();
    // The loop variable is a reference object into the array, so assigning to it at the end of the
    // turn writes the entry back.
    for (QJsonValueRef entry : services) {
        QJsonObject service = entry.toObject();
        if (service.value(QStringLiteral("name")).toString() != name.toQString())
            continue;
        service.insert(QStringLiteral("resetPeriod"), -600);
        QJsonArray actions = service.value(QStringLiteral("failureActions")).toArray();
        ASSERT_EQ(actions.size(), 3);
        // One value per action: 1e12 lies above the largest 32-bit value, 4294967295, and reads as
        // that; a text that is no number and the negative -1.5 both read as 0.
        const QJsonValue delays[] = {QJsonValue(1e12), QJsonValue(QStringLiteral("soon")), QJsonValue(-1.5)};
        for (int actionIndex = 0; actionIndex < 3; ++actionIndex) {
            QJsonObject action = actions[actionIndex].toObject();
            action.insert(QStringLiteral("delay"), delays[actionIndex]);
            // toObject returns a copy, so each changed level must be stored back into the one
            // above it: action, list of actions, service, list of services, table.
            actions[actionIndex] = action;
        }
        service.insert(QStringLiteral("failureActions"), actions);
        entry = service;
    }
    table.insert(QStringLiteral("services"), services);
    CorTest::WriteFile(Os::GetServiceTableFile(), QJsonDocument(table).toJson().toStdString());
    ::chmod(Os::GetServiceTableFile().c_str(), 0600);

    const Os::ServiceConfiguration configuration = Configuration(name);
    // The -600 written above is below the range and becomes 0; a plain conversion to unsigned
    // would give 4294966696.
    EXPECT_EQ(configuration.resetPeriod, 0u);
    ASSERT_EQ(configuration.failureActions.size(), 3u);
    EXPECT_EQ(configuration.failureActions[0].delay, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(configuration.failureActions[1].delay, 0u);
    EXPECT_EQ(configuration.failureActions[2].delay, 0u);
}

TEST_F(ServiceController, TableNeverGrowsPastWhatItReadsBack)
{
    // A table just under the size the manager reads: the largest count of fillers that fits, found
    // by bisection (writing the table once per added filler took half a minute).
    const auto tableOf = [](int count) {
        QJsonArray fillers;
        for (int serviceIndex = 0; serviceIndex < count; ++serviceIndex) {
            QJsonObject service;
            service.insert(QStringLiteral("name"), QStringLiteral("filler-%1").arg(serviceIndex));
            service.insert(QStringLiteral("serviceType"), 16);
            service.insert(QStringLiteral("binaryPath"), QStringLiteral("/bin/true"));
            fillers.append(service);
        }
        QJsonObject table;
        table.insert(QStringLiteral("services"), fillers);
        // The array goes along with the text so that the caller can later compare the number of
        // services without parsing the text again.
        return std::make_pair(fillers, QJsonDocument(table).toJson(QJsonDocument::Indented));
    };
    // 1048576 less 64, which is 1048512 bytes. The margin is smaller than one more service entry
    // needs, so the next install has to cross the limit.
    constexpr int kLimit = 1024 * 1024 - 64;
    int fits = 1;
    int tooMany = 2;
    // Doubles until a count no longer fits. From here on fits is a count known to fit and tooMany
    // one known not to, and the bisection relies on both.
    while (tableOf(tooMany).second.size() <= kLimit) {
        fits = tooMany;
        tooMany *= 2;
    }
    // Halves the gap until the two counts are neighbours. With 8 and 16 the middle is 12: if 12
    // fits the search goes on between 12 and 16, otherwise between 8 and 12.
    while (tooMany - fits > 1) {
        const int middle = fits + (tooMany - fits) / 2;
        (tableOf(middle).second.size() <= kLimit ? fits : tooMany) = middle;
    }
    const auto [services, text] = tableOf(fits);
    // Confirms that the search ended at the edge: one filler more is already over the limit.
    ASSERT_GT(tableOf(fits + 1).second.size(), kLimit);
    // Nothing has been installed in this test, so the folder for the table may not exist yet.
    std::filesystem::create_directories(std::filesystem::path(Os::GetServiceTableFile()).parent_path());
    CorTest::WriteFile(Os::GetServiceTableFile(), text.toStdString());
    ::chmod(Os::GetServiceTableFile().c_str(), 0600);

    EXPECT_FALSE(DataSyncSvcController(InstanceName(u"one-too-many")).Install(TString(), TString(), false));
    // Read directly after the install, before another manager call can replace the last error.
    EXPECT_EQ(Os::GetLastError(), Os::ERROR_SERVICE_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(CorTest::ReadFile(Os::GetServiceTableFile()), text.toStdString());
    // The unchanged table must still be readable in full, so the manager has to list exactly as
    // many services as there are fillers.
    EXPECT_EQ(AllServices().size(), static_cast<size_t>(services.size()));
}

} // namespace
