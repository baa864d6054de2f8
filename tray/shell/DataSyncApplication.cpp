/*
 * Runs the tray program as a single application object, from building its parts to an orderly
 * stop. GetInstance constructs the object and then initializes it, Run adds the tray and the
 * style, starts the client and enters the event loop, and Quit stops the client again. Signals of
 * ClientAdmin reach the notification handler, whose state changes come back to OnStateChanged,
 * which sets the tray icon and tool tip. The server state, the refreshing flag and the UI state
 * carry over between these calls. A failed Initialize leaves m_doNotRun and an exit code behind,
 * and Run needs one that succeeded.
 */
#include "tray/shell/DataSyncApplication.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PlatformStartup.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/QtCorResourceId.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TResource.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TStringMetaType.h"
#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"
#include "platform/corwidgets/FontRoles.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/core/TimeMetaType.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"
#include "sync/hub/WorkflowStatus.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/RefreshErrorMetaType.h"
#include "sync/startup/StartupOptions.h"
#include "sync/startup/ThreadContextScope.h"
#include "tray/core/TrayNames.h"
#include "tray/shell/AccessibilityNames.h"
#include "tray/shell/ApplicationTrayDelegate.h"
#include "tray/shell/ApplicationWindowHost.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncClientProxy.h"
#include "tray/shell/DataSyncClientStartable.h"
#include "tray/shell/DataSyncNotificationHandler.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/PeriodicRestart.h"
#include "tray/shell/TrayIconMenu.h"
#include "tray/signin/ErrorTexts.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QPalette>
#include <QTranslator>

#include <cstdlib>
#include <mutex>

namespace VizoRuze {

// Null until the constructor has returned. notify drops every event while it is null, so events
// sent during construction are lost by design.
DataSyncApplication *DataSyncApplication::s_instance = nullptr;

namespace {

// The QApplication is built without the program's arguments: the entry hands them to the
// platform once, and Qt must not take options such as -style from them.
int s_noArguments = 0;

// Counted from the construction of the application object, not from the last activity.
constexpr int kIdleQuitSeconds = 60;

// Guards the two test factories below. Being a function-local static, it is constructed on first
// use, so a test may set a factory before anything else here has run.
std::mutex &SeamMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and write the returned reference only while holding SeamMutex. An empty factory means that
// Initialize chooses the client itself.
DataSyncApplication::ClientFactory &TestClientFactory()
{
    static DataSyncApplication::ClientFactory factory;
    return factory;
}

// Besides the tool tips, the application name and the single-instance name are made from this
// text, so changing it also changes the name by which a second start finds the first.
TString DisplayName()
{
    return TString(kClientDisplayName);
}

// The same rule as for TestClientFactory: hold SeamMutex; empty means the ordinary
// DataSourceActions.
DataSyncApplication::ActionsFactory &TestActionsFactory()
{
    static DataSyncApplication::ActionsFactory factory;
    return factory;
}

} // namespace

void DataSyncApplication::OnAccessibilityUpdate(QAccessibleEvent *event)
{
    HandleAccessibilityUpdate(event);
}

namespace {

// The slot is found by its name at run time. After renaming a slot the code still compiles, but
// the call does nothing, and the result that would tell is dropped here. A target living in the
// calling thread runs the slot at once; one in another thread gets it through its event loop.
void Invoke(QObject *target, const char *slot)
{
    QMetaObject::invokeMethod(target, slot, Qt::AutoConnection);
}

} // namespace

// When another instance is running, the constructor stops early with m_doNotRun set, and neither
// the meta types nor the pixmap attribute are set up.
DataSyncApplication::DataSyncApplication()
    : TSingleApplication(GetSingleInstanceName(DisplayName().toQString()), s_noArguments, nullptr)
    , m_periodicRestart(std::make_unique<PeriodicRestart>(*this))
    , m_createdAt(GetUtcNow())
{
    SetApplicationIdentity();
    if (IsRunning()) {
        m_doNotRun = true;
        return;
    }
    RegisterMetaTypes();
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
}

DataSyncApplication::~DataSyncApplication()
{
    // The timer stops first because OnTimeout uses m_periodicRestart without a null check. The
    // tray goes before its delegate, since TrayIconMenu was given a plain pointer to it. For the
    // shared pointers a reset gives up only this object's share; the client's share goes last.
    RestartTimer.stop();
    m_periodicRestart.reset();
    m_tray.reset();
    m_trayDelegate.reset();
    m_svcStateAndControl.reset();
    m_dataSourceListModel.reset();
    m_notificationHandler.reset();
    m_dataSourceActions.reset();
    m_windowHost.reset();
    m_loginInfo.reset();
    m_client.reset();
}

DataSyncApplication *DataSyncApplication::GetInstance()
{
    if (s_instance)
        return s_instance;
    // The pointer is set between construction and Initialize. Were it set after Initialize, notify
    // would drop every event sent while the parts are built, including those of the message box
    // that reports a failed start.
    DataSyncApplication *application = new DataSyncApplication();
    s_instance = application;
    application->Initialize();
    return application;
}

// Never creates the object: the result is null before GetInstance and after DestroyInstance.
DataSyncApplication *DataSyncApplication::GetExistingInstance()
{
    return s_instance;
}

void DataSyncApplication::DestroyInstance()
{
    // The pointer is cleared only after the delete, so code run by the destructor still finds the
    // instance and notify still delivers events meanwhile.
    COR_CHECK(s_instance);
    delete s_instance;
    s_instance = nullptr;
}

void DataSyncApplication::SetApplicationIdentity()
{
    // The name includes the product version, so whatever Qt derives from the application name
    // changes with each version.
    QCoreApplication::setApplicationName(
        DisplayName().toQString() + QStringLiteral(" ") + GetAppProductVersion(false).toQString());
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("corvane.example"));
}

