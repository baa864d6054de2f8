/*
 * Carries out the Windows service control calls with a JSON table on disk and real child
 * processes. A handle is a heap object registered in a process-wide set. Calls look it up there,
 * take a copy, check the rights it was opened with where a right is needed, ask the test hook, and
 * then run a callback on the table. WithTable holds the file lock around that callback, first
 * clears records whose child has ended, and writes the file back only when something changed. The
 * running state is never stored: it is worked out from the recorded process id and start time
 * against /proc. Results travel as 0 or a Windows code until FailService or Succeed turns them
 * into a return value and the last error.
 */
#include "platform/os/ServiceControl.h"

#include "platform/os/PrivateJsonFile.h"
#include "platform/os/ProcessApi.h"
#include "platform/os/Registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

namespace Os {

namespace {

// A table of a few services; a larger file is taken for a damaged one.
constexpr size_t kMaximumTableBytes = 1024 * 1024;

// These strings are the field names on disk, so a changed literal would make the records of an
// existing table read as if the field were missing.
const QString kServices = QStringLiteral("services");
const QString kServiceNameKey = QStringLiteral("name");
const QString kDisplayName = QStringLiteral("displayName");
const QString kServiceType = QStringLiteral("serviceType");
const QString kStartType = QStringLiteral("startType");
const QString kErrorControl = QStringLiteral("errorControl");
const QString kBinaryPath = QStringLiteral("binaryPath");
const QString kAccount = QStringLiteral("account");
const QString kResetPeriod = QStringLiteral("resetPeriod");
const QString kRebootMessage = QStringLiteral("rebootMessage");
const QString kCommand = QStringLiteral("command");
const QString kFailureActions = QStringLiteral("failureActions");
const QString kActionTypeKey = QStringLiteral("type");
const QString kDelay = QStringLiteral("delay");
// 0 means that no child is recorded.
const QString kProcessId = QStringLiteral("pid");
// Kept as decimal text, because a JSON number is a double here and holds whole numbers exactly
// only up to 2^53, while the start time is a 64-bit count that must compare equal.
const QString kProcessStart = QStringLiteral("processStart");
// Set by a stop control and removed when the child is found gone or a new one starts. While it is
// set, a live child is reported as stop pending.
const QString kStopRequested = QStringLiteral("stopRequested");
const QString kDeletePending = QStringLiteral("deletePending");

// What an SC_HANDLE points to. The access bits are those asked for at opening, and later calls
// check against them. The service name is empty for a manager handle.
struct ServiceHandleObject
{
    bool manager;
    uint32_t access;
    QString serviceName;
};

// The mutex guards both the set of live handles and the failure hook. The set holds the objects
// from NewHandle until CloseServiceHandle deletes them.
struct ServiceHandleTable
{
    std::mutex mutex;
    std::set<ServiceHandleObject *> handles;
    ServiceFailureHook failureHook;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
ServiceHandleTable &ServiceHandles()
{
    static ServiceHandleTable table;
    return table;
}

// The access mask is recorded as given; a right missing from it shows up as an access error in the
// later call that needs it, not here.
SC_HANDLE NewHandle(bool manager, uint32_t access, const QString &serviceName)
{
    ServiceHandleTable &table = ServiceHandles();
    std::lock_guard<std::mutex> lock(table.mutex);
    ServiceHandleObject *object = new ServiceHandleObject{manager, access, serviceName};
    table.handles.insert(object);
    return object;
}

// A copy of the handle's object, when the handle is one of this kind.
bool ResolveServiceHandle(SC_HANDLE handle, bool manager, ServiceHandleObject *out)
{
    ServiceHandleTable &table = ServiceHandles();
    std::lock_guard<std::mutex> lock(table.mutex);
    ServiceHandleObject *object = static_cast<ServiceHandleObject *>(handle);
    // The set is searched before the pointer is dereferenced, so null or a handle already taken
    // out of the set fails without its memory being read. The copy made below lets the caller go
    // on without the lock, even if another thread closes the handle meanwhile.
    if (table.handles.count(object) == 0 || object->manager != manager)
        return false;
    *out = *object;
    return true;
}

// Answers the code the test hook wants for this call, or 0 to go on. The hook is copied under the
// mutex and called after its release, since the mutex is not recursive and a hook that opened or
// closed a handle would otherwise block itself.
int InjectedServiceFailure(const char *call, const QString &serviceName)
{
    ServiceFailureHook hook;
    {
        ServiceHandleTable &table = ServiceHandles();
        std::lock_guard<std::mutex> lock(table.mutex);
        hook = table.failureHook;
    }
    return hook ? hook(call, TString::fromQString(serviceName)) : 0;
}

// Returns false so that a caller can set the error and leave in one statement.
bool FailService(int error)
{
    SetLastError(error);
    return false;
}

// Resets the last error to 0, so an error from an earlier call does not outlive a successful one.
// Code that must keep an error across such a call has to save it first, as ~SmartSvcHandle does.
bool Succeed()
{
    SetLastError(0);
    return true;
}

// kGone covers no recorded child, a missing process, one that has exited but is not yet reaped,
// and another process that now has the id.
enum class ChildState { kGone, kRunning, kStopped };

// The process's state and start time (clock ticks since boot) from /proc; the start time tells the
// child apart from a later process that got its id.
bool ReadProcessStat(uint32_t processId, char *state, uint64_t *startTime)
{
    std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line))
        return false;
    // The command name is in parentheses and may hold blanks or parentheses itself.
    const size_t close = line.rfind(')');
    // At least one character must follow the parenthesis and the blank after it, or there is no
    // state field to read.
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    // Skips the last parenthesis and the blank. In "42 (a) b) S 1" the last parenthesis is at
    // index 8, so the fields start at index 10 with "S", although the name "a) b" holds both a
    // blank and a parenthesis.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Fields from the state (3rd) to the start time (22nd).
    for (int fieldNumber = 3; fieldNumber <= 22 && fields >> field; ++fieldNumber) {
        if (fieldNumber == 3)
            *state = field.empty() ? '?' : field[0];
        if (fieldNumber == 22) {
            // The whole field must be a number that fits 64 bits; a partly parsed start time would
            // identify the wrong process.
            const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *startTime);
            return error == std::errc() && end == field.data() + field.size();
        }
    }
    return false;
}

