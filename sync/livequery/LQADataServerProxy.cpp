/*
 * Carries each live-query request from the worker to the in-process data server and the answer
 * back to the dispatcher. ProcessRequest picks a handler by the action's name; each handler wraps
 * its work in RunWithRemoteQueryNotifications, takes the data-server task, calls
 * DispatchToDataServer and sends the answer. Creating a session also obtains a definition and
 * stores it by session id, and deleting the session removes it. That map has no lock of its own
 * and relies on the requests running one after another. InitializeWorkerThread has to come before
 * the first request, on the same thread.
 */
#include "sync/livequery/LQADataServerProxy.h"

#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"
#include "sync/core/Time.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/livequery/DataServerDefaultContext.h"
#include "sync/livequery/IDataServer.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestDispatcher.h"
#include "sync/livequery/LiveQueryAttributes.h"
#include "sync/livequery/RequestCapture.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/FederatedConnectionValidator.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <QDebug>
#include <QMetaObject>

#include <mutex>

namespace VizoRuze {
namespace {

const TString kSourceFile(u"modules/hosted/datasync/main/LQADataServerProxy");
const TString kCreate(u"create.xml");
const TString kResults(u"results.dat");
const TString kDelete(u"delete.xml");
const TString kResultElement(u"result");
// The pool's protocols, and how long an idle one is kept (seconds).
constexpr unsigned kPoolSize = 1000;
constexpr unsigned kPoolTimeToLiveSeconds = 1800;

struct ProcessState
{
    std::mutex mutex;
    RefCntPtr<ProcessContext> context;
};

ProcessState &SharedProcess()
{
    static ProcessState state;
    return state;
}

void LogDetail(const TString &text)
{
    Logger::LogDetail(LogDetail::Detail, text);
}

// Being noreturn, it lets a caller use a pointer right after the check that ends here, as
// QueryResult does with its result.
[[noreturn]] void RaiseLogic(const char16_t *expression)
{
    ThrowLogicException(kSourceFile, 0, TString(expression));
}

// Posts to the hub's own thread, so the worker does not wait for the receiver. Qt finds the method
// by its name and argument types at run time: a misspelt name still compiles, and the types must
// be known to its meta-type system for a queued call. Without a hub nothing is sent.
void EmitRemoteQuery(const char *signal, const TString &dataSourceName)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), signal, Qt::QueuedConnection, Q_ARG(TString, dataSourceName),
            Q_ARG(VizoRuze::Time, GetUtcNow()));
}

// Separate from EmitRemoteQuery because the failure method takes a third argument, an int, and Qt
// matches the whole argument list.
void EmitRemoteQueryFailed(const TString &dataSourceName)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), "OnDataSourceRemoteQueryFailed", Qt::QueuedConnection,
            Q_ARG(TString, dataSourceName), Q_ARG(VizoRuze::Time, GetUtcNow()), Q_ARG(int, 0));
}

// Holds client task 5 while the data server works.
class DataServerTask
{
public:
    // Scope decides how long the task is held. The handlers create it inside their work, so it is
    // released before the completed or failed notification goes out, also when an exception
    // unwinds.
    DataServerTask() : m_lock(ClientTask::DataServer) { }

private:
    ClientAdmin::Lock m_lock;
};

} // namespace

LQADataServerProxy::LQADataServerProxy(
    std::shared_ptr<LQARequestDispatcher> dispatcher, std::shared_ptr<DataSourceHandler> dataSourceHandler)
    : m_dispatcher(std::move(dispatcher)), m_dataSourceHandler(std::move(dataSourceHandler))
{
    RefCntPtr<ProtocolPool> pool =
        ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), kPoolSize, kPoolTimeToLiveSeconds);
    DataServerDefaultContext::Initialize(std::move(pool), QueryCacheService::MakeNew(16, 256, true));
    // Declared before the lock, so a process context left by an earlier proxy is destroyed after
    // the unlock.
    RefCntPtr<ProcessContext> previous;
    ProcessState &process = SharedProcess();
    std::lock_guard<std::mutex> lock(process.mutex);
    previous = std::exchange(process.context, RefCntPtr<ProcessContext>(new ProcessContext()));
}

LQADataServerProxy::~LQADataServerProxy() = default;

