#include "dataserver/server/DataSession.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/server/ServerIdentity.h"
#include "dataserver/server/SessionProtocolReleaser.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/ISessionBusyTracker.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/Progress.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/ExceptionFormatter.h"
#include "platform/corsys/TFormatString.h"

#include <boost/any.hpp>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

constexpr std::uint32_t kNoClientVersionText = 946502864;
constexpr const char16_t *kDefaultName = u"default";

const VersionNumber kWireFormat1(1, 0, 0);
const VersionNumber kWireFormat2(2, 0, 0);
const VersionNumber kWireFormat3(3, 0, 0);

// The process's default session context. InitOnce makes the slot; the context in it comes and
// goes with InitializeDefaultContext and ReleaseDefaultContext, under the slot's mutex so that a
// session made while the live-query component stops sees either the context or none.
struct DefaultContextSlot
{
    std::mutex mutex;
    RefCntPtr<SessionContext> context;
};

void *g_defaultContextSlot = nullptr;

boost::any *CreateDefaultContextSlot(void *)
{
    return new boost::any(std::make_shared<DefaultContextSlot>());
}

void *ExtractDefaultContextSlot(boost::any *holder)
{
    return boost::any_cast<std::shared_ptr<DefaultContextSlot>>(*holder).get();
}

DefaultContextSlot &GetDefaultContextSlot()
{
    if (void *slot = InitOnceLoad(&g_defaultContextSlot))
        return *static_cast<DefaultContextSlot *>(slot);
    InitOnce(&g_defaultContextSlot, &CreateDefaultContextSlot, nullptr, &ExtractDefaultContextSlot);
    return *static_cast<DefaultContextSlot *>(InitOnceLoad(&g_defaultContextSlot));
}

RefCntPtr<SessionContext> GetDefaultContext()
{
    DefaultContextSlot &slot = GetDefaultContextSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.context;
}

RefCntPtr<SessionContext> RequireDefaultContext()
{
    RefCntPtr<SessionContext> context = GetDefaultContext();
    if (!context)
        throw CorvaneException(TString(u"The data server cannot open a session: it has no default session context "
                                       u"(sessions are made only between InitializeDefaultContext and "
                                       u"ReleaseDefaultContext)."));
    return context;
}

// Every session's path validator: the in-process server serves this machine's own files.
const std::shared_ptr<PathAccessChecker> &GetAllPathsChecker()
{
    static const std::shared_ptr<PathAccessChecker> checker = PathAccessChecker::MakeWithAllPathsAllowed();
    return checker;
}

// A version text of a request; a text that does not start with a number is no version.
bool ReadVersion(const TString &text, VersionNumber &version)
{
    if (text.empty() || text.front() < u'0' || text.front() > u'9')
        return false;
    version = VersionNumber(text, u'.', u'-');
    return true;
}

} // namespace

DataSession::DataSession(std::int64_t cancelWaitMilliseconds)
    : m_sessionContext(new SessionContext())
    , m_wireFormat(kWireFormat1)
    , m_dataServerVersion(::GetDataServerVersion())
    , m_cancelWaitMilliseconds(cancelWaitMilliseconds)
{
    const RefCntPtr<SessionContext> defaults = RequireDefaultContext();
    m_sessionContext->SetProtocolPool(defaults->GetProtocolPool());
    m_sessionContext->SetQueryCacheService(defaults->GetQueryCacheService());
    m_sessionContext->SetPreferences(defaults->GetPreferences());
    m_sessionContext->SetProgressListener(std::make_shared<Progress::CombiningProgressListener>());
    m_sessionContext->SetPathValidator(GetAllPathsChecker());
}

DataSession::~DataSession()
{
    if (!m_sessionContext)
        return;
    try {
        SessionContextRestorer restorer(m_sessionContext);
        Close();
    } catch (const std::exception &failure) {
        LogMessage(
            TLog::Warning, TString(u"DataSession: closing the session failed: ") + TString::fromUtf8(failure.what()));
    }
}

RefCntPtr<SessionContext> DataSession::GetSessionContext() const
{
    return m_sessionContext;
}

void DataSession::Connect(const AttributeMap &request, const TString &dataSource)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::Connect"));
    m_connectionAttributes = request;
    m_connectionAttributes[DataConnectionAttrs::attrClass] = SQLLayeredConstants::valueClassAttr;
    if (dataSource.empty() && request.count(SQLLayeredConstants::attrEncodedConnection)) {
        m_connectionAttributes[SQLLayeredConstants::attrChannel] = SQLLayeredConstants::channelSyncClient;
    } else {
        m_connectionAttributes[DataConnectionAttrs::attrDatabase] = dataSource;
        m_connectionAttributes[SQLLayeredConstants::attrChannel] = SQLLayeredConstants::channelFile;
    }

    NegotiateVersion(request);
    if (FeatureFlags::Get().IsOn(FeatureIds::kDataServerProtocol13))
        m_connectionAttributes[attrDataServerVersion] = m_dataServerVersion.GetAsString();

    // Before the protocol exists, so that the connection sees the session's user and groups.
    COR_CHECK(m_sessionContext);
    m_sessionContext->SetIdentityResolver(new Identity::ServerResolver(m_connectionAttributes));
    m_sessionContext->SetIdentityDirectory(new Identity::ServerDirectory(m_connectionAttributes));
    m_tempFile = request.count(attrTempFile) > 0;

    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    // The layered protocol opens its channel when asked for its dialect.
    protocol->GetBaseDialect();
    m_connectionInfo = protocol->GetConnectionInfo();

    const auto wireFormat = request.find(attrWireFormat);
    if (wireFormat == request.end())
        return;
    VersionNumber requested;
    if (!ReadVersion(wireFormat->second, requested) || requested < kWireFormat1)
        throw DataSourceException(TString(u"bad wire format request"), DataSourceExceptionTypes::kGeneral);
    m_wireFormat = requested >= kWireFormat3 ? kWireFormat3 : requested >= kWireFormat2 ? kWireFormat2 : kWireFormat1;
}

