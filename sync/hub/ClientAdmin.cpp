/*
 * Keeps the process-wide client hub and tracks which tasks are busy. A task has a static
 * TaskMutex, held for the life of a Lock, and a bit in the hub's m_busyTasks, which can also be
 * set without a Lock. When a release leaves no bit set while the client mode is 1,
 * OnIdleInSilentUI is emitted. The hub's m_mutex guards the bits, the login flag and the
 * credential lookup, and CreateInstance has to run before a Lock is taken or a task state is set.
 */
#include "sync/hub/ClientAdmin.h"

#include "platform/corcore/CorvaneCmdLine.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/TApplication.h"
#include "platform/corcore/TSettings.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/hub/ICredentialLookup.h"
#include "sync/hub/IDataSyncClient.h"

#include <algorithm>
#include <array>
#include <condition_variable>

namespace VizoRuze {

namespace {

const char16_t kSourceFile[] = u"modules/hosted/datasync/main/ClientAdmin";
const char16_t kStartupArgumentsKey[] = u"SyncClientStartupArguments";

// A task's mutex. Unlike std::mutex it may be released by another thread than the one that took it:
// a lock handed out by TryLock is a shared object that its last holder releases.
class TaskMutex
{
public:
    void Lock()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested again after each wake-up, since wake-ups can be spurious and a
        // TryLock may take the task before the woken thread runs.
        m_released.wait(lock, [this] { return !m_held; });
        m_held = true;
    }
    bool TryLock()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_held)
            return false;
        m_held = true;
        return true;
    }
    void Unlock()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        // Notifying after the inner lock is gone spares the woken thread from blocking on it at
        // once. One waiter is enough, as only one can take the task.
        m_released.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

// The mutexes belong to the process and not to the hub, so a Lock that outlives the instance can
// still release its task.
std::array<TaskMutex, ClientTask::Max> &TaskMutexes()
{
    static std::array<TaskMutex, ClientTask::Max> mutexes;
    return mutexes;
}

// Read and replaced through std::atomic_load and std::atomic_store alone, so threads may fetch it
// while it changes; a fetched pointer keeps the hub alive for its user.
std::shared_ptr<ClientAdmin> g_clientAdminInstance;

// Negative numbers are refused too: they would index outside the task mutexes.
void CheckTask(int task)
{
    if (task < 0 || task >= ClientTask::Max)
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"task < ClientTask::Max"));
}

std::shared_ptr<ClientAdmin> RequireInstance()
{
    std::shared_ptr<ClientAdmin> instance = std::atomic_load(&g_clientAdminInstance);
    if (!instance)
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"g_clientAdminInstance"));
    return instance;
}

TString JoinWithBlanks(const std::vector<TString> &parts)
{
    TString joined;
    for (const TString &part : parts) {
        if (!joined.empty())
            joined += u' ';
        joined += part;
    }
    return joined;
}

} // namespace

ClientAdmin::Lock::Lock(int task) : Lock(task, false)
{ }

// The task number and the hub are checked before the mutex is taken. A constructor that throws
// gets no destructor call, so a mutex taken earlier would stay held.
ClientAdmin::Lock::Lock(int task, bool tryOnly) : m_task(task)
{
    CheckTask(task);
    std::shared_ptr<ClientAdmin> instance = RequireInstance();
    TaskMutex &mutex = TaskMutexes()[static_cast<size_t>(task)];
    if (!tryOnly)
        mutex.Lock();
    else if (!mutex.TryLock())
        throw TaskBusyException();
    // Marking a task busy never leaves the hub idle.
    instance->ApplyTaskState(task, false);
}

// The bit is cleared while the mutex is still held; the other way round, the next holder could set
// its bit and have it wiped here. The signal comes last, so that a directly connected slot can
// take the same task without waiting for this lock. Without a hub only the mutex is released.
ClientAdmin::Lock::~Lock()
{
    std::shared_ptr<ClientAdmin> instance = std::atomic_load(&g_clientAdminInstance);
    const bool idle = instance && instance->ApplyTaskState(m_task, true);
    TaskMutexes()[static_cast<size_t>(m_task)].Unlock();
    if (idle)
        Q_EMIT instance->OnIdleInSilentUI();
}

ClientAdmin::ClientAdmin(IDataSyncClient *owner) : m_owner(owner)
{
    // The login flag follows the hub's own signals. With Qt's default connection type, a signal
    // emitted on another thread than the hub's is queued, so the flag changes only when the hub's
    // event loop handles it.
    connect(this, &ClientAdmin::OnClientLoggedIn, this, &ClientAdmin::OnClientLoggedInNotified);
    connect(this, &ClientAdmin::OnClientLoggedOut, this, &ClientAdmin::OnClientLoggedOutNotified);
}

ClientAdmin::~ClientAdmin() = default;

std::shared_ptr<ClientAdmin> ClientAdmin::CreateInstance(IDataSyncClient *owner)
{
    if (std::atomic_load(&g_clientAdminInstance))
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"!g_clientAdminInstance"));
    // The application object registers them as well; the signals cannot be queued without them.
    RegisterTStringMetaType();
    RegisterTimeMetaType();
    RegisterWorkflowStatusMetaType();
    RegisterScheduledRefreshSkippedReasonMetaType();
    std::shared_ptr<ClientAdmin> instance(new ClientAdmin(owner));
    std::atomic_store(&g_clientAdminInstance, instance);
    return instance;
}

std::shared_ptr<ClientAdmin> ClientAdmin::GetInstance()
{
    return std::atomic_load(&g_clientAdminInstance);
}

void ClientAdmin::ResetInstanceForTesting()
{
    std::atomic_store(&g_clientAdminInstance, std::shared_ptr<ClientAdmin>());
}