// Gives the calling thread a fresh thread context with a process context of its own. The thread
// context is set first because the next statement changes it through GetMutable, as
// TryGetDefinition does later on its failure paths.
void LQADataServerProxy::InitializeWorkerThread()
{
    ValidatingConnector::sValidationMethods.Register(
        TString(FederatedConstants::valueClassAttr), &FederatedConnectionValidator::ValidateConnectionImpl);
    ThreadContext::Set(RefCntPtr<ThreadContext>(new ThreadContext()));
    ThreadContext::GetMutable().SetProcessContext(RefCntPtr<ProcessContext>(new ProcessContext()));
}

void LQADataServerProxy::ProcessRequest(
    const std::shared_ptr<LQARequest> &request, TString &response, TString &resultId)
{
    response.clear();
    resultId.clear();
    if (!request)
        return;
    LogDetail(TFormatString(TString(u"Processing request with ID: %1")).arg(QuotedForLog(request->GetId())));
    // A reference, not a copy: what the handlers and the data server change here stays in the
    // request.
    AttributeMap &attributes = request->GetAttributes();
    // The data source id wins and the database name is the fallback: with no id and the name
    // "Sales", the definition, the notifications and the logs all use "Sales". Indexing also adds
    // a missing key with an empty value, which the data server then sees.
    TString dataSourceName = attributes[LiveQueryAttributes::kDataSourceId];
    if (dataSourceName.isEmpty())
        dataSourceName = attributes[LiveQueryAttributes::kDatabaseName];
    const TString &action = request->GetDispatchAction();
    qDebug().noquote() << "LQS: " + action.toQString() + " datasource: " + dataSourceName.toQString();
    if (action == kCreate)
        CreateSession(*request, dataSourceName, attributes, response);
    else if (action == kResults)
        QueryResult(*request, dataSourceName, attributes, response, resultId);
    else if (action == kDelete)
        DeleteSession(*request, dataSourceName, attributes, response);
    else
        ProcessOtherRequest(*request, dataSourceName, attributes, response);
    // Logged after the handler, so a create or delete just done is already counted.
    LogDetail(TFormatString(TString(u"There are %1 open CDS files"))
                  .arg(TString::number(static_cast<unsigned long long>(m_definitionsBySession.size()))));
}

void LQADataServerProxy::Shutdown()
{
    // A plain flag without a lock: it relies on Shutdown running on the worker's thread, like the
    // requests.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The definitions are cleared last, so their files are still there while the protocols close
    // and the server gets its OnShutdown call.
    DataServerDefaultContext::Release();
    IDataServer::ShutdownInstance();
    // The sessions are gone with the server: their definitions, and the files, go too.
    m_definitionsBySession.clear();
}

// Brackets the work with a started notification and exactly one attempt at a completed or failed
// one. Exceptions from the work are logged and end here, so ProcessRequest returns normally after
// a failed query, and the response keeps whatever the work had assigned before it threw.
void LQADataServerProxy::RunWithRemoteQueryNotifications(const TString &dataSourceName, const Work &work)
{
    EmitRemoteQuery("OnDataSourceRemoteQueryStarted", dataSourceName);
    try {
        work();
        // Inside the try block, so it is reached only when the work did not throw; the return then
        // skips the failure notification below.
        EmitRemoteQuery("OnDataSourceRemoteQueryCompleted", dataSourceName);
        return;
    } catch (const CorvaneException &exception) {
        Logger::LogError(TFormatString(TString(u"Remote query of data source %1 failed: %2"))
                             .arg(QuotedForLog(dataSourceName))
                             .arg(exception.GetConcatenatedMessages()));
    } catch (const std::exception &exception) {
        Logger::LogError(TFormatString(TString(u"Remote query of data source %1 failed: %2"))
                             .arg(QuotedForLog(dataSourceName))
                             .arg(TString::fromUtf8(exception.what())));
    } catch (...) {
        Logger::LogError(TFormatString(TString(u"Remote query of data source %1 failed: unknown error"))
                             .arg(QuotedForLog(dataSourceName)));
    }
    EmitRemoteQueryFailed(dataSourceName);
}

