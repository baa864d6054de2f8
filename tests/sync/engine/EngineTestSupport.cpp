#include "tests/sync/engine/EngineTestSupport.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/connection/Connection.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/hub/ClientAdmin.h"

#include "tests/support/ScriptedSignIn.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace CorTest {

using namespace VizoRuze;
namespace Demo = CorStandin::Demo;

namespace {

// A negative offset gives a time in the past: -3600 is an hour ago.
std::string ServiceTime(int secondsFromNow)
{
    return TimeToString(GetUtcNow() + boost::posix_time::seconds(secondsFromNow)).toUtf8();
}

} // namespace

void RecordingWorkgroup::Start()
{
    ++starts;
    WorkgroupStartable::Start();
}

void RecordingWorkgroup::Stop()
{
    ++stops;
    // Asked through the hub and before the base class stops; if the hub or the engine is already
    // gone, both notes stay false.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance()) {
        if (auto *engine = dynamic_cast<DataSyncClient *>(hub->GetDataSyncClient())) {
            firstGroupRanAtStop = engine->IsFirstGroupStarted();
            secondGroupRanAtStop = engine->IsSecondGroupStarted();
        }
    }
    WorkgroupStartable::Stop();
}

EngineEnvironment::EngineEnvironment(CorStandin::HostedStandinOptions options) : service(std::move(options))
{ }

EngineEnvironment::~EngineEnvironment()
{
    Destroy();
}

void EngineEnvironment::Make(uint32_t clientMode, DataSyncClient::Seams seams)
{
    ClientAdmin::ResetInstanceForTesting();
    engine = DataSyncClient::Create(std::make_shared<NoNotifications>(), workgroup, clientMode, std::move(seams));
}

void EngineEnvironment::Destroy()
{
    // The engine goes first: while it is destroyed it stops the workgroup, whose Stop still finds
    // the engine through the hub.
    engine.reset();
    ClientAdmin::ResetInstanceForTesting();
    DataSyncConfiguration::SetProxyPasswordStore(nullptr);
    DataSyncConfiguration::ResetInstanceForTesting();
}

void EngineEnvironment::SignInAndRegister(const char16_t *clientName)
{
    ScriptedDialog dialog;
    const std::shared_ptr<SAMLConnection> saml = engine->SignIn(TString(clientName), TString(), &dialog,
        [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) { return true; });
    engine->RegisterClient(*saml->GetConnection(), false);
}

void EngineEnvironment::Publish(const std::string &uri, const std::string &definition, const char *clientName)
{
    CorStandin::PublishedDataSource dataSource;
    dataSource.siteUri = Demo::kSiteUri;
    dataSource.uri = uri;
    dataSource.name = uri + " name";
    dataSource.firstPublishedAt = ServiceTime(-3600);
    dataSource.lastPublishedAt = ServiceTime(-3600);
    dataSource.nextRefreshAt = ServiceTime(3600);
    dataSource.databaseClass = "postgres";
    dataSource.definition = definition;
    service.Standin().Model().AddDataSource(dataSource);
    service.Standin().Model().AssignDataSource(Demo::kSiteUri, clientName, uri);
}

} // namespace CorTest
