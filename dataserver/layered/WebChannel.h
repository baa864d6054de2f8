#pragma once

#include "dataserver/layered/Channel.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/TRecursiveMutex.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CorvaneException;
class DOM;
class DOMElement;
class DataSourceException;
class HTTPException;
class Message;
class TNetworkSession;

namespace LayeredProtocolNs {

// The HTTP request that the web channel runs in the background for the documents that may
// compute for minutes on the server (prepares, temporary tables, inserts): no operation time-out,
// since the session's wait handler and a cancel bound that wait; connecting stays limited.
class WebQueryTask : public StringHTTPRequestor
{
public:
    WebQueryTask(const TString &server, uint32_t port, const TString &method, const HTTPRequestor::RequestInfo &info);
    TString GetTaskName() const override { return TString(u"WebQueryTask"); }

protected:
    void ExecuteImpl() override;
};

// Reaches a data server on another machine over HTTP or HTTPS: every operation is one request
// for a data-server document under "[/directory][/routing id]/<document>", in a session the
// constructor creates (or adopts from a given "session-id"). Credentials are sent encrypted or not
// at all, and only to the server the connection names; the hosted service's access token and
// service password only over HTTPS to the signed-in connection's own host or server pod.
class WebChannel : public Channel
{
public:
    // Reads the endpoint from the attributes and creates the session; without a network session a
    // new one is used.
    WebChannel(const AttributeMap &attributes, RefCntPtr<TNetworkSession> networkSession);
    // Closes the session; a server that cannot be reached is ignored.
    ~WebChannel() override;

    Channel *Clone() const override;
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override;
    void Connect() override;
    const BaseDialect *GetBaseDialect() const override;
    const SecondaryDialects *GetSecondaryDialects() const override;
    Collation GetCollation() override;
    const VersionNumber &GetServerVersion() const override;
    const VersionNumber &GetQueryVersion() const override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const RawQuery *query) override;
    bool DropTable(const QualifiedName &name) override;
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    DialectRefs GetDialectRefs() override;

    // The request operations of the result readers and the inserter. None takes the channel's
    // mutex, so they run on the readers' threads while another thread holds the channel.

    // One piece of a prepared query's result into bytes (replaced); true while more follow (202),
    // false for the last piece (200).
    virtual bool FetchResults(const TString &queryId, std::vector<uint8_t> &bytes);
    // The outputs the answer names are set; the others keep their values.
    virtual void GetProgress(int64_t &current, int64_t &estimate, int64_t &lowerBound, int64_t &upperBound);
    // The answer text, unexamined.
    virtual TString ReleaseQuery(const TString &queryId);
    // Sends the encoded tuples of the buffer (left empty) to the data inserter.
    void InsertData(const QualifiedName &table, const std::vector<MetadataRecord> &columns,
        const TString &dataInserterId, uint64_t tupleCount, Message &buffer);
    // True when the server committed the inserter the id names.
    bool CommitInsertData(const QualifiedName &table, const TString &dataInserterId);

    // The server and port requests go to, and the routing path of a document; read by tests.
    const TString &GetServer() const { return m_server; }
    uint32_t GetPort() const { return m_port; }
    TString MakeOperationPath(const TString &document) const;
    // A copy of what every request carries.
    AttributeMap GetRequestAttributes() const;

    // Raises the exception element of an answer document as the server described it (a type 4
    // as type 1, each failed connection's own); returns when the document holds none.
    static void ThrowServerError(const DOM &document);

    // This build's versions as the channel sends them.
    static const VersionNumber &ClientQueryVersion();
    static const VersionNumber &ClientWireFormat();

    // A short hash of a session id, which is a capability and never logged whole: "#" and the first
    // 12 hex digits of its SHA-256.
    static TString SessionTag(const TString &sessionId);
    // A server's text as the channel logs it or raises it: every "session-id" value, and the given
    // session id wherever it stands, become their short hash.
    static TString WithoutSessionIds(const TString &text, const TString &sessionId);

private:
    // How a request runs: on the calling thread, through the task service, or as a background task
    // the calling thread waits for.
    enum class RequestWay { kInline, kTaskService, kBackground };
    using FileParts = std::map<TString, HTTPRequestor::FileInfo>;

