#pragma once

#include <QMetaType>

#include <cstdint>

// The server and sign-in states that the tray's parts report to the application object's slot
// "OnStateChanged" (with a TString message); the values are the tray display's.
enum DataSyncServerState : int32_t {
    kRefreshStarted = 1,
    kRefreshCompleted = 2,
    kRefreshFailed = 3,
    kDataSourcesDownloaded = 4,
    kClientConnectionUp = 5,
    kClientConnectionDown = 6,
    kInternetConnectionChanged = 7,
    kClientUnauthorized = 9,
    kSignInFailed = 10,
    kSignedIn = 11,
    kSignedOut = 12,
    kDataSourceNeedsAttention = 13,
    kLiveQueryStarted = 14,
    kLiveQueryCompleted = 15,
    kLiveQueryFailed = 16,
};

Q_DECLARE_METATYPE(DataSyncServerState)

// Registers "DataSyncServerState" once per process; safe to call again.
int RegisterDataSyncServerStateMetaType();
