/*
 * Controls and installs a service through the service control manager. Each controller operation
 * opens its own manager and service handles by name, asks for the access it needs, and runs one
 * short function on the open service; no handle is kept between calls. Installing opens the
 * manager by itself, because the service does not exist yet. The wait between stop's status polls
 * is the one piece of state shared by all controllers.
 */
#include "platform/qtservice/QtService.h"

#include "platform/os/ProcessApi.h"
#include "platform/os/ServiceControl.h"

#include <atomic>
#include <thread>

namespace {

constexpr int kStopPolls = 10;
// Atomic because the interval can be changed while another thread is in stop, which loads it anew
// before each wait.
std::atomic<long long> g_stopPollMilliseconds{200};

// Runs the operation on the named service opened with the access; false when it cannot be opened.
template<typename Operation>
bool OnService(const QString &name, uint32_t access, Operation operation)
{
    // Both handles belong to this call, so the operation must not keep the one it is given. The
    // access has to cover each call the operation makes.
    Os::SmartSvcHandle manager(Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    Os::SmartSvcHandle service(Os::OpenService(manager.Get(), TString::fromQString(name), access));
    if (!service)
        return false;
    return operation(service.Get());
}

bool IsStopped(Os::SC_HANDLE service)
{
    Os::SERVICE_STATUS status;
    // A failed query counts as not stopped, so stop goes on polling after one.
    return Os::QueryServiceStatus(service, &status) && status.currentState == Os::SERVICE_STOPPED;
}

bool SendControl(const QString &name, uint32_t access, uint32_t control)
{
    // Returns as soon as the control has been accepted or refused, without waiting for the service
    // to change state.
    return OnService(name, access, [control](Os::SC_HANDLE service) {
        Os::SERVICE_STATUS status;
        return Os::ControlService(service, control, &status);
    });
}

bool IsLocalSystem(const QString &account)
{
    // The match is on the ending, whatever its case: ".\localsystem" counts as well.
    return account.isEmpty() || account.endsWith(QStringLiteral("\\LocalSystem"), Qt::CaseInsensitive);
}

} // namespace

QtServiceController::QtServiceController(const QString &name) : m_serviceName(name)
{ }

QtServiceController::~QtServiceController() = default;

bool QtServiceController::isInstalled() const
{
    // Opening the service is the whole test, so false can also mean that the manager or the
    // service refused the access.
    return OnService(m_serviceName, Os::SERVICE_QUERY_STATUS, [](Os::SC_HANDLE) { return true; });
}

bool QtServiceController::isRunning() const
{
    return OnService(m_serviceName, Os::SERVICE_QUERY_STATUS, [](Os::SC_HANDLE service) {
        Os::SERVICE_STATUS status;
        // False also covers a service that cannot be opened or queried, so it does not prove that
        // the service is stopped.
        return Os::QueryServiceStatus(service, &status) && status.currentState != Os::SERVICE_STOPPED;
    });
}

bool QtServiceController::uninstall()
{
    return OnService(
        m_serviceName, Os::SERVICE_DELETE, [](Os::SC_HANDLE service) { return Os::DeleteService(service); });
}

bool QtServiceController::start()
{
    return start(QStringList());
}

bool QtServiceController::start(const QStringList &arguments)
{
    std::vector<TString> values;
    for (const QString &argument : arguments)
        values.push_back(TString::fromQString(argument));
    // Capturing values by reference is sound because OnService runs the function before it
    // returns.
    return OnService(m_serviceName, Os::SERVICE_START,
        [&values](Os::SC_HANDLE service) { return Os::StartService(service, values); });
}

bool QtServiceController::stop()
{
    // The query access is needed besides the stop access, because the same handle serves the
    // polls.
    return OnService(m_serviceName, Os::SERVICE_STOP | Os::SERVICE_QUERY_STATUS, [](Os::SC_HANDLE service) {
        Os::SERVICE_STATUS status;
        if (!Os::ControlService(service, Os::SERVICE_CONTROL_STOP, &status))
            return false;
        // At 200 ms a wait, the ten rounds take about 2 seconds; a service that stops early ends
        // them at the next poll.
        for (int poll = 0; poll < kStopPolls; ++poll) {
            if (IsStopped(service))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(g_stopPollMilliseconds.load()));
        }
        // A last look catches a stop during the tenth wait. False here means that the service was
        // not seen to stop in time, though it had accepted the request.
        return IsStopped(service);
    });
}

bool QtServiceController::pause()
{
    return SendControl(m_serviceName, Os::SERVICE_PAUSE_CONTINUE, Os::SERVICE_CONTROL_PAUSE);
}

bool QtServiceController::resume()
{
    return SendControl(m_serviceName, Os::SERVICE_PAUSE_CONTINUE, Os::SERVICE_CONTROL_CONTINUE);
}

void QtServiceController::setStopPollIntervalForTesting(std::chrono::milliseconds interval)
{
    g_stopPollMilliseconds = interval.count();
}

QtServiceBasePrivate::QtServiceBasePrivate(const QString &name) : controller(name)
{ }

QtServiceBasePrivate::~QtServiceBasePrivate() = default;

bool QtServiceBasePrivate::install(const QString &binaryPath, const QString &account, const TString &password)
{
    Os::SmartSvcHandle manager(Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return false;
    const bool localSystem = IsLocalSystem(account);
    // The dot stands for the local machine: "ann" becomes ".\ann", while "CORP\ann" stays as it
    // is.
    const TString accountName =
        TString::fromQString(account.contains(QLatin1Char('\\')) ? account : QStringLiteral(".\\") + account);
    const uint32_t serviceType =
        localSystem ? Os::SERVICE_WIN32_OWN_PROCESS | Os::SERVICE_INTERACTIVE_PROCESS : Os::SERVICE_WIN32_OWN_PROCESS;
    const QString name = controller.serviceName();
    // Null account and password pointers select LocalSystem. Otherwise they point to accountName
    // and the caller's password, which both outlive the call.
    Os::SmartSvcHandle service(Os::CreateService(manager.Get(), TString::fromQString(name), TString::fromQString(name),
        Os::SERVICE_ALL_ACCESS, serviceType, Os::SERVICE_DEMAND_START, Os::SERVICE_ERROR_NORMAL,
        TString::fromQString(binaryPath), localSystem ? nullptr : &accountName, localSystem ? nullptr : &password));
    return static_cast<bool>(service);
}
