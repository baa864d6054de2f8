#include "sync/install/InstallationHandler.h"

#include "platform/corsys/CorvaneException.h"
#include "sync/hub/IClientRegistrationHandler.h"
#include "sync/startup/InstallationPaths.h"

#include <utility>

namespace VizoRuze {

namespace {

[[noreturn]] void ThrowNotBuilt(const char16_t *operation)
{
    throw CorvaneException(TString(u"The installation handler cannot ") + operation + u" yet.");
}

} // namespace

InstallationHandler::InstallationHandler(std::shared_ptr<IClientRegistrationHandler> registrationHandler)
    : m_registrationHandler(std::move(registrationHandler)), m_clientExecutablePath(GetClientExecutablePath())
{ }

InstallationHandler::~InstallationHandler() = default;

bool InstallationHandler::PreInstall()
{
    return PreUpgrade();
}

void InstallationHandler::PostInstall()
{
    PostUpgrade();
}

bool InstallationHandler::Install()
{
    ThrowNotBuilt(u"install");
}

void InstallationHandler::Uninstall()
{
    ThrowNotBuilt(u"uninstall");
}

bool InstallationHandler::PreUpgrade()
{
    ThrowNotBuilt(u"prepare an upgrade");
}

void InstallationHandler::PostUpgrade()
{
    ThrowNotBuilt(u"finish an upgrade");
}

void InstallationHandler::EnableAutoStart()
{
    ThrowNotBuilt(u"enable the automatic start");
}

void InstallationHandler::DisableAutoStart()
{
    ThrowNotBuilt(u"disable the automatic start");
}

bool InstallationHandler::IsAutoStartEnabled(std::shared_ptr<RegistryKey> &, bool) const
{
    ThrowNotBuilt(u"check the automatic start");
}

} // namespace VizoRuze