ChildState ReadChildState(uint32_t processId, uint64_t recordedStart)
{
    if (processId == 0)
        return ChildState::kGone;
    char state = '?';
    uint64_t startTime = 0;
    // An unreadable process and a different start time are treated alike: the recorded child is no
    // longer there.
    if (!ReadProcessStat(processId, &state, &startTime) || startTime != recordedStart)
        return ChildState::kGone;
    // An exited child keeps its /proc entry until its parent reaps it. Without this test such a
    // zombie would count as running and its service could not be started again.
    if (state == 'Z' || state == 'X' || state == 'x')
        return ChildState::kGone;
    if (state == 'T' || state == 't')
        return ChildState::kStopped;
    return ChildState::kRunning;
}

// Missing or non-numeric text leaves the start time at 0, because from_chars does not touch its
// output when it fails.
uint64_t RecordedStart(const QJsonObject &service)
{
    uint64_t start = 0;
    const std::string text = service.value(kProcessStart).toString().toStdString();
    std::from_chars(text.data(), text.data() + text.size(), start);
    return start;
}

// A double holds any 32-bit id exactly. A missing field reads as 0, which means no child.
uint32_t RecordedProcessId(const QJsonObject &service)
{
    return static_cast<uint32_t>(service.value(kProcessId).toDouble());
}

ChildState StateOf(const QJsonObject &service)
{
    return ReadChildState(RecordedProcessId(service), RecordedStart(service));
}

// Builds the status from the live process rather than from a stored state. A stop request outranks
// what the process is doing: a child halted by a signal is SERVICE_PAUSED, but with stopRequested
// set it is SERVICE_STOP_PENDING. A stopped service accepts no controls, since controlsAccepted
// keeps its default of 0.
SERVICE_STATUS StatusOf(const QJsonObject &service)
{
    SERVICE_STATUS status;
    status.serviceType = static_cast<uint32_t>(service.value(kServiceType).toInt());
    switch (StateOf(service)) {
    case ChildState::kGone:
        status.currentState = SERVICE_STOPPED;
        break;
    case ChildState::kStopped:
        status.currentState = service.value(kStopRequested).toBool() ? SERVICE_STOP_PENDING : SERVICE_PAUSED;
        break;
    case ChildState::kRunning:
        status.currentState = service.value(kStopRequested).toBool() ? SERVICE_STOP_PENDING : SERVICE_RUNNING;
        break;
    }
    if (status.currentState != SERVICE_STOPPED)
        status.controlsAccepted = 1 | 2; // stop, pause and continue
    return status;
}

