#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class BinaryTupleWriter;
class DOM;
class ProtocolPool;
class QueryCacheService;
class SessionContext;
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
    // ("temp-file"), deletes that file when it lies inside the temporary folder.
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

    // Request attributes the session reads.
    static constexpr const char16_t *attrDataServerVersion = u"dataserver-version";
    static constexpr const char16_t *attrWireFormat = u"wire-format";
    static constexpr const char16_t *attrTempFile = u"temp-file";

private:
    void RemoveTemporaryDataSourceFile() const;

    RefCntPtr<SessionContext> m_sessionContext;
    AttributeMap m_connectionAttributes;
    AttributeMap m_connectionInfo;
    std::uint32_t m_protocolId = 0;
    VersionNumber m_wireFormat;
    VersionNumber m_dataServerVersion;
    TString m_queryId;
    RefCntPtr<TupleSource> m_tupleSource;
    RefCntPtr<BinaryTupleWriter> m_tupleWriter;
    std::uint64_t m_queryCount = 0;
    bool m_tempFile = false;
    std::map<TString, RefCntPtr<TupleSource>> m_dataInserters;
    const std::int64_t m_cancelWaitMilliseconds;
};
