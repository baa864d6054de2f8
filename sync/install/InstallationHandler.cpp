/*
 * Carries out the client's installation steps: machine registry keys on install, a record and
 * restart of service instances around an upgrade, and the teardown on uninstall. PreUpgrade writes
 * the running instances to the installation file and then stops them; PostUpgrade reads that file
 * back, starts the listed instances it accepts and deletes the file. Automatic start is one value
 * in the current user's registry, compared with the program path taken at construction. An
 * exception ends Install and the upgrade steps at once, whereas Uninstall collects
 * DataSyncException messages and raises them together at its end.
 */
#include "sync/install/InstallationHandler.h"

#include "platform/corsys/TFormatString.h"
#include "platform/os/ServiceControl.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"
#include "sync/hub/IClientRegistrationHandler.h"
#include "sync/install/InstallationData.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/service/DataSyncSvcController.h"
#include "sync/service/ServiceManager.h"
#include "sync/startup/InstallationPaths.h"
#include "sync/startup/ProcessHelpers.h"
#include "sync/startup/RegistryKey.h"

#include <iostream>
#include <set>
#include <utility>

namespace VizoRuze {

namespace {

const TString kClientDisplayName(u"Corvane Online sync client");
const TString kProductKey(u"SOFTWARE\\Corvane\\Corvane Online Sync Client");
// Must stay below kProductKey, because constants of one file are initialised in the order of their
// definitions. As a direct subkey of the product key, it is one of the entries Uninstall counts as
// versions.
const TString kVersionKey = kProductKey + u"\\10.2";
const TString kErrorJoint(u" due to the following error: ");

// Every step goes to the log and to the standard output, where an installer running the program
// reads it.
void Print(const TString &text)
{
    // The endl flushes each line, so a program reading the output through a pipe sees a step when
    // it begins and not only when the process ends.
    std::cout << text.toUtf8() << std::endl;
}

void Step(const TString &text)
{
    Logger::LogInfo(text);
    Print(text);
}

void Warn(const TString &text)
{
    Logger::LogWarning(text);
    Print(text);
}

// The names of every installed instance, for a case-blind lookup.
std::set<TString> InstalledInstanceNames()
{
    std::set<TString> names;
    // Asks for instances in every state. PreUpgrade has stopped them by the time PostUpgrade looks
    // here, so a listing of running instances alone would miss the ones to be started.
    EnumerateServiceInstances(
        [&names](const TString &instanceName, uint32_t) {
            names.insert(instanceName.toLower());
            return true;
        },
        Os::SERVICE_STATE_ALL);
    return names;
}

} // namespace

InstallationHandler::InstallationHandler(std::shared_ptr<IClientRegistrationHandler> registrationHandler)
    : m_registrationHandler(std::move(registrationHandler)), m_clientExecutablePath(GetClientExecutablePath())
{ }

InstallationHandler::~InstallationHandler() = default;

bool InstallationHandler::PreInstall()
{
    return PreUpgrade();
}

void InstallationHandler::PostInstall()
{
    PostUpgrade();
}

bool InstallationHandler::Install()
{
    Step(TString(u"Step1: Verifying that the process is elevated"));
    // Checked before the first write, since creating keys under HKEY_LOCAL_MACHINE normally needs
    // elevation; a refused run leaves the registry as it was.
    if (!IsProcessElevated())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 74);
    const RegistryKey machine(Os::HKEY_LOCAL_MACHINE);
    Step(TString(u"Step2: Creating the product registry key of the ") + kClientDisplayName);
    // An existing key is kept with its contents, so a repeated installation moves on to the next
    // step.
    if (!machine.KeyExists(kProductKey))
        machine.CreateKey(kProductKey);
    Step(TString(u"Step3: Creating the product version registry key of the ") + kClientDisplayName);
    if (!machine.KeyExists(kVersionKey))
        machine.CreateKey(kVersionKey);
    Step(TString(u"Step4: Update the executable pathname of all the instances of the ") + kServiceDisplayName);
    return UpdateAllServiceInstancesBinaryPath();
}

