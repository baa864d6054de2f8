#pragma once

#include "tests/support/MultipartForm.h"
#include "tests/support/TempDir.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A remote data server for the web channel's tests: the stand-in's HTTP(S) core on 127.0.0.1:0 in
// front of this process's own DataServer::Dispatch. Test support only; the product never links it.
//
// Paths are [directory][/routing id]/<document>. GET parameters come in the query string, POST
// parameters as a multipart form (or url-encoded); a file part is written to the front's upload
// folder (registered with the data server) and passed as "<name>-file". "create.xml" names its
// data source by DataConnectionAttrs::attrDatabase, a definition file of the front's folder; the
// front sets "datasource" itself. Password and federated keychain are decrypted before dispatch.
// Answers: 200 with the document, 500 with an exception document; "results.dat" answers the
// stored block, 202 while more blocks remain and 200 with the last. Every request is recorded and
// any document can be scripted (answer, status, delay, a drop in the middle of the body).
namespace CorTest {

struct DataServerFrontScript
{
    std::optional<std::string> body; // answered in place of the server, which is not asked
    std::optional<unsigned> status; // replaces the status of the answer
    std::string contentType = "text/xml; charset=utf-8"; // with body
    std::chrono::milliseconds delay{0};
    std::optional<std::size_t> dropAfterBodyBytes; // the connection closes inside the body
    bool neverAnswer = false;
};

struct DataServerFrontRequest
{
    std::uint64_t sequence = 0;
    bool tls = false;
    std::string method;
    std::string path;
    std::string document;
    std::string routingId; // the path's routing segment, empty without
    // The parameters as received (secrets still encrypted) and as dispatched.
    std::map<std::string, std::string> parameters;
    std::map<std::string, std::string> dispatched;
    std::vector<MultipartPart> fileParts; // as sent, data included (an insert's tuple block)
    std::vector<std::size_t> filePartSizes;
    unsigned status = 0;
    std::size_t answerBytes = 0;
    std::string answer; // the answer document; empty for result bytes

    // An attribute of the answer's root element; empty when absent.
    std::string AnswerAttribute(const std::string &name) const;

    bool Has(const std::string &name) const { return parameters.count(name) != 0; }
    // The data of the XML file part of that name; empty when there is none.
    std::string XmlFilePart(const std::string &name) const;
    std::string Parameter(const std::string &name) const;
};

struct DataServerFrontOptions
{
    std::string directory; // "" or "/segment[/segment...]"
    MultipartLimits limits;
    // The key the signed-in connection seals passwords and keychain keys under
    // (WorkgroupConnection::SetServiceKey); empty: only this user's own data-server key opens.
    std::vector<std::uint8_t> serviceKey;
    // In place of the stand-in's scheme (DecryptStandinSecret): the cipher text of a password or
    // keychain, with the keychain's sealed key (empty for a password or a key-less keychain), to the
    // clear text; nullopt when it does not decrypt, which refuses the request (400).
    std::function<std::optional<std::string>(const std::string &cipherText, const std::string &key)> decrypt;
    // The layered class's test protocol (tests/support/TestLayeredProtocol) serves the sessions;
    // false leaves the class to the protocol the caller registered (the real layered protocol, whose
    // file channel reads the front's definition files).
    bool testLayeredProtocol = true;
    // Added to every "create.xml" before dispatch (the layered class's test protocol reads them).
    std::map<std::string, std::string> sessionAttributes;
    unsigned serverThreads = 6;
    // The front answers session ids of its own and maps them to the data server's, as a gateway
    // would: the data server behind it logs its ids, which then tell nothing of what the client holds.
    bool ownSessionIds = false;
};

// A front under the directory whose sessions run on the protocol the caller registered for the
// layered class (TestLayeredProtocol::RegisterRealProtocol's, whose file channel reads the front's
// definitions).
DataServerFrontOptions RealLayeredFrontOptions(const std::string &directory);

// How the web channel's secrets open: a password sealed under the service key (EncryptDBPassword)
// or under this user's data-server key (encryptSymmetricInternal, with a viewer id); a keychain
// sealed under a fresh key that travels sealed as a password is (EncryptKeychain), or under this
// user's key.
std::optional<std::string> DecryptStandinSecret(
    const std::vector<std::uint8_t> &serviceKey, const std::string &cipherText, const std::string &sealedKey);

class DataServerFront
{
public:
    // Starts the front (the data server's default context, the layered class's test protocol, the
    // upload folder) and listens.
    explicit DataServerFront(DataServerFrontOptions options = {});
    ~DataServerFront();
    DataServerFront(const DataServerFront &) = delete;
    DataServerFront &operator=(const DataServerFront &) = delete;

    unsigned short Port() const;
    static constexpr const char *kHost = "127.0.0.1";
    CorStandin::HostedStandin &Standin() { return m_standin; }
    const std::string &CaCertificatePem() const { return m_standin.CaCertificatePem(); }
    const std::string &UntrustedCaCertificatePem() const { return m_standin.UntrustedCaCertificatePem(); }

    // Writes a definition file that "create.xml" can name by its file name.
    void AddDefinition(const std::string &fileName, const std::string &content);
    const std::filesystem::path &DefinitionFolder() const { return m_definitions.StdPath(); }

    // "create.xml" answers carry the routing id from now on, and later paths may name it; another
    // routing segment is refused (404).
    void SetRoutingId(const std::string &routingId);
    // The next request for the document gets the script; queued scripts are used in order.
    void Script(const std::string &document, DataServerFrontScript script);
    void ClearScripts();

    std::vector<DataServerFrontRequest> Requests() const;
    std::vector<DataServerFrontRequest> RequestsFor(const std::string &document) const;
    std::size_t CountOf(const std::string &document) const;
    void ClearRequests();
    // Waits until the document was requested count times; false on time-out.
    bool WaitForCount(const std::string &document, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    CorStandin::ScriptedReply Answer(const CorStandin::RecordedRequest &request);
    CorStandin::ScriptedReply Serve(const CorStandin::RecordedRequest &request, DataServerFrontRequest &record,
        const std::optional<DataServerFrontScript> &script);
    std::optional<DataServerFrontScript> TakeScript(const std::string &document);
    void Keep(DataServerFrontRequest record);
    // With ownSessionIds: the server's id for the front's, or the id itself when the front made none.
    std::string ServerSessionId(const std::string &frontId) const;
    std::string IssueSessionId(const std::string &serverId);

    DataServerFrontOptions m_options;
    TempDir m_definitions;
    TempDir m_uploads;
    struct DefaultContext;
    std::unique_ptr<DefaultContext> m_context;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::string m_routingId;
    std::map<std::string, std::string> m_serverSessionIds; // the front's session id to the server's
    std::map<std::string, std::deque<DataServerFrontScript>> m_scripts;
    std::vector<DataServerFrontRequest> m_requests;

    CorStandin::HostedStandin m_standin; // last: stopped first, while the rest still serves
};

} // namespace CorTest
