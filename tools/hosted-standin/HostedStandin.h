#pragma once

#include "tools/hosted-standin/PushChannel.h"
#include "tools/hosted-standin/RecordedRequest.h"
#include "tools/hosted-standin/ScriptedReply.h"
#include "tools/hosted-standin/ServiceModel.h"
#include "tools/hosted-standin/ServiceRoutes.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CorStandin {

// How the server certificate is vouched for.
enum class ServerChain {
    SignedByRoot, // leaf signed by the CA of CaCertificatePem()
    IntermediateSent, // leaf signed by an intermediate that the server sends along
    IntermediateNotSent, // the same, but the server sends the leaf alone: the client must hold the intermediate
};

struct HostedStandinOptions
{
    unsigned short port = 0; // 0: an ephemeral port, reported by Start
    // TLS and plain HTTP share the port: the first bytes of a connection tell which it is.
    bool tls = true;
    bool plainHttp = true;
    ServerChain chain = ServerChain::SignedByRoot;
    std::vector<std::string> serverDnsNames{"localhost"};
    std::vector<std::string> serverIpAddresses{"127.0.0.1"};
    // Larger request bodies are refused with 413 (extract uploads are the big ones).
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    // Seeds the model with the Demo world on the first Start (tests that build their own world
    // switch it off or call ServiceModel::Clear).
    bool seedDemoData = true;
    // Called on the server thread after each answer is chosen (the demo prints requests with it).
    std::function<void(const RecordedRequest &, unsigned status)> observer;
    // Threads that serve connections. Reply functions that block (a front over a real server)
    // need more than one, so that a request is answered while another one is still worked on.
    unsigned serverThreads = 1;
};

// A loopback stand-in of the hosted service's side of the protocol, run in process. It listens on
// 127.0.0.1, answers TLS with a certificate from a certificate authority made at run time, records
// every request, and answers from per-test scripts first and from its service model otherwise.
// The server runs on a thread of its own; every wait (delay, silence) is asynchronous, so one
// silent connection never holds up another. All members may be called from any thread.
class HostedStandin
{
public:
    HostedStandin();
    ~HostedStandin(); // stops
    HostedStandin(const HostedStandin &) = delete;
    HostedStandin &operator=(const HostedStandin &) = delete;

    // Starts listening; returns the port. Throws std::logic_error when running and
    // std::runtime_error when the port cannot be bound. The certificate authorities and the model
    // stay the same across Stop and Start.
    unsigned short Start(const HostedStandinOptions &options = {});
    // Closes the listener and every connection (a silent one included) and joins the thread; not
    // to be called from a reply function or the observer, which run on that thread.
    void Stop();
    bool IsRunning() const;
    unsigned short Port() const;

    // "https://127.0.0.1:<port>" + path, and the same with "http".
    std::string HttpsUrl(std::string_view path = "/") const;
    std::string HttpUrl(std::string_view path = "/") const;
    // The remote agent service URL a client is configured with (it appends kRemoteAgentBasePath).
    std::string ServiceUrl() const { return HttpsUrl("/"); }

    // The root a client must trust to reach the stand-in, an intermediate (for
    // ServerChain::IntermediateNotSent the client must add it), and a root that vouches for
    // nothing here ("a certificate whose CA is not trusted").
    const std::string &CaCertificatePem() const;
    const std::string &IntermediateCertificatePem() const;
    const std::string &UntrustedCaCertificatePem() const;
    void WriteCaCertificateFile(const std::string &path) const;

    // Scripts, per method ("" or "*" for any) and path pattern (see PathPattern). Each queued
    // reply answers one request; a handler answers each request; a default answers once the
    // queue is empty. Unscripted requests reach the service model.
    void Script(std::string_view method, std::string_view pathPattern, ScriptedReply reply);
    void ScriptHandler(std::string_view method, std::string_view pathPattern, ReplyFunction handler);
    void ScriptDefault(std::string_view method, std::string_view pathPattern, ScriptedReply reply);
    // Redirects every request of the pattern to itself, for clients that must give up.
    void ScriptRedirectLoop(std::string_view method, std::string_view path, unsigned status = 302);
    void ClearScripts();
    std::size_t PendingScriptCount() const;

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests(); // numbering goes on
    // Waits until at least count requests were recorded since the stand-in was made (or last
    // cleared); false on time-out.
    bool WaitForRequestCount(std::size_t count, std::chrono::milliseconds timeout) const;
    // The first recorded request that satisfies the predicate, waiting for it to arrive.
    std::optional<RecordedRequest> WaitForRequest(
        const std::function<bool(const RecordedRequest &)> &predicate, std::chrono::milliseconds timeout) const;

    ServiceModel &Model();
    const ServiceModel &Model() const;
    // The push channel at "/ws/push" on the same port: its script, the frames the client sent, and
    // what the test makes the service send or do.
    PushHub &Push();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace CorStandin