double DataSyncApplication::GetDevicePixelRatio()
{
    // Without a GUI application the ratio is 1.0, and smaller ratios are raised to 1.0: 1.5 stays
    // 1.5, while 0.75 becomes 1.0.
    const double ratio = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? static_cast<QGuiApplication *>(QCoreApplication::instance())->devicePixelRatio()
        : 1.0;
    return ratio > 1.0 ? ratio : 1.0;
}

void DataSyncApplication::RegisterMetaTypes()
{
    // Qt copies the arguments of a queued signal by their registered type; an unregistered one
    // makes the delivery fail at run time. ConnectSignals relies on queued connections, so a new
    // argument type there needs its registration here.
    qRegisterMetaType<QtCorResourceId>("QtCorResourceId");
    RegisterTStringMetaType();
    RegisterDataSyncServerStateMetaType();
    RegisterTimeMetaType();
    RegisterTStringVectorMetaType();
    RegisterWorkflowStatusMetaType();
    RegisterDataSourceRefreshErrorMetaType();
    RegisterScheduledRefreshSkippedReasonMetaType();
    RegisterDataSourceItemMetaTypes();
}

bool DataSyncApplication::notify(QObject *receiver, QEvent *event)
{
    // Events that reach a half-built application object are dropped.
    if (!s_instance)
        return false;
    return QApplication::notify(receiver, event);
}