// Sends a signal only to the child the record names, and only while it is still that process.
bool SignalChild(const QJsonObject &service, int signalNumber)
{
    if (StateOf(service) == ChildState::kGone)
        return false;
    return ::kill(static_cast<pid_t>(RecordedProcessId(service)), signalNumber) == 0;
}

// Records of children that have ended become stopped, and a stopped service marked for delete goes.
bool Settle(QJsonArray &services)
{
    bool changed = false;
    // Walks from the end, so that removing an entry does not shift those still to be visited.
    for (int serviceIndex = services.size() - 1; serviceIndex >= 0; --serviceIndex) {
        QJsonObject service = services.at(serviceIndex).toObject();
        // Nothing needs clearing when no child is recorded or the child still lives. A live child
        // keeps its record even when marked for delete, because the id in it is needed to stop the
        // process.
        if (RecordedProcessId(service) == 0 || StateOf(service) != ChildState::kGone) {
            if (RecordedProcessId(service) == 0 && service.value(kDeletePending).toBool()) {
                services.removeAt(serviceIndex);
                changed = true;
            }
            continue;
        }
        // The id, start time and stop request describe one process and are cleared together; a
        // stop request left behind would make the next child look as if it were stopping.
        service.insert(kProcessId, 0);
        service.remove(kProcessStart);
        service.remove(kStopRequested);
        changed = true;
        if (service.value(kDeletePending).toBool())
            services.removeAt(serviceIndex);
        else
            services.replace(serviceIndex, service);
    }
    return changed;
}

// Answers the index or -1. Case is ignored, so "Alpha" and "ALPHA" are one service; CreateService
// relies on this to keep names unique.
int FindService(const QJsonArray &services, const QString &name)
{
    for (int serviceIndex = 0; serviceIndex < services.size(); ++serviceIndex) {
        if (services.at(serviceIndex).toObject().value(kServiceNameKey).toString().compare(name, Qt::CaseInsensitive) ==
            0)
            return serviceIndex;
    }
    return -1;
}

// One operation on the table under its lock: the callback answers 0 or a Windows code and sets
// changed when the table is to be written back.
int WithTable(const std::function<int(QJsonArray &services, bool *changed)> &operation)
{
    const std::string file = GetServiceTableFile();
    // Held until the function returns, so that reading, changing and writing form one step for
    // other processes that take the same lock.
    PrivateFiles::TableLock lock(file);
    if (!lock.IsHeld())
        return ERROR_SERVICE_ACCESS_DENIED;
    QJsonObject table;
    switch (PrivateFiles::ReadTable(file, kMaximumTableBytes, &table)) {
    case PrivateFiles::TableReadResult::kRead:
        break;
    case PrivateFiles::TableReadResult::kDamaged:
        return ERROR_SERVICE_DATABASE_DAMAGED;
    case PrivateFiles::TableReadResult::kDenied:
        return ERROR_SERVICE_ACCESS_DENIED;
    }
    QJsonArray services = table.value(kServices).toArray();
    // Runs before the operation, so callbacks start from records whose ended children are already
    // cleared. Its changes are written even when the operation itself only reads or answers an
    // error.
    bool changed = Settle(services);
    const int result = operation(services, &changed);
    if (!changed)
        return result;
    table.insert(kServices, services);
    // A failed write replaces the operation's own result, even a 0, so success is never reported
    // for a change that was not saved. StartService depends on this to notice a child that went
    // unrecorded.
    switch (PrivateFiles::WriteTable(file, table, kMaximumTableBytes)) {
    case PrivateFiles::TableWriteResult::kWritten:
        return result;
    case PrivateFiles::TableWriteResult::kTooLarge:
        return ERROR_SERVICE_NOT_ENOUGH_QUOTA;
    case PrivateFiles::TableWriteResult::kFailed:
        break;
    }
    return ERROR_SERVICE_ACCESS_DENIED;
}

