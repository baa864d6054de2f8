/*
 * Puts an HTTP server before the data server in this process, so that tests can reach it as
 * clients do. For each request m_standin calls Answer, which checks the path, takes the next
 * script for the document, lets Serve build the attributes and call DataServer::Dispatch, and
 * keeps a record. A FrontRefusal or MultipartFormError thrown on the way becomes a plain text
 * reply. Server threads and the test share the scripts, records, session ids and routing id, which
 * m_mutex guards. DefaultContext holds the data server's own surroundings from before the server
 * starts until after it has stopped.
 */
#include "tests/support/DataServerFront.h"

#include "dataserver/server/DataServer.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/TUUID.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corworkgroup/CryptUtil.h"
#include "tests/support/TestLayeredProtocol.h"
#include "tools/hosted-standin/UrlDecoding.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <fstream>

namespace CorTest {
namespace {

namespace fs = std::filesystem;

// results.dat and create.xml are the two documents that Serve treats in ways of their own: the
// first is answered with a block's bytes, the second gets its data source and ids from the front.
constexpr const char *kResultsDocument = "results.dat";
constexpr const char *kCreateDocument = "create.xml";
constexpr const char *kRoutingIdAttribute = "routing-id";
// Ends both the name of an uploaded file and the attribute that holds its path: a part "rows" is
// stored as "rows-file" and passed on as the attribute "rows-file".
constexpr const char *kFileSuffix = "-file";
constexpr const char *kSessionIdAttribute = "session-id";

// A refusal by the front itself, before the data server is asked.
struct FrontRefusal
{
    unsigned status;
    std::string message;
};

CorStandin::ScriptedReply PlainReply(unsigned status, std::string body)
{
    CorStandin::ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

// Names that go into a path or a file name: letters, digits, ".", "_" and "-", never "." or "..".
bool IsPlainName(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 128)
        return false;
    // The characters are taken as unsigned because isalnum is undefined for negative values, which
    // bytes above 127 would give as plain char.
    return std::all_of(
        name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Skips one leading slash and adds nothing for a trailing one: "/a/b/" gives a and b. Two slashes
// in a row do give an empty segment.
std::vector<std::string> SplitSegments(const std::string &directory)
{
    std::vector<std::string> segments;
    std::size_t start = directory.empty() || directory.front() != '/' ? 0 : 1;
    while (start < directory.size()) {
        const std::size_t end = directory.find('/', start);
        // Without a further slash end is npos, which as a length takes all that is left.
        segments.push_back(directory.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return segments;
}

// Reads a form body: "a=1&b=x%2By+z" gives a as "1" and b as "x+y z". A name without "=" gets an
// empty value, a pair without a name is dropped, and of two equal names the later one wins.
std::map<std::string, std::string> UrlEncodedParameters(const std::string &body)
{
    std::map<std::string, std::string> parameters;
    std::size_t start = 0;
    // The end of the body closes the last pair like a "&" would. start then lies one past the size
    // and the loop ends, for an empty body after a single empty pair.
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        std::string pair = body.substr(start, end - start);
        // Must come before the decoding: afterwards a plus sign that was sent as %2B would turn
        // into a space too.
        std::replace(pair.begin(), pair.end(), '+', ' ');
        const std::size_t equals = pair.find('=');
        const auto name = CorStandin::PercentDecode(pair.substr(0, equals));
        const auto value =
            CorStandin::PercentDecode(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        if (!name || !value)
            throw FrontRefusal{400, "a form parameter does not decode"};
        if (!name->empty())
            parameters[*name] = *value;
        start = end + 1;
    }
    return parameters;
}

// Leaves the parsed answer in document, where Serve goes on reading it. An answer that is not XML
// counts as no exception, so a caller still has to check for a root element.
bool IsExceptionDocument(const TString &answer, DOM &document)
{
    if (!document.SetFromXMLString(answer))
        return false;
    const DOMElement *root = document.GetDocumentElement();
    return root && root->GetName() == XMLTokens::tagException;
}

// The content type matters beyond the client: Answer keeps a body in the record only if its type
// begins with "text/xml".
CorStandin::ScriptedReply XmlReply(unsigned status, const TString &answer)
{
    CorStandin::ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    reply.body = answer.toUtf8();
    return reply;
}

} // namespace

// The defaults except for the test's layered protocol, which the front then does not register.
DataServerFrontOptions RealLayeredFrontOptions(const std::string &directory)
{
    DataServerFrontOptions options;
    options.directory = directory;
    options.testLayeredProtocol = false;
    return options;
}

// Opens a secret in one of two ways. With a sealed key, the service key opens that key, whose
// Base64 text gives the key for the secret itself. Without one, the service key is tried on the
// secret directly and then the internal symmetric decryption. No value means that nothing opened
// it, which differs from a secret that is an empty text.
std::optional<std::string> DecryptStandinSecret(
    const std::vector<std::uint8_t> &serviceKey, const std::string &cipherText, const std::string &sealedKey)
{
    std::string clear;
    if (sealedKey.empty()) {
        if (!serviceKey.empty() && CryptUtil::OpenWithKey(serviceKey, cipherText, clear))
            return clear;
        if (CryptUtil::decryptSymmetricInternal(cipherText, clear))
            return clear;
        return std::nullopt;
    }
    std::string keyText;
    // There is no second way here: a sealed key can only be opened with the service key.
    if (serviceKey.empty() || !CryptUtil::OpenWithKey(serviceKey, sealedKey, keyText))
        return std::nullopt;
    std::vector<std::uint8_t> key;
    try {
        // A key text that does not decode ends like any other failure, with no value instead of an
        // exception.
        key = Base64Decode(TString::fromUtf8(keyText));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const bool opened = CryptUtil::OpenWithKey(key, cipherText, clear);
    // Wiped before the result is looked at, so that it happens after a failed opening too.
    // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimized
    // away.
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(keyText.data(), keyText.size());
    if (!opened)
        return std::nullopt;
    return clear;
}

// A parameter that was not sent and one sent empty both give an empty text; parameters itself
// tells them apart.
std::string DataServerFrontRequest::Parameter(const std::string &name) const
{
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

// Compares only the beginning of the type, so "text/xml; charset=utf-8" fits as well. A part of
// the same name but another type is passed over and the search goes on.
std::string DataServerFrontRequest::XmlFilePart(const std::string &name) const
{
    for (const MultipartPart &part : fileParts) {
        if (part.name == name && part.contentType.rfind("text/xml", 0) == 0)
            return part.data;
    }
    return std::string();
}

// Looks at the root element only. A reply that was not XML left answer empty in the record and so
// gives an empty text here.
std::string DataServerFrontRequest::AnswerAttribute(const std::string &name) const
{
    DOM document;
    if (!document.SetFromXMLString(TString::fromUtf8(answer)) || !document.GetDocumentElement())
        return std::string();
    return document.GetDocumentElement()->GetAttribute(TString::fromUtf8(name)).toUtf8();
}

// The data server's default context (pool and cache) and its upload folder, for the front's life.
struct DataServerFront::DefaultContext
{
    DefaultContext(const TPath &uploads, bool testLayeredProtocol)
    {
        if (testLayeredProtocol)
            TestLayeredProtocol::Register();
        // The members below are initialized before this body runs, so the pool and the cache exist
        // when they are handed over. These are static calls that are not tied to one front, so
        // fronts should not overlap in time.
        DataSession::InitializeDefaultContext(pool, cache);
        DataServer::RegisterUploadFolder(uploads);
    }
    ~DefaultContext()
    {
        // Undoes the constructor's steps in reverse order. The pool and the cache are still held
        // here, as members are destroyed only after this body.
        DataServer::ClearUploadFolders();
        DataSession::ReleaseDefaultContext();
    }

    RefCntPtr<ProtocolPool> pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> cache = QueryCacheService::MakeNew(16, 100, true);
};

// Members are initialized in the order of their declaration, so m_options and m_uploads must be
// declared before m_context, which reads both.
DataServerFront::DataServerFront(DataServerFrontOptions options)
    : m_options(std::move(options))
    , m_context(std::make_unique<DefaultContext>(m_uploads.Path(), m_options.testLayeredProtocol))
{
    // Set before Start, so that no request can arrive without a handler. It runs on the server's
    // threads and uses this object, which therefore must not move or end while the server runs.
    m_standin.ScriptHandler("*", "**", [this](const CorStandin::RecordedRequest &request) { return Answer(request); });
    CorStandin::HostedStandinOptions standinOptions;
    standinOptions.seedDemoData = false;
    standinOptions.serverThreads = m_options.serverThreads;
    // The form's own limits decide; the stand-in's only bounds the whole body.
    standinOptions.maxBodyBytes = std::max<std::size_t>(standinOptions.maxBodyBytes,
        (m_options.limits.maxPartBytes + m_options.limits.maxHeaderBytes) * 2 + 1024 * 1024);
    m_standin.Start(standinOptions);
}

DataServerFront::~DataServerFront()
{
    // Stopped here, while the members still exist, because a running handler uses the context, the
    // folders and the mutex.
    m_standin.Stop();
}

unsigned short DataServerFront::Port() const
{
    return m_standin.Port();
}

// Stores a definition that a create.xml request can name as its database. Serve applies the same
// name check, so a name accepted here is accepted there; an existing file is overwritten.
void DataServerFront::AddDefinition(const std::string &fileName, const std::string &content)
{
    if (!IsPlainName(fileName))
        throw std::invalid_argument("a definition file name must be a plain name: " + fileName);
    std::ofstream(m_definitions / fileName, std::ios::binary) << content;
}

// The check also serves the answer: Serve writes the id into XML without escaping, which plain
// names don't need. As an empty id is refused, one that is set can be replaced but not taken back.
void DataServerFront::SetRoutingId(const std::string &routingId)
{
    if (!IsPlainName(routingId))
        throw std::invalid_argument("a routing id must be a plain name: " + routingId);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routingId = routingId;
}

// Scripts wait in a queue for each document and are used up one per request, in the order they
// were added.
void DataServerFront::Script(const std::string &document, DataServerFrontScript script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[document].push_back(std::move(script));
}

void DataServerFront::ClearScripts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
}

// Returns a copy, so the test can go through it while server threads add further records.
std::vector<DataServerFrontRequest> DataServerFront::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<DataServerFrontRequest> DataServerFront::RequestsFor(const std::string &document) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DataServerFrontRequest> found;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(found),
        [&document](const DataServerFrontRequest &request) { return request.document == document; });
    return found;
}

std::size_t DataServerFront::CountOf(const std::string &document) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
        [&document](const DataServerFrontRequest &request) { return request.document == document; }));
}

void DataServerFront::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

// Counts again under the lock whenever Keep adds a record. Requests recorded earlier count too, so
// it may return at once; ClearRequests starts the count anew. False means that the time ran out.
bool DataServerFront::WaitForCount(
    const std::string &document, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_recorded.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                   [&document](const DataServerFrontRequest &request) { return request.document == document; })) >=
            count;
    });
}