TString LQADataServerProxy::DispatchToDataServer(const TString &action, AttributeMap &attributes)
{
    // Cancel and progress state is set up again before each dispatch, on the thread that runs it,
    // so a request does not start with what the previous one left there.
    CancelMgr::SetCancelEvent(RefCntPtr<TCancelEvent>());
    CancelMgr::InitThread();
    ProgressMgr::InitThread(RefCntPtr<IProgressFactory>(new NullProgressFactory()));
    // The local pointer keeps the server alive through Dispatch even if ShutdownInstance runs
    // meanwhile. Dispatch itself runs outside the lock of the installed server.
    const std::shared_ptr<IDataServer> server = IDataServer::GetInstance();
    if (!server)
        RaiseLogic(u"DataServer::GetInstance() != nullptr");
    return server->Dispatch(action, attributes);
}

bool LQADataServerProxy::TryGetDefinition(
    const TString &dataSourceName, AttributeMap &attributes, std::shared_ptr<DataSourceDefinition> &definition)
{
    TString path;
    try {
        // Only waits for a refresh that holds the task: the work item takes it afresh, and the lock
        // is not recursive.
        {
            DataServerTask wait;
        }
        // May throw, in which case the path is still empty and the HTTP message below shows no
        // file name.
        definition = m_dispatcher->GetDataSourceDefinition(dataSourceName);
        // Turns a null answer into the common failure path; this exception ends in the catch-all
        // below. The base dispatcher's answer is null, so a proxy on top of it takes this path.
        if (!definition)
            throw CorvaneException(TString(u"no definition"));
        if (const std::shared_ptr<AutoTempFile> file = definition->GetDefinitionFile())
            path = file->GetPath().String();
        qDebug().noquote() << "dsUri: " + dataSourceName.toQString() + "  cds: " + path.toQString();
        // Overwrites the value that LQARequest cleared while parsing. It stays empty when the
        // definition has no file.
        attributes[LiveQueryAttributes::kDataSource] = path;
        const std::shared_ptr<RequestCapture> capture = m_dispatcher->GetRequestCapture();
        // Capture is optional and needs a file to read. An exception while reading or capturing
        // fails the whole definition, as it is still inside the try block.
        if (capture && !path.isEmpty()) {
            const std::vector<uint8_t> content = definition->ReadFileContent();
            capture->CaptureDefinition(dataSourceName, std::vector<char>(content.begin(), content.end()));
        }
        return true;
    } catch (const HTTPException &exception) {
        // Clears the thread's session context, so that a failed attempt leaves none behind for the
        // next request on this worker.
        ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>());
        Logger::LogError(TFormatString(TString(u"LQAMonitor::Monitor(): failed to get CDS: %1. Error: %2. result: %3"))
                             .arg(path)
                             .arg(TString::number(static_cast<long long>(exception.GetStatus())))
                             .arg(exception.GetResult()));
    } catch (...) {
        ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>());
        Logger::LogError(TString(u"LQAMonitor::Monitor(): failed to get CDS: unknown error"));
    }
    // A failure after the definition was obtained, such as one in the capture, must not hand it
    // out along with false.
    definition.reset();
    return false;
}

void LQADataServerProxy::CreateSession(
    const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response)
{
    LogDetail(TString(u"Request is type Create Session"));
    std::shared_ptr<DataSourceDefinition> definition;
    // A request that names no data source skips the lookup and goes straight to the data server.
    // The definition then stays null and no entry is stored for its session.
    if (!dataSourceName.isEmpty() && !TryGetDefinition(dataSourceName, attributes, definition))
        return;
    RunWithRemoteQueryNotifications(dataSourceName, [&] {
        DataServerTask task;
        response = DispatchToDataServer(request.GetDispatchAction(), attributes);
        if (definition) {
            DOM answer;
            answer.SetFromXMLString(response);
            const DOMElement *result = answer.GetRoot().GetElement(kResultElement, 1000);
            // No result element and an empty session id are treated alike: nothing is stored and
            // the answer is logged, but it is still sent below.
            const TString sessionId = result ? result->GetAttribute(LiveQueryAttributes::kSessionId) : TString();
            if (!sessionId.isEmpty()) {
                Logger::LogInfo(TFormatString(TString(u"Storing CDS file for session %1")).arg(sessionId));
                // This reference keeps the definition alive beyond the call; without it the local
                // one would be the last held here. An entry under the same session id is replaced.
                m_definitionsBySession[sessionId] = definition;
            } else {
                Logger::LogError(TFormatString(TString(u"Failed to create a sesssion for datasource %1: %2"))
                                     .arg(QuotedForLog(dataSourceName))
                                     .arg(QuotedForLog(response)));
            }
        }
        m_dispatcher->SendDispatchResponse(request.GetId(), response);
    });
}

