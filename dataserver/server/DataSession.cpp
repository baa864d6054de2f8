/*
 * Runs one client's session on a data source, from opening it to handing back metadata, query rows
 * and temporary tables as XML documents or binary blocks. A session copies the protocol pool,
 * query cache and preferences of a process-wide default context, so that context must be set up
 * before a session is constructed. Connect then settles the attributes, the version and the wire
 * format that later calls depend on. A prepared query leaves one open tuple stream in the session,
 * which GetResults drains block by block on another thread and CloseQuery drops. Rows for a
 * temporary table gather in a registered buffer until they are committed.
 */
#include "dataserver/server/DataSession.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/server/ExtendableProtocolTupleSource.h"
#include "dataserver/server/ServerIdentity.h"
#include "dataserver/server/SessionProtocolReleaser.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/ISessionBusyTracker.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/Progress.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TElapsedTimer.h"
#include "platform/corcore/TUUID.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Message.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/ResourceGovernorException.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/ExceptionFormatter.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TPath.h"

#include <boost/any.hpp>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

constexpr std::uint32_t kNoClientVersionText = 946502864;
// Serves as session id, user name and site name of the default context alike.
constexpr const char16_t *kDefaultName = u"default";

// The wire formats GetResults can write. Connect rounds a client's request down to one of these
// three.
const VersionNumber kWireFormat1(1, 0, 0);
const VersionNumber kWireFormat2(2, 0, 0);
const VersionNumber kWireFormat3(3, 0, 0);

// The process's default session context. InitOnce makes the slot; the context in it comes and
// goes with InitializeDefaultContext and ReleaseDefaultContext, under the slot's mutex so that a
// session made while the live-query component stops sees either the context or none.
struct DefaultContextSlot
{
    // Guards only the pointer below. The context's own members are filled after the lock is
    // released, so holding this mutex says nothing about how far the setup has come.
    std::mutex mutex;
    RefCntPtr<SessionContext> context;
};

// Null until the first use. It is read through InitOnceLoad rather than directly, because another
// thread may be setting it at the same moment.
void *g_defaultContextSlot = nullptr;

// boost::any takes only copyable values and a struct with a mutex is not copyable, so the slot is
// boxed behind a shared pointer.
boost::any *CreateDefaultContextSlot(void *)
{
    return new boost::any(std::make_shared<DefaultContextSlot>());
}

// The cast must name exactly the type that CreateDefaultContextSlot stored, or it throws
// bad_any_cast. It copies the shared pointer, and the copy dies here; the raw pointer stays valid
// because the holder still owns the slot.
void *ExtractDefaultContextSlot(boost::any *holder)
{
    return boost::any_cast<std::shared_ptr<DefaultContextSlot>>(*holder).get();
}

DefaultContextSlot &GetDefaultContextSlot()
{
    // The usual path: once the slot exists, no initialisation call is made. Threads that arrive
    // together before that all go through InitOnce and load the pointer again afterwards.
    if (void *slot = InitOnceLoad(&g_defaultContextSlot))
        return *static_cast<DefaultContextSlot *>(slot);
    InitOnce(&g_defaultContextSlot, &CreateDefaultContextSlot, nullptr, &ExtractDefaultContextSlot);
    return *static_cast<DefaultContextSlot *>(InitOnceLoad(&g_defaultContextSlot));
}

// Hands out a counted reference taken under the lock, so a caller can go on using the context
// after ReleaseDefaultContext has emptied the slot.
RefCntPtr<SessionContext> GetDefaultContext()
{
    DefaultContextSlot &slot = GetDefaultContextSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.context;
}

// The throwing form of the lookup, for the session constructor, which cannot go on without a pool,
// a cache and preferences to copy.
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
    // A function-local static is initialised once even when several threads construct their first
    // sessions together, and the sessions then share the one checker.
    static const std::shared_ptr<PathAccessChecker> checker = PathAccessChecker::MakeWithAllPathsAllowed();
    return checker;
}

} // namespace

// Gives the session a context of its own and copies into it only what sessions share. The wire
// format starts at 1.0.0 and the version at the server's own; Connect may change both. Throws when
// there is no default context.
DataSession::DataSession(std::int64_t cancelWaitMilliseconds)
    : m_sessionContext(new SessionContext())
    , m_wireFormat(kWireFormat1)
    , m_dataServerVersion(::GetDataServerVersion())
    , m_cancelWaitMilliseconds(cancelWaitMilliseconds)
{
    // Held in a local so that the context lives through the copying below, even if the slot is
    // emptied meanwhile.
    const RefCntPtr<SessionContext> defaults = RequireDefaultContext();
    m_sessionContext->SetProtocolPool(defaults->GetProtocolPool());
    m_sessionContext->SetQueryCacheService(defaults->GetQueryCacheService());
    m_sessionContext->SetPreferences(defaults->GetPreferences());
    // Made new for this session, not taken from the defaults, so the progress of one session does
    // not mix with that of another.
    m_sessionContext->SetProgressListener(std::make_shared<Progress::CombiningProgressListener>());
    m_sessionContext->SetPathValidator(GetAllPathsChecker());
}

