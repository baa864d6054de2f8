// The program's entry. For now it brings up the log and says where it wrote it; the engine and
// the tray application are started from here as they come.
#include "platform/corsys/CorvaneException.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"

#include <cstdio>

int main()
{
    try {
        VizoRuze::Logger::Init(TString(u"log.txt"), TString(), TString());
        VizoRuze::Logger::LogInfo(TString(u"Corvane Online sync client started."));
        const TPath path = VizoRuze::Logger::GetLogFilePath(TString(u"log.txt"));
        VizoRuze::Logger::CloseLog();
        std::printf("Log written to %s\n", path.Utf8().c_str());
        return 0;
    } catch (const VizoRuze::DataSyncException &exception) {
        std::fprintf(stderr, "%s\n", exception.GetMessage().toUtf8().c_str());
    } catch (const CorvaneException &exception) {
        std::fprintf(stderr, "%s\n", exception.GetConcatenatedMessages().toUtf8().c_str());
    }
    return 1;
}
