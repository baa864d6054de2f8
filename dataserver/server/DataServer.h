#pragma once

#include "platform/corcore/CorvaneCS.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DataSession;
class DateTime;
class SessionLoggingContextOverride;

// One stored block of a query's binary tuple stream, as the last "results.dat" of that query
// wrote it, waiting for the caller to fetch it beside the answer.
class QueryResult : public RefCntObject
{
public:
    std::vector<std::uint8_t> m_bytes;
};

// The in-process data server: it answers the fifteen data-server operations against data
// sessions. Every request names its operation and brings an attribute map; the answer is one XML
// document, a "result" or the exception document, and Dispatch never throws for a failed
// operation.
//
// Sessions are idle (m_sessions) or serving one request (m_lockedSessions); a second request for
// a busy session is refused at once. While a request works, its thread carries the session's
// context and wait handler. One process-wide instance lives from the first GetInstance until
// Shutdown, and none is made again.
class DataServer : public RefCntObject
{
public:
    ~DataServer() override;

    // Empty after Shutdown.
    static RefCntPtr<DataServer> GetInstance();
    // Releases the instance for good; requests that hold it finish normally.
    static void Shutdown();
    // The operation's answer; after Shutdown, the exception document of the shutdown.
    static TString Dispatch(const TString &operation, const AttributeMap &request);
    TString DispatchOperation(const TString &operation, const AttributeMap &request);

    TString CreateSession(const TString &siteName, const TString &userName);
    // Refuses a busy ("Locked SessionID"), unknown ("Unknown SessionID") or zombie session, and a
    // thread that already serves a session; a refused lock leaves the session idle.
    RefCntPtr<DataSession> LockSession(const TString &sessionId);
    void UnlockSession(const TString &sessionId);
    // Only a session the calling request locked.
    void DestroySession(const TString &sessionId);
    // The session's progress document; an idle session's is empty.
    TString SessionStatus(const TString &sessionId);
    // Cancels a busy session's running task and waits for it; false for an idle or unknown session.
    bool CancelSessionTask(const TString &sessionId);

    // A block is the session's own: two sessions may name their queries alike (a client names its
    // ids), and a caller fetching its block must never get another session's rows.
    void StoreQueryResult(const TString &sessionId, const TString &queryId, RefCntPtr<QueryResult> result);
    // Empty when none is stored; the result stays stored.
    RefCntPtr<QueryResult> GetQueryResult(const TString &sessionId, const TString &queryId);
    void EraseQueryResult(const TString &sessionId, const TString &queryId);

    // A binary argument: Base64 under name + "-binary", else the file named by name + "-file"
    // (inside an upload folder only); otherwise std::invalid_argument with the missing text.
    static void GetRequestArgument(
        const AttributeMap &request, const TString &name, std::vector<std::uint8_t> &bytes, const char *missingText);
    // An XML argument: inline under its name, else the file named by name + "-file" (inside an
    // upload folder only); otherwise std::invalid_argument with the missing text.
    static TString GetRequestXMLArgument(const AttributeMap &request, const TString &name, const char *missingText);
    // The caller's logging context for the request, when it sent one and the option allows it.
    static std::unique_ptr<SessionLoggingContextOverride> ApplyLoggingContext(const AttributeMap &request);
    static bool GetResultsId(const AttributeMap &request, TString &queryId);
    // "lowest-query-ts" in the layered date-time format; now (UTC) when absent or unreadable.
    static DateTime GetLowestQueryTimestamp(const AttributeMap &request);

    // The answer with every quote, apostrophe and raw line break of its values and texts written as
    // a character reference (layout between elements stays), so that it reads back the same after
    // the live-query frame swaps double quotes for apostrophes and drops line breaks.
    static TString EscapeAnswer(const TString &document);

    // "-file" arguments come from the request, which the live-query service pushes: a path is read
    // only inside a folder that an embedding front registered for its uploads (none by default).
    static void RegisterUploadFolder(const TPath &folder);
    static void ClearUploadFolders();

    static constexpr const char16_t *attrSessionId = u"session-id";
    static constexpr const char16_t *attrLowestQueryTs = u"lowest-query-ts";
    static constexpr const char16_t *attrQuery = u"query";
    static constexpr const char16_t *attrData = u"data";
    // A block of "results.dat" stops growing past this many bytes unless the request sets a size.
    static constexpr std::uint64_t kDefaultResultsLimit = 1'048'576;

private:
    using SessionTable = std::unordered_map<TString, RefCntPtr<DataSession>>;
    using Handler = TString (DataServer::*)(const AttributeMap &request);
    struct Operation
    {
        const char16_t *name;
        Handler handler;
    };
    static const Operation kOperations[];

    DataServer() = default;

    TString Create(const AttributeMap &request);
    TString Delete(const AttributeMap &request);
    TString Metadata(const AttributeMap &request);
    TString PrepareExtendedQuery(const AttributeMap &request);
    TString Prepare(const AttributeMap &request);
    TString Results(const AttributeMap &request);
    TString Progress(const AttributeMap &request);
    TString Cancel(const AttributeMap &request);
    // "release.xml" (Release would hide the reference count's own).
    TString ReleaseQuery(const AttributeMap &request);
    TString LastModified(const AttributeMap &request);
    TString CreateTable(const AttributeMap &request);
    TString MakeDataInserter(const AttributeMap &request);
    TString InsertData(const AttributeMap &request);
    TString CommitInsertData(const AttributeMap &request);
    TString DropTable(const AttributeMap &request);

    // The handler frame: lock, logging context, the work, unlock; a failure unlocks and rethrows.
    template<typename Work>
    TString OnLockedSession(const TString &sessionId, const AttributeMap &request, Work &&work);
    // The session's thread context and wait handler leave the calling thread.
    static void LeaveThread();

    CorvaneCS m_cs;
    SessionTable m_sessions;
    SessionTable m_lockedSessions;
    // By session id, then query id; a session's blocks go with it.
    std::unordered_map<TString, std::unordered_map<TString, RefCntPtr<QueryResult>>> m_queryResults;
};