// Close resets the context, so a session that was closed explicitly has nothing left to do here.
// Otherwise the destructor closes it and logs a failure instead of letting it out, since an
// exception leaving a destructor ends the process.
DataSession::~DataSession()
{
    if (!m_sessionContext)
        return;
    try {
        // Makes this session's context the current one while Close runs, because the destructor
        // may run on a thread that has another context or none.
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

// An empty data source together with an encoded connection in the request selects the sync
// client's channel. Anything else selects the file channel, with the given data source as the
// database, even when that name is empty. The version is settled before any protocol is borrowed,
// so a request with a bad version fails without opening a connection.
void DataSession::Connect(const AttributeMap &request, const TString &dataSource)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::Connect"));
    // The request is copied first and overwritten afterwards, so the class and the channel are
    // decided here whatever the request says about them.
    m_connectionAttributes = request;
    m_connectionAttributes[DataConnectionAttrs::attrClass] = SQLLayeredConstants::valueClassAttr;
    if (dataSource.empty() && request.count(SQLLayeredConstants::attrEncodedConnection)) {
        m_connectionAttributes[SQLLayeredConstants::attrChannel] = SQLLayeredConstants::channelSyncClient;
    } else {
        m_connectionAttributes[DataConnectionAttrs::attrDatabase] = dataSource;
        m_connectionAttributes[SQLLayeredConstants::attrChannel] = SQLLayeredConstants::channelFile;
    }

    // Reads the request itself, not the merged attributes, so it sees the version the client sent
    // and not the negotiated text that may replace it on the next lines.
    NegotiateVersion(request);
    if (FeatureFlags::Get().IsOn(FeatureIds::kDataServerProtocol13))
        m_connectionAttributes[attrDataServerVersion] = m_dataServerVersion.GetAsString();

    // Before the protocol exists, so that the connection sees the session's user and groups.
    COR_CHECK(m_sessionContext);
    m_sessionContext->SetIdentityResolver(new Identity::ServerResolver(m_connectionAttributes));
    m_sessionContext->SetIdentityDirectory(new Identity::ServerDirectory(m_connectionAttributes));
    // The sync client's channel names a database of the request's own, never a file this program made.
    m_tempFile = request.count(attrTempFile) > 0 &&
        m_connectionAttributes[SQLLayeredConstants::attrChannel] == SQLLayeredConstants::channelFile;

    // Borrows a protocol for this connection. The same attributes and protocol id are passed again
    // by the later operations, which borrow for the length of one call instead of holding a
    // protocol for the whole session.
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    // The layered protocol opens its channel when asked for its dialect.
    protocol->GetBaseDialect();
    // Taken only after the channel is open. This description, not the request, is what
    // ReadMetadata looks up by and what Disconnect uses to close the protocol and to find the
    // temporary file.
    m_connectionInfo = protocol->GetConnectionInfo();

    // A request that names no wire format keeps the 1.0.0 set by the constructor.
    const auto wireFormat = request.find(attrWireFormat);
    if (wireFormat == request.end())
        return;
    VersionNumber requested;
    if (!VersionNumber::ReadExact(wireFormat->second, requested))
        throw DataSourceException(
            TFormatString(u"bad wire format request: \"%1\" is not a version").arg(wireFormat->second),
            DataSourceExceptionTypes::kGeneral);
    // Formats below 1.0.0 are refused, whereas formats above the highest known one are accepted
    // and lowered on the next step.
    if (requested < kWireFormat1)
        throw DataSourceException(TString(u"bad wire format request"), DataSourceExceptionTypes::kGeneral);
    // Picks the highest known format not above the request: 2.5.0 becomes 2.0.0, and 7.0.0 becomes
    // 3.0.0. The client must therefore be able to read a format lower than the one it asked for.
    m_wireFormat = requested >= kWireFormat3 ? kWireFormat3 : requested >= kWireFormat2 ? kWireFormat2 : kWireFormat1;
}

// Settles on the lower of the two versions. With a server at 1.3.0, a client at 1.1.0 gets 1.1.0,
// and a client at 2.0.0 gets 1.3.0. A difference is only logged; a missing or unreadable version
// throws.
void DataSession::NegotiateVersion(const AttributeMap &request)
{
    const auto clientText = request.find(attrDataServerVersion);
    if (clientText == request.end())
        throw DataSourceException(LookupTStr(kNoClientVersionText), DataSourceExceptionTypes::kGeneral);
    VersionNumber client;
    if (!VersionNumber::ReadExact(clientText->second, client))
        throw DataSourceException(
            TFormatString(u"The data server version \"%1\" of the request is not a version.").arg(clientText->second),
            DataSourceExceptionTypes::kGeneral);

    const VersionNumber &server = ::GetDataServerVersion();
    // ReadMetadata and PrepareExtendedQuery test this value, not the client's own, to decide what
    // the session may see or do.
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

// Closes the connection in the pool and deletes the data source file if it was marked temporary.
// The session context stays, since dropping it is the work of Close.
void DataSession::Disconnect()
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::Disconnect"));
    COR_CHECK(m_sessionContext);
    RefCntPtr<ProtocolPool> pool = m_sessionContext->GetProtocolPool();
    COR_CHECK(pool);
    // Comes before the file is removed, so that the connection is closed by the time its file is
    // deleted.
    pool->CloseProtocol(m_connectionInfo);
    if (m_tempFile)
        RemoveTemporaryDataSourceFile();
}

// The request that names the file also says it is the session's to delete. Both come from
// outside, so only a file that, with every link and ".." resolved, lies inside the folder where
// this program writes its definition files is deleted; any other path is left where it is. The
// entry named is what is deleted: a link inside, with its target inside too, goes, and its target
// stays (deleting the resolved path deleted the target and left the link).
void DataSession::RemoveTemporaryDataSourceFile() const
{
    const TString path = LookupString(m_connectionInfo, DataConnectionAttrs::attrDatabase);
    if (path.empty())
        return;
    // An empty result means there is no such folder; the checks below then leave the entry empty
    // and nothing is deleted.
    const TPath definitions = FindProgramTempFolder(kDefinitionFilesKind);
    // A path counts as inside only if it is absolute and is not the folder itself, so the folder
    // as a whole cannot be chosen for removal.
    const auto isInside = [&definitions](const std::filesystem::path &resolved) {
        return resolved.is_absolute() && resolved != definitions.StdPath() &&
            PathAccessChecker::MakeWithAllowedPaths({definitions})->IsPathAllowed(TPath(resolved));
    };
    std::error_code error;
    // A relative path is taken from the process's current directory. The error code overload is
    // used so that a failure leads to the logged refusal below and not to an exception out of
    // Disconnect.
    const std::filesystem::path named = std::filesystem::absolute(TPath(path).StdPath(), error);
    std::filesystem::path entry;
    std::filesystem::path resolved;
    if (!definitions.IsEmpty() && !error && named.has_filename() && named.filename() != "." &&
        named.filename() != "..") {
        // Only the parent folder is resolved here and the last name is put back as given. For a
        // link "a.xml" in the folder pointing to "b.xml" beside it, entry ends in "a.xml" while
        // resolved ends in "b.xml". That is also why names without a last part, "." and ".." are
        // excluded above: they would not name an entry of the parent.
        entry = std::filesystem::weakly_canonical(named.parent_path(), error) / named.filename();
        if (!error)
            resolved = std::filesystem::weakly_canonical(named, error);
    }
    // Both paths must pass. Testing only entry would accept a link in the folder whose target lies
    // elsewhere, and testing only resolved would accept a link elsewhere that points into the
    // folder.
    const bool inside = !error && !entry.empty() && isInside(entry) && isInside(resolved);
    if (!inside) {
        LogMessage(TLog::Warning,
            TString(u"DataSession::Disconnect: the data source file \"") + path +
                u"\" is not inside the temporary folder; it is left in place. Only this program's definition files "
                u"are deleted.");
        return;
    }
    RemovePath(TPath(entry));
}

// Ends the session's use of its stream and removes its temporary tables from the process-wide
// states. It can be called twice: the second call finds no context and returns. Connect and
// Disconnect check for the context, so they cannot follow a Close.
void DataSession::Close()
{
    m_tupleSource.reset();
    m_queryCancelled.reset();
    if (!m_sessionContext)
        return;
    // Both forms: a session may have made tables in either mode, and the flag may have changed.
    DataServerQFTempTableState::GetInstance()->RemoveSession(m_sessionContext->GetSessionId());
    DataServerLQTempTableState::GetInstance()->RemoveSession(m_sessionContext->GetSessionId());
    // Dropped last, because the session id read from it is the key for both removals above.
    m_sessionContext.reset();
}

// Asks whatever work the session is tracking to cancel and waits at most the time given to the
// constructor. Returns true when the work has ended or nothing is tracked, and false when the wait
// ran out with work still going on.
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

// Turns the parse errors of a document into one exception, with the given text as its message and
// the errors stacked on it. Returns quietly when there are none, so callers can invoke it straight
// after parsing.
void DataSession::ThrowIfDOMErrors(const TString &text, const DOM &document)
{
    if (!document.HasErrors())
        return;
    DOMException failure(text);
    for (const TString &error : document.GetErrors())
        failure.StackMessage(error);
    throw failure;
}

// Supplies the standard loader of customization files; the overload below does the work and lets a
// caller pass another loader.
void DataSession::InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache)
{
    InitializeDefaultContext(
        std::move(pool), std::move(cache), [] { DataConnectionCustomization::LoadCustomizationFiles(); });
}