// Builds the parts in the order they need each other: the handler and the service control come
// first because the client is constructed with them. A DataSyncException from any step ends here
// in a log entry, a message and m_doNotRun; other exception types leave the method.
void DataSyncApplication::Initialize()
{
    try {
        m_loginInfo = std::make_shared<ClientLoginInformation>();
        auto handler = std::make_shared<DataSyncNotificationHandler>();
        m_notificationHandler = handler;
        auto startable = std::make_shared<DataSyncClientStartable>(this);
        m_svcStateAndControl = std::make_shared<DataSyncSvcStateAndControl>(GetServiceName());
        ClientFactory factory;
        {
            // Copied under the lock but called after its release, so a factory that itself calls
            // one of the setters does not deadlock on the non-recursive mutex.
            std::lock_guard<std::mutex> lock(SeamMutex());
            factory = TestClientFactory();
        }
        // A test's factory wins over the service setting. With the service enabled the client is a
        // proxy that also gets the service control; otherwise DataSyncClient creates it.
        if (factory)
            m_client = factory(m_notificationHandler, startable, m_svcStateAndControl);
        else if (IsServiceEnabled())
            m_client = std::make_shared<DataSyncClientProxy>(m_notificationHandler, startable, m_svcStateAndControl);
        else
            m_client = DataSyncClient::Create(m_notificationHandler, startable, 0);

        int32_t kind = 0;
        // The registration call comes first because it fills in kind, which the last test reads. A
        // kind of 0 keeps its login. Signals that ClientAdmin emits during the logout do not reach
        // the handler through ConnectSignals, which runs further down.
        if (m_client->GetClientRegistrationState(kind) && ClientAdmin::IsLiveQueryEnabled(0) && kind != 0)
            m_client->Logout();

        m_dataSourceListModel = std::make_shared<DataSourceListModel>();
        m_windowHost = std::make_unique<ApplicationWindowHost>(this);
        ActionsFactory actionsFactory;
        {
            std::lock_guard<std::mutex> lock(SeamMutex());
            actionsFactory = TestActionsFactory();
        }
        m_dataSourceActions = actionsFactory ? actionsFactory(this) : std::make_shared<DataSourceActions>(this);
        // The handler had to exist before the client, so it gets the actions and the model
        // afterwards, and before the signals that may need them are connected.
        handler->SetDataSourceActions(m_dataSourceActions);
        handler->SetDataSourceListModel(m_dataSourceListModel);
        ConnectSignals(m_notificationHandler);
        connect(
            handler.get(), &DataSyncNotificationHandler::OnStateChanged, this, &DataSyncApplication::OnStateChanged);
        if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
            connect(hub.get(), &ClientAdmin::OnIdleInSilentUI, this, &DataSyncApplication::OnIdleInSilentUI);
        connect(this, &QCoreApplication::aboutToQuit, handler.get(), &DataSyncNotificationHandler::OnQuitNotified);
    } catch (const DataSyncException &exception) {
        // A web-response failure is a DataSyncException too; its text is the message it carries.
        InitializeThreadContexts();
        ProgressMgr::InitThread(RefCntPtr<IProgressFactory>(new NullProgressFactory()));
        // Category 0 (validation, secure storage, JSON) is a failed start too: only a failure may
        // leave the program with a code the shell reads as one.
        const uint32_t category = exception.GetCategory();
        // The cast comes before the minus because negating the unsigned category would wrap.
        // Category 7 gives -7; categories 0 and 1 both give -1.
        m_exitCode = category == 0 ? -1 : -static_cast<int>(category);
        Logger::LogError(TString(u"Initialization failed: ") + exception.GetMessage());
        ShowCriticalMessage(exception.GetMessage());
        m_doNotRun = true;
    }
}

// Without a ClientAdmin, or with a handler of another type, nothing is connected and no error is
// raised.
void DataSyncApplication::ConnectSignals(const std::shared_ptr<IDataSyncNotificationHandler> &notificationHandler)
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(notificationHandler.get());
    if (!hub || !handler)
        return;
    using H = DataSyncNotificationHandler;
    const ClientAdmin *from = hub.get();
    // These two connections take the default type: emitted in the handler's own thread, the slot
    // runs inside the emit. The ones below are queued, so their slots run from the handler's event
    // loop after the emitting code has gone on, even within one thread.
    connect(from, &ClientAdmin::OnClientGotUnauthorized, handler, &H::OnClientUnauthorizedNotified);
    connect(from, &ClientAdmin::OnClientNotFound, handler, &H::OnClientNotFoundNotified);
    connect(from, &ClientAdmin::OnDataSourcesDownloadCompleted, handler, &H::OnDataSourcesDownloadCompletedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnMissingAuthToken, handler, &H::OnMissingAuthTokenNotified, Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnInternetConnectionUpdate, handler, &H::OnInternetConnectionUpdateNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnClientConnectionUpdate, handler, &H::OnClientConnectionUpdateNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnWorkflowUpdate, handler, &H::OnWorkflowUpdateNotified, Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRefreshStarted, handler, &H::OnDataSourceRefreshStartedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRefreshCompleted, handler, &H::OnDataSourceRefreshCompletedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRefreshFailed, handler, &H::OnDataSourceRefreshFailedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnScheduledRefreshSkipped, handler, &H::OnScheduledRefreshSkippedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRemoteQueryStarted, handler, &H::OnDataSourceRemoteQueryStartedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRemoteQueryCompleted, handler, &H::OnDataSourceRemoteQueryCompletedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnDataSourceRemoteQueryFailed, handler, &H::OnDataSourceRemoteQueryFailedNotified,
        Qt::QueuedConnection);
    connect(from, &ClientAdmin::OnForceToQuitSyncClient, handler, &H::OnForceToQuitSyncClientNotified,
        Qt::QueuedConnection);
}

