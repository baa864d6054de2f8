#pragma once

#include "sync/refresh/DataSourceHandler.h"

#include "tests/sync/refresh/ScriptedExtractAction.h"
#include "tests/sync/signin/SignInTestSupport.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// A definition document of one connection of the class (a database class needs credentials).
std::string PlainDefinition(const std::string &connectionClass = "postgres", const std::string &extra = {});
// A federated definition over database connections of these names.
std::string FederatedDefinition(const std::vector<std::string> &leafNames);

// A registered client "client" signed in to the stand-in with a filled pool, its data source
// handler over the stand-in, the scripted extract action installed, and the hub's refresh signals
// recorded as "started uri", "completed uri", "failed uri category", "skipped uri reason".
class RefreshEnvironment : public HandlerEnvironment
{
public:
    RefreshEnvironment();
    ~RefreshEnvironment();

    // Publishes a data source in the client's site and assigns it to the client; the next refresh
    // time is that many seconds from now (negative: overdue).
    void Publish(const std::string &uri, const std::string &definition, int dueInSeconds = -60,
        const std::string &databaseClass = "postgres", const std::string &projectName = "Default");
    // Stores the data source's own database credentials.
    void StoreCredentials(const std::string &uri, const std::string &user, const std::string &password);
    void StoreConnectionCredentials(const std::string &uri, const std::string &connectionName, const std::string &user,
        const std::string &password);

    // The recorded signals since the last call (queued ones are delivered first).
    std::vector<std::string> TakeRefreshSignals();
    // Delivers queued signals until one equal to the text has arrived (bounded in time).
    bool WaitForSignal(const std::string &signal);

    std::shared_ptr<VizoRuze::RemoteAgentProxy> proxy;
    std::shared_ptr<VizoRuze::DataSourceHandler> dataSources;
    ScriptedExtractAction extract;

private:
    std::unique_ptr<QObject> m_refreshListener;
    std::shared_ptr<std::vector<std::string>> m_refreshSignals;
};

} // namespace CorTest