// Creates the default context on the first call and refits the same one on later calls. Sessions
// that already exist keep the pool and cache they copied at construction.
void DataSession::InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache,
    const std::function<void()> &loadCustomizations)
{
    RefCntPtr<SessionContext> context;
    {
        DefaultContextSlot &slot = GetDefaultContextSlot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.context)
            slot.context = new SessionContext();
        // A reference is taken out so that the lock ends here. The loader below is a caller's
        // function, and if it asked for the default context while this thread still held the
        // non-recursive mutex, it would deadlock.
        context = slot.context;
    }
    // The pool is copied because it is used again below to close its protocols; the cache is not
    // needed again and is moved.
    context->SetProtocolPool(pool);
    context->SetQueryCacheService(std::move(cache));
    context->SetSessionId(kDefaultName);
    context->SetUserName(kDefaultName);
    context->SetSiteName(kDefaultName);
    context->SetPreferences(IPreferences::CreatePreferences(false));

    // A CorvaneException from closing protocols or loading customizations is logged and swallowed,
    // so the default context stays in place and sessions can still be made. Other exception types
    // reach the caller.
    try {
        SessionContextRestorer restorer(context);
        if (pool)
            pool->CloseAllProtocols();
        loadCustomizations();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning, TString(u"Local data load error: '") + failure.CollateMessagesForLog() + u"'.");
    }
}

// Returns null before InitializeDefaultContext and after ReleaseDefaultContext, so callers must
// test the result.
RefCntPtr<SessionContext> DataSession::GetDefaultContext()
{
    DefaultContextSlot &slot = GetDefaultContextSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.context;
}

// Empties the slot first and closes the pool's protocols afterwards, outside the lock. New
// sessions are thus refused from the moment the closing starts. A call with no context in the slot
// does nothing.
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
    // Others may still hold references to this context, so its hold on the pool is given up
    // explicitly and does not wait for the context to be destroyed.
    context->SetProtocolPool(RefCntPtr<ProtocolPool>());
}

