/*
 * Runs the operations of a data server for many sessions. Dispatch holds the one instance, finds
 * the handler by operation name and turns failures into answer documents. A handler reads its
 * arguments, then borrows the session: LockSession moves it from the idle table to the locked one
 * and ties it to the thread, the work runs without m_cs, and UnlockSession undoes both. m_cs
 * guards the session tables and the stored result blocks. Progress and Cancel do not lock the
 * session, as they must reach one that is busy.
 */
#include "dataserver/server/DataServer.h"

#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/server/DataSession.h"
#include "dataserver/server/ServerWaitHandler.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/CorvaneCounters.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FreeExcessMemory.h"
#include "platform/corcore/ISessionBusyTracker.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/SessionLoggingContextOverride.h"
#include "platform/corcore/TFile.h"
#include "platform/corcore/TRecursiveMutex.h"
#include "platform/corcore/TUUID.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kZombieSessionText = 320823852;
constexpr int kLostConnection = 1;
const TString kExtendedQueryArgs(u"extended-query-args");
// An argument can come in other forms under a longer name: for an argument x, "x-binary" holds
// Base64 text and "x-file" the path of an uploaded file.
const TString kBinarySuffix(u"-binary");
const TString kFileSuffix(u"-file");

// The instance and the shutdown flag, made during static initialisation.
struct InstanceState
{
    TRecursiveMutex mutex;
    RefCntPtr<DataServer> instance;
    bool shutDown = false;
};

InstanceState g_instanceState;

struct UploadFolders
{
    std::mutex mutex;
    std::vector<TPath> folders;
};

UploadFolders &GetUploadFolders()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are made.
    static UploadFolders folders;
    return folders;
}

const TString &RequireAttribute(const AttributeMap &request, const char16_t *name, const char *missingText)
{
    const auto found = request.find(TString(name));
    if (found == request.end())
        throw std::invalid_argument(missingText);
    // A reference into the map: it is good only while that entry stays in the request.
    return found->second;
}

TString TakeAttribute(AttributeMap &work, const char16_t *name)
{
    const auto found = work.find(TString(name));
    if (found == work.end())
        return TString();
    // The value leaves the map with its entry. An absent attribute and an empty one both come back
    // as empty text, so Create checks for the required one beforehand.
    TString value = std::move(found->second);
    work.erase(found);
    return value;
}

// The path of a "-file" argument, when it lies inside a registered upload folder (links and ".."
// resolved); otherwise the argument counts as absent.
bool IsUploadPath(const TString &path)
{
    UploadFolders &uploads = GetUploadFolders();
    std::vector<TPath> folders;
    {
        // The list is copied so that the path check, which resolves links, runs without the mutex.
        std::lock_guard<std::mutex> lock(uploads.mutex);
        folders = uploads.folders;
    }
    // With no registered folder the condition fails before a checker is made, so no path is
    // accepted.
    if (!path.empty() && !folders.empty() &&
        PathAccessChecker::MakeWithAllowedPaths(folders)->IsPathAllowed(TPath(path)))
        return true;
    LogMessage(TLog::Warning,
        TString(u"DataServer: a file argument outside the upload folders is ignored: \"") + path.left(300) + u"\".");
    return false;
}

bool FindFileArgument(const AttributeMap &request, const TString &name, TString &path)
{
    const auto file = request.find(name + kFileSuffix);
    // A refused path gives the same result as a missing argument, and path keeps its old value;
    // the callers then raise their missing-argument error.
    if (file == request.end() || !IsUploadPath(file->second))
        return false;
    path = file->second;
    return true;
}

// A clean-up while a failure is on its way out: its own failure is logged, and the first one goes on.
template<typename CleanUp>
void CleanUpAfterFailure(const TString &what, CleanUp &&cleanUp)
{
    try {
        // Called from inside a catch block: a failure handled here ends here, and the caller's
        // later throw still refers to the first one.
        cleanUp();
    } catch (const std::exception &failure) {
        LogMessage(TLog::Warning, TString(u"DataServer: ") + what + u" failed: " + TString::fromUtf8(failure.what()));
    }
}

// The first steps of both prepares on the locked session: the oldest cache entry it accepts, and
// the query id the request gives or the session's next one.
TString StartPrepare(
    DataSession &session, const TString &sessionId, const AttributeMap &request, const DateTime &lowest)
{
    session.GetSessionContext()->SetLowestQueryCacheTS(lowest);
    TString queryId;
    if (DataServer::GetResultsId(request, queryId))
        return queryId;
    // Without an id in the request one is made from the session id and its query count: session S
    // at count 3 gives "S-q3.dat".
    return TFormatString(u"%1-q%2.dat")
        .arg(sessionId)
        .arg(TString::number(static_cast<unsigned long long>(session.GetQueryCount())));
}