std::optional<DataServerFrontScript> DataServerFront::TakeScript(const std::string &document)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_scripts.find(document);
    // A queue whose scripts are used up stays in the map empty, so both cases have to be checked.
    if (found == m_scripts.end() || found->second.empty())
        return std::nullopt;
    DataServerFrontScript script = std::move(found->second.front());
    found->second.pop_front();
    return script;
}

void DataServerFront::Keep(DataServerFrontRequest record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(std::move(record));
    // Wakes all waiting threads, since each may be waiting for a different document or count.
    m_recorded.notify_all();
}

// An id the front did not issue is passed on unchanged, so the data server itself decides about an
// unknown session.
std::string DataServerFront::ServerSessionId(const std::string &frontId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_serverSessionIds.find(frontId);
    return found == m_serverSessionIds.end() ? frontId : found->second;
}

// Gives the client an id of the front's own in place of the server's. ServerSessionId finds the
// way back on later requests.
std::string DataServerFront::IssueSessionId(const std::string &serverId)
{
    const std::string frontId = "front-" + TUUID::CreateUUID().ToString(0).toUtf8();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverSessionIds[frontId] = serverId;
    return frontId;
}

CorStandin::ScriptedReply DataServerFront::Answer(const CorStandin::RecordedRequest &request)
{
    DataServerFrontRequest record;
    record.sequence = request.sequence;
    record.tls = request.tls;
    record.method = request.method;
    record.path = request.path;
    // The sequence number keeps the uploads of requests served at the same time apart, even if
    // their parts have equal names.
    const fs::path requestUploads = m_uploads / std::to_string(request.sequence);
    CorStandin::ScriptedReply reply;
    try {
        const std::vector<std::string> directory = SplitSegments(m_options.directory);
        const std::vector<std::string> &segments = request.pathSegments;
        // Allows the directory and the document, with one segment for the routing id between them.
        // For the directory /a/b both /a/b/create.xml and /a/b/r1/create.xml fit; anything
        // shorter, longer or elsewhere is answered with 404.
        if (segments.size() < directory.size() + 1 || segments.size() > directory.size() + 2 ||
            !std::equal(directory.begin(), directory.end(), segments.begin()))
            throw FrontRefusal{404, "no data server at " + request.path};
        record.document = segments.back();
        if (segments.size() == directory.size() + 2) {
            record.routingId = segments[directory.size()];
            // A request without the segment passes even when a routing id is set. The id is
            // compared under the lock because the test may change it meanwhile.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (record.routingId != m_routingId)
                throw FrontRefusal{404, "unknown routing id " + record.routingId.substr(0, 64)};
        }
        // Taken only after the path checks, so a request refused there uses up no script. One
        // refused later by Serve has used its script, but the settings below are not applied to
        // it.
        const std::optional<DataServerFrontScript> script = TakeScript(record.document);
        reply = Serve(request, record, script);
        // Applied to a real answer as well as a scripted body, so a test can delay, cut off or
        // withhold what the data server really said.
        if (script) {
            if (script->status)
                reply.status = *script->status;
            reply.delay = script->delay;
            reply.dropAfterBodyBytes = script->dropAfterBodyBytes;
            reply.neverAnswer = script->neverAnswer;
        }
    } catch (const FrontRefusal &refusal) {
        reply = PlainReply(refusal.status, refusal.message);
    } catch (const MultipartFormError &failure) {
        reply = PlainReply(400, failure.what());
    }
    std::error_code ignored;
    // Only now has the data server finished with the files. This also runs after a refusal, since
    // Serve may have written them before it threw.
    fs::remove_all(requestUploads, ignored);
    record.status = reply.status;
    record.answerBytes = reply.body.size();
    if (CorStandin::FindHeader(reply.headers, "Content-Type").rfind("text/xml", 0) == 0)
        record.answer = reply.body;
    Keep(std::move(record));
    return reply;
}

