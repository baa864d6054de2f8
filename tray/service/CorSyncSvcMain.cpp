// The sync service program CorSyncSvc.
#include "tray/service/SyncServiceProgram.h"

int main(int argc, char **argv)
{
    return VizoRuze::RunSyncService(argc, argv);
}