std::uint64_t ReadResultsLimit(const AttributeMap &request)
{
    const auto size = request.find(TString(XMLTokens::attrSize));
    if (size == request.end())
        return DataServer::kDefaultResultsLimit;
    const std::string digits = size->second.toUtf8();
    std::uint64_t limit = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), limit);
    // The whole text must be an unsigned number: "4096" gives 4096, while "", "-1", "4k" or a
    // value past 64 bits is refused. An explicit 0 is accepted and means the default, like a
    // missing size.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("Invalid Results Size");
    return limit == 0 ? DataServer::kDefaultResultsLimit : limit;
}

} // namespace

// DispatchOperation walks this table and calls the entry whose name equals the operation; a
// handler without an entry cannot be reached by name.
const DataServer::Operation DataServer::kOperations[] = {
    {u"create.xml", &DataServer::Create},
    {u"delete.xml", &DataServer::Delete},
    {u"metadata.xml", &DataServer::Metadata},
    {u"prepareExtendedQuery.xml", &DataServer::PrepareExtendedQuery},
    {u"prepare.xml", &DataServer::Prepare},
    {u"results.dat", &DataServer::Results},
    {u"progress.xml", &DataServer::Progress},
    {u"cancel.xml", &DataServer::Cancel},
    {u"release.xml", &DataServer::ReleaseQuery},
    {u"lastmodified.xml", &DataServer::LastModified},
    {u"createTable.xml", &DataServer::CreateTable},
    {u"makeDataInserter.xml", &DataServer::MakeDataInserter},
    {u"insertData.xml", &DataServer::InsertData},
    {u"commitInsertData.xml", &DataServer::CommitInsertData},
    {u"dropTable.xml", &DataServer::DropTable},
};

// Live queries carry the answer in a frame that swaps double quotes for apostrophes and drops line
// breaks, so no value or text of an answer may hold either quote or a raw line break: they become
// character references. Layout between elements (a line break and indentation) is left as it is.
TString DataServer::EscapeAnswer(const TString &document)
{
    // Null means that the character is copied as it is. The ampersand is among those, so
    // references already in the document are not escaped a second time.
    const auto reference = [](char16_t unit) -> const char16_t * {
        switch (unit) {
        case u'"':
            return u"&#34;";
        case u'\'':
            return u"&#39;";
        case u'\r':
            return u"&#13;";
        case u'\n':
            return u"&#10;";
        default:
            return nullptr;
        }
    };
    TString escaped;
    // Room for some growth: a document of 800 characters reserves 900. A longer result just
    // reallocates.
    escaped.reserve(document.size() + document.size() / 8);
    bool afterStartTag = false;
    size_t position = 0;
    while (position < document.size()) {
        if (document[position] == u'<') {
            // A tag, its attribute values quoted (as the writer makes them).
            const size_t tagStart = position;
            // Holds the quote that opened the current value, or 0 outside values. A closing
            // bracket inside a value does not end the tag, and the other kind of quote is escaped
            // there: title="it's" becomes title="it&#39;s".
            char16_t quote = 0;
            for (; position < document.size(); ++position) {
                const char16_t unit = document[position];
                if (quote == 0 && (unit == u'"' || unit == u'\'')) {
                    quote = unit;
                } else if (quote != 0 && unit == quote) {
                    quote = 0;
                } else if (quote != 0 && reference(unit)) {
                    // The character has been replaced, so the plain copy at the end of the loop
                    // body is skipped; the loop step still moves on.
                    escaped += reference(unit);
                    continue;
                } else if (quote == 0 && unit == u'>') {
                    escaped.push_back(unit);
                    ++position;
                    break;
                }
                escaped.push_back(unit);
            }
            // position is just past the closing bracket, so position - 2 is the character before
            // it: a slash there means an element without content. Closing tags, declarations and
            // comments show a slash, a question mark or an exclamation mark after the opening
            // bracket and do not count as start tags either.
            const char16_t kind = tagStart + 1 < document.size() ? document[tagStart + 1] : u'/';
            afterStartTag = kind != u'/' && kind != u'?' && kind != u'!' && position >= tagStart + 2 &&
                document[position - 2] != u'/';
            continue;
        }
        // Without a further tag find gives npos, and the minimum brings it down to the end of the
        // document.
        const size_t end = std::min(document.find(u'<', position), document.size());
        const std::u16string_view text(document.data() + position, end - position);
        // Whitespace between tags is layout, except as the whole text of an element.
        const bool onlyText = afterStartTag && end + 1 < document.size() && document[end + 1] == u'/';
        // A line break and two spaces between two start tags stay as they are; as the whole
        // content of an element they become a reference and two spaces. A carriage return is not
        // in the layout set, so the line breaks of a run that holds one are escaped.
        const bool layout = !onlyText && text.find_first_not_of(u" \t\n") == std::u16string_view::npos;
        for (const char16_t unit : text) {
            if (!layout && reference(unit))
                escaped += reference(unit);
            else
                escaped.push_back(unit);
        }
        position = end;
    }
    return escaped;
}