// One operation on the record of a service handle with the access it needs.
bool WithService(SC_HANDLE handle, uint32_t access, const char *call,
    const std::function<int(QJsonObject &service, bool *changed)> &operation, bool allowDeletePending = false)
{
    // The checks run from cheap to costly: handle, rights, test hook, and only then the locked
    // table. A hook's code therefore appears only for a valid handle with sufficient rights.
    ServiceHandleObject object{};
    if (!ResolveServiceHandle(handle, false, &object))
        return FailService(ERROR_SERVICE_INVALID_HANDLE);
    // Each needed bit must be present. A handle opened with 0x14 (start and query status) passes
    // for SERVICE_START, as 0x14 & 0x10 is 0x10, but fails for SERVICE_STOP, as 0x14 & 0x20 is 0.
    if ((object.access & access) != access)
        return FailService(ERROR_SERVICE_ACCESS_DENIED);
    if (const int injected = InjectedServiceFailure(call, object.serviceName); injected != 0)
        return FailService(injected);
    const int result = WithTable([&](QJsonArray &services, bool *changed) {
        const int found = FindService(services, object.serviceName);
        if (found < 0)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        // This is a copy, so an operation's edits reach the table only through the replace below,
        // and only when the operation sets its changed flag.
        QJsonObject service = services.at(found).toObject();
        if (!allowDeletePending && service.value(kDeletePending).toBool())
            return ERROR_SERVICE_MARKED_FOR_DELETE;
        bool serviceChanged = false;
        const int answer = operation(service, &serviceChanged);
        // Looks at the flag and not at the answer: ControlService can record a stop request and
        // still answer an error.
        if (serviceChanged) {
            services.replace(found, service);
            *changed = true;
        }
        return answer;
    });
    return result == 0 ? Succeed() : FailService(result);
}

// The program and its arguments: a quoted first part may hold blanks; the rest splits at blanks.
std::vector<std::string> SplitBinaryPath(const std::string &binaryPath)
{
    // For example, "/opt/my app/run" in double quotes followed by -v 2 gives three parts: /opt/my
    // app/run, -v and 2. A blank path or an unclosed quote gives an empty list, which StartChild
    // answers with ERROR_SERVICE_PATH_NOT_FOUND.
    std::vector<std::string> parts;
    size_t position = binaryPath.find_first_not_of(' ');
    if (position == std::string::npos)
        return parts;
    if (binaryPath[position] == '"') {
        const size_t close = binaryPath.find('"', position + 1);
        if (close == std::string::npos)
            return parts;
        parts.push_back(binaryPath.substr(position + 1, close - position - 1));
        position = close + 1;
    }
    // Quotes have no meaning from here on: an argument "a b" in quotes becomes two parts, each
    // keeping its quote character.
    std::istringstream rest(binaryPath.substr(position));
    std::string part;
    while (rest >> part)
        parts.push_back(part);
    return parts;
}

// The path must be absolute, so the result does not depend on the working directory or a search
// path. The regular-file test is needed because directories can carry the execute permission too.
// The error_code overload reports a failing lookup as false instead of throwing.
bool IsProgram(const std::string &path)
{
    std::error_code error;
    return !path.empty() && path.front() == '/' && std::filesystem::is_regular_file(path, error) &&
        ::access(path.c_str(), X_OK) == 0;
}

// Spawns the program and notes the child in the given record; saving that record is left to
// WithService. Answers 0 or a Windows code, and leaves the record untouched on failure.
int StartChild(QJsonObject &service, const std::vector<TString> &arguments)
{
    std::vector<std::string> argv = SplitBinaryPath(service.value(kBinaryPath).toString().toStdString());
    if (argv.empty())
        return ERROR_SERVICE_PATH_NOT_FOUND;
    if (!IsProgram(argv.front()))
        return ERROR_SERVICE_FILE_NOT_FOUND;
    // Appended after the split, so a blank inside a given argument does not break it in two.
    for (const TString &argument : arguments)
        argv.push_back(argument.toUtf8());
    ProcessId child = 0;
    if (CreateProcess(argv, false, &child) != 0)
        return ERROR_SERVICE_FILE_NOT_FOUND;
    // Read straight after the spawn, because this start time together with the id is what later
    // calls recognise the child by.
    char state = '?';
    uint64_t startTime = 0;
    ReadProcessStat(static_cast<uint32_t>(child), &state, &startTime);
    service.insert(kProcessId, static_cast<double>(child));
    service.insert(kProcessStart, QString::number(startTime));
    service.remove(kStopRequested);
    return 0;
}

