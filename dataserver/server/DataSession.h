#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BinaryTupleWriter;
class CorvaneException;
class DataValue;
class DOM;
class ExtendableProtocolTupleSource;
class IProtocol;
class MetadataRecord;
class ProtocolPool;
class QueryCacheService;
class SessionContext;
class SessionProtocolReleaser;
class TupleSource;

// One session of the in-process data server: its own session context, the attributes of its
// layered connection (the key of its protocol in the shared pool), the negotiated wire format and
// data-server version, its current query and its data inserters.
//
// The data server makes a session for "create.xml" and connects it, serves one request at a time
// on it with its context as the thread's, disconnects it for "delete.xml" and closes it when it
// destroys it. Every operation that needs the data source borrows the pooled protocol only while
// it runs (SessionProtocolReleaser). CancelAndWait may come from another thread at any time.
//
// A query's run and the reading of its blocks are tasks of the platform that the request thread
// waits for, so the wait handler of the session (when the thread has one) governs them: a cancel
// or the query limit cancels the task, and its cancel token stops the query's statement.
//
// Sessions are made from the process's default session context, which carries the protocol pool,
// the query cache and the preferences that all sessions share: between InitializeDefaultContext
// and ReleaseDefaultContext. A session asked for outside that time is refused.
class DataSession : public RefCntObject
{
public:
    // How long CancelAndWait waits for the cancelled task.
    static constexpr std::int64_t kCancelWaitMilliseconds = 1000;

    // Raises CorvaneException when there is no default session context.
    explicit DataSession(std::int64_t cancelWaitMilliseconds = kCancelWaitMilliseconds);
    ~DataSession() override;

    // Connects to the data source file (its path; empty with an encoded connection in the
    // request: the connection the request carries) through the layered class, negotiating both
    // versions. The protocol is connected here, so a data source that cannot be opened fails here.
    void Connect(const AttributeMap &request, const TString &dataSource);
    // The session speaks the lower of the client's "dataserver-version" and this build's.
    void NegotiateVersion(const AttributeMap &request);
    // Closes the session's pooled protocol and, for a session that owns its data source file
    // ("temp-file", on the file channel), deletes that file when it lies inside the folder of this
    // program's definition files.
    void Disconnect();
    // Releases the query stream and forgets the session's temporary tables and its context.
    void Close();
    // Cancels the session's running task and waits for it; false when it did not end in time.
    bool CancelAndWait();

    // Empty after Close.
    RefCntPtr<SessionContext> GetSessionContext() const;
    const VersionNumber &GetWireFormat() const { return m_wireFormat; }
    const VersionNumber &GetDataServerVersion() const { return m_dataServerVersion; }
    const AttributeMap &GetConnectionAttributes() const { return m_connectionAttributes; }
    const AttributeMap &GetConnectionInfo() const { return m_connectionInfo; }
    std::uint32_t GetProtocolId() const { return m_protocolId; }

    // Queries and results. Each answer is an XML text whose root is "result".
    // The metadata of the data source (tableName SQLLayeredConstants::valueClassAttr or empty) or
    // of one table: from the shared cache, else from the protocol (and then cached). The data source
    // record is rewritten for the client's version; the cache keeps it as read.
    TString ReadMetadata(const TString &tableName);
    // Replaces the current query by the query text, whose columns the metadata XML names.
    TString PrepareQuery(const TString &queryId, const TString &queryText, const TString &metadataXml);
    TString PrepareExtendedQuery(const TString &queryId, const AttributeMap &arguments);
    // The next block of the current query, header first, into bytes: rows until the first one that
    // takes it past limit bytes. True while rows remain.
    bool GetResults(const TString &queryId, std::vector<unsigned char> &bytes, std::uint64_t limit);
    void CloseQuery(const TString &queryId);
    std::uint64_t GetQueryCount() const { return m_queryCount; }
    DataValue GetLastModifiedDateTime();
    // May run on another thread while the session works: it reads only the session's progress.
    TString GetProgress();
    static TString FormatProgress(const TString &status, std::int64_t current, std::int64_t estimate,
        std::int64_t lowerBound, std::int64_t upperBound);
    TString FormatQueryResult(const TString &queryId);
    static TString FormatMetadata(const std::vector<MetadataRecord> &records);
    static std::vector<MetadataRecord> GetColumnMetadata(RefCntPtr<TupleSource> source);
    static bool HasUnansweredPrompt(const MetadataRecord &record);