// Uses the client, the actions and the periodic restart without null checks, so it may run only
// after an Initialize that reached its end. Returns the event loop's exit code.
int DataSyncApplication::Run()
{
    SetAccessibilityNames();
    const LanguageCode language =
        SessionContext::HasSessionContext() ? SessionContext::Get().GetLanguage() : LanguageCode();
    // Qt asks the translator installed last first, so a text found in both resources comes from
    // the second one.
    InstallTranslators(TString(u"TQRC_QTR_QT"), language);
    InstallTranslators(TString(u"TQRC_QTR_CORUI"), language);
    // A selection looks the same in an inactive window.
    QPalette palette = QApplication::palette("QAbstractItemView");
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
    QApplication::setPalette(palette, "QAbstractItemView");
    SetApplicationStyle(language);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    ApplyWorkflowMaxIntervalOption();
    connect(&RestartTimer, &QTimer::timeout, this, &DataSyncApplication::OnTimeout);
    // An unreadable configuration costs only the periodic restart; the start goes on.
    try {
        m_periodicRestart->StartTimer(RestartTimer, DataSyncConfiguration::GetInstance()->GetDataSyncRestartInterval());
    } catch (const DataSyncException &exception) {
        Logger::LogError(
            TString(u"No periodic restart: the configuration could not be read: ") + exception.GetMessage());
    }
    CreateTrayMenu();
    CreateTrayIcon();
    // GetTrayIcon gives null until CreateTrayMenu has made m_tray, so this connection has to
    // follow both calls above.
    connect(GetTrayIcon(), &QSystemTrayIcon::activated, this, &DataSyncApplication::TrayIconActivated);
    if (IsServiceEnabled())
        m_svcStateAndControl->Initialize();
    // The tray and its connection exist by now, so state changes that the client causes have an
    // icon to show on. Queued ClientAdmin signals wait until an event loop runs.
    m_client->Start();
    int32_t registrationKind = 0;
    m_dataSourceActions->LoginOnStartup(registrationKind);
    return QApplication::exec();
}

void DataSyncApplication::CreateTrayMenu()
{
    // The tray object and its delegate are made once; a further call only has the same object
    // create its menu again. The delegate comes first because the tray takes a pointer to it.
    if (!m_tray) {
        m_trayDelegate = std::make_unique<ApplicationTrayDelegate>(this);
        m_tray = std::make_unique<TrayIconMenu>(this, m_trayDelegate.get());
    }
    m_tray->CreateTrayMenu();
}

void DataSyncApplication::CreateTrayIcon()
{
    // Needs an earlier CreateTrayMenu, which makes m_tray.
    m_tray->CreateTrayIcon();
}

QSystemTrayIcon *DataSyncApplication::GetTrayIcon() const
{
    // This and the tray methods below may be called before Run has made the tray. They then give
    // null, false or the point (0, 0), or do nothing.
    return m_tray ? m_tray->GetIcon() : nullptr;
}

QMenu *DataSyncApplication::GetTrayMenu() const
{
    return m_tray ? m_tray->GetMenu() : nullptr;
}

void DataSyncApplication::SetTrayStatus(QtCorResourceId resourceId, const TString &toolTip)
{
    if (m_tray)
        m_tray->SetTrayStatus(resourceId, toolTip);
}

void DataSyncApplication::SetRunAsServiceActionEnabled(bool enabled)
{
    if (m_tray)
        m_tray->SetRunAsServiceActionEnabled(enabled);
}

QPoint DataSyncApplication::GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const
{
    return m_tray ? m_tray->GetTrayPopupPosition(popupSize, alignment) : QPoint();
}

bool DataSyncApplication::IsCursorOnTrayIcon() const
{
    return m_tray && m_tray->IsCursorOnTrayIcon();
}