    void CreateSession();
    void CloseSession();
    void SendCancel();

    HTTPRequestor::RequestInfo MakeRequestInfo(const TString &document, AttributeMap parameters, FileParts files) const;
    // The request run the document's way; its text answer (a status outside 200 to 299 raises
    // through ThrowHttpError), with cancellation and failures handled as the channel does.
    TString SendRequest(const TString &document, const TString &method, RequestWay way, AttributeMap parameters,
        FileParts files = FileParts());
    TString RunRequest(const TString &document, StringHTTPRequestor &requestor);
    TString SendGetRequest(const TString &document, const AttributeMap &extra);
    TString SendPostRequest(const TString &document);

    // The answer parsed and checked: not XML is malformed, an exception element is thrown, and the
    // result element must carry every required attribute.
    DOMElement &CheckAnswer(DOM &document, const TString &answer, const std::vector<const char16_t *> &required) const;
    // Type 1, naming what is missing when the caller knows (logged with the answer, when given).
    [[noreturn]] void ThrowMalformedResponse(const TString &answer, const TString &missing = TString()) const;
    // A server's text without this session's id; cut for a log line.
    TString Scrubbed(const TString &text) const;
    TString Loggable(const TString &text) const;
    // The metadata records among the result's children; one that does not read is malformed.
    std::vector<MetadataRecord> ReadAnswerRecords(const DOMElement &result, const TString &answer) const;
    [[noreturn]] void ThrowHttpError(const HTTPException &failure) const;
    static void FillException(const DOMElement &element, DataSourceException &exception);
    // Logs the failure with the prefix and raises it as type 1.
    [[noreturn]] void ThrowAsConnectionFailure(const char16_t *prefix, const CorvaneException &failure) const;
    // The progress text of a document sent through the task service.
    static uint32_t TaskServiceTextId(const TString &document);

    void FetchMetadata(const TString &tableName);
    void LoadDataSourceInfo();
    bool ReadDialects(const MetadataRecord &record);
    bool ReadDialectDefinition(const MetadataRecord &record);
    bool ReadDialectFromClass(const MetadataRecord &record);
    void SetBaseDialect(const BaseDialect *dialect);
    void SetSecondaryDialects(const SecondaryDialects &dialects);
    // The request attributes of a prepare: on a server, with the session's lowest query-cache time.
    AttributeMap PrepareAttributes() const;
    RefCntPtr<TupleSource> PrepareQuery(const TString &document, FileParts parts);

    // Whether the hosted service's access token and service password may go with this channel's
    // requests: HTTPS to the signed-in connection's host or server pod.
    bool MaySendServiceCredentials() const;

    VersionNumber m_serverVersion;
    AttributeMap m_attr;
    TString m_server;
    bool m_useHttps = false;
    uint32_t m_port = 80;
    TString m_directory;
    TString m_routingId;
    AttributeMap m_requestAttrs;
    const BaseDialect *m_baseDialect = nullptr;
    SecondaryDialects m_secondaryDialects;
    DialectRefs m_dialectRefs;
    Collation m_collation;
    bool m_collationKnown = false;
    std::map<TString, std::vector<MetadataRecord>> m_metadata;
    VersionNumber m_wireFormat;
    VersionNumber m_queryVersion;
    mutable TRecursiveMutex m_mutex;
    RefCntPtr<TNetworkSession> m_networkSession;

    // Wipes both attribute maps when the channel goes, a failed construction included: the received
    // one holds the password and keychain in the clear.
    struct AttributeWiper
    {
        AttributeMap &received;
        AttributeMap &sent;
        ~AttributeWiper();
    };
    AttributeWiper m_wiper{m_attr, m_requestAttrs};
};

} // namespace LayeredProtocolNs