DataServer::~DataServer()
{
    // The sessions go with the server: they no longer exist.
    CorvaneCounters::ActiveSessions -= static_cast<std::int64_t>(m_sessions.size() + m_lockedSessions.size());
    // A locked session is in both counters: with 3 idle and 2 locked, 5 come off the first and 2
    // off this one.
    CorvaneCounters::SessionsInFlight -= static_cast<std::int64_t>(m_lockedSessions.size());
}

RefCntPtr<DataServer> DataServer::GetInstance()
{
    std::lock_guard<TRecursiveMutex> lock(g_instanceState.mutex);
    // After Shutdown the flag keeps a late request from making a second instance; the caller gets
    // an empty pointer instead.
    if (!g_instanceState.shutDown && !g_instanceState.instance)
        g_instanceState.instance = new DataServer();
    return g_instanceState.instance;
}

void DataServer::Shutdown()
{
    std::lock_guard<TRecursiveMutex> lock(g_instanceState.mutex);
    g_instanceState.shutDown = true;
    // Drops just this reference. A Dispatch still running has its own, and the server is destroyed
    // with the last one.
    g_instanceState.instance.reset();
}

TString DataServer::Dispatch(const TString &operation, const AttributeMap &request)
{
    const RefCntPtr<DataServer> server = GetInstance();
    if (!server)
        return EscapeAnswer(
            DataSession::ReportException(operation, TString(u"DataServer::Dispatch - server shutdown")));
    return EscapeAnswer(server->DispatchOperation(operation, request));
}

TString DataServer::DispatchOperation(const TString &operation, const AttributeMap &request)
{
    const TString context(u"DataServer::Dispatch");
    try {
        for (const Operation &candidate : kOperations) {
            if (operation == candidate.name)
                return (this->*candidate.handler)(request);
        }
        throw std::invalid_argument("Unknown Operation");
    } catch (const DataSourceException &failure) {
        // Made before the session is deleted, so the answer tells of the first failure whatever
        // the clean-up does.
        TString answer = DataSession::ReportException(operation, context);
        if (failure.GetType() != kLostConnection)
            return answer;
        // The session's link is gone: the session goes too.
        try {
            // Delete locks the session itself, which works because OnLockedSession has unlocked it
            // on the way out. If the request names no session, or one already gone, that failure
            // just goes to the log.
            Delete(request);
        } catch (...) {
            LogMessage(TLog::Warning,
                DataSession::ReportException(TString(u"delete.xml"), TString(u"DataServer::Disconnect")));
        }
        return answer;
    } catch (...) {
        return DataSession::ReportException(operation, context);
    }
}

TString DataServer::CreateSession(const TString &siteName, const TString &userName)
{
    // Made before m_cs is taken, which keeps the constructor out of the locked part.
    RefCntPtr<DataSession> session(new DataSession());
    AutoSynchronize lock(m_cs, "DataServer::CreateSession");
    TString sessionId = TUUID::CreateUUID().ToString(1);
    // A new id must be free in both tables, since a busy session is found in the locked one.
    while (m_sessions.count(sessionId) || m_lockedSessions.count(sessionId))
        sessionId = TUUID::CreateUUID().ToString(1);
    // The session is in the table before its context is filled in, but LockSession needs m_cs and
    // so cannot pick it up half prepared.
    m_sessions[sessionId] = session;

    const RefCntPtr<SessionContext> context = session->GetSessionContext();
    context->SetSessionId(sessionId + u"-" + AppConfig::GetInstance().GetServerRoutingId());
    context->SetSiteName(siteName);
    context->SetUserName(userName);
    // A query limit of 0 is no limit, as in the session's resource limits.
    const int queryLimitSeconds = corvane::appoptions::ServerWaitHandlerQueryLimitSeconds();
    // The options are in seconds and the handler is given milliseconds: 30 becomes 30000. The cast
    // comes before the multiplication, so a large setting is multiplied in 64 bits. The cancel
    // timeout has no special case for 0.
    context->SetSessionBusyTracker(std::make_shared<ServerWaitHandler>(queryLimitSeconds == 0
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(queryLimitSeconds) * 1000,
        static_cast<std::int64_t>(corvane::appoptions::ServerWaitHandlerCancelTimeoutSeconds()) * 1000));
    context->SetLiveQueryServiceEnabled(true);
    ++CorvaneCounters::ActiveSessions;
    return sessionId;
}