// A stored period or delay as the unsigned field it fills: a damaged table's negative, huge or
// non-numeric value reads as 0 or the largest value, not as an undefined conversion.
uint32_t StoredMilliseconds(const QJsonValue &value)
{
    const double number = value.toDouble();
    // Written as a negation so that NaN, which compares false with everything, also ends up as 0.
    if (!(number > 0))
        return 0;
    // Must come before the cast, since converting a double outside the target's range is
    // undefined. 5000000000 becomes 4294967295.
    if (number >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(number);
}

// Missing fields fall back to 0 or empty text, so a service whose failure actions were never set
// reports a reset period of 0 and an empty list.
ServiceConfiguration ConfigurationOf(const QJsonObject &service)
{
    ServiceConfiguration configuration;
    configuration.serviceType = static_cast<uint32_t>(service.value(kServiceType).toInt());
    configuration.startType = static_cast<uint32_t>(service.value(kStartType).toInt());
    configuration.errorControl = static_cast<uint32_t>(service.value(kErrorControl).toInt());
    configuration.binaryPath = TString::fromQString(service.value(kBinaryPath).toString());
    configuration.account = TString::fromQString(service.value(kAccount).toString());
    configuration.displayName = TString::fromQString(service.value(kDisplayName).toString());
    configuration.resetPeriod = StoredMilliseconds(service.value(kResetPeriod));
    for (const QJsonValue &entry : service.value(kFailureActions).toArray()) {
        const QJsonObject action = entry.toObject();
        configuration.failureActions.push_back(SC_ACTION{static_cast<uint32_t>(action.value(kActionTypeKey).toInt()),
            StoredMilliseconds(action.value(kDelay))});
    }
    return configuration;
}

} // namespace

// Derived from the registry file's folder, so the table moves along when that file is located
// elsewhere.
std::string GetServiceTableFile()
{
    return (std::filesystem::path(GetRegistryFile(HKEY_LOCAL_MACHINE)).parent_path() / "ServiceControlManager.json")
        .string();
}

// The hook applies to the whole process. A call that has already copied the earlier hook finishes
// with that one.
void SetServiceFailureForTesting(ServiceFailureHook hook)
{
    ServiceHandleTable &table = ServiceHandles();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.failureHook = std::move(hook);
}

// Does not touch the table, so a damaged or locked file first shows up in a later call.
SC_HANDLE OpenSCManager(const char16_t *machineName, const char16_t *databaseName, uint32_t access)
{
    if (machineName || databaseName) {
        FailService(ERROR_SERVICE_INVALID_PARAMETER);
        return nullptr;
    }
    if (const int injected = InjectedServiceFailure("OpenSCManager", QString()); injected != 0) {
        FailService(injected);
        return nullptr;
    }
    Succeed();
    return NewHandle(true, access, QString());
}

// Needs a manager handle but no particular right on it. A service marked for delete can still be
// opened, which lets a caller stop it or watch it end.
SC_HANDLE OpenService(SC_HANDLE manager, const TString &serviceName, uint32_t access)
{
    ServiceHandleObject object{};
    if (!ResolveServiceHandle(manager, true, &object)) {
        FailService(ERROR_SERVICE_INVALID_HANDLE);
        return nullptr;
    }
    const QString name = serviceName.toQString();
    if (const int injected = InjectedServiceFailure("OpenService", name); injected != 0) {
        FailService(injected);
        return nullptr;
    }
    QString storedName;
    const int result = WithTable([&](QJsonArray &services, bool *) {
        const int found = FindService(services, name);
        if (found < 0)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        // The handle keeps the spelling from the table, not the caller's, so later hook calls see
        // the name as it was created.
        storedName = services.at(found).toObject().value(kServiceNameKey).toString();
        return 0;
    });
    if (result != 0) {
        FailService(result);
        return nullptr;
    }
    Succeed();
    return NewHandle(false, access, storedName);
}