// A task number out of range still raises, but a busy task and a missing hub both give a null
// pointer.
std::shared_ptr<ClientAdmin::Lock> ClientAdmin::TryLock(int task)
{
    CheckTask(task);
    try {
        return std::make_shared<Lock>(task, true);
    } catch (...) {
        return std::shared_ptr<Lock>();
    }
}

// A task is busy if a Lock holds its mutex or if its bit was set by SetTaskState or
// UpdateTaskState, which leave the mutex free. Hence the second look at the bit once the mutex
// could be taken.
bool ClientAdmin::IsTaskBusy(int task)
{
    CheckTask(task);
    std::shared_ptr<ClientAdmin> instance = RequireInstance();
    TaskMutex &mutex = TaskMutexes()[static_cast<size_t>(task)];
    if (!mutex.TryLock())
        return true;
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(instance->m_mutex);
        busy = (instance->m_busyTasks & (1u << task)) != 0;
    }
    mutex.Unlock();
    return busy;
}

// Waits until no Lock holds the task. A thread must not call it for a task it has locked itself:
// it would wait for its own release.
void ClientAdmin::SetTaskState(int task, bool released)
{
    CheckTask(task);
    std::shared_ptr<ClientAdmin> instance = RequireInstance();
    TaskMutex &mutex = TaskMutexes()[static_cast<size_t>(task)];
    mutex.Lock();
    const bool idle = instance->ApplyTaskState(task, released);
    mutex.Unlock();
    if (idle)
        Q_EMIT instance->OnIdleInSilentUI();
}

// Changes the bit without taking the task mutex, so unlike SetTaskState it does not wait for a
// Lock holder.
void ClientAdmin::UpdateTaskState(int task, bool released)
{
    CheckTask(task);
    if (ApplyTaskState(task, released))
        Q_EMIT OnIdleInSilentUI();
}

// With tasks 0 and 1 busy the mask is 3; releasing 1 leaves 1, releasing 0 then leaves 0, which is
// idle if the mode is 1. Releasing a task that was not busy can return true as well. The mask is
// an unsigned int, so ClientTask::Max must not exceed its number of bits. The caller emits the
// signal, after m_mutex is released.
bool ClientAdmin::ApplyTaskState(int task, bool released)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (released)
        m_busyTasks &= ~(1u << task);
    else
        m_busyTasks |= 1u << task;
    return m_busyTasks == 0 && m_clientMode.load() == 1;
}

// Going from 0 to 1 stops the second component group, and 1 to 2 calls Stop again; back to 0
// starts it only for a registered client. The mode is stored last, so the idle check sees 1 only
// after Stop has returned.
void ClientAdmin::SetClientMode(uint32_t mode)
{
    if (mode == m_clientMode.load())
        return;
    if (m_owner) {
        if (mode != 0)
            m_owner->GetSecondComponentGroup().Stop();
        else if (m_owner->IsClientRegistered())
            m_owner->GetSecondComponentGroup().Start();
    }
    m_clientMode.store(mode);
}

bool ClientAdmin::IsClientLoggedIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loggedIn;
}

void ClientAdmin::OnClientLoggedInNotified()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loggedIn = true;
}

void ClientAdmin::OnClientLoggedOutNotified()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loggedIn = false;
}

void ClientAdmin::SetCredentialLookup(std::shared_ptr<ICredentialLookup> lookup)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_credentialLookup = std::move(lookup);
}

// The caller gets its own reference, so a lookup replaced meanwhile stays alive until the caller
// is done with it.
std::shared_ptr<ICredentialLookup> ClientAdmin::GetCredentialLookup() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_credentialLookup;
}

bool ClientAdmin::IsLiveQueryEnabled(int level)
{
    // All three are asked on every call, in this order.
    const FeatureFlags &flags = FeatureFlags::Get();
    const bool first = flags.IsOn(FeatureIds::kLiveQuery);
    const bool second = flags.IsOn(FeatureIds::kLiveQueryLevel2);
    const bool third = flags.IsOn(FeatureIds::kLiveQueryLevel3);
    // A higher flag covers the lower levels: with only the third on, levels 0 to 3 are all
    // enabled; with only the first on, just 0 and 1 are.
    switch (level) {
    case 0:
    case 1:
        return first || second || third;
    case 2:
        return second || third;
    case 3:
        return third;
    default:
        return false;
    }
}

AppOptions::Map ClientAdmin::LoadStartupArguments()
{
    std::vector<TString> arguments = TApplication::GetCommandLineArguments();
    if (arguments.empty()) {
        // A start without arguments clears the stored text, so it does not keep those of an
        // earlier run.
        TSettings::SetString(SettingsGroup::kUser, TString(kStartupArgumentsKey), TString());
        return AppOptions::Map();
    }
    // Sorting makes the stored text independent of the order typed: "b a" and "a b" both give "a
    // b". The parser below receives the sorted order too.
    std::sort(arguments.begin(), arguments.end());
    const TString joined = JoinWithBlanks(arguments);
    const TString stored = TSettings::GetString(SettingsGroup::kUser, TString(kStartupArgumentsKey));
    // The setting is written only when the arguments differ by more than letter case.
    if (stored.CompareNoCase(joined) != 0)
        TSettings::SetString(SettingsGroup::kUser, TString(kStartupArgumentsKey), joined);
    // The sorted list itself is parsed, not the joined text split again at its blanks: an option
    // value may hold blanks (a path, an address).
    arguments.insert(arguments.begin(), TString(u"notused"));
    // The placeholder in front was added after the joined text was made, so it never reaches the
    // setting.
    return CorvaneCmdLine::ParseCmdLine(arguments);
}

} // namespace VizoRuze