RefCntPtr<DataSession> DataServer::LockSession(const TString &sessionId)
{
    RefCntPtr<DataSession> session;
    {
        AutoSynchronize lock(m_cs, "DataServer::LockSession");
        // A busy session is refused at once rather than waited for, and with another exception
        // type than an unknown one.
        if (m_lockedSessions.count(sessionId))
            throw std::invalid_argument("Locked SessionID");
        const auto idle = m_sessions.find(sessionId);
        if (idle == m_sessions.end())
            throw std::out_of_range("Unknown SessionID");
        const RefCntPtr<SessionContext> context = idle->second->GetSessionContext();
        const std::shared_ptr<ISessionBusyTracker> tracker = context ? context->GetSessionBusyTracker() : nullptr;
        if (tracker) {
            const std::shared_ptr<AsyncTask::IWrappedFuture> zombie = tracker->GetZombieFuture();
            // The tracker may still hold the future of unfinished work. Until that is ready the
            // session is refused, and it stays in the idle table for a later try.
            if (zombie && !zombie->IsReady())
                throw CorvaneException(LookupTStr(kZombieSessionText));
        }
        // Checked before the session moves, so that a refused thread leaves it idle.
        if (ThreadContext::Get().HasSessionContext())
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"!ThreadContext::Get().HasSessionContext()"));
        // The local reference is taken before the entry goes. Both table changes happen under one
        // hold of m_cs, so other threads do not see the session in both tables or in neither.
        session = idle->second;
        m_lockedSessions[sessionId] = session;
        m_sessions.erase(idle);
    }

    try {
        // The thread is set up after m_cs is released. A failure from here on has to undo the
        // move, or the session would stay locked with no one to unlock it.
        ThreadContext::GetMutable().SetSessionContext(session->GetSessionContext());
        ServerWaitHandler::AttachToThread();
    } catch (...) {
        // The thread gets back what it had, and the session goes back to the idle table.
        const std::shared_ptr<ISessionBusyTracker> tracker = session->GetSessionContext()->GetSessionBusyTracker();
        AsyncTask::TLS &tls = AsyncTask::TLS::Get();
        // The handler is cleared when it is this session's tracker, so one that the thread had
        // from elsewhere stays.
        if (tracker && tls.GetWaitHandler() == std::dynamic_pointer_cast<AsyncTask::IWaitHandler>(tracker))
            tls.SetWaitHandler(nullptr);
        ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>());
        AutoSynchronize lock(m_cs, "DataServer::LockSession");
        m_lockedSessions.erase(sessionId);
        m_sessions[sessionId] = session;
        throw;
    }
    LogMessage(TLog::Information, TString(u"ACTION: Lock session ") + sessionId + u".");
    // Counted after the thread is set up, so the undo path above has nothing to take back.
    ++CorvaneCounters::SessionsInFlight;
    return session;
}

void DataServer::LeaveThread()
{
    try {
        // A failure to detach must not leave the thread tied to the session: the handler is then
        // removed directly, and the context is still cleared below. LockSession refuses a thread
        // that has a context.
        ServerWaitHandler::DetachFromThread();
    } catch (const std::exception &failure) {
        LogMessage(TLog::Warning,
            TString(u"DataServer: the thread's wait handler could not be detached: ") +
                TString::fromUtf8(failure.what()));
        AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    }
    ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>());
}

void DataServer::UnlockSession(const TString &sessionId)
{
    // Declared before the lock and so destroyed after it: the thread is released once m_cs is
    // free, and also when one of the checks below throws.
    struct Leave
    {
        ~Leave() { LeaveThread(); }
    } leave;
    AutoSynchronize lock(m_cs, "DataServer::UnlockSession");
    if (m_sessions.count(sessionId))
        throw std::invalid_argument("Unlocked Data Server SessionID");
    const auto locked = m_lockedSessions.find(sessionId);
    if (locked == m_lockedSessions.end())
        throw std::out_of_range("Unknown Data Server SessionID");
    // The iterator belongs to the locked table, so adding to the idle one leaves it valid for the
    // erase.
    m_sessions[sessionId] = std::move(locked->second);
    m_lockedSessions.erase(locked);
    LogMessage(TLog::Information, TString(u"ACTION: Unlock Data Server session ") + sessionId + u".");
    --CorvaneCounters::SessionsInFlight;
}

