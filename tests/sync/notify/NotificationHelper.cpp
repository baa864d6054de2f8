// The second process of the inter-process notification tests. "send" signals the running client of
// the installation the environment names; "wait" opens the event and waits on it until it is killed.
#include "platform/os/NamedEvent.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/notify/DataSyncNotificationManager.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    VizoRuze::Logger::Init(TString(u"log.txt"), TString(u"debug"), TString());
    if (std::strcmp(argv[1], "send") == 0) {
        try {
            VizoRuze::DataSyncNotificationManager::SendInterProcessNotification();
            return 0;
        } catch (const VizoRuze::DataSyncException &exception) {
            std::fprintf(stderr, "%s\n", exception.GetMessage().toUtf8().c_str());
            return 1;
        }
    }
    if (std::strcmp(argv[1], "wait") == 0) {
        auto event = Os::NamedEvent::Create(VizoRuze::DataSyncNotificationManager::GetEventName());
        if (!event)
            return 1;
        event->Wait();
        return 0;
    }
    return 2;
}