void LQADataServerProxy::DeleteSession(
    const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response)
{
    LogDetail(TString(u"Request is type Delete Session"));
    // Copied before the dispatch, because the data server may change the attributes and the erase
    // below needs the id that was asked for.
    const TString sessionId = attributes[LiveQueryAttributes::kSessionId];
    RunWithRemoteQueryNotifications(dataSourceName, [&] {
        DataServerTask task;
        response = DispatchToDataServer(request.GetDispatchAction(), attributes);
        // The file goes before the service hears that the session is gone, so it never outlives it.
        Logger::LogInfo(TFormatString(TString(u"Deleting CDS file entry for session %1")).arg(QuotedForLog(sessionId)));
        // Finding nothing is only a warning, since it has an ordinary cause: a session created
        // without a data source name never got an entry. The answer is sent either way.
        if (m_definitionsBySession.erase(sessionId) == 0) {
            Logger::LogWarning(
                TFormatString(TString(u"Couldn't find CDS file entry to remove for data server session %1"))
                    .arg(QuotedForLog(sessionId)));
        }
        LogDetail(TString(u"Other request has dispatch response, sending with push client"));
        m_dispatcher->SendDispatchResponse(request.GetId(), response);
        LogDetail(TString(u"Other request response sent"));
    });
}

void LQADataServerProxy::QueryResult(const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes,
    TString &response, TString &resultId)
{
    LogDetail(TString(u"Request is type Query Result"));
    // A frame without a usable size gives 0: the data server's default limit.
    attributes[TString(XMLTokens::attrSize)] = TString::number(static_cast<unsigned long long>(request.GetFrameSize()));
    RunWithRemoteQueryNotifications(dataSourceName, [&] {
        DataServerTask task;
        // The dispatch comes first because it may change the attributes; the id and session below
        // are read from what it leaves.
        response = DispatchToDataServer(request.GetDispatchAction(), attributes);
        std::shared_ptr<const std::vector<char>> result;
        const auto id = attributes.find(TString(XMLTokens::attrId));
        const auto session = attributes.find(TString(LiveQueryAttributes::kSessionId));
        if (id != attributes.end() && !id->second.isEmpty()) {
            // Set before the block is fetched, so the caller gets the id even when no block is
            // found. With id "7" and session "s1" the lookup is for "7" of "s1"; without an id no
            // lookup is made.
            resultId = id->second;
            // A block is its session's: without the session there is none to send.
            const std::shared_ptr<IDataServer> server = IDataServer::GetInstance();
            if (server && session != attributes.end())
                result = server->GetQueryResult(session->second, resultId);
        }
        if (!result) {
            // The service waits for an answer to every request: the data server's answer (its
            // exception document, as a rule) goes back as a dispatch response, and the request
            // still counts as failed.
            m_dispatcher->SendDispatchResponse(request.GetId(), response);
            RaiseLogic(u"queryResult != nullptr");
        }
        // The local shared pointer keeps the bytes alive for the length of this call, whatever the
        // server does with its stored copy.
        m_dispatcher->SendQueryResultData(request.GetId(), response, *result);
    });
}

// Takes every action other than the three names ProcessRequest tests for. The answer is passed on
// unread, and the stored definitions are not touched.
void LQADataServerProxy::ProcessOtherRequest(
    const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response)
{
    LogDetail(TFormatString(TString(u"Request is type Other: %1")).arg(QuotedForLog(request.GetDispatchAction())));
    RunWithRemoteQueryNotifications(dataSourceName, [&] {
        DataServerTask task;
        response = DispatchToDataServer(request.GetDispatchAction(), attributes);
        LogDetail(TString(u"Other request has dispatch response, sending with push client"));
        m_dispatcher->SendDispatchResponse(request.GetId(), response);
        LogDetail(TString(u"Other request response sent"));
    });
}

} // namespace VizoRuze
