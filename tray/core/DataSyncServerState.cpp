/*
 * Registers the state enum with Qt once and keeps its id.
 */
#include "tray/core/DataSyncServerState.h"

namespace VizoRuze {

int RegisterDataSyncServerStateMetaType()
{
    static const int type = qRegisterMetaType<DataSyncServerState>("DataSyncServerState");
    return type;
}

} // namespace VizoRuze