// Adds a stopped service and opens it with the given access. Arguments are checked before the
// table is locked; whether the program exists is left to StartService.
SC_HANDLE CreateService(SC_HANDLE manager, const TString &serviceName, const TString &displayName, uint32_t access,
    uint32_t serviceType, uint32_t startType, uint32_t errorControl, const TString &binaryPath, const TString *account,
    const TString *)
{
    ServiceHandleObject object{};
    if (!ResolveServiceHandle(manager, true, &object)) {
        FailService(ERROR_SERVICE_INVALID_HANDLE);
        return nullptr;
    }
    if ((object.access & SC_MANAGER_CREATE_SERVICE) == 0) {
        FailService(ERROR_SERVICE_ACCESS_DENIED);
        return nullptr;
    }
    const QString name = serviceName.toQString();
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        FailService(ERROR_SERVICE_INVALID_NAME);
        return nullptr;
    }
    // Start types above 4 are refused, which includes SERVICE_NO_CHANGE, as a new service has no
    // earlier value to keep.
    if (startType > SERVICE_DISABLED || binaryPath.empty()) {
        FailService(ERROR_SERVICE_INVALID_PARAMETER);
        return nullptr;
    }
    if (const int injected = InjectedServiceFailure("CreateService", name); injected != 0) {
        FailService(injected);
        return nullptr;
    }
    const int result = WithTable([&](QJsonArray &services, bool *changed) {
        // A taken name fails either way, but the code tells the caller whether the old service is
        // on its way out or there to stay.
        const int found = FindService(services, name);
        if (found >= 0)
            return services.at(found).toObject().value(kDeletePending).toBool() ? ERROR_SERVICE_MARKED_FOR_DELETE
                                                                                : ERROR_SERVICE_EXISTS;
        QJsonObject service;
        service.insert(kServiceNameKey, name);
        service.insert(kDisplayName, displayName.empty() ? name : displayName.toQString());
        service.insert(kServiceType, static_cast<int>(serviceType));
        service.insert(kStartType, static_cast<int>(startType));
        service.insert(kErrorControl, static_cast<int>(errorControl));
        service.insert(kBinaryPath, binaryPath.toQString());
        service.insert(kAccount, account ? account->toQString() : QStringLiteral("LocalSystem"));
        service.insert(kProcessId, 0);
        // Appending keeps the creation order in which EnumServicesStatusEx lists the services.
        services.append(service);
        *changed = true;
        return 0;
    });
    if (result != 0) {
        FailService(result);
        return nullptr;
    }
    Succeed();
    return NewHandle(false, access, name);
}

// Frees the handle object and leaves the service and its child alone. Service handles stay valid
// after their manager handle is closed, since each is an entry of its own.
bool CloseServiceHandle(SC_HANDLE handle)
{
    ServiceHandleTable &table = ServiceHandles();
    std::lock_guard<std::mutex> lock(table.mutex);
    ServiceHandleObject *object = static_cast<ServiceHandleObject *>(handle);
    // The erase doubles as the ownership test: when two threads close the same handle, just one
    // gets a count of 1 and deletes the object.
    if (table.handles.erase(object) == 0)
        return FailService(ERROR_SERVICE_INVALID_HANDLE);
    delete object;
    return Succeed();
}

SmartSvcHandle::~SmartSvcHandle()
{
    if (!m_handle)
        return;
    // CloseServiceHandle sets the last error itself, to 0 on success, so the value is saved before
    // and restored after.
    const int error = GetLastError();
    CloseServiceHandle(m_handle);
    SetLastError(error);
}

// Works on the array through WithTable rather than WithService, because it may remove the whole
// entry and not just edit the record.
bool DeleteService(SC_HANDLE service)
{
    ServiceHandleObject object{};
    if (!ResolveServiceHandle(service, false, &object))
        return FailService(ERROR_SERVICE_INVALID_HANDLE);
    if ((object.access & SERVICE_DELETE) == 0)
        return FailService(ERROR_SERVICE_ACCESS_DENIED);
    if (const int injected = InjectedServiceFailure("DeleteService", object.serviceName); injected != 0)
        return FailService(injected);
    const int result = WithTable([&](QJsonArray &services, bool *changed) {
        const int found = FindService(services, object.serviceName);
        if (found < 0)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        QJsonObject record = services.at(found).toObject();
        if (record.value(kDeletePending).toBool())
            return ERROR_SERVICE_MARKED_FOR_DELETE;
        *changed = true;
        // With no live child the entry goes at once. Otherwise it stays, marked, until Settle
        // finds the child gone during some later table operation; a second delete in between
        // answers ERROR_SERVICE_MARKED_FOR_DELETE.
        if (StateOf(record) == ChildState::kGone) {
            services.removeAt(found);
            return 0;
        }
        record.insert(kDeletePending, true);
        services.replace(found, record);
        return 0;
    });
    return result == 0 ? Succeed() : FailService(result);
}

