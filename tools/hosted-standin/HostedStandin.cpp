/*
 * Runs a small HTTP and HTTPS server on the loopback address and keeps a record of the requests it
 * gets. Start builds a runtime of TLS context, listener and threads; accepted sockets go to
 * ServeConnection, which calls back through ExchangeHost to number, record, answer and observe. An
 * answer comes from the route table first and from the service model otherwise. One mutex orders
 * Start and Stop, another guards the records that server threads add and test threads read or wait
 * for. Model, routes, records and certificate authorities outlive a Stop, so a later Start goes on
 * with them.
 */
#include "tools/hosted-standin/HostedStandin.h"

#include "tools/hosted-standin/HttpSession.h"
#include "tools/hosted-standin/RouteTable.h"
#include "tools/hosted-standin/TestCertificateAuthority.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace CorStandin {
namespace {

namespace net = boost::asio;

constexpr char kLoopbackAddress[] = "127.0.0.1";

std::string UrlOf(const char *scheme, unsigned short port, std::string_view path)
{
    return std::string(scheme) + "://" + kLoopbackAddress + ":" + std::to_string(port) + std::string(path);
}

} // namespace

// The listener, its TLS context and its thread exist while the stand-in runs; the rest lives as
// long as the stand-in.
class HostedStandin::Impl : public ExchangeHost
{
public:
    // The intermediate is issued by the root, so the root member must be declared, and thus built,
    // before it. The untrusted authority stands apart from both.
    Impl()
        : m_rootAuthority("CorSyncClient Hosted Stand-in Test CA")
        , m_intermediateAuthority(m_rootAuthority.CreateIntermediate("CorSyncClient Hosted Stand-in Intermediate CA"))
        , m_untrustedAuthority("CorSyncClient Hosted Stand-in Untrusted CA")
    { }

    ~Impl() override { Stop(); }

    // The new runtime stays in a local until the listener works and the threads run. A bad
    // certificate setting or a taken port therefore throws with m_runtime still empty, and Start
    // can be called again.
    unsigned short Start(const HostedStandinOptions &options)
    {
        std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
        if (m_runtime)
            throw std::logic_error("the hosted stand-in is already running");
        if (!options.tls && !options.plainHttp)
            throw std::invalid_argument("the hosted stand-in needs TLS or plain HTTP");
        m_options = options;
        auto runtime = std::make_unique<Runtime>();
        ConfigureTls(runtime->tls, options);

        // One error code runs through the four steps: the first failure skips the rest and is the
        // one reported.
        boost::system::error_code error;
        const net::ip::tcp::endpoint endpoint(net::ip::make_address(kLoopbackAddress), options.port);
        runtime->acceptor.open(endpoint.protocol(), error);
        if (!error)
            runtime->acceptor.set_option(net::socket_base::reuse_address(true), error);
        if (!error)
            runtime->acceptor.bind(endpoint, error);
        if (!error)
            runtime->acceptor.listen(net::socket_base::max_listen_connections, error);
        if (error)
            throw std::runtime_error(
                "the hosted stand-in cannot listen on port " + std::to_string(options.port) + ": " + error.message());
        // Read back from the socket, because with options.port 0 the system picks the number only
        // at bind.
        m_port = runtime->acceptor.local_endpoint().port();

        if (options.seedDemoData && !m_seeded) {
            m_model.SeedDemoData();
            m_seeded = true;
        }
        // With both protocols enabled the model is given the https form. The host is "localhost",
        // which is among the default DNS names of the server certificate.
        m_model.SetServerPod(std::string(options.tls ? "https" : "http") + "://localhost:" + std::to_string(m_port));

        // The first accept is queued before any thread runs the context; clients that connect in
        // between wait in the listen backlog.
        Accept(*runtime);
        // The threads hold a plain pointer because the unique_ptr is moved into m_runtime below;
        // the Runtime object itself keeps its address.
        Runtime *running = runtime.get();
        // A setting of 0 still starts one thread.
        for (unsigned index = 0; index < std::max(1u, options.serverThreads); ++index)
            runtime->threads.emplace_back([running] { RunLoop(running->context); });
        m_runtime = std::move(runtime);
        m_running = true;
        return m_port;
    }

    // Does nothing when not running, so the destructor may call it after an explicit Stop. The
    // threads must be joined before the runtime is destroyed, since their handlers use its
    // context, acceptor and TLS settings.
    void Stop()
    {
        std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
        if (!m_runtime)
            return;
        m_running = false;
        // Handlers still queued are dropped, but one already running is waited for by the join, so
        // a blocking reply function delays Stop by as long as it blocks.
        m_runtime->context.stop();
        for (std::thread &thread : m_runtime->threads)
            thread.join();
        // Destroying the io_context destroys the pending operations and with them every
        // connection, a silent one included.
        m_runtime.reset();
    }

    // Without the lifecycle lock: a reply function may ask for the URL while Stop waits for it.
    bool IsRunning() const { return m_running; }
    // 0 before the first successful Start; after Stop it still gives the last port used.
    unsigned short Port() const { return m_port; }