namespace {

constexpr std::uint32_t kPromptRefusalFormat = 878049267;
constexpr std::uint32_t kPromptRefusalReason = 147645741;
constexpr int kAppTitleBuildType = 1;

// Thresholds for the negotiated version. Below 1.1.0 the newer capabilities are stripped from data
// source records; below 1.2.0 extended queries and data sources with unanswered prompts are
// refused.
const VersionNumber kClientVersion11(1, 1, 0);
const VersionNumber kClientVersion12(1, 2, 0);

// Capabilities of the data source record that clients before 1.1.0 do not know.
const char16_t *const kCapabilitiesSince11[] = {u"CAP_CREATE_TEMP_TABLES", u"CAP_QUERY_BLENDING_REMOTE_MAPPING_TABLES",
    u"CAP_QUERY_BLENDING_PREFER_LOCAL_MAPPING_TABLES", u"CAP_QUERY_BLENDING_ALWAYS_USE_LOCAL_MAPPING_TABLES",
    u"CAP_QUERY_EXTRACT_RANGES", u"CAP_QUERY_SUPPORTS_LODJOINS", u"CAP_SUPPORTS_SPLIT_FROM_LEFT",
    u"CAP_SUPPORTS_SPLIT_FROM_RIGHT", u"CAP_QUERY_USE_QUERY_FUSION"};

// An empty name and the connection class name both mean the data source itself and not a table in
// it.
bool NamesWholeDataSource(const TString &tableName)
{
    return tableName.empty() || tableName == SQLLayeredConstants::valueClassAttr;
}

// The columns of a temporary table of the session, from the state of the mode the flag selects
// now (the channel stores the table there); false when the session has no such table.
bool FindTempTableColumns(const TString &sessionId, const QualifiedName &table, std::vector<MetadataRecord> *columns)
{
    // The flag is read on each call, so a table made in one mode is not found here after the flag
    // has moved to the other.
    if (FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables)) {
        const auto definition = DataServerLQTempTableState::GetInstance()->GetTempTable(sessionId, table);
        if (!definition)
            return false;
        // A null columns pointer asks only whether the table exists, as ReadMetadata does;
        // MakeDataInserter passes a vector to be filled.
        if (columns)
            *columns = *definition->GetColumns();
        return true;
    }
    const RefCntPtr<TuplesQueryFunction> definition =
        DataServerQFTempTableState::GetInstance()->GetTempTable(sessionId, table);
    if (!definition)
        return false;
    if (columns)
        *columns = definition->GetColumns();
    return true;
}

// Both temporary-table options must be on for any of the five operations.
void RequireTempTables(const char16_t *operation)
{
    // Either option being off is enough to refuse. The callers run this before they borrow a
    // protocol or look at their other arguments.
    if (!corvane::appoptions::DataserverTempTablesAPIEnabled() || !corvane::appoptions::DataserverTempTablesEnabled())
        throw DataSourceException(
            TString(operation) + u": TempTable creation not supported by API", DataSourceExceptionTypes::kGeneral);
}

// The records of a metadata document: the children of its metadata-records element, in order.
std::vector<MetadataRecord> ParseMetadataDocument(const TString &operation, const TString &metadataXml)
{
    DOM document;
    document.SetFromXMLString(metadataXml);
    // Parse errors are raised here, under the operation's name, before the tree is walked for an
    // element that a broken document may not have.
    DataSession::ThrowIfDOMErrors(operation, document);
    std::vector<MetadataRecord> records;
    for (const DOMElement *element :
        document.GetRoot().GetRequiredChild(TString(MetadataRecordFormatter::tagMetadataRecords)).GetChildren())
        records.push_back(MetadataRecordFormatter::Parse(*element));
    return records;
}

// A protocol that answers a query with no tuple source has no rows for it: the client gets an
// empty stream of the columns it asked for.
RefCntPtr<TupleSource> OrEmptyStream(RefCntPtr<TupleSource> source, const std::vector<MetadataRecord> &columns)
{
    if (source)
        return source;
    // PrepareExtendedQuery has no metadata to pass, so in its case the empty stream has no columns
    // either.
    return new MemoryTupleSource(columns, MemoryTupleSource::Rows());
}

// A data source record as an older client may see it: the definition's connection without its
// children and with only the file name of its database; before 1.1.0 without the newer
// capabilities. A record whose definition does not read as one is left as it is.
void RewriteDataSourceRecord(MetadataRecord &record, const VersionNumber &clientVersion)
{
    if (!record.HasAttribute(XMLTokens::attrDatasource))
        return;
    // The whole value is kept and not just its text, because its collation is needed again when
    // the rewritten definition is stored.
    const DataValue definition = record.GetAttribute(XMLTokens::attrDatasource);
    DOM document;
    if (!document.SetFromXMLString(definition.GetString()))
        return;
    DOMElement *dataSource = document.GetElement(TString(XMLTokens::tagDatasource));
    DOMElement *connection = dataSource ? dataSource->GetChild(TString(XMLTokens::tagConnection)) : nullptr;
    if (!connection)
        return;
    // Cuts a full path down to its last part: "/data/east/sales.db" becomes "sales.db". A
    // connection without a database attribute does not gain one.
    if (connection->HasAttribute(DataConnectionAttrs::attrDatabase))
        connection->SetAttribute(DataConnectionAttrs::attrDatabase,
            TPath(connection->GetAttribute(DataConnectionAttrs::attrDatabase)).Filename());
    // Only child elements go. The connection's own attributes, including the shortened database
    // name, stay.
    connection->RemoveChildren();
    XMLStringFormatter formatter;
    XMLFormatter::FormatDOM(formatter, document, false, true);
    record.SetAttribute(XMLTokens::attrDatasource, DataValue(definition.GetCollation(), formatter.GetOutput()));
    // A client at 1.0.0 loses the nine listed capabilities, while one at exactly 1.1.0 keeps them.
    if (clientVersion < kClientVersion11) {
        for (const char16_t *capability : kCapabilitiesSince11)
            record.RemoveAttribute(capability);
    }
}

} // namespace