void DataServer::DestroySession(const TString &sessionId)
{
    // Destroyed last, so Close below still runs with the session's context on the thread.
    struct Leave
    {
        ~Leave() { LeaveThread(); }
    } leave;
    RefCntPtr<DataSession> session;
    {
        AutoSynchronize lock(m_cs, "DataServer::DestroySession");
        if (m_sessions.count(sessionId))
            throw std::invalid_argument("Unlocked Data Server SessionID");
        const auto locked = m_lockedSessions.find(sessionId);
        if (locked == m_lockedSessions.end())
            throw std::out_of_range("Unknown Data Server SessionID");
        // Once out of the table, the session can no longer be looked up. It is closed after m_cs
        // is released, so a slow close does not hold up other sessions.
        session = std::move(locked->second);
        m_lockedSessions.erase(locked);
        // No one reads a block after its session: the caller takes it right after "results.dat".
        m_queryResults.erase(sessionId);
    }
    LogMessage(TLog::Information, TString(u"ACTION: Destroy Data Server session ") + sessionId + u".");
    --CorvaneCounters::ActiveSessions;
    --CorvaneCounters::SessionsInFlight;
    session->Close();
    session.reset();
    // What the session's queries allocated went back to the allocator's pools of the threads that
    // ran them; without this the process keeps it for good.
    FreeExcessMemory();
}

TString DataServer::SessionStatus(const TString &sessionId)
{
    RefCntPtr<DataSession> session;
    {
        AutoSynchronize lock(m_cs, "DataServer::SessionStatus");
        // An idle session has nothing running, so the answer is built here, with -1 for the four
        // numbers.
        if (m_sessions.count(sessionId))
            return DataSession::FormatProgress(TString(), -1, -1, -1, -1);
        const auto locked = m_lockedSessions.find(sessionId);
        if (locked == m_lockedSessions.end())
            throw std::out_of_range("Unknown Data Server SessionID");
        // The reference keeps the session alive after m_cs is released, even if its own thread
        // destroys it meanwhile. GetProgress may therefore run beside the work on that thread.
        session = locked->second;
    }
    return session->GetProgress();
}

bool DataServer::CancelSessionTask(const TString &sessionId)
{
    RefCntPtr<DataSession> session;
    {
        AutoSynchronize lock(m_cs, "DataServer::CancelSessionTask");
        const auto locked = m_lockedSessions.find(sessionId);
        // Idle and unknown ids both give false, as neither has work to cancel.
        if (locked == m_lockedSessions.end())
            return false;
        session = locked->second;
    }
    // Waiting with m_cs held would keep the working thread from storing its result or unlocking,
    // and other sessions from being locked.
    return session->CancelAndWait();
}

void DataServer::StoreQueryResult(const TString &sessionId, const TString &queryId, RefCntPtr<QueryResult> result)
{
    AutoSynchronize lock(m_cs, "DataServer::StoreQueryResult");
    // One block is kept per query: the next one replaces it, while a reader that already took the
    // pointer keeps the old block.
    m_queryResults[sessionId][queryId] = std::move(result);
}

RefCntPtr<QueryResult> DataServer::GetQueryResult(const TString &sessionId, const TString &queryId)
{
    AutoSynchronize lock(m_cs, "DataServer::GetQueryResult");
    const auto session = m_queryResults.find(sessionId);
    if (session == m_queryResults.end())
        return RefCntPtr<QueryResult>();
    const auto found = session->second.find(queryId);
    // An empty pointer stands for an unknown query as well as for a session without blocks.
    return found == session->second.end() ? RefCntPtr<QueryResult>() : found->second;
}

void DataServer::EraseQueryResult(const TString &sessionId, const TString &queryId)
{
    AutoSynchronize lock(m_cs, "DataServer::EraseQueryResult");
    const auto session = m_queryResults.find(sessionId);
    if (session == m_queryResults.end())
        return;
    session->second.erase(queryId);
    // The session's entry goes with its last block, so the map does not collect empty entries.
    if (session->second.empty())
        m_queryResults.erase(session);
}

void DataServer::GetRequestArgument(
    const AttributeMap &request, const TString &name, std::vector<std::uint8_t> &bytes, const char *missingText)
{
    const auto binary = request.find(name + kBinarySuffix);
    if (binary != request.end()) {
        // The binary form wins when both are given; the file argument is then not looked at.
        bytes = Base64Decode(binary->second);
        return;
    }
    TString path;
    if (!FindFileArgument(request, name, path))
        throw std::invalid_argument(missingText);
    bytes = TFile::LoadBinaryFile(TPath(path));
}

TString DataServer::GetRequestXMLArgument(const AttributeMap &request, const TString &name, const char *missingText)
{
    const auto inlineText = request.find(name);
    // Inline text wins over a file even when it is empty, as the test is for the entry and not for
    // its length.
    if (inlineText != request.end())
        return inlineText->second;
    TString path;
    if (!FindFileArgument(request, name, path))
        throw std::invalid_argument(missingText);
    return TFile::LoadTextFile(TPath(path));
}

std::unique_ptr<SessionLoggingContextOverride> DataServer::ApplyLoggingContext(const AttributeMap &request)
{
    const auto packed = request.find(TString(XMLTokens::attrLoggingContext));
    // Null means that nothing is overridden. Otherwise the caller owns the override and holds it
    // in a local for the length of the work.
    if (packed == request.end() || !corvane::appoptions::LoggingContextEnable())
        return nullptr;
    return std::make_unique<SessionLoggingContextOverride>(corvane::db::UnpackStrings(packed->second));
}

