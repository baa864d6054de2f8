#include "platform/cormixins/RegisterDataSources.h"

#include "platform/corcore/StandInCallLog.h"

std::atomic<RegisterDataSources *> RegisterDataSources::extraDataSources{nullptr};

void RegisterDataSources::Execute()
{
    RegisterAll();
    RegisterDataSources *extra = extraDataSources.load();
    if (extra && extra != this)
        extra->RegisterAll();
}

void RegisterDesktopDataSources::RegisterAll()
{
    StandInCallLog::Enter("RegisterDesktopDataSources");
}