// Serves metadata from the shared cache where it may and from the protocol otherwise, then adapts
// data source records to the client's version and formats the lot. An empty table name or the
// class name asks for the whole data source.
TString DataSession::ReadMetadata(const TString &tableName)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::ReadMetadata"));
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);

    // The table name becomes part of the lookup, so tables of one connection have separate cache
    // entries. An empty name adds nothing to it.
    AttributeMap lookup = m_connectionInfo;
    if (!tableName.empty())
        lookup[DataConnectionAttrs::attrTablename] = tableName;

    // The shared cache is keyed by the connection, which sessions with equal attributes share; a
    // temporary table is this session's alone, so its metadata is neither taken from nor left there.
    const bool wholeDataSource = NamesWholeDataSource(tableName);
    // For the whole data source the search for a temporary table is skipped, since such a request
    // does not name a table.
    const bool cacheable = wholeDataSource ||
        !FindTempTableColumns(m_sessionContext->GetSessionId(), QualifiedName::ParseUnquoted(tableName), nullptr);
    const std::shared_ptr<const QueryCacheService> cache = m_sessionContext->GetQueryCacheService();
    COR_CHECK(cache);
    // The cache reads only an explicit time; the session's lowest query time is the oldest entry
    // it may be served.
    const DateTime lowest = m_sessionContext->GetLowestQueryCacheTS();
    // Passed to the cache lookup and then handed back with the new entry, so the two calls belong
    // together and must use the same hint.
    std::unique_ptr<ExternalCacheHint> hint;
    std::vector<MetadataRecord> records;
    const std::shared_ptr<const std::vector<MetadataRecord>> cached =
        cacheable ? cache->GetCachedMetadata(lookup, TString(), hint, &lowest) : nullptr;
    if (cached) {
        // Copied, because the records are edited below and the cached vector is const and shared.
        records = *cached;
    } else {
        // Times only the protocol's read. The cache is given the seconds this metadata cost to
        // fetch along with the records.
        const TElapsedTimer timer;
        protocol->ReadMetadata(lookup, records);
        // The entry is added before the records are rewritten below, so that what is handed to the
        // cache is not cut down for this client's version.
        if (cacheable) {
            unsigned entryCount = 0;
            cache->AddCachedMetadata(lookup, TString(), records, static_cast<float>(timer.GetElapsedSeconds()),
                IProtocol::Now(), entryCount, hint);
        }
    }

    if (wholeDataSource) {
        for (MetadataRecord &record : records) {
            if (record.GetClass() != MetadataRecordClass::DataSource)
                continue;
            // Tested before the rewriting, and it ends the whole request: with 1.1.0 negotiated,
            // one record with an unanswered prompt is enough to throw, while 1.2.0 goes on.
            if (m_dataServerVersion < kClientVersion12 && HasUnansweredPrompt(record))
                throw DataSourceException(TString(LookupTFmtStr(kPromptRefusalFormat)
                                                      .arg(AppConfig::GetAppTitle(kAppTitleBuildType))
                                                      .arg(LookupTStr(kPromptRefusalReason))),
                    DataSourceExceptionTypes::kGeneral);
            // Runs whatever the version is. The file name and the children of the connection are
            // cut for newer clients too; only the capability step looks at the version.
            RewriteDataSourceRecord(record, m_dataServerVersion);
        }
    }
    return FormatMetadata(records);
}

// A record without database variables has no prompts, which is different from having prompts that
// are all answered, but both give false.
bool DataSession::HasUnansweredPrompt(const MetadataRecord &record)
{
    if (!record.HasAttribute(DataConnectionAttrs::attrDatabaseVariables))
        return false;
    const DBVariablesRef variables = DBVariablesDataModelBuilder::FromXMLString(
        record.GetStringAttribute(DataConnectionAttrs::attrDatabaseVariables));
    return DatabaseVariableHelpers::HasUnrespondedPrompt(*variables);
}

// Runs one step on a worker thread under a copy of the caller's surroundings and blocks until it
// has ended. An exception thrown by the step comes out of the wait, which GetResults relies on to
// catch cancellations.
template<typename Result>
Result DataSession::RunQueryStep(
    std::shared_ptr<SessionProtocolReleaser> protocol, std::function<Result(IProtocol &)> step)
{
    // A new context is built instead of sharing the caller's, so that the worker sees this session
    // whatever the calling thread has as current. The process context is carried over only if the
    // caller has one.
    RefCntPtr<ThreadContext> context(new ThreadContext());
    context->SetSessionContext(m_sessionContext);
    const ThreadContext &current = ThreadContext::Get();
    if (current.HasProcessContext())
        context->SetProcessContext(current.GetProcessContext());
    context->ExchangeAppliedContextInfo(current.GetAppliedContextInfo());
    // A thread of its own, as the request had: on the platform's pool the queries of many sessions
    // would wait for one another. Dedicated threads are reused from one step to the next, so a step
    // creates no thread. The body owns the protocol: it goes back to the pool when the task has run
    // (or was dropped before it started), not when this thread stops waiting.
    AsyncTask::Future<std::shared_ptr<Result>> task = AsyncTask::RunAsync<std::shared_ptr<Result>>(
        AsyncTask::kLaunchDedicatedThread, [context, protocol = std::move(protocol), step = std::move(step)] {
            const ThreadContextRestorer restorer(context);
            // The first dereference goes through the shared pointer to the releaser, the second
            // through the releaser to the borrowed protocol.
            return std::make_shared<Result>(step(**protocol));
        });
    // The result travels behind a shared pointer and is moved out here, so a block of row bytes is
    // not copied on its way to the caller.
    return std::move(*task.Get());
}

