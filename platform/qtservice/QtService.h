#pragma once

#include "platform/corsys/TString.h"

#include <QString>
#include <QStringList>

#include <chrono>

// The service kit's controller and installer over the service control manager (platform/os), as
// far as the sync service's controller uses them. A failing operation answers false and leaves the
// manager's code as the calling thread's last error.
class QtServiceController
{
public:
    enum StartupType { AutoStartup = 0, ManualStartup };

    explicit QtServiceController(const QString &name);
    virtual ~QtServiceController();
    QtServiceController(const QtServiceController &) = delete;
    QtServiceController &operator=(const QtServiceController &) = delete;

    QString serviceName() const { return m_serviceName; }
    bool isInstalled() const;
    // Any state other than stopped.
    bool isRunning() const;
    bool uninstall();
    bool start();
    bool start(const QStringList &arguments);
    // Asks the service to stop, then polls its status until it has stopped, at most 10 times.
    bool stop();
    bool pause();
    bool resume();

    // Test seam: the wait between two status polls of stop (200 ms).
    static void setStopPollIntervalForTesting(std::chrono::milliseconds interval);

private:
    QString m_serviceName;
};

// The kit's installing side of a service, named as the controller is. Polymorphic so that a
// controller of the client can be built on it.
class QtServiceBasePrivate
{
public:
    explicit QtServiceBasePrivate(const QString &name);
    virtual ~QtServiceBasePrivate();
    QtServiceBasePrivate(const QtServiceBasePrivate &) = delete;
    QtServiceBasePrivate &operator=(const QtServiceBasePrivate &) = delete;

    // Creates an own-process service at demand start with normal error control, the display name
    // equal to the name. An empty account or one ending in "\LocalSystem" runs it as LocalSystem, an
    // interactive own-process service, and no password is passed; any other account gets ".\" put in
    // front when it holds no backslash and is passed with the password. The password travels as a
    // TString so that it can be wiped; nothing here copies it.
    bool install(const QString &binaryPath, const QString &account, const TString &password);

    QtServiceController controller;
    QtServiceController::StartupType startupType = QtServiceController::ManualStartup;
};