void DataSyncApplication::SetAccessibilityNames()
{
    // The qualifier picks the free function. Without it the name would mean this member, which
    // would call itself without end. The same holds for the name getters further down.
    VizoRuze::SetAccessibilityNames();
}

void DataSyncApplication::SetApplicationStyle(const LanguageCode &language)
{
    const QFont dialogFont(QStringLiteral("MS Shell Dlg 2"), 8);
    CorWidgetUtil::SetLanguage(language);
    // The general font must be set before the class fonts, because setting a font without a class
    // name discards those set for classes. The later QFont() takes over the application font set
    // here, so item views use it while dialogs get their own.
    QApplication::setFont(CorWidgetUtil::GetFont(0, false));
    QApplication::setStyle(new CorvaneWindowsProxyStyle());
    QApplication::setFont(QFont(), "QAbstractItemView");
    QApplication::setFont(dialogFont, "QDialog");
}

void DataSyncApplication::InstallTranslators(const TString &resourceName, const LanguageCode &language)
{
    const TResource resource(resourceName, language);
    if (!resource.IsValid())
        return;
    // A translator whose load fails is not installed, but as a child of the application it is
    // still freed with it.
    auto *translator = new QTranslator(this);
    if (translator->load(reinterpret_cast<const uchar *>(resource.GetPtr()), static_cast<int>(resource.size())))
        QCoreApplication::installTranslator(translator);
}

void DataSyncApplication::ApplyWorkflowMaxIntervalOption()
{
    // A missing, zero or negative option leaves the configured interval alone. Otherwise the value
    // counts as seconds and is raised to at least the monitor interval: with a monitor interval of
    // 60 seconds, 10 becomes 60 and 300 stays 300.
    const int seconds = AppConfig::GetInstance().GetAppOptions().GetOptionValueInt(TString(u"WorkflowMaxInterval"), 0);
    if (seconds <= 0)
        return;
    const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
    const Duration monitorInterval = configuration->GetWorkflowMonitorInterval();
    const Duration wanted = boost::posix_time::seconds(seconds);
    configuration->SetWorkflowMaxInterval(wanted < monitorInterval ? monitorInterval : wanted);
}

// Takes effect only when set before GetInstance, since Initialize reads the factory once. An empty
// factory brings back the ordinary choice.
void DataSyncApplication::SetClientFactoryForTesting(ClientFactory factory)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    TestClientFactory() = std::move(factory);
}

void DataSyncApplication::SetActionsFactoryForTesting(ActionsFactory factory)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    TestActionsFactory() = std::move(factory);
}