// Runs the query, keeps its stream as the session's only one and answers with the column metadata
// and whether rows remain. The rows themselves come from GetResults, which must be called with the
// same query id.
TString DataSession::PrepareQuery(const TString &queryId, const TString &queryText, const TString &metadataXml)
{
    ++m_queryCount;
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::PrepareQuery"));
    auto protocol = std::make_shared<SessionProtocolReleaser>(m_sessionContext, m_connectionAttributes, m_protocolId);
    // Parsed before the current stream is dropped, so a bad document throws with the earlier
    // stream, its writer and its id still in place.
    const std::vector<MetadataRecord> records = ParseMetadataDocument(TString(u"PrepareQuery"), metadataXml);

    if (m_tupleSource) {
        LogMessage(
            TLog::Information, TString(u"DataSession::PrepareQuery: Warning: Overwriting existing tuple stream."));
        m_tupleSource.reset();
    }
    // The writer was built for the old stream's columns, and GetResults makes one only when there
    // is none. Keeping it would write the new rows with the old columns. A remembered cancel must
    // go as well, or it would be thrown for the new query.
    m_tupleWriter.reset();
    m_queryCancelled.reset();

    // Maps a field's local name to the alias it has in the query text, so the protocol can relate
    // the two.
    RawQuery::NameBindings fieldNames;
    for (const MetadataRecord &record : records)
        fieldNames[FieldName(record.GetLocalName())] = record.GetRemoteAlias();
    const RawQuery query(queryText, false, false, false, true, std::move(fieldNames));
    m_tupleSource = RunQueryStep<RefCntPtr<TupleSource>>(std::move(protocol), [query, records](IProtocol &running) {
        RefCntPtr<TupleSource> source = OrEmptyStream(running.RunQuery(query, records), records);
        // The answer tells whether rows remain: the first fetch is part of the query's run.
        source->HasMoreTuples();
        return source;
    });
    // Set only once the query has run. If the step throws, the stream is already null, so
    // GetResults reports that there is no tuple source, whatever the id.
    m_queryId = queryId;
    return FormatQueryResult(queryId);
}

// Works like PrepareQuery but takes the query as attributes and has no metadata document. The
// version test comes before the old stream is touched, so a client at 1.1.0 is refused with its
// current stream intact.
TString DataSession::PrepareExtendedQuery(const TString &queryId, const AttributeMap &arguments)
{
    ++m_queryCount;
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::PrepareExtendedQuery"));
    if (m_dataServerVersion < kClientVersion12)
        throw DataSourceException(TFormatString(u"PrepareExtendedQuery not supported by DataServer client version %1")
                                      .arg(m_dataServerVersion.GetAsString()),
            DataSourceExceptionTypes::kGeneral);

    auto protocol = std::make_shared<SessionProtocolReleaser>(m_sessionContext, m_connectionAttributes, m_protocolId);
    if (m_tupleSource) {
        LogMessage(TLog::Information,
            TString(u"DataSession::PrepareExtendedQuery: Warning: Overwriting existing tuple stream."));
        m_tupleSource.reset();
    }
    m_tupleWriter.reset();
    m_queryCancelled.reset();
    m_tupleSource = RunQueryStep<RefCntPtr<TupleSource>>(std::move(protocol), [arguments](IProtocol &running) {
        RefCntPtr<TupleSource> source = OrEmptyStream(running.ExtendedQuery(arguments), {});
        // Fetches the first rows inside the step, so that a failure of the query shows up here and
        // not at the first GetResults.
        source->HasMoreTuples();
        return source;
    });
    m_queryId = queryId;
    return FormatQueryResult(queryId);
}

// The attribute that tells whether the answer is complete is the reverse of HasMoreTuples: a query
// without rows gives true, and the client has nothing to fetch.
TString DataSession::FormatQueryResult(const TString &queryId)
{
    COR_CHECK(m_tupleSource);
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    {
        // The element stays open while the indenter lives, so the inner block has to end before
        // the output is read.
        XMLFormatter::Indenter result(formatter, TString(tagResult),
            {{TString(XMLTokens::attrId), queryId},
                {TString(XMLTokens::attrAll), XMLFormatter::FormatBooleanAttribute(!m_tupleSource->HasMoreTuples())}});
        MetadataRecordFormatter(formatter, XMLOutputContext(), false).FormatAll(GetColumnMetadata(m_tupleSource));
    }
    return formatter.GetOutput();
}

std::vector<MetadataRecord> DataSession::GetColumnMetadata(RefCntPtr<TupleSource> source)
{
    COR_CHECK(source);
    std::vector<MetadataRecord> columns;
    for (unsigned column = 0; column < source->GetColumnCount(); ++column)
        columns.push_back(source->GetColumnMetadata(column));
    return columns;
}