bool DataServer::GetResultsId(const AttributeMap &request, TString &queryId)
{
    const auto found = request.find(TString(XMLTokens::attrId));
    if (found == request.end())
        return false;
    // An id that is present but empty still counts as given; on a false return queryId is left
    // alone.
    queryId = found->second;
    return true;
}

DateTime DataServer::GetLowestQueryTimestamp(const AttributeMap &request)
{
    const auto found = request.find(TString(attrLowestQueryTs));
    DateTime timestamp;
    if (found != request.end() &&
        DateTime::ParseDateTime(found->second, LayeredProtocol::DateTimeSerializationFormat(), timestamp))
        return timestamp;
    // A missing timestamp and one that cannot be parsed both fall back to the present time, so
    // entries cached before the request are then too old.
    return DateTime::GetUniversalTime();
}

void DataServer::RegisterUploadFolder(const TPath &folder)
{
    UploadFolders &uploads = GetUploadFolders();
    std::lock_guard<std::mutex> lock(uploads.mutex);
    // Added without a comparison, so a folder registered twice is in the list twice.
    uploads.folders.push_back(folder);
}

void DataServer::ClearUploadFolders()
{
    UploadFolders &uploads = GetUploadFolders();
    std::lock_guard<std::mutex> lock(uploads.mutex);
    // From here on file arguments are refused until a folder is registered again.
    uploads.folders.clear();
}

template<typename Work>
TString DataServer::OnLockedSession(const TString &sessionId, const AttributeMap &request, Work &&work)
{
    // Stands before the try block: when locking fails, the session may belong to another thread,
    // and the handler below must not unlock it.
    const RefCntPtr<DataSession> session = LockSession(sessionId);
    TString answer;
    try {
        // Lives inside the try block, so it ends before the session is unlocked, on success and on
        // failure alike.
        const std::unique_ptr<SessionLoggingContextOverride> loggingContext = ApplyLoggingContext(request);
        answer = work(*session);
    } catch (...) {
        CleanUpAfterFailure(TString(u"unlocking session ") + sessionId, [&] { UnlockSession(sessionId); });
        throw;
    }
    // Outside the try block, so a failing unlock goes straight to the caller and is not tried a
    // second time.
    UnlockSession(sessionId);
    return answer;
}

TString DataServer::Create(const AttributeMap &request)
{
    // What is taken out of this copy is used by the server itself; the attributes that remain are
    // passed to Connect.
    AttributeMap work = request;
    RequireAttribute(work, XMLTokens::attrDatasource, "Missing Data Source");
    const TString dataSource = TakeAttribute(work, XMLTokens::attrDatasource);
    const TString userName = TakeAttribute(work, XMLTokens::attrUserName);
    const TString siteName = TakeAttribute(work, XMLTokens::attrSiteName);
    AttributeMap loggingContext;
    // Moved to a map of its own: the logging context then covers the connect without being among
    // the connection attributes.
    if (work.count(TString(XMLTokens::attrLoggingContext)))
        loggingContext[TString(XMLTokens::attrLoggingContext)] = TakeAttribute(work, XMLTokens::attrLoggingContext);

    const TString sessionId = CreateSession(siteName, userName);
    RefCntPtr<DataSession> session;
    try {
        session = LockSession(sessionId);
    } catch (...) {
        // A session nobody can use is not left behind.
        AutoSynchronize lock(m_cs, "DataServer::Create");
        // Another thread may have taken the session from the idle table, so the counter goes down
        // just when this erase removed it.
        if (m_sessions.erase(sessionId))
            --CorvaneCounters::ActiveSessions;
        throw;
    }

    TString wireFormat;
    TString dataServerVersion;
    try {
        if (corvane::appoptions::DataServerRefreshMetadataPerSession())
            session->GetSessionContext()->SetLowestQueryCacheTS(GetLowestQueryTimestamp(request));
        {
            const std::unique_ptr<SessionLoggingContextOverride> override = ApplyLoggingContext(loggingContext);
            session->Connect(work, dataSource);
            // Both versions are read as text while the session is still locked, since the answer
            // is built after the unlock.
            wireFormat = session->GetWireFormat().GetAsString();
            dataServerVersion = session->GetDataServerVersion().GetAsString();
        }
        UnlockSession(sessionId);
    } catch (...) {
        // DestroySession accepts a locked session, not an idle one; after a failed Connect the
        // session is still locked.
        CleanUpAfterFailure(TString(u"destroying the failed session ") + sessionId, [&] { DestroySession(sessionId); });
        throw;
    }

    XMLFormatter::AttributeList answer{{TString(attrSessionId), sessionId}};
    // The versions go into the answer when the request names their attributes, whatever values it
    // gives them. The untouched request is asked, not the reduced copy.
    if (request.count(TString(DataSession::attrWireFormat)))
        answer.emplace_back(TString(DataSession::attrWireFormat), wireFormat);
    if (request.count(TString(DataSession::attrDataServerVersion)))
        answer.emplace_back(TString(DataSession::attrDataServerVersion), dataServerVersion);
    return DataSession::ResultDocument(answer);
}