// Collects the parameters and file parts, turns them into the data server's attributes, dispatches
// them and shapes the reply. The order matters: ids, files, secrets and the data source are put in
// place before record.dispatched is written, which thus shows what the data server receives, while
// record.parameters keeps the values as they were sent.
CorStandin::ScriptedReply DataServerFront::Serve(const CorStandin::RecordedRequest &request,
    DataServerFrontRequest &record, const std::optional<DataServerFrontScript> &script)
{
    std::vector<MultipartPart> fileParts;
    if (request.method == "GET") {
        for (const auto &[name, value] : request.queryParameters)
            record.parameters[name] = value;
    } else {
        const std::string contentType = request.Header("Content-Type");
        if (CorStandin::ToLowerAscii(contentType).rfind("multipart/form-data", 0) == 0) {
            for (MultipartPart &part : ParseMultipartForm(contentType, request.body, m_options.limits)) {
                // A part without a file name is an ordinary form field, and its data becomes a
                // parameter.
                if (!part.fileName) {
                    record.parameters[part.name] = std::move(part.data);
                    continue;
                }
                // The part's name becomes a file name below, hence the check.
                if (!IsPlainName(part.name))
                    throw FrontRefusal{400, "a file part name must be a plain name"};
                fileParts.push_back(std::move(part));
            }
        } else if (!request.body.empty()) {
            record.parameters = UrlEncodedParameters(request.body);
        }
    }
    for (const MultipartPart &part : fileParts) {
        // Copied and not moved, because the parts are needed again when their files are written.
        record.fileParts.push_back(part);
        record.filePartSizes.push_back(part.data.size());
    }
    // A scripted body replaces the data server altogether. The request has been read by now, so
    // its parameters and parts are on record and a malformed form is still refused, but dispatched
    // stays empty.
    if (script && script->body) {
        CorStandin::ScriptedReply reply;
        reply.status = script->status.value_or(200);
        reply.headers = {{"Content-Type", script->contentType}};
        reply.body = *script->body;
        return reply;
    }

    AttributeMap attributes;
    for (const auto &[name, value] : record.parameters)
        attributes[TString::fromUtf8(name)] = TString::fromUtf8(value);
    std::string frontSessionId;
    std::string serverSessionId;
    const auto sessionId = attributes.find(TString(kSessionIdAttribute));
    // Only a request that carries a session id is mapped. If the id is unknown both ids are equal,
    // and the replacements change nothing.
    if (m_options.ownSessionIds && sessionId != attributes.end()) {
        frontSessionId = sessionId->second.toUtf8();
        serverSessionId = ServerSessionId(frontSessionId);
        // The server's other ids may be made from its session id (a query's): mapped both ways too.
        for (auto &[name, value] : attributes)
            value.replace(TString::fromUtf8(frontSessionId), TString::fromUtf8(serverSessionId));
    }
    if (!fileParts.empty()) {
        const fs::path folder = m_uploads / std::to_string(request.sequence);
        fs::create_directories(folder);
        for (const MultipartPart &part : fileParts) {
            // The part is handed over by path, not by content: "rows" of request 12 becomes
            // 12/rows-file under the uploads folder.
            const fs::path file = folder / (part.name + kFileSuffix);
            std::ofstream(file, std::ios::binary) << part.data;
            attributes[TString::fromUtf8(part.name + kFileSuffix)] = TString::fromUtf8(file.string());
        }
    }
    // Replaces an encrypted attribute with its clear text; a missing or empty one is left alone.
    // The key that came with it is removed, as it has no use after this step. A decrypt function
    // in the options takes the place of DecryptStandinSecret. The refusal names the attribute but
    // not its value.
    const auto decryptInPlace = [this, &attributes](const char16_t *name, const char16_t *keyName) {
        const auto found = attributes.find(TString(name));
        if (found == attributes.end() || found->second.empty())
            return;
        std::string key;
        if (keyName) {
            key = LookupString(attributes, TString(keyName)).toUtf8();
            attributes.erase(TString(keyName));
        }
        const std::string cipherText = found->second.toUtf8();
        const std::optional<std::string> clear = m_options.decrypt
            ? m_options.decrypt(cipherText, key)
            : DecryptStandinSecret(m_options.serviceKey, cipherText, key);
        if (!clear)
            throw FrontRefusal{400, TString(name).toUtf8() + " does not decrypt"};
        found->second = TString::fromUtf8(*clear);
    };
    decryptInPlace(DataConnectionAttrs::attrPassword, nullptr);
    decryptInPlace(DataConnectionAttrs::attrFederatedKeychain, DataConnectionAttrs::attrFederatedKeychainKey);

    const bool create = record.document == kCreateDocument;
    // The client's database name picks one of the definitions added by AddDefinition and is
    // replaced by that file's path as the data source. The options' session attributes come last
    // and so win over equal names in the request.
    if (create) {
        const std::string database = LookupString(attributes, TString(DataConnectionAttrs::attrDatabase)).toUtf8();
        if (!IsPlainName(database))
            throw FrontRefusal{400, "create.xml names no definition file of the front"};
        attributes.erase(TString(DataConnectionAttrs::attrDatabase));
        attributes[TString(XMLTokens::attrDatasource)] = TString::fromUtf8((m_definitions / database).string());
        for (const auto &[name, value] : m_options.sessionAttributes)
            attributes[TString::fromUtf8(name)] = TString::fromUtf8(value);
    }
    for (const auto &[name, value] : attributes) {
        // The clear text of these two must not get into the record, which tests may print or
        // compare.
        const bool secret =
            name == DataConnectionAttrs::attrPassword || name == DataConnectionAttrs::attrFederatedKeychain;
        record.dispatched[name.toUtf8()] = secret ? std::string("<decrypted>") : value.toUtf8();
    }

    const TString answer = DataServer::Dispatch(TString::fromUtf8(record.document), attributes);
    DOM document;
    const bool exception = IsExceptionDocument(answer, document);
    // Only a session that was really created gets an id of the front's. The server's id is kept,
    // so that the answer below can be rewritten.
    if (create && m_options.ownSessionIds && !exception && document.GetDocumentElement()) {
        serverSessionId = document.GetDocumentElement()->GetAttribute(TString(kSessionIdAttribute)).toUtf8();
        if (!serverSessionId.empty())
            frontSessionId = IssueSessionId(serverSessionId);
    }
    // Captures by reference and so sees the ids just issued. It turns the server's id into the
    // front's wherever it occurs, also inside longer ids: with S7 known as front-1, S7:3 reads
    // front-1:3. Nothing is replaced if there is no server id or both are equal.
    const auto xmlAnswer = [&](unsigned status) {
        TString mapped = answer;
        if (!serverSessionId.empty() && serverSessionId != frontSessionId)
            mapped.replace(TString::fromUtf8(serverSessionId), TString::fromUtf8(frontSessionId));
        return XmlReply(status, mapped);
    };
    // Checked before the results, so an exception goes out as XML with status 500 for any
    // document, its ids mapped as well.
    if (exception)
        return xmlAnswer(500);
    // The dispatched answer only describes the block. Its bytes are fetched with the query's id
    // from that answer and the session id from the attributes, which is the server's own by now.
    if (record.document == kResultsDocument) {
        const DOMElement *root = document.GetDocumentElement();
        const TString queryId = root ? root->GetAttribute(TString(XMLTokens::attrId)) : TString();
        const TString sessionId = LookupString(attributes, TString(kSessionIdAttribute));
        const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
        if (!block)
            return xmlAnswer(500);
        CorStandin::ScriptedReply reply;
        // The body holds nothing but the block's bytes, so the status has to carry the flag: 200
        // if the answer's attribute is "true", otherwise 202.
        reply.status = root->GetAttribute(TString(XMLTokens::attrAll)) == u"true" ? 200 : 202;
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        reply.body.assign(block->m_bytes.begin(), block->m_bytes.end());
        return reply;
    }
    CorStandin::ScriptedReply reply = xmlAnswer(200);
    std::string routingId;
    {
        // Copied under the lock, so the text can be built without holding it.
        std::lock_guard<std::mutex> lock(m_mutex);
        routingId = m_routingId;
    }
    // Our data server writes no routing id; the front answers the one it was given.
    const std::size_t resultAt = reply.body.find("<result");
    // 7 is the length of "<result", so the attribute lands right after the element's name: with
    // the id r1 the tag begins <result routing-id="r1".
    if (create && !routingId.empty() && resultAt != std::string::npos)
        reply.body.insert(resultAt + 7, std::string(" ") + kRoutingIdAttribute + "=\"" + routingId + "\"");
    return reply;
}

} // namespace CorTest