// Fills bytes with the next block of rows and returns true while more remain, so the client calls
// until it gets false. If the read throws, bytes is left as the caller passed it.
bool DataSession::GetResults(const TString &queryId, std::vector<unsigned char> &bytes, std::uint64_t limit)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::GetResults"));
    if (!m_tupleSource)
        throw DataSourceException(TString(u"GetResults: No tuple source"), DataSourceExceptionTypes::kGeneral);
    if (m_queryId != queryId)
        throw DataSourceException(TString(u"GetResults: Bad tuple source"), DataSourceExceptionTypes::kGeneral);
    // The driver's statement of a cancelled query is gone: reading on would answer the driver's
    // words for that, not the cancel that ended the query.
    if (m_queryCancelled)
        m_queryCancelled->Throw();
    // Made for the first block and kept for the later ones, so that all blocks of a query are
    // written with the same format, columns and flags.
    if (!m_tupleWriter) {
        m_tupleWriter = new BinaryTupleWriter(m_wireFormat, GetColumnMetadata(m_tupleSource));
        if (m_wireFormat >= kWireFormat2)
            m_tupleWriter->SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
    }

    // The protocol stays borrowed while the rows of this block are read.
    auto protocol = std::make_shared<SessionProtocolReleaser>(m_sessionContext, m_connectionAttributes, m_protocolId);
    using Block = std::pair<std::vector<unsigned char>, bool>;
    // The stream and the writer are captured by counted reference, so the worker has its own hold
    // on them even if the session drops its members. The protocol argument is unused; passing
    // through RunQueryStep is what keeps it borrowed.
    const auto readBlock = [source = m_tupleSource, writer = m_tupleWriter, limit](IProtocol &) {
        Message message;
        // Written for each block and not just for the first, so a block of an empty stream still
        // has its header.
        writer->WriteHeader(message);
        while (source->HasMoreTuples()) {
            writer->WriteTuple(message, source->NextTuple());
            // Tested after a row is written, so a block with rows left always carries at least one
            // and can pass the limit by part of a row. With a 10-byte header, 40-byte rows and a
            // limit of 100, the size runs 50, 90, 130 and stops at three rows. A limit of 0 gives
            // one row per block.
            if (message.size() > limit)
                break;
        }
        Block written;
        message.swap_data(written.first);
        written.second = source->HasMoreTuples();
        return written;
    };
    Block block;
    try {
        block = RunQueryStep<Block>(std::move(protocol), readBlock);
    } catch (const CorvaneCancelException &cancelled) {
        // A clone is kept because the caught object ends with this handler. Later GetResults calls
        // for this query throw the same cancel until the query is closed or replaced.
        m_queryCancelled.reset(cancelled.Clone());
        throw;
    } catch (const ResourceGovernorException &limited) {
        // A query stopped by the resource governor is remembered in the same way. Other exceptions
        // are passed on without being kept.
        m_queryCancelled.reset(limited.Clone());
        throw;
    }
    bytes.swap(block.first);
    return block.second;
}

// Accepts only the id of the current query, so a late close for a replaced query throws and leaves
// the newer stream alone.
void DataSession::CloseQuery(const TString &queryId)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::CloseQuery"));
    if (!m_tupleSource)
        throw DataSourceException(TString(u"CloseQuery: No tuple source"), DataSourceExceptionTypes::kGeneral);
    if (m_queryId != queryId)
        throw DataSourceException(TString(u"CloseQuery: Bad tuple source"), DataSourceExceptionTypes::kGeneral);
    // Comes before the members are reset, so that a block being read gets the chance to stop
    // first. The wait is bounded; a reader that outlasts it still holds its own references to the
    // stream and writer.
    CancelAndWait();
    m_tupleSource.reset();
    m_tupleWriter.reset();
    m_queryCancelled.reset();
    m_queryId.clear();
}

DataValue DataSession::GetLastModifiedDateTime()
{
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    return protocol->GetLastModifiedDateTime();
}

// Reports the step counts of the session's running work, with -1 standing for unknown. Three of
// ten steps gives a current of 3 and 10 for the estimate and both bounds. With a total of -1 all
// four numbers stay -1, though the status text is still reported.
TString DataSession::GetProgress()
{
    TString status;
    std::int64_t current = -1;
    std::int64_t estimate = -1;
    std::int64_t lowerBound = -1;
    std::int64_t upperBound = -1;
    {
        // The progress object is looked up without naming a session, so this session's context has
        // to be the current one during the lookup.
        SessionContextRestorer restorer(m_sessionContext);
        if (const std::shared_ptr<Progress::ICombinedProgressObject> progress =
                Progress::ICombinedProgressObject::Get()) {
            status = progress->GetStringStatus();
            const auto [completed, total] = progress->GetStepCounts();
            if (total != -1) {
                current = completed;
                estimate = lowerBound = upperBound = total;
            }
        }
    }
    return FormatProgress(status, current, estimate, lowerBound, upperBound);
}

TString DataSession::FormatProgress(const TString &status, std::int64_t current, std::int64_t estimate,
    std::int64_t lowerBound, std::int64_t upperBound)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    formatter.OutputContentTag(TString(tagResult),
        {{TString(attrCurrent), XMLFormatter::FormatInt64Attribute(current)},
            {TString(attrEstimate), XMLFormatter::FormatInt64Attribute(estimate)},
            {TString(attrLowerBound), XMLFormatter::FormatInt64Attribute(lowerBound)},
            {TString(attrUpperBound), XMLFormatter::FormatInt64Attribute(upperBound)}},
        status);
    return formatter.GetOutput();
}

TString DataSession::FormatMetadata(const std::vector<MetadataRecord> &records)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    {
        XMLFormatter::Indenter result(formatter, TString(tagResult));
        MetadataRecordFormatter(formatter, XMLOutputContext(), false).FormatAll(records);
    }
    return formatter.GetOutput();
}