void InstallationHandler::Uninstall()
{
    TString failures;
    // Runs one step and turns a DataSyncException into text, so that the steps after it still run;
    // an exception of another type is not caught here. Messages are joined with "; ": if steps A
    // and B fail, the text becomes "A: reason; B: reason". The warning prints the text gathered so
    // far, so the second one repeats the first failure.
    const auto guarded = [&failures](const TString &failureText, const TString &joint, const auto &step) {
        try {
            step();
        } catch (const DataSyncException &exception) {
            if (!failures.empty())
                failures += u"; ";
            failures += failureText + joint + exception.GetMessage();
            Warn(failures);
        }
    };

    // The joint is empty because this failure text already ends with the words that kErrorJoint
    // would add. A process that is not elevated is recorded as a failure, and the remaining steps
    // are still tried.
    guarded(TString(u"Failed to verify that the process of the ") + kClientDisplayName +
            u" is elevated due to the following error: ",
        TString(), [] {
            Step(TString(u"Step1: Verifying that the process is elevated"));
            if (!IsProcessElevated())
                throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 74);
        });
    guarded(TString(u"Failed to stop the ") + kClientDisplayName, kErrorJoint, [] {
        Step(TString(u"Step2: Stopping the ") + kClientDisplayName);
        DataSyncNotificationManager::SendInterProcessNotification();
    });
    const TString allInstances = TString(u"All the instances of the ") + kServiceDisplayName;
    guarded(TString(u"Failed to stop and uninstall all the instances of the ") + kServiceDisplayName, kErrorJoint,
        [&allInstances] {
            // Stopping and uninstalling share one guard, so an exception while stopping skips the
            // uninstalling as well and is reported once.
            Step(TString(u"Step3: Stopping/Uninstalling all the instances the ") + kServiceDisplayName);
            StopAllServiceInstances();
            Step(allInstances + u" were stopped successfully");
            UninstallAllServiceInstances();
            Step(allInstances + u" were un-installed successfully");
        });
    guarded(TString(u"Failed to disable the auto start of the ") + kClientDisplayName, kErrorJoint, [this] {
        Step(TString(u"Step4: Checking whether the auto start of the ") + kClientDisplayName + u" is enabled");
        // DisableAutoStart removes the value whatever path it holds. This check comes first so
        // that a value registered for a client program at another path survives the
        // uninstallation.
        if (!IsAutoStartRegisteredForThisClient())
            return;
        Step(TString(u"Step4: Disabling the auto start of the ") + kClientDisplayName);
        DisableAutoStart();
    });
    // Stays false when the check below fails, so that in doubt the login and the configuration are
    // kept.
    bool onlyVersion = false;
    guarded(TString(u"Failed to check whether the ") + kClientDisplayName +
            u" is the only installed one due to the following error: ",
        TString(), [&onlyVersion] {
            Step(TString(u"Step5: Checking whether the ") + kClientDisplayName + u" is the only installed version");
            const RegistryKey machine(Os::HKEY_LOCAL_MACHINE);
            // Counts the subkeys of the product key, with a missing key counting as zero. With
            // only this version's key the count is 1 and the log-out and configuration removal
            // run; with a second version's key it is 2 and both are skipped, leaving them for the
            // other version.
            const size_t versions =
                machine.KeyExists(kProductKey) ? machine.OpenKey(kProductKey)->EnumerateSubKeys()->size() : 0;
            onlyVersion = versions < 2;
        });
    if (onlyVersion) {
        guarded(TString(u"Failed to force logout from the ") + kClientDisplayName, kErrorJoint, [this] {
            Step(TString(u"Step6: Forcing logout from the ") + kClientDisplayName);
            if (m_registrationHandler)
                m_registrationHandler->LogOutAndUnregister();
        });
        guarded(TString(u"Failed to delete the configuration of the ") + kClientDisplayName, kErrorJoint, [] {
            Step(TString(u"Step7: Deleting the configuration the ") + kClientDisplayName);
            DataSyncConfiguration::RemoveFile();
        });
    }
    // Has to follow the count in step 5. If this key went first, two installed versions would be
    // counted as 1, and the uninstallation would log out the client that remains.
    guarded(TString(u"Failed to delete the version key of the ") + kClientDisplayName, kErrorJoint, [] {
        Step(TString(u"Step8: Deleting the version key of the ") + kClientDisplayName);
        RegistryKey(Os::HKEY_LOCAL_MACHINE).DeleteKey(kVersionKey);
    });
    if (!failures.empty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(19, 148, failures);
}

bool InstallationHandler::PreUpgrade()
{
    Step(TString(u"Step1: Storing the pre-installation data of the ") + kClientDisplayName);
    // The running instances are listed and saved before anything is stopped. Listed after the
    // stop, they would no longer show as running and PostUpgrade would have nothing to restart; an
    // exception from the save also ends the method while everything is still running.
    ServiceInstanceList running;
    GetRunningServiceInstances(running);
    InstallationData data;
    // Moving empties the pointers in the local list, which is not used again after this loop.
    for (std::shared_ptr<ServiceInstance> &instance : running)
        data.AddServiceInstance(std::move(instance));
    SaveInstallationData(data);
    Step(TString(u"Step2: Stopping the process of the ") + kClientDisplayName);
    DataSyncNotificationManager::SendInterProcessNotification();
    Step(TString(u"Step3: Stopping all the instances of the ") + kServiceDisplayName);
    return StopAllServiceInstances();
}

