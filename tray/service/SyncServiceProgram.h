#pragma once

namespace VizoRuze {

// The sync service program CorSyncSvc: the engine in a Qt core application, in client mode 0, with
// the process's data server installed, served to the tray over the service pipes until SIGTERM or
// SIGINT stops it. Exit 0 after a stop; 1 when the engine or the request pipe could not start.
int RunSyncService(int argc, char **argv);

} // namespace VizoRuze