    std::uint64_t NextConnectionId() override
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        return ++m_lastConnectionId;
    }

    // The number is given under the same lock as the append, so the list is in sequence order even
    // with several server threads. Waiters wake only after the request is in the list.
    std::shared_ptr<const RecordedRequest> Record(RecordedRequest request) override
    {
        auto kept = std::make_shared<RecordedRequest>(std::move(request));
        std::lock_guard<std::mutex> lock(m_recordMutex);
        kept->sequence = ++m_lastSequence;
        m_requests.push_back(kept);
        m_recorded.notify_all();
        return kept;
    }

    // A scripted reply replaces the model's answer altogether: the model does not see that request
    // and is not changed by it.
    ScriptedReply Answer(const RecordedRequest &request) override
    {
        if (auto scripted = m_routes.TakeReply(request))
            return std::move(*scripted);
        return AnswerFromModel(request, m_model);
    }

    void Observe(const RecordedRequest &request, unsigned status) override
    {
        if (m_options.observer)
            m_options.observer(request, status);
    }

    std::size_t MaxBodyBytes() const override { return m_options.maxBodyBytes; }
    bool AcceptsTls() const override { return m_options.tls; }
    bool AcceptsPlainHttp() const override { return m_options.plainHttp; }
    PushHub &Push() override { return m_push; }

    // Copies the requests themselves, so the result stays as it is when more arrive or the records
    // are cleared.
    std::vector<RecordedRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        std::vector<RecordedRequest> requests;
        requests.reserve(m_requests.size());
        for (const auto &request : m_requests)
            requests.push_back(*request);
        return requests;
    }

    // Only the list lets go of the requests; a connection still answering one keeps it alive
    // through its own pointer.
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        m_requests.clear();
    }

    // The predicate runs with the record lock held, so it must not call back into Requests,
    // ClearRequests or the waiting functions, which take the same lock.
    std::optional<RecordedRequest> WaitForRequest(
        const std::function<bool(const RecordedRequest &)> &predicate, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(m_recordMutex);
        std::optional<RecordedRequest> found;
        // The condition is tested before the first wait, so a request recorded earlier is returned
        // at once. Each wake-up scans from the oldest again, and on time-out found stays empty.
        m_recorded.wait_for(lock, timeout, [&] {
            for (const auto &request : m_requests) {
                if (predicate(*request)) {
                    found = *request;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    bool WaitForRequestCount(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(m_recordMutex);
        return m_recorded.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
    }

    RouteTable &Routes() { return m_routes; }
    ServiceModel &Model() { return m_model; }
    const TestCertificateAuthority &RootAuthority() const { return m_rootAuthority; }
    const TestCertificateAuthority &IntermediateAuthority() const { return m_intermediateAuthority; }
    const TestCertificateAuthority &UntrustedAuthority() const { return m_untrustedAuthority; }

private:
    // Declared in this order so that the acceptor goes before the io_context and the io_context
    // (with every connection) before the TLS context the connections use.
    struct Runtime
    {
        net::ssl::context tls{net::ssl::context::tls_server};
        net::io_context context;
        // Keeps run() from returning while no operation is pending, so the threads end only when
        // Stop stops the context.
        net::executor_work_guard<net::io_context::executor_type> work{context.get_executor()};
        net::ip::tcp::acceptor acceptor{context};
        std::vector<std::thread> threads;
    };

    // An exception leaves run() without stopping the context, so run() can simply be called again.
    // After Stop it returns normally and ends the loop.
    static void RunLoop(net::io_context &context)
    {
        // A handler that throws must not end the stand-in for the tests that follow.
        while (true) {
            try {
                context.run();
                return;
            } catch (const std::exception &failure) {
                std::cerr << "hosted stand-in: " << failure.what() << '\n';
            }
        }
    }

    void ConfigureTls(net::ssl::context &tls, const HostedStandinOptions &options)
    {
        // Both intermediate variants sign the leaf alike; they differ only in whether the
        // intermediate is appended to the chain below.
        const bool viaIntermediate = options.chain != ServerChain::SignedByRoot;
        const TestCertificateAuthority &issuer = viaIntermediate ? m_intermediateAuthority : m_rootAuthority;
        const IssuedCertificate server =
            issuer.IssueServerCertificate(options.serverDnsNames, options.serverIpAddresses);
        // The leaf must come first in the PEM text, followed by its issuer, as the TLS library
        // expects of a chain.
        std::string chain = server.certificatePem;
        if (options.chain == ServerChain::IntermediateSent)
            chain += m_intermediateAuthority.CertificatePem();
        // With these versions switched off, clients need TLS 1.2 or later.
        tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
            net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
        tls.use_certificate_chain(net::buffer(chain));
        tls.use_private_key(net::buffer(server.privateKeyPem), net::ssl::context::pem);
    }

    // Keeps one accept pending and queues the next from its handler. The runtime reference stays
    // valid because the handler lives in that runtime's own context.
    void Accept(Runtime &runtime)
    {
        // Each connection on a strand of its own: its stream, timer and handlers never run on two
        // server threads at once.
        runtime.acceptor.async_accept(net::make_strand(runtime.context),
            [this, &runtime](boost::system::error_code error, net::ip::tcp::socket socket) {
                // An aborted accept or a closed listener ends the chain; other errors cost just
                // that one connection, and accepting goes on.
                if (error == net::error::operation_aborted || !runtime.acceptor.is_open())
                    return;
                if (!error)
                    ServeConnection(std::move(socket), runtime.tls, *this);
                Accept(runtime);
            });
    }

    TestCertificateAuthority m_rootAuthority;
    TestCertificateAuthority m_intermediateAuthority;
    TestCertificateAuthority m_untrustedAuthority;
    ServiceModel m_model;
    // Bound to the model, so it must be declared after it: built later and destroyed earlier.
    PushHub m_push{m_model};
    RouteTable m_routes;
    bool m_seeded = false;
    HostedStandinOptions m_options; // written only by Start, while no server thread runs

    // Kept apart from the record lock because Stop holds it while joining: server threads can
    // still record their last requests and finish.
    mutable std::mutex m_lifecycleMutex;
    std::unique_ptr<Runtime> m_runtime;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned short> m_port{0};

    // Guards the request list and both counters below. It is mutable, like the condition variable,
    // so that const readers can lock and wait.
    mutable std::mutex m_recordMutex;
    mutable std::condition_variable m_recorded;
    // Shared with the connection that answers the request, so that its body is never copied.
    std::vector<std::shared_ptr<const RecordedRequest>> m_requests;
    std::uint64_t m_lastSequence = 0;
    std::uint64_t m_lastConnectionId = 0;
};

HostedStandin::HostedStandin() : m_impl(std::make_unique<Impl>())
{ }

// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
HostedStandin::~HostedStandin() = default;

unsigned short HostedStandin::Start(const HostedStandinOptions &options)
{
    return m_impl->Start(options);
}

void HostedStandin::Stop()
{
    m_impl->Stop();
}

bool HostedStandin::IsRunning() const
{
    return m_impl->IsRunning();
}

unsigned short HostedStandin::Port() const
{
    return m_impl->Port();
}

std::string HostedStandin::HttpsUrl(std::string_view path) const
{
    return UrlOf("https", Port(), path);
}

std::string HostedStandin::HttpUrl(std::string_view path) const
{
    return UrlOf("http", Port(), path);
}

const std::string &HostedStandin::CaCertificatePem() const
{
    return m_impl->RootAuthority().CertificatePem();
}

const std::string &HostedStandin::IntermediateCertificatePem() const
{
    return m_impl->IntermediateAuthority().CertificatePem();
}

const std::string &HostedStandin::UntrustedCaCertificatePem() const
{
    return m_impl->UntrustedAuthority().CertificatePem();
}

void HostedStandin::WriteCaCertificateFile(const std::string &path) const
{
    m_impl->RootAuthority().WriteCertificateFile(path);
}

void HostedStandin::Script(std::string_view method, std::string_view pathPattern, ScriptedReply reply)
{
    m_impl->Routes().Enqueue(method, pathPattern, std::move(reply));
}

void HostedStandin::ScriptHandler(std::string_view method, std::string_view pathPattern, ReplyFunction handler)
{
    m_impl->Routes().SetHandler(method, pathPattern, std::move(handler));
}

void HostedStandin::ScriptDefault(std::string_view method, std::string_view pathPattern, ScriptedReply reply)
{
    m_impl->Routes().SetDefault(method, pathPattern, std::move(reply));
}

// The path serves as both the pattern to match and the redirect target, so a client that follows
// it asks for the same path again. As a default it is not used up.
void HostedStandin::ScriptRedirectLoop(std::string_view method, std::string_view path, unsigned status)
{
    m_impl->Routes().SetDefault(method, path, ScriptedReply::Redirect(std::string(path), status));
}

void HostedStandin::ClearScripts()
{
    m_impl->Routes().Clear();
}

std::size_t HostedStandin::PendingScriptCount() const
{
    return m_impl->Routes().PendingCount();
}

std::vector<RecordedRequest> HostedStandin::Requests() const
{
    return m_impl->Requests();
}

std::size_t HostedStandin::RequestCount() const
{
    return m_impl->Requests().size();
}

void HostedStandin::ClearRequests()
{
    m_impl->ClearRequests();
}

bool HostedStandin::WaitForRequestCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    return m_impl->WaitForRequestCount(count, timeout);
}

std::optional<RecordedRequest> HostedStandin::WaitForRequest(
    const std::function<bool(const RecordedRequest &)> &predicate, std::chrono::milliseconds timeout) const
{
    return m_impl->WaitForRequest(predicate, timeout);
}

PushHub &HostedStandin::Push()
{
    return m_impl->Push();
}

ServiceModel &HostedStandin::Model()
{
    return m_impl->Model();
}

const ServiceModel &HostedStandin::Model() const
{
    return m_impl->Model();
}

} // namespace CorStandin
