#include "tests/tray/signin/TraySignInSupport.h"

#include "platform/corcore/TSystem.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"

#include <boost/json.hpp>

namespace CorTest {

using namespace VizoRuze;

SignInEnvironment::SignInEnvironment(uint32_t clientMode, bool dialogs)
{
    engine.Make(clientMode);
    MakeLogin(dialogs);
}

void SignInEnvironment::MakeLogin(bool dialogs)
{
    // The old controller goes before the new one is built, so two never share the engine and the
    // application.
    login.reset();
    DataSyncLogin::Application hooks;
    hooks.object = &application;
    hooks.engine = [this]() -> IDataSyncClient * { return engine.engine.get(); };
    hooks.setUiState = [this](int state) { application.uiStates.push_back(state); };
    hooks.quit = [this] { ++application.quits; };
    if (dialogs)
        login = std::make_unique<DataSyncLogin>(hooks);
    else
        login = std::make_unique<DataSyncLogin>(hooks, std::make_unique<ScriptedWindows>(windows));
}

SignInEnvironment::~SignInEnvironment()
{
    // The hooks point into this object, so the controller goes while the engine and the
    // application still exist.
    login.reset();
}

void SignInEnvironment::AddSoloUser()
{
    auto &model = engine.service.Standin().Model();
    model.AddSite({kSoloSite, kSoloSiteName, true});
    model.AddUser({kSoloUser, kSoloPassword, kSoloUser, {kSoloSite}, false});
}

std::string SignInEnvironment::ComputerName() const
{
    return TSystem::ComputerName().toUtf8();
}

void SignInEnvironment::TakeClientNames(const std::string &siteUri, int count)
{
    auto &model = engine.service.Standin().Model();
    for (int index = 0; index < count; ++index) {
        // Index 0 is the bare name: a count of 3 takes NAME, NAME_1 and NAME_2, which leaves
        // NAME_3 as the first free one.
        const std::string name = index == 0 ? ComputerName() : ComputerName() + "_" + std::to_string(index);
        model.RegisterAgent({siteUri, name, "UTC", "another-computer", "someone.else@example.com"});
    }
}

void SignInEnvironment::ScriptSites(const std::vector<std::pair<std::string, std::string>> &sites)
{
    boost::json::array list;
    for (const auto &site : sites)
        list.push_back(boost::json::object{{"uri", site.first}, {"name", site.second}});
    engine.service.Standin().Script("GET", std::string(CorStandin::kRemoteAgentBasePath) + "/sites/",
        CorStandin::ScriptedReply::Json(200, boost::json::serialize(boost::json::object{{"sites", list}})));
}

std::string SignInEnvironment::ServiceUrl()
{
    return DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl().toUtf8();
}

} // namespace CorTest
