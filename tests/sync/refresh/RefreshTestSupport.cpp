#include "tests/sync/refresh/RefreshTestSupport.h"

#include "sync/config/DataConnectionID.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/storage/SecureStorage.h"

#include <QCoreApplication>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <thread>

namespace CorTest {

using namespace VizoRuze;
namespace Demo = CorStandin::Demo;

namespace {

// A negative argument gives a time in the past: -3600 is one hour ago in UTC.
std::string ServiceTime(int secondsFromNow)
{
    const Time at = GetUtcNow() + boost::posix_time::seconds(secondsFromNow);
    return TimeToString(at).toUtf8();
}

std::unique_ptr<UserCredentials> Credentials(const std::string &user, const std::string &password)
{
    return UserCredentials::MakeUnique(
        SecureString::MakeFromCopy(TString::fromUtf8(user)), SecureString::MakeFromCopy(TString::fromUtf8(password)));
}

} // namespace

// extra is pasted into the connection element as it stands, so it must consist of complete
// attributes with their quotes, such as filename='gone.csv'.
std::string PlainDefinition(const std::string &connectionClass, const std::string &extra)
{
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource formatted-name='orders' inline='true' version='18.1'>"
           "<connection class='" +
        connectionClass + "' server='127.0.0.1' dbname='sales' username='stored-later' " + extra +
        "><relation name='orders' table='[public].[orders]' type='table' /></connection></datasource>";
}

std::string FederatedDefinition(const std::vector<std::string> &leafNames)
{
    std::string named;
    // The name is also what StoreConnectionCredentials takes to file a login for this connection.
    // It is inserted without escaping, so it must not contain quotes or markup characters.
    for (const std::string &name : leafNames)
        named += "<named-connection caption='" + name + " caption' name='" + name +
            "'><connection class='postgres' server='127.0.0.1' dbname='" + name + "' /></named-connection>";
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource formatted-name='combined' inline='true' "
           "version='18.1'><connection class='federated'><named-connections>" +
        named + "</named-connections><relation name='t' table='[public].[t]' type='table' /></connection></datasource>";
}

RefreshEnvironment::RefreshEnvironment() : m_refreshSignals(std::make_shared<std::vector<std::string>>())
{
    const SAMLConnection::Ptr saml = SignInAndFillPool(u"client");
    proxy = std::make_shared<RemoteAgentProxy>(handler, nullptr);
    proxy->RegisterAgent(saml->GetConnection()->GetClientLoginInformation(), TString(u"UTC"));
    dataSources = std::make_shared<DataSourceHandler>(nullptr, handler, proxy, nullptr);

    m_refreshListener = std::make_unique<QObject>();
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    // Each lambda holds its own share of the list. The listener is the connection's context
    // object, so a signal sent from another thread is queued and recorded only when the listener's
    // thread processes events, which keeps the list to one thread.
    auto recorded = m_refreshSignals;
    QObject::connect(hub.get(), &ClientAdmin::OnDataSourceRefreshStarted, m_refreshListener.get(),
        [recorded](TString uri, Time) { recorded->push_back("started " + uri.toUtf8()); });
    QObject::connect(hub.get(), &ClientAdmin::OnDataSourceRefreshCompleted, m_refreshListener.get(),
        [recorded](TString uri, Time) { recorded->push_back("completed " + uri.toUtf8()); });
    QObject::connect(hub.get(), &ClientAdmin::OnDataSourceRefreshFailed, m_refreshListener.get(),
        [recorded](TString uri, Time, int category) {
            recorded->push_back("failed " + uri.toUtf8() + " " + std::to_string(category));
        });
    QObject::connect(hub.get(), &ClientAdmin::OnScheduledRefreshSkipped, m_refreshListener.get(),
        [recorded](TString uri, Time, ScheduledRefreshSkippedReason reason) {
            recorded->push_back("skipped " + uri.toUtf8() + " " + std::to_string(static_cast<int>(reason)));
        });
}

RefreshEnvironment::~RefreshEnvironment()
{
    // The handler was built on the proxy, so it is released first. The listener goes last, and its
    // destruction disconnects the lambdas from the hub, which is shared and may live on.
    dataSources.reset();
    proxy.reset();
    m_refreshListener.reset();
}

void RefreshEnvironment::Publish(const std::string &uri, const std::string &definition, int dueInSeconds,
    const std::string &databaseClass, const std::string &projectName)
{
    CorStandin::PublishedDataSource dataSource;
    dataSource.siteUri = Demo::kSiteUri;
    dataSource.uri = uri;
    dataSource.name = uri + " name";
    dataSource.projectName = projectName;
    dataSource.firstPublishedAt = ServiceTime(-3600);
    dataSource.lastPublishedAt = ServiceTime(-3600);
    dataSource.nextRefreshAt = ServiceTime(dueInSeconds);
    dataSource.databaseClass = databaseClass;
    dataSource.definition = definition;
    // Adding makes the data source known to the service; assigning it to "client", the name the
    // constructor signs in with, puts it in the list this client downloads.
    Standin().Model().AddDataSource(dataSource);
    Standin().Model().AssignDataSource(Demo::kSiteUri, "client", uri);
}

void RefreshEnvironment::StoreCredentials(const std::string &uri, const std::string &user, const std::string &password)
{
    storage->SaveDataSourceCredentials(TString::fromUtf8(uri), Credentials(user, password));
}

void RefreshEnvironment::StoreConnectionCredentials(
    const std::string &uri, const std::string &connectionName, const std::string &user, const std::string &password)
{
    storage->SaveDataConnectionCredentials(TString::fromUtf8(uri),
        DataConnectionID(TString::fromUtf8(connectionName), TString()), Credentials(user, password));
}

std::vector<std::string> RefreshEnvironment::TakeRefreshSignals()
{
    // Signals still queued for this thread are delivered first, then the swap hands over the list
    // and leaves an empty one.
    QCoreApplication::processEvents();
    std::vector<std::string> taken;
    taken.swap(*m_refreshSignals);
    return taken;
}

bool RefreshEnvironment::WaitForSignal(const std::string &signal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        // Signals are looked at but not removed, so one recorded before the call counts too. A
        // test that expects the same signal twice has to empty the list in between.
        for (const std::string &seen : *m_refreshSignals) {
            if (seen == signal)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace CorTest
