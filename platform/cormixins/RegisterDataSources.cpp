#include "platform/cormixins/RegisterDataSources.h"

#include "platform/corcore/StandInCallLog.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DataConnectionFactory.h"

std::atomic<RegisterDataSources *> RegisterDataSources::extraDataSources{nullptr};

void RegisterDataSources::RegisterProviders(Connect::IRegistry &)
{ }

void RegisterDataSources::RegisterConnections(RegisterDataSources &)
{ }

void RegisterDataSources::Execute()
{
    RegisterAll();
    RegisterDataSources *extra = extraDataSources.load();
    if (!extra || extra == this)
        return;
    extra->RegisterAll();
    extra->RegisterProviders(Connect::Registry::Instance());
    extra->RegisterConnections(*this);
}

void RegisterDataSources::RegisterConnectionImpl(
    const TString &className, ConnectionFactory factory, SimpleDialectFunc simpleDialect, FullDialectFunc fullDialect)
{
    DataConnectionImpls::Register(className, factory, simpleDialect, fullDialect);
}

void RegisterDataSources::RegisterValidationMethods(
    const TString &className, ValidatingConnector::ValidationMethod method)
{
    ValidatingConnector::sValidationMethods.Register(className, method);
}

void RegisterDataSources::RegisterConnectionConfig(const TString &className, DSConnectionConfig::Factory factory)
{
    DSConnectionConfig::sConnectionConfigFactory.Register(className, std::move(factory));
}

void RegisterDesktopDataSources::RegisterAll()
{
    StandInCallLog::Enter("RegisterDesktopDataSources");
}