bool StartService(SC_HANDLE service, const std::vector<TString> &arguments)
{
    // Filled only once a child has been spawned, so a false result with a filled record means that
    // saving the table failed afterwards.
    QJsonObject started;
    const bool result = WithService(service, SERVICE_START, "StartService", [&](QJsonObject &record, bool *changed) {
        if (static_cast<uint32_t>(record.value(kStartType).toInt()) == SERVICE_DISABLED)
            return ERROR_SERVICE_DISABLED;
        // A paused or stopping child counts as running too, so one record never has two live
        // children.
        if (StateOf(record) != ChildState::kGone)
            return ERROR_SERVICE_ALREADY_RUNNING;
        const int error = StartChild(record, arguments);
        *changed = error == 0;
        if (error == 0)
            started = record;
        return error;
    });
    // A child the table could not record would run with nothing to stop it.
    if (!result && !started.isEmpty()) {
        // Saved so that the caller reads why the start failed, whatever the clean-up does to the
        // last error.
        const int error = GetLastError();
        SignalChild(started, SIGKILL);
        SetLastError(error);
    }
    return result;
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS *status)
{
    uint32_t access = 0;
    // Each control needs its own right on the handle; an unknown control is refused before the
    // handle is even looked at.
    switch (control) {
    case SERVICE_CONTROL_STOP:
        access = SERVICE_STOP;
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        access = SERVICE_PAUSE_CONTINUE;
        break;
    default:
        return FailService(ERROR_INVALID_SERVICE_CONTROL);
    }
    // The last argument lets a stop through for a service marked for delete, which has to end
    // before its record can go. Pause and continue get ERROR_SERVICE_MARKED_FOR_DELETE there.
    return WithService(
        service, access, "ControlService",
        [&](QJsonObject &record, bool *changed) {
            if (StateOf(record) == ChildState::kGone)
                return ERROR_SERVICE_NOT_ACTIVE;
            bool sent = false;
            if (control == SERVICE_CONTROL_STOP) {
                if (record.value(kStopRequested).toBool())
                    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
                // A paused child takes the stop only once it runs again.
                sent = SignalChild(record, SIGTERM) && SignalChild(record, SIGCONT);
                // Recorded before the status is taken, so the answer shows the stop as pending
                // while the child still lives. From then on further stops, pauses and continues
                // are refused until the child is gone.
                record.insert(kStopRequested, true);
                *changed = true;
            } else if (record.value(kStopRequested).toBool()) {
                return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
            } else {
                sent = SignalChild(record, control == SERVICE_CONTROL_PAUSE ? SIGSTOP : SIGCONT);
            }
            // Read from /proc right after the signal, so it can still show the earlier state if
            // the child has not yet reacted.
            if (status)
                *status = StatusOf(record);
            // A child that ended before the signal reached it counts as success, since there is
            // nothing left to control.
            return sent || StateOf(record) == ChildState::kGone ? 0 : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        },
        control == SERVICE_CONTROL_STOP);
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS *status)
{
    if (!status)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    // Allowed for a service marked for delete, so a caller can poll until it has stopped.
    return WithService(
        service, SERVICE_QUERY_STATUS, "QueryServiceStatus",
        [&](QJsonObject &record, bool *) {
            *status = StatusOf(record);
            return 0;
        },
        true);
}