void DataSyncApplication::ShowCriticalMessage(const TString &text)
{
    TMessageBox::Show(nullptr, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

TString DataSyncApplication::GetErrorTypeText(int32_t category)
{
    return ErrorTexts::GetErrorTypeText(category);
}

TString DataSyncApplication::GetServerErrorText(const DataSyncWebResponseException &exception)
{
    return ErrorTexts::GetServerErrorText(exception);
}

TString DataSyncApplication::GetRefreshErrorText(uint32_t code)
{
    return ErrorTexts::GetRefreshErrorText(code);
}

QString DataSyncApplication::GetSingleInstanceName(const QString &displayName)
{
    return VizoRuze::GetSingleInstanceName(displayName);
}

QString DataSyncApplication::GetRequestPipeName()
{
    return VizoRuze::GetRequestPipeName();
}

TString DataSyncApplication::GetServiceName()
{
    return VizoRuze::GetServiceName();
}

TString DataSyncApplication::GetUserName() const
{
    return VizoRuze::GetUserName();
}

void DataSyncApplication::SetUIState(int state)
{
    // State 2 puts ClientAdmin in mode 1, the only mode in which OnIdleInSilentUI quits, and state
    // 1 puts it in mode 0. Other states are stored but leave the mode as it was.
    if (state == m_uiState)
        return;
    m_uiState = state;
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!hub)
        return;
    if (state == 2)
        hub->SetClientMode(1);
    else if (state == 1)
        hub->SetClientMode(0);
}

namespace {

// Text ids that OnStateChanged passes to LookupTStr, for states whose tool tip does not use the
// message sent with them.
constexpr uint32_t kClientConnectionDownText = 612638596;
constexpr uint32_t kUnauthorizedText = 1835325306;
constexpr uint32_t kSignInFailedText = 1202087298;

} // namespace

bool DataSyncApplication::IsServerStateUsable() const
{
    // 3, 6, 8, 9, 10, 12 and 16; values beyond the set are usable.
    constexpr uint32_t kUnusableStates = 0x11748;
    const int state = static_cast<int>(m_serverState);
    // The range is tested first because shifting by a negative or too large count is undefined.
    // State 6 tests bit 0x40, which is set in 0x11748, so it is unusable; state 7 tests 0x80,
    // which is clear, so it is usable.
    return state < 0 || state > 16 || (kUnusableStates & (1u << state)) == 0;
}

// A state with a display of its own returns from its case; the list download and unnamed states go
// on to the general rule at the end. While the list model reports a flagged item, starts,
// completions and the general rule leave the icon alone, so a routine update cannot cover an
// error.
void DataSyncApplication::OnStateChanged(VizoRuze::DataSyncServerState state, TString errMsg)
{
    uint32_t flaggedType = 0;
    const bool flagged = m_dataSourceListModel && m_dataSourceListModel->FindFlaggedItemStatus(flaggedType);
    const TString displayName = DisplayName();
    const auto show = [this](uint32_t icon, const TString &toolTip) { SetTrayStatus(QtCorResourceId(icon), toolTip); };
    switch (state) {
    case kServerStateRefreshStarted:
    case kServerStateLiveQueryStarted:
        if (!flagged)
            show(kTrayIconBusy, displayName);
        m_serverState = state;
        m_refreshing = true;
        return;
    case kServerStateRefreshCompleted:
    case kServerStateLiveQueryCompleted:
        if (!flagged)
            show(kTrayIconNormal, displayName);
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateRefreshFailed:
        show(kTrayIconError, errMsg);
        // Stored as the attention state, not as the failure itself, so later readers of
        // m_serverState see one state for both.
        m_serverState = kServerStateNeedsAttention;
        m_refreshing = false;
        return;
    case kServerStateNeedsAttention:
    case kServerStateLiveQueryFailed:
        show(kTrayIconError, errMsg);
        m_serverState = kServerStateNeedsAttention;
        return;
    case kServerStateClientConnectionDown:
        show(kTrayIconWarning, LookupTStr(kClientConnectionDownText));
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateUnauthorized:
        if (m_dataSourceActions)
            m_dataSourceActions->StopServiceForUnauthorizedClient();
        show(kTrayIconError, LookupTStr(kUnauthorizedText));
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateSignInFailed:
        show(kTrayIconWarning, LookupTStr(kSignInFailedText));
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateSignedIn:
        // Emitted before the icon and m_serverState change, so a directly connected slot still
        // sees the previous state here.
        if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
            Q_EMIT hub->OnClientLoggedIn();
        show(kTrayIconNormal, displayName);
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateSignedOut:
        show(kTrayIconWarning, displayName);
        m_serverState = state;
        m_refreshing = false;
        return;
    case kServerStateListDownloaded:
        // Asks the service for its state, then leaves the icon to the general rule.
        if (m_svcStateAndControl)
            m_svcStateAndControl->SendGetStateRequest();
        break;
    default:
        break;
    }
    // The general rule. A flagged item keeps its error display.
    if (flagged) {
        m_serverState = state;
        return;
    }
    // The signed-out and unauthorized displays stay until a state of their own replaces them.
    if (m_serverState == kServerStateSignedOut || m_serverState == kServerStateUnauthorized)
        return;
    // While a refresh runs, the icon stays busy and the stored state is kept. Example without
    // flagged items: a list download after a refresh start shows busy and keeps the refresh state;
    // the same download after the completion shows the normal icon and is stored.
    if (!m_refreshing && m_serverState != kServerStateRefreshStarted) {
        show(kTrayIconNormal, displayName);
        m_serverState = state;
        return;
    }
    show(kTrayIconBusy, displayName);
}

void DataSyncApplication::OnTimeout()
{
    m_periodicRestart->OnTimeout();
}

void DataSyncApplication::OnStarted()
{
    // An instance that took over from another one only shows its icon and, with the service
    // enabled, finishes the service start (mode 1) or stop (mode 2) it was restarted for. It does
    // not activate the tray.
    if (HasTakenOver()) {
        Invoke(this, "ShowTrayIcon");
        if (!IsServiceEnabled())
            return;
        if (GetElevatedMode() == 1)
            Invoke(m_dataSourceActions.get(), "OnRestartToStartSvc");
        else if (GetElevatedMode() == 2)
            Invoke(m_dataSourceActions.get(), "OnRestartToStopSvc");
        return;
    }
    if (IsLaunchFromWebEnabled())
        Invoke(m_dataSourceActions.get(), "OnProcessCustomURL");
    // A workflow start returns before the icon is shown. A custom URL alone does not: the icon
    // still appears and is activated.
    if (FeatureFlags::Get().IsOn(FeatureIds::kWorkflow)) {
        Invoke(m_dataSourceActions.get(), "OnProcessWorkflow");
        return;
    }
    Invoke(this, "ShowTrayIcon");
    QMetaObject::invokeMethod(this, "TrayIconActivated", Qt::AutoConnection,
        Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Unknown));
}