TString DataServer::Delete(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const RefCntPtr<DataSession> session = LockSession(sessionId);
    try {
        const std::unique_ptr<SessionLoggingContextOverride> loggingContext = ApplyLoggingContext(request);
        try {
            // A failed disconnect is logged and does not stop the deletion.
            session->Disconnect();
        } catch (...) {
            LogMessage(TLog::Warning, TString(u"FAIL: Disconnect session ") + sessionId + u".");
        }
    } catch (...) {
        // Reached, for example, when the logging context cannot be applied: the session is not
        // destroyed but goes back to the idle table.
        UnlockSession(sessionId);
        throw;
    }
    DestroySession(sessionId);
    return DataSession::ResultDocument({{TString(attrSessionId), sessionId}});
}

TString DataServer::Metadata(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const auto table = request.find(TString(DataConnectionAttrs::attrTablename));
    // Without a table name in the request, a fixed one is passed in its place.
    const TString tableName = table != request.end() ? table->second : TString(SQLLayeredConstants::valueClassAttr);
    return OnLockedSession(sessionId, request, [&](DataSession &session) { return session.ReadMetadata(tableName); });
}

TString DataServer::PrepareExtendedQuery(const AttributeMap &request)
{
    const RefCntPtr<DataServer> server = GetInstance();
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString query = GetRequestXMLArgument(request, TString(attrQuery), "Missing Extended Query Attributes");
    DOM document;
    // Parsed before the session is locked, so faulty XML fails with the parser's messages and
    // leaves the session alone.
    document.SetFromXMLString(query);
    if (document.HasErrors()) {
        DataSourceException failure(
            TString(u"Invalid extended query arguments"), DataSourceExceptionTypes::kQueryCompile);
        failure.SetQueryString(query);
        for (const TString &error : document.GetErrors())
            failure.StackMessage(error);
        throw failure;
    }
    AttributeMap arguments;
    // A document without a root or without the argument element is accepted and gives an empty
    // map. Of that element just the attributes are used.
    if (const DOMElement *root = document.GetDocumentElement()) {
        if (const DOMElement *child = root->GetChild(kExtendedQueryArgs))
            arguments = child->GetAttributes();
    }
    const DateTime lowest = GetLowestQueryTimestamp(request);
    return OnLockedSession(sessionId, request, [&](DataSession &session) {
        // StartPrepare runs first, as its result is an argument of the call: the cache bound is
        // set and the id known before the query is prepared.
        return session.PrepareExtendedQuery(StartPrepare(session, sessionId, request, lowest), arguments);
    });
}

TString DataServer::Prepare(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString query = GetRequestXMLArgument(request, TString(attrQuery), "Missing Query");
    const TString metadata =
        GetRequestXMLArgument(request, TString(MetadataRecordFormatter::tagMetadataRecords), "Missing Metadata");
    // The request has been read by now, so a missing query or missing metadata throws without the
    // session having been locked.
    const DateTime lowest = GetLowestQueryTimestamp(request);
    return OnLockedSession(sessionId, request, [&](DataSession &session) {
        return session.PrepareQuery(StartPrepare(session, sessionId, request, lowest), query, metadata);
    });
}

TString DataServer::Results(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    TString queryId;
    if (!GetResultsId(request, queryId))
        throw std::invalid_argument("Missing Results ID");
    const std::uint64_t limit = ReadResultsLimit(request);
    // The bytes are not part of the answer: they go to the result store, where GetQueryResult
    // finds them by session and query id.
    RefCntPtr<QueryResult> result(new QueryResult());
    bool more = false;
    OnLockedSession(sessionId, request, [&](DataSession &session) {
        more = session.GetResults(queryId, result->m_bytes, limit);
        // Stored while the session is still locked, so a Delete, which would clear the session's
        // blocks, cannot come in between.
        StoreQueryResult(sessionId, queryId, result);
        return TString();
    });
    // The flag is the opposite of more: while blocks remain it is false, and the client has to ask
    // again with the same id.
    return DataSession::ResultDocument({{TString(XMLTokens::attrId), queryId},
        {TString(XMLTokens::attrAll), XMLFormatter::FormatBooleanAttribute(!more)}});
}

TString DataServer::Progress(const AttributeMap &request)
{
    return SessionStatus(RequireAttribute(request, attrSessionId, "Missing Session ID"));
}

