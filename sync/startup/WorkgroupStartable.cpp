/*
 * Runs the platform's start-up and shutdown for a component. Start prepares the process, calls the
 * derived class's hook, then registers connectors and data sources on top of it; Stop calls its
 * own hook first and then undoes the process part. Whether the static repository is owned here is
 * remembered at start-up, because shutdown must free it only in that case. Platform exceptions are
 * turned into the component's own type at the Start and Stop boundary.
 */
#include "sync/startup/WorkgroupStartable.h"

#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/PlatformStartup.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordoc/ExternalProtocol.h"
#include "platform/cormetrics/MetricsManager.h"
#include "platform/cormixins/ConnectorEnvironments.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/startup/StartupFunctions.h"
#include "sync/startup/StartupOptions.h"
#include "sync/startup/TStartup.h"
#include "sync/startup/ThreadContextScope.h"

#include <QCoreApplication>
#include <QSettings>

#ifndef COR_ORGANIZATION_DOMAIN
#define COR_ORGANIZATION_DOMAIN "corvane.com"
#endif

namespace VizoRuze {

namespace {

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// A platform failure becomes the component's failure, keeping a copy of the platform's exception.
[[noreturn]] void ThrowWrapped(int code, const CorvaneException &exception)
{
    DataSyncException wrapped = Factory().CreateExceptionWithArgument(13, code, exception.GetConcatenatedMessages());
    wrapped.SetInnerException(exception);
    throw wrapped;
}

} // namespace

// A pure virtual destructor still needs a body, since the destructor of each derived class calls
// it.
WorkgroupStartable::~WorkgroupStartable() = default;

void WorkgroupStartable::Start()
{
    // Checked before anything is initialized, so this failure leaves nothing to undo.
    if (!QCoreApplication::instance())
        throw Factory().CreateException(13, 189);
    try {
        // Passing false makes this component the owner of the static repository, which
        // UninitializeProcess then frees.
        InitializeProcess(false);
        OnProcessInitialized();
        // The program's own connectors join the platform's data source registration below.
        RegisterProDataServer::Install();
        SetDefaultExtSvcConfig();
        SetupConnectorEnvironments();
        RegisterDesktopDataSources().Execute();
        ExternalProtocol::Initialize();
        LoadDataConnectionCustomizations();
    } catch (const CorvaneException &exception) {
        ThrowWrapped(99, exception);
    }
}

void WorkgroupStartable::Stop()
{
    try {
        // The hook runs while the contexts, the protocol pool and the task system still exist, so
        // a derived class can use them to shut down.
        OnProcessUninitializing();
        UninitializeProcess();
    } catch (const CorvaneException &exception) {
        ThrowWrapped(141, exception);
    }
}

void WorkgroupStartable::SetupConnectorEnvironments()
{
    // A default QSettings finds its store by the organization and application names, so
    // InitializeProcess must have set them first. Without a stored value the program's own folder
    // is used.
    const QString essbaseFolder =
        QSettings()
            .value(QStringLiteral("Directories/Essbase Support"), QCoreApplication::applicationDirPath())
            .toString();
    const auto essbaseError = [](const TString &text) { throw Factory().CreateExceptionWithArgument(13, 77, text); };
    // Essbase can fail in two ways: the callback throws 77 with the text it was given, and a plain
    // false becomes 134.
    if (!SetupEssbaseEnvironment(TPath(TString::fromQString(essbaseFolder)), 0, essbaseError))
        throw Factory().CreateException(13, 134);
    if (!SetupOracleEnvironment())
        throw Factory().CreateException(13, 136);
    if (!SetupFirebirdEnvironment())
        throw Factory().CreateException(13, 135);
    SetupAutomaticDataModeler();
    SetupDataEngineEnvironment(TString(), TString());
    SetupExternalProtocolEnvironment(1, TString());
    SetupVuvirEnvironment(TString(), TString());
    SetupTestV1MetadataRewriter();
    SetupVerticaEnvironment();
}

void WorkgroupStartable::InitializeProcess(bool staticRepositoryOwnedElsewhere)
{
    // Comes first so that the later steps convert their strings with the corrected converter.
    TStartup::FixDefaultConverter();
    InitializeAssertHooks(false);
    QCoreApplication::setApplicationName(
        QStringLiteral("Corvane Online sync client ") + GetAppProductVersion(false).toQString());
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(COR_ORGANIZATION_DOMAIN));
    if (IsSamlEnabled() || IsTokenAuthenticationEnabled())
        FeatureFlags::GetMutable().Enable(FeatureIds::kOnlineTokenSignIn);
    // Kept for UninitializeProcess, which has to make the same choice when it frees the
    // repository.
    m_staticRepositoryOwnedElsewhere = staticRepositoryOwnedElsewhere;
    if (!staticRepositoryOwnedElsewhere) {
        InitializeStaticRepository();
        Metrics::MetricsManager::GetInstance().Disable();
    }
    InitResourceRegistrationCache();
    // The session made here is the one whose protocol pool UninitializeProcess closes.
    InitializeThreadContexts();
    AsyncTask::InitializeAsyncTask();
    InitializeTBB(0);
    ProgressMgr::InitThread(RefCntPtr<IProgressFactory>(new NullProgressFactory(false)));
    CancelMgr::InitThread();
}

void WorkgroupStartable::UninitializeProcess()
{
    // After a failed stop the thread's contexts may already be gone; there is nothing to close then.
    if (SessionContext::HasSessionContext()) {
        // The pool is reached through the session, so its protocols are closed before
        // ThreadContext::CleanupThread below takes the session away.
        if (RefCntPtr<ProtocolPool> pool = SessionContext::Get().GetProtocolPool())
            pool->CloseAllProtocols();
    }
    DeinitializeTBB();
    AsyncTask::DeinitializeAsyncTask();
    ProgressMgr::CleanupThread();
    CancelMgr::CleanupThread();
    // Called directly rather than through CleanupThreadContexts, which would log a platform
    // failure and go on; here it reaches Stop and is reported as 141.
    ThreadContext::CleanupThread();
    if (!m_staticRepositoryOwnedElsewhere)
        DeinitializeStaticRepository();
    DeinitializeAssertHooks();
}

} // namespace VizoRuze