    // Temporary tables and data insertion; all five are refused unless both temporary-table
    // options are on.
    TString CreateTable(const TString &tableName, const TString &metadataXml, const TString &queryText);
    TString DropTable(const TString &tableName);
    // Opens a data inserter for a temporary table of this session; answers its id.
    TString MakeDataInserter(const TString &tableName);
    // Buffers the rows of one binary tuple block; answers how many it added.
    TString InsertData(const TString &tableName, const TString &dataInserterId, std::vector<unsigned char> data);
    // Hands the inserter's buffered rows to the protocol's inserter and closes the inserter.
    TString CommitInsertData(const TString &tableName, const TString &dataInserterId);

    // The exception document for the failure being handled (outside a handler: the two texts).
    static TString ReportException(const TString &operation, const TString &context);
    // A DOMException with the text and every parser error of the document stacked, in order.
    static void ThrowIfDOMErrors(const TString &text, const DOM &document);

    // Sets up the default session context with the shared pool and cache, closes the pool's
    // protocols and loads the connection customisation files. A customisation failure is logged;
    // the context stays usable. The loader is the seam that tests make fail.
    static void InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache);
    static void InitializeDefaultContext(RefCntPtr<ProtocolPool> pool, std::shared_ptr<const QueryCacheService> cache,
        const std::function<void()> &loadCustomizations);
    // Closes the pool's protocols and drops the default context: no session can be made until the
    // next InitializeDefaultContext.
    static void ReleaseDefaultContext();
    // The default session context; empty outside InitializeDefaultContext/ReleaseDefaultContext.
    static RefCntPtr<SessionContext> GetDefaultContext();

    // Request attributes the session reads.
    static constexpr const char16_t *attrDataServerVersion = u"dataserver-version";
    static constexpr const char16_t *attrWireFormat = u"wire-format";
    static constexpr const char16_t *attrTempFile = u"temp-file";
    // The root of every answer but the exception document.
    static constexpr const char16_t *tagResult = u"result";
    // An answer document: one result element with these attributes, and its text when given.
    static TString ResultDocument(const XMLFormatter::AttributeList &attributes, const TString *content = nullptr);
    // Answer attributes of the session's own.
    static constexpr const char16_t *attrDataInserterId = u"data-inserter-id";
    static constexpr const char16_t *attrTupleCount = u"tuple-count";
    static constexpr const char16_t *attrCurrent = u"current";
    static constexpr const char16_t *attrEstimate = u"estimate";
    static constexpr const char16_t *attrLowerBound = u"lower-bound";
    static constexpr const char16_t *attrUpperBound = u"upper-bound";

private:
    void RemoveTemporaryDataSourceFile() const;
    // Runs one step of the current query on a task under the request thread's contexts and waits
    // for it. The task holds the borrowed protocol until it ends, so that a task the wait handler
    // abandons keeps it.
    template<typename Result>
    Result RunQueryStep(std::shared_ptr<SessionProtocolReleaser> protocol, std::function<Result(IProtocol &)> step);
    // The open inserter of the id, checked to be a row buffer for the table.
    ExtendableProtocolTupleSource &FindDataInserter(
        const char16_t *operation, const TString &tableName, const TString &dataInserterId) const;

    RefCntPtr<SessionContext> m_sessionContext;
    AttributeMap m_connectionAttributes;
    AttributeMap m_connectionInfo;
    std::uint32_t m_protocolId = 0;
    VersionNumber m_wireFormat;
    VersionNumber m_dataServerVersion;
    TString m_queryId;
    RefCntPtr<TupleSource> m_tupleSource;
    RefCntPtr<BinaryTupleWriter> m_tupleWriter;
    // The error of the cancel that ended the current query's reading, given to every later read.
    std::shared_ptr<const CorvaneException> m_queryCancelled;
    std::uint64_t m_queryCount = 0;
    bool m_tempFile = false;
    std::map<TString, RefCntPtr<TupleSource>> m_dataInserters;
    const std::int64_t m_cancelWaitMilliseconds;
};