bool ChangeServiceConfig(SC_HANDLE service, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
    const TString *binaryPath, const TString *account, const TString *, const TString *displayName)
{
    // SERVICE_NO_CHANGE is 0xFFFFFFFF and thus above SERVICE_DISABLED, so it has to be exempted
    // from the range check by name.
    if (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    if (binaryPath && binaryPath->empty())
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    // A running child is not affected: StartChild reads the binary path, so a new one takes effect
    // at the next start.
    return WithService(service, SERVICE_CHANGE_CONFIG, "ChangeServiceConfig", [&](QJsonObject &record, bool *changed) {
        if (serviceType != SERVICE_NO_CHANGE)
            record.insert(kServiceType, static_cast<int>(serviceType));
        if (startType != SERVICE_NO_CHANGE)
            record.insert(kStartType, static_cast<int>(startType));
        if (errorControl != SERVICE_NO_CHANGE)
            record.insert(kErrorControl, static_cast<int>(errorControl));
        if (binaryPath)
            record.insert(kBinaryPath, binaryPath->toQString());
        if (account)
            record.insert(kAccount, account->toQString());
        if (displayName)
            record.insert(kDisplayName, displayName->toQString());
        *changed = true;
        return 0;
    });
}

bool ChangeServiceConfig2(SC_HANDLE service, uint32_t infoLevel, const void *info)
{
    // The level decides what the untyped pointer refers to, so it must be checked before the cast
    // below.
    if (infoLevel != SERVICE_CONFIG_FAILURE_ACTIONS || !info)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    const auto &failureActions = *static_cast<const SERVICE_FAILURE_ACTIONS *>(info);
    if (failureActions.actionCount > 0 && !failureActions.actions)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    return WithService(service, SERVICE_CHANGE_CONFIG, "ChangeServiceConfig2", [&](QJsonObject &record, bool *changed) {
        // Stored as a double because the full unsigned range, up to 4294967295, does not fit an
        // int; StoredMilliseconds reads it back.
        record.insert(kResetPeriod, static_cast<double>(failureActions.resetPeriod));
        // Null keeps the stored text, and likewise for the command. The list of actions is always
        // replaced instead, so a count of 0 clears it.
        if (failureActions.rebootMessage)
            record.insert(kRebootMessage, QString::fromUtf16(failureActions.rebootMessage));
        if (failureActions.command)
            record.insert(kCommand, QString::fromUtf16(failureActions.command));
        QJsonArray actions;
        for (uint32_t actionIndex = 0; actionIndex < failureActions.actionCount; ++actionIndex) {
            QJsonObject action;
            action.insert(kActionTypeKey, static_cast<int>(failureActions.actions[actionIndex].type));
            action.insert(kDelay, static_cast<double>(failureActions.actions[actionIndex].delay));
            actions.append(action);
        }
        record.insert(kFailureActions, actions);
        *changed = true;
        return 0;
    });
}

bool QueryServiceConfig(SC_HANDLE service, ServiceConfiguration *configuration)
{
    if (!configuration)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    return WithService(
        service, SERVICE_QUERY_CONFIG, "QueryServiceConfig",
        [&](QJsonObject &record, bool *) {
            *configuration = ConfigurationOf(record);
            return 0;
        },
        true);
}

// Collects matches in a local vector and hands them over only on success, so a failing call leaves
// the caller's vector as it was.
bool EnumServicesStatusEx(
    SC_HANDLE manager, uint32_t serviceType, uint32_t serviceState, std::vector<ENUM_SERVICE_STATUS_PROCESS> *services)
{
    ServiceHandleObject object{};
    if (!ResolveServiceHandle(manager, true, &object))
        return FailService(ERROR_SERVICE_INVALID_HANDLE);
    if ((object.access & SC_MANAGER_ENUMERATE_SERVICE) == 0)
        return FailService(ERROR_SERVICE_ACCESS_DENIED);
    if (!services || serviceState < SERVICE_ACTIVE || serviceState > SERVICE_STATE_ALL)
        return FailService(ERROR_SERVICE_INVALID_PARAMETER);
    if (const int injected = InjectedServiceFailure("EnumServicesStatusEx", QString()); injected != 0)
        return FailService(injected);
    std::vector<ENUM_SERVICE_STATUS_PROCESS> found;
    const int result = WithTable([&](QJsonArray &table, bool *) {
        for (const QJsonValue &entry : table) {
            const QJsonObject record = entry.toObject();
            ENUM_SERVICE_STATUS_PROCESS service;
            service.serviceName = TString::fromQString(record.value(kServiceNameKey).toString());
            service.displayName = TString::fromQString(record.value(kDisplayName).toString());
            service.status = StatusOf(record);
            // The type is a mask and one shared bit is enough: an interactive own-process service,
            // 0x110, matches SERVICE_WIN32, 0x30, because 0x110 & 0x30 is 0x10.
            if ((service.status.serviceType & serviceType) == 0)
                continue;
            // Paused and stop-pending services count as active. SERVICE_STATE_ALL matches neither
            // exclusion below and so keeps both groups.
            const bool active = service.status.currentState != SERVICE_STOPPED;
            if ((active && serviceState == SERVICE_INACTIVE) || (!active && serviceState == SERVICE_ACTIVE))
                continue;
            // The child can end after the table was settled, leaving its id in the record, so the
            // id is given only when the status just taken says active.
            service.processId = active ? RecordedProcessId(record) : 0;
            found.push_back(std::move(service));
        }
        return 0;
    });
    if (result != 0)
        return FailService(result);
    *services = std::move(found);
    return Succeed();
}

} // namespace Os