TString DataServer::Cancel(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    // The result is not used, so cancelling an idle or unknown session gets the same answer as a
    // cancel that found work.
    CancelSessionTask(sessionId);
    return DataSession::ResultDocument({{TString(attrSessionId), sessionId}});
}

TString DataServer::ReleaseQuery(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    TString queryId;
    if (!GetResultsId(request, queryId))
        throw std::invalid_argument("Missing Results ID");
    OnLockedSession(sessionId, request, [&](DataSession &session) {
        // The stored block goes first, so it is dropped even when CloseQuery fails.
        EraseQueryResult(sessionId, queryId);
        session.CloseQuery(queryId);
        return TString();
    });
    return DataSession::ResultDocument({{TString(attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}});
}

TString DataServer::LastModified(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    DateTime publishTime = DateTime::GetUniversalTime();
    const auto timestamp = request.find(TString(XMLTokens::attrTimestamp));
    // Unlike the cache timestamp, an unreadable value is an error here; a missing one means the
    // present time.
    if (timestamp != request.end() &&
        !DateTime::ParseDateTime(timestamp->second, LayeredProtocol::DateTimeSerializationFormat(), publishTime))
        ThrowLogicException(TString(__FILE__), __LINE__,
            TString(u"publishTime.ParseDateTime( d->second, LayeredProtocol::DateTimeSerializationFormat() )"));
    DataValue lastModified;
    OnLockedSession(sessionId, request, [&](DataSession &session) {
        lastModified = session.GetLastModifiedDateTime();
        return TString();
    });
    const bool isTime = !lastModified.IsSpecial() &&
        (lastModified.GetDataType() == DT_DATETIME || lastModified.GetDataType() == DT_DATE);
    // The later of the two times is answered: published at 10:00 and changed at 09:00 gives 10:00,
    // changed at 11:00 gives 11:00. A special value, or one that is no date, also gives the
    // publish time; the order of the test keeps GetDatetime away from it.
    if (!isTime || lastModified.GetDatetime() < publishTime)
        lastModified = DataValue(publishTime);
    const TString text = DataValueFormatter::Format(lastModified);
    return DataSession::ResultDocument({{TString(attrSessionId), sessionId}}, &text);
}

TString DataServer::CreateTable(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString tableName = RequireAttribute(request, DataConnectionAttrs::attrTablename, "Missing Tablename");
    const TString query = GetRequestXMLArgument(request, TString(attrQuery), "Missing Top0Query");
    const TString metadata =
        GetRequestXMLArgument(request, TString(MetadataRecordFormatter::tagMetadataRecords), "Missing Metadata");
    // The metadata comes before the query here, the other way round than in PrepareQuery. Both are
    // plain strings, so the compiler would not notice a swap.
    return OnLockedSession(
        sessionId, request, [&](DataSession &session) { return session.CreateTable(tableName, metadata, query); });
}

TString DataServer::MakeDataInserter(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString tableName = RequireAttribute(request, DataConnectionAttrs::attrTablename, "Missing Tablename");
    // First of three steps: the inserter id in this answer has to come with the inserts and with
    // the commit.
    return OnLockedSession(
        sessionId, request, [&](DataSession &session) { return session.MakeDataInserter(tableName); });
}

TString DataServer::InsertData(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString tableName = RequireAttribute(request, DataConnectionAttrs::attrTablename, "Missing Tablename");
    const TString inserterId = RequireAttribute(request, DataSession::attrDataInserterId, "Missing data inserter ID");
    std::vector<std::uint8_t> data;
    // Taken as Base64 text or from an uploaded file; there is no inline form.
    GetRequestArgument(request, TString(attrData), data, "Missing Data File");
    // The bytes are moved into the session, so the work may run just once, which is how
    // OnLockedSession calls it.
    return OnLockedSession(sessionId, request,
        [&](DataSession &session) { return session.InsertData(tableName, inserterId, std::move(data)); });
}

TString DataServer::CommitInsertData(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString tableName = RequireAttribute(request, DataConnectionAttrs::attrTablename, "Missing Tablename");
    const TString inserterId = RequireAttribute(request, DataSession::attrDataInserterId, "Missing data inserter ID");
    // The commit carries no rows of its own, just the table and the inserter id that the inserts
    // used.
    return OnLockedSession(
        sessionId, request, [&](DataSession &session) { return session.CommitInsertData(tableName, inserterId); });
}

TString DataServer::DropTable(const AttributeMap &request)
{
    const TString sessionId = RequireAttribute(request, attrSessionId, "Missing Session ID");
    const TString tableName = RequireAttribute(request, DataConnectionAttrs::attrTablename, "Missing Tablename");
    // The name is passed on as it came; this handler does not look whether the table exists.
    return OnLockedSession(sessionId, request, [&](DataSession &session) { return session.DropTable(tableName); });
}