// Echoes the table name back on success and turns a false answer from the protocol into an
// exception. The metadata document describes the columns the table is to have.
TString DataSession::CreateTable(const TString &tableName, const TString &metadataXml, const TString &queryText)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::CreateTable"));
    RequireTempTables(u"CreateTable");
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    const std::vector<MetadataRecord> columns = ParseMetadataDocument(TString(u"CreateTable"), metadataXml);
    // The query (the top-0 query) says how the table's rows are computed; the channel keeps it.
    if (!protocol->CreateTable(QualifiedName::ParseUnquoted(tableName), columns, queryText))
        throw DataSourceException(TString(u"CreateTable: Unable to create table"), DataSourceExceptionTypes::kGeneral);
    return ResultDocument({{TString(DataConnectionAttrs::attrTablename), tableName}});
}

TString DataSession::DropTable(const TString &tableName)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::DropTable"));
    RequireTempTables(u"DropTable");
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    if (!protocol->DropTable(QualifiedName::ParseUnquoted(tableName)))
        throw DataSourceException(TString(u"DropTable: Failed to drop table"), DataSourceExceptionTypes::kGeneral);
    return ResultDocument({{TString(DataConnectionAttrs::attrTablename), tableName}});
}

// Registers an empty row buffer for an existing temporary table and returns its id. No protocol is
// borrowed yet: InsertData fills the buffer, and CommitInsertData sends it to the table.
TString DataSession::MakeDataInserter(const TString &tableName)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::MakeDataInserter"));
    RequireTempTables(u"MakeDataInserter");
    std::vector<MetadataRecord> columns;
    if (!FindTempTableColumns(SessionContext::Get().GetSessionId(), QualifiedName::ParseUnquoted(tableName), &columns))
        throw DataSourceException(
            TString(u"MakeDataInserter: Table does not exist"), DataSourceExceptionTypes::kGeneral);
    // A fresh id per call, so one table can have several buffers open at once, each committed by
    // itself.
    const TString id = TUUID::CreateUUID().ToString(0);
    m_dataInserters[id] = new ExtendableProtocolTupleSource(columns, tableName);
    return ResultDocument({{TString(attrDataInserterId), id}});
}

// Finds a registered buffer and checks that it was made for the named table, so an id cannot be
// used with another table. The operation name only prefixes the messages. The reference is valid
// as long as the buffer stays registered or is held elsewhere.
ExtendableProtocolTupleSource &DataSession::FindDataInserter(
    const char16_t *operation, const TString &tableName, const TString &dataInserterId) const
{
    const auto found = m_dataInserters.find(dataInserterId);
    if (found == m_dataInserters.end())
        throw DataSourceException(TString(operation) + u": Inserter not found", DataSourceExceptionTypes::kGeneral);
    // The map holds the buffers by their base type, and the appending and counting calls need the
    // derived one.
    auto *inserter = dynamic_cast<ExtendableProtocolTupleSource *>(found->second.get());
    if (!inserter)
        throw DataSourceException(TString(operation) + u": Invalid TupleSource", DataSourceExceptionTypes::kGeneral);
    if (inserter->GetTableName() != tableName)
        throw DataSourceException(TString(operation) + u": Mismatch between dataInserterId and tableName",
            DataSourceExceptionTypes::kGeneral);
    return *inserter;
}

TString DataSession::InsertData(
    const TString &tableName, const TString &dataInserterId, std::vector<unsigned char> data)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::InsertData"));
    RequireTempTables(u"InsertData");
    ExtendableProtocolTupleSource &inserter = FindDataInserter(u"InsertData", tableName, dataInserterId);
    const auto before = static_cast<std::uint32_t>(inserter.GetBufferedCount());
    inserter.AppendData(std::move(data));
    // The bytes do not tell the row count directly, so it is the growth of the buffer: 120 rows
    // before and 150 after gives 30. The client gets the rows of this call, not the running total.
    const auto added = static_cast<std::uint32_t>(inserter.GetBufferedCount()) - before;
    return ResultDocument(
        {{TString(attrDataInserterId), dataInserterId}, {TString(attrTupleCount), TString::number(added)}});
}

TString DataSession::CommitInsertData(const TString &tableName, const TString &dataInserterId)
{
    LogMessage(TLog::Information, TString(u"ACTION: DataSession::CommitInsertData"));
    RequireTempTables(u"CommitInsertData");
    ExtendableProtocolTupleSource &inserter = FindDataInserter(u"CommitInsertData", tableName, dataInserterId);
    SessionProtocolReleaser protocol(m_sessionContext, m_connectionAttributes, m_protocolId);
    // Counted before the sink pulls, since pulling reads from the same buffer.
    const auto count = static_cast<std::uint32_t>(inserter.GetBufferedCount());
    // The map keeps the buffer alive while the sink reads it; a failing sink leaves it registered.
    const RefCntPtr<TupleSource> rows = m_dataInserters.at(dataInserterId);
    if (const RefCntPtr<TupleSink> sink =
            protocol->MakeDataInserter(QualifiedName::ParseUnquoted(tableName), inserter.GetColumns(), rows))
        sink->Pull(rows);
    // Reached only if nothing above threw, so after a failure the id can still be used. The local
    // reference keeps the buffer alive until the method returns.
    m_dataInserters.erase(dataInserterId);
    return ResultDocument(
        {{TString(attrTupleCount), TString::number(count)}, {TString(attrDataInserterId), dataInserterId}});
}

// A null content gives a tag with attributes only, while an empty string still goes through the
// content form.
TString DataSession::ResultDocument(const XMLFormatter::AttributeList &attributes, const TString *content)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    if (content)
        formatter.OutputContentTag(TString(tagResult), attributes, *content);
    else
        formatter.OutputTag(TString(tagResult), attributes);
    return formatter.GetOutput();
}