void DataSession::NegotiateVersion(const AttributeMap &request)
{
    const auto clientText = request.find(attrDataServerVersion);
    if (clientText == request.end())
        throw DataSourceException(LookupTStr(kNoClientVersionText), DataSourceExceptionTypes::kGeneral);
    VersionNumber client;
    if (!ReadVersion(clientText->second, client))
        throw DataSourceException(
            TFormatString(u"The data server version \"%1\" of the request is not a version.").arg(clientText->second),
            DataSourceExceptionTypes::kGeneral);

    const VersionNumber &server = ::GetDataServerVersion();
    m_dataServerVersion = client < server ? client : server;
    if (client == server)
        return;
    LogMessage(TLog::Warning,
        TFormatString(u"INFO: %1.")
            .arg(TFormatString(u"DataServer client version %1 is not the same as server version %2. Using %3")
                     .arg(client.GetAsString())
                     .arg(server.GetAsString())
                     .arg(m_dataServerVersion.GetAsString())));
}

void DataSession::Disconnect()
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::Disconnect"));
    COR_CHECK(m_sessionContext);
    RefCntPtr<ProtocolPool> pool = m_sessionContext->GetProtocolPool();
    COR_CHECK(pool);
    pool->CloseProtocol(m_connectionInfo);
    if (m_tempFile)
        RemoveTemporaryDataSourceFile();
}

// The request that names the file also says it is the session's to delete. Both come from
// outside, so only a file that, with every link and ".." resolved, lies below the temporary folder
// is deleted; any other path is left where it is.
void DataSession::RemoveTemporaryDataSourceFile() const
{
    const TString path = LookupString(m_connectionInfo, DataConnectionAttrs::attrDatabase);
    if (path.empty())
        return;
    std::error_code error;
    const std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path(error);
    const std::filesystem::path resolved =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(TPath(path).StdPath(), error);
    const std::filesystem::path resolvedFolder =
        error ? std::filesystem::path() : std::filesystem::weakly_canonical(temporaryFolder, error);
    const bool inside = !error && resolved.is_absolute() && resolved != resolvedFolder &&
        PathAccessChecker::MakeWithAllowedPaths({TPath(resolvedFolder)})->IsPathAllowed(TPath(resolved));
    if (!inside) {
        LogMessage(TLog::Warning,
            TString(u"DataSession::Disconnect: the data source file \"") + path +
                u"\" is not inside the temporary folder; it is left in place.");
        return;
    }
    RemovePath(TPath(resolved));
}

void DataSession::Close()
{
    m_tupleSource.reset();
    if (!m_sessionContext)
        return;
    // Both forms: a session may have made tables in either mode, and the flag may have changed.
    DataServerQFTempTableState::GetInstance()->RemoveSession(m_sessionContext->GetSessionId());
    DataServerLQTempTableState::GetInstance()->RemoveSession(m_sessionContext->GetSessionId());
    m_sessionContext.reset();
}

bool DataSession::CancelAndWait()
{
    const RefCntPtr<SessionContext> context = m_sessionContext;
    const std::shared_ptr<ISessionBusyTracker> tracker = context ? context->GetSessionBusyTracker() : nullptr;
    if (!tracker)
        return true;
    tracker->Cancel();
    return tracker->WaitFor(m_cancelWaitMilliseconds) == AsyncTask::FutureStatus::Ready;
}

TString DataSession::ReportException(const TString &operation, const TString &context)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::ReportException"));
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    ExceptionFormatter(formatter).FormatException(operation, context);
    return formatter.GetOutput();
}

void DataSession::ThrowIfDOMErrors(const TString &text, const DOM &document)
{
    if (!document.HasErrors())
        return;
    DOMException failure(text);
    for (const TString &error : document.GetErrors())
        failure.StackMessage(error);
    throw failure;
}

void DataSession::InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache)
{
    InitializeDefaultContext(
        std::move(pool), std::move(cache), [] { DataConnectionCustomization::LoadCustomizationFiles(); });
}

void DataSession::InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache,
    const std::function<void()> &loadCustomizations)
{
    RefCntPtr<SessionContext> context;
    {
        DefaultContextSlot &slot = GetDefaultContextSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.context)
            slot.context = new SessionContext();
        context = slot.context;
    }
    context->SetProtocolPool(pool);
    context->SetQueryCacheService(std::move(cache));
    context->SetSessionId(kDefaultName);
    context->SetUserName(kDefaultName);
    context->SetSiteName(kDefaultName);
    context->SetPreferences(IPreferences::CreatePreferences(false));

    try {
        SessionContextRestorer restorer(context);
        if (pool)
            pool->CloseAllProtocols();
        loadCustomizations();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning, TString(u"Local data load error: '") + failure.CollateMessagesForLog() + u"'.");
    }
}

void DataSession::ReleaseDefaultContext()
{
    RefCntPtr<SessionContext> context;
    {
        DefaultContextSlot &slot = GetDefaultContextSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        context = std::move(slot.context);
    }
    if (!context)
        return;
    SessionContextRestorer restorer(context);
    if (RefCntPtr<ProtocolPool> pool = context->GetProtocolPool())
        pool->CloseAllProtocols();
    context->SetProtocolPool(RefCntPtr<ProtocolPool>());
}