void InstallationHandler::PostUpgrade()
{
    Step(TString(u"Step1: Check whether the auto start of the process is enabled, and start the process of the ") +
        kClientDisplayName);
    std::shared_ptr<RegistryKey> key;
    // The key may be used only after a true result; when the Run key is missing, the pointer stays
    // empty.
    if (IsAutoStartEnabled(key, true)) {
        TString registered;
        key->GetStringValue(TString(kAutoStartValueName), registered);
        // Zero means the same path apart from case. The value is rewritten only when it names
        // another program, for instance after the client has moved to a new folder, but the client
        // is started in both cases.
        if (ComparePathsNoCase(TPath(registered), m_clientExecutablePath) != 0)
            key->SetStringValue(TString(kAutoStartValueName), m_clientExecutablePath.String());
        Logger::LogInfo(TString(u"Auto start is enabled."));
        Logger::LogInfo(TString(u"Start the process of the ") + kClientDisplayName);
        ShellOpen(m_clientExecutablePath);
    }
    // Without a stored file there are no instances to bring back, so the upgrade ends here.
    if (!InstallationFileExists())
        return;
    Step(TString(u"Step2: Start all the services which were running before the upgrade of the ") + kServiceDisplayName);
    const std::shared_ptr<InstallationData> data = LoadInstallationData();
    // The file is the user's to write and this step may run elevated: only a name of ours that the
    // service manager knows is started.
    const std::set<TString> installed = InstalledInstanceNames();
    for (const std::shared_ptr<ServiceInstance> &instance : data->GetServiceInstances()) {
        const TString &name = instance->GetName();
        // Both tests ignore case. The set holds lower-case names, so the stored name has to be
        // lowered too, or one with a capital letter would never be found. A rejected name is
        // logged and the loop goes on with the next instance.
        if (!name.startsWith(kServiceDisplayName, TString::CaseInsensitive) || installed.count(name.toLower()) == 0) {
            Logger::LogWarning(TFormatString(TString(u"The stored service instance \"%1\" is not started: it is not "
                                                     u"an installed instance of the %2."))
                                   .arg(QuotedForLog(name))
                                   .arg(kServiceDisplayName));
            continue;
        }
        DataSyncSvcController(name).Start();
    }
    // Deleted last: an exception while loading or starting leaves the file in place, so another
    // call goes through the whole list again.
    Step(TString(u"Step3: Delete the installation data ") + kServiceDisplayName);
    DeleteInstallationFile();
}

void InstallationHandler::EnableAutoStart()
{
    RegistryKey(Os::HKEY_CURRENT_USER)
        .CreateKey(TString(kAutoStartKey))
        ->SetStringValue(TString(kAutoStartValueName), m_clientExecutablePath.String());
}

void InstallationHandler::DisableAutoStart()
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    if (!user.KeyExists(TString(kAutoStartKey)))
        return;
    const std::shared_ptr<RegistryKey> key = user.OpenKey(TString(kAutoStartKey));
    if (key->ValueExists(TString(kAutoStartValueName)))
        key->DeleteValue(TString(kAutoStartValueName));
}

// When the Run key is missing, the caller's pointer is left untouched. When the key exists without
// the value, the result is false although the opened key has been handed out.
bool InstallationHandler::IsAutoStartEnabled(std::shared_ptr<RegistryKey> &key, bool log) const
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    if (!user.KeyExists(TString(kAutoStartKey))) {
        if (log)
            Logger::LogInfo(
                TString(u"Auto start is disabled because the registry key: ") + kAutoStartKey + u" does not exist.");
        return false;
    }
    key = user.OpenKey(TString(kAutoStartKey));
    if (key->ValueExists(TString(kAutoStartValueName)))
        return true;
    if (log)
        Logger::LogInfo(TString(u"Auto start is disabled because the registry key value: ") + kAutoStartValueName +
            u" does not exist.");
    return false;
}

bool InstallationHandler::IsAutoStartRegisteredForThisClient() const
{
    std::shared_ptr<RegistryKey> key;
    if (!IsAutoStartEnabled(key, true))
        return false;
    TString registered;
    key->GetStringValue(TString(kAutoStartValueName), registered);
    // A value that exists but names another program counts as not registered here, and the log
    // then shows both paths.
    if (ComparePathsNoCase(TPath(registered), m_clientExecutablePath) == 0) {
        Logger::LogInfo(TString(u"Auto start is enabled."));
        return true;
    }
    Logger::LogInfo(TString(u"Auto start is disabled because the registered ") + kClientDisplayName + u": " +
        registered + u" does not match the running " + kClientDisplayName + u": " + m_clientExecutablePath.String());
    return false;
}

} // namespace VizoRuze
