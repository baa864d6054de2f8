#pragma once

#include "sync/livequery/ILQADataServerProxy.h"

#include "platform/corsys/TString.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace VizoRuze {

class DataSourceDefinition;
class DataSourceHandler;
class LQARequestDispatcher;

// Runs the live queries against the in-process data server and answers them through the
// dispatcher (the push client). The definition of each open data-server session, with its
// temporary file, is kept for as long as the session lives: from the "create.xml" answer that names
// it to its "delete.xml", or to Shutdown or the proxy's end. Every data-server step holds client
// task 5, so a live query never runs with a refresh's connection validators.
class LQADataServerProxy : public ILQADataServerProxy
{
public:
    // Makes the data server's default session context: a protocol pool (1000 protocols, idle ones
    // kept half an hour) and a query cache.
    LQADataServerProxy(
        std::shared_ptr<LQARequestDispatcher> dispatcher, std::shared_ptr<DataSourceHandler> dataSourceHandler);
    ~LQADataServerProxy() override;

    void InitializeWorkerThread() override;
    void ProcessRequest(const std::shared_ptr<LQARequest> &request, TString &response, TString &resultId) override;
    // Releases the default context, shuts the data server down and drops the sessions'
    // definitions; only the first call does anything.
    void Shutdown() override;

    std::size_t GetOpenDefinitionCount() const { return m_definitionsBySession.size(); }

private:
    using AttributeMap = std::unordered_map<TString, TString>;
    using Work = std::function<void()>;

    void CreateSession(
        const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response);
    void DeleteSession(
        const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response);
    void QueryResult(const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes,
        TString &response, TString &resultId);
    void ProcessOtherRequest(
        const LQARequest &request, const TString &dataSourceName, AttributeMap &attributes, TString &response);
    void RunWithRemoteQueryNotifications(const TString &dataSourceName, const Work &work);
    TString DispatchToDataServer(const TString &action, AttributeMap &attributes);
    // Obtains the definition for a new session and points "datasource" at its file; false, with the
    // failure logged, when it cannot be had.
    bool TryGetDefinition(
        const TString &dataSourceName, AttributeMap &attributes, std::shared_ptr<DataSourceDefinition> &definition);

    std::shared_ptr<LQARequestDispatcher> m_dispatcher;
    std::shared_ptr<DataSourceHandler> m_dataSourceHandler;
    std::unordered_map<TString, std::shared_ptr<DataSourceDefinition>> m_definitionsBySession;
    bool m_shutDown = false;
};

} // namespace VizoRuze