void DataSyncApplication::OnAnotherInstanceStarted()
{
    // Differs from OnStarted in that the URL and the workflow are handled only for a registered
    // client; an unregistered one gets the icon and its activation instead. The flag also covers
    // missing actions, so the calls below never get a null target.
    const bool registered = m_dataSourceActions && m_dataSourceActions->IsClientRegistered();
    if (IsLaunchFromWebEnabled() && registered)
        Invoke(m_dataSourceActions.get(), "OnProcessCustomURL");
    if (FeatureFlags::Get().IsOn(FeatureIds::kWorkflow) && registered) {
        Invoke(m_dataSourceActions.get(), "OnProcessWorkflow");
        return;
    }
    Invoke(this, "ShowTrayIcon");
    QMetaObject::invokeMethod(this, "TrayIconActivated", Qt::AutoConnection,
        Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Unknown));
}

void DataSyncApplication::OnIdleInSilentUI()
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!hub || hub->GetClientMode() != 1 || m_quitting)
        return;
    // total_seconds drops fractions and the limit itself still waits: at 60.9 seconds the value is
    // 60 and the program stays, at 61 it quits. This keeps a program that has just started from
    // quitting before work arrives.
    if ((GetUtcNow() - m_createdAt).total_seconds() <= kIdleQuitSeconds)
        return;
    if (auto *handler = dynamic_cast<DataSyncNotificationHandler *>(m_notificationHandler.get()))
        handler->OnQuitNotified();
}

void DataSyncApplication::TrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (m_tray)
        m_tray->Activate(reason);
}

void DataSyncApplication::ShowTrayIcon()
{
    // Leaving state 2 also resets the client mode to 0, so a program whose icon has been shown no
    // longer quits by itself when idle.
    if (m_uiState == 2)
        SetUIState(1);
    m_firstShow = false;
    if (QSystemTrayIcon *icon = GetTrayIcon())
        icon->setVisible(true);
}

void DataSyncApplication::Quit()
{
    if (m_quitting)
        return;
    // Set before any work, so a call that arrives while the client is stopping returns at once. It
    // is not cleared after a failure, so a failed stop is not tried again.
    m_quitting = true;
    const TString displayName = DisplayName();
    try {
        // The service control and the handler learn of the closing before the client stops, so
        // they can tell what the stop causes from an unexpected loss.
        if (m_svcStateAndControl)
            m_svcStateAndControl->SetClosing();
        if (auto *handler = dynamic_cast<DataSyncNotificationHandler *>(m_notificationHandler.get()))
            handler->SetQuitting(true);
        if (m_client)
            m_client->Stop();
        m_client.reset();
        QCoreApplication::quit();
    } catch (const DataSyncWebResponseException &exception) {
        Logger::LogWarning(
            TString(u"Failed to stop ") + displayName + u" due to the following error: " + exception.GetMessage());
        QCoreApplication::exit(-1);
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(
            TString(u"Failed to stop ") + displayName + u" due to the following error : " + exception.GetMessage());
        QCoreApplication::exit(-1);
    }
}

} // namespace VizoRuze
