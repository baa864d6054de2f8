#pragma once

#include <QMetaType>

namespace VizoRuze {

// What the tray shows of the server and the sign-in; 0 until something was reported.
enum DataSyncServerState : int {
    kServerStateNone = 0,
    kServerStateRefreshStarted = 1,
    kServerStateRefreshCompleted = 2,
    kServerStateRefreshFailed = 3,
    kServerStateListDownloaded = 4,
    kServerStateClientConnectionUp = 5,
    kServerStateClientConnectionDown = 6,
    kServerStateInternetChanged = 7,
    kServerStateUnauthorized = 9,
    kServerStateSignInFailed = 10,
    kServerStateSignedIn = 11,
    kServerStateSignedOut = 12,
    kServerStateNeedsAttention = 13,
    kServerStateLiveQueryStarted = 14,
    kServerStateLiveQueryCompleted = 15,
    kServerStateLiveQueryFailed = 16,
};

// Registers the meta type "DataSyncServerState" (the name the slots "OnStateChanged" are invoked
// with); returns its id.
int RegisterDataSyncServerStateMetaType();

} // namespace VizoRuze

Q_DECLARE_METATYPE(VizoRuze::DataSyncServerState)
