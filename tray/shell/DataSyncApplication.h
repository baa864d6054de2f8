#pragma once

#include "platform/corcore/QtCorResourceId.h"
#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "tray/core/DataSyncServerState.h"
#include "tray/shell/TSingleApplication.h"

#include <QPoint>
#include <QSize>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>

class LanguageCode;
class QAccessibleEvent;
class QMenu;

namespace VizoRuze {

class ClientLoginInformation;
class DataSourceActions;
class DataSourceListModel;
class DataSyncSvcStateAndControl;
class DataSyncWebResponseException;
class IDataSyncClient;
class IDataSyncNotificationHandler;
class ITrayIconDelegate;
class ApplicationWindowHost;
class PeriodicRestart;
class TrayIconMenu;
class WorkgroupStartable;

// The tray program's one application object: the QApplication of the process and the owner of
// the engine facade, the actions, the notification handler, the list model, the service control
// and the tray icon. The program's entry creates it through GetInstance, runs it and destroys it.
class DataSyncApplication : public TSingleApplication
{
    Q_OBJECT

public:
    static DataSyncApplication *GetInstance();
    // The instance, or null when none exists; never creates one.
    static DataSyncApplication *GetExistingInstance();
    // Without an instance: the platform's logic exception naming "s_instance".
    static void DestroyInstance();

    int Run();

    std::shared_ptr<IDataSyncClient> GetDataSyncClient() const { return m_client; }
    std::shared_ptr<DataSourceListModel> GetDataSourceListModel() const { return m_dataSourceListModel; }
    std::shared_ptr<DataSourceActions> GetDataSourceActions() const { return m_dataSourceActions; }
    std::shared_ptr<IDataSyncNotificationHandler> GetNotificationHandler() const { return m_notificationHandler; }
    std::shared_ptr<DataSyncSvcStateAndControl> GetSvcStateAndControl() const { return m_svcStateAndControl; }
    TString GetUserName() const;

    int GetExitCode() const { return m_exitCode; }
    bool IsDoNotRun() const { return m_doNotRun; }
    int GetUIState() const { return m_uiState; }
    bool IsQuitting() const { return m_quitting; }
    bool IsFirstShow() const { return m_firstShow; }
    DataSyncServerState GetServerState() const { return m_serverState; }
    QSystemTrayIcon *GetTrayIcon() const;
    QMenu *GetTrayMenu() const;
    TrayIconMenu *GetTray() const { return m_tray.get(); }

    // The tray icon and its menu: created in this order by Run (or a test), before the engine starts.
    void CreateTrayMenu();
    void CreateTrayIcon();
    void SetTrayStatus(QtCorResourceId resourceId, const TString &toolTip);
    void SetRunAsServiceActionEnabled(bool enabled);
    QPoint GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const;
    bool IsCursorOnTrayIcon() const;

    // 1 normal user interface (client mode 0), 2 silent user interface (client mode 1).
    void SetUIState(int state);

    // "CORVANE_ACCESSIBILITY_IDNAME": "OBJECT_NAME" or "1" names widgets by object (else class)
    // name, "UNIQUE_OBJECT_NAME" or "2" makes those names unique, "DEFAULT_NAME" or "3" gives a
    // nameless widget its class name (any case; a later match wins); anything else installs nothing.
    static void SetAccessibilityNames();
    // The accessibility update handler SetAccessibilityNames installs: names the event's widget.
    static void OnAccessibilityUpdate(QAccessibleEvent *event);
    static void SetApplicationStyle(const LanguageCode &language);
    void InstallTranslators(const TString &resourceName, const LanguageCode &language);

    // False while the last state is 3, 6, 8, 9, 10, 12 or 16: the list window is not shown then.
    bool IsServerStateUsable() const;
    // The user-facing texts of engine error categories, service errors and refresh error codes.
    static TString GetErrorTypeText(int32_t category);
    static TString GetServerErrorText(const DataSyncWebResponseException &exception);
    static TString GetRefreshErrorText(uint32_t code);

    // The application's name, organisation and domain (also set by the client startable).
    static void SetApplicationIdentity();
    // The screen's device pixel ratio, never below 1.0.
    static double GetDevicePixelRatio();

    static QString GetSingleInstanceName(const QString &displayName);
    static QString GetRequestPipeName();
    static TString GetServiceName();

    // The option "WorkflowMaxInterval" (seconds): above 0 it sets the workflow monitor's longest
    // interval, never below the monitor interval; 0, a negative value or no integer change nothing.
    static void ApplyWorkflowMaxIntervalOption();

    // Test seams: the engine facade's factory (in place of the proxy or the in-process engine) and
    // the start time of the idle quit.
    using ClientFactory = std::function<std::shared_ptr<IDataSyncClient>(std::shared_ptr<IDataSyncNotificationHandler>,
        std::shared_ptr<WorkgroupStartable>, std::shared_ptr<DataSyncSvcStateAndControl>)>;
    static void SetClientFactoryForTesting(ClientFactory factory);
    // Test seam: the data source actions' factory (in place of the actions themselves).
    using ActionsFactory = std::function<std::shared_ptr<DataSourceActions>(DataSyncApplication *)>;
    static void SetActionsFactoryForTesting(ActionsFactory factory);
    // The critical message box: the single button Ok, no default button, window-modal.
    static void ShowCriticalMessage(const TString &text);
    void SetCreatedAtForTesting(const Time &createdAt) { m_createdAt = createdAt; }
    void SetServerStateForTesting(DataSyncServerState state) { m_serverState = state; }

    bool notify(QObject *receiver, QEvent *event) override;
    void OnAnotherInstanceStarted() override;

public Q_SLOTS:
    void Quit() override;
    void OnStateChanged(VizoRuze::DataSyncServerState state, TString errMsg);
    void OnTimeout();
    void OnStarted();
    void OnIdleInSilentUI();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowTrayIcon();

private:
    DataSyncApplication();
    ~DataSyncApplication() override;

    void Initialize();
    void ConnectSignals(const std::shared_ptr<IDataSyncNotificationHandler> &handler);
    static void RegisterMetaTypes();

    // The tray menu, its actions and the icon (the actions and the icon are this object's children).
    std::unique_ptr<ApplicationWindowHost> m_windowHost;
    std::unique_ptr<ITrayIconDelegate> m_trayDelegate;
    std::unique_ptr<TrayIconMenu> m_tray;
    std::shared_ptr<IDataSyncClient> m_client;
    std::shared_ptr<ClientLoginInformation> m_loginInfo;
    std::shared_ptr<DataSourceActions> m_dataSourceActions;
    std::shared_ptr<IDataSyncNotificationHandler> m_notificationHandler;
    std::shared_ptr<DataSourceListModel> m_dataSourceListModel;
    std::shared_ptr<DataSyncSvcStateAndControl> m_svcStateAndControl;
    int m_exitCode = 0;
    bool m_doNotRun = false;
    DataSyncServerState m_serverState = kServerStateNone;
    QTimer RestartTimer;
    // The restart timer's count of timeouts and its restart task.
    std::unique_ptr<PeriodicRestart> m_periodicRestart;
    bool m_refreshing = false;
    bool m_firstShow = true;
    int m_uiState = 0;
    bool m_quitting = false;
    Time m_createdAt;

    static DataSyncApplication *s_instance;
};

} // namespace VizoRuze
