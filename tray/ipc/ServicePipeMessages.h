#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <cstddef>
#include <cstdint>

// The service pipes' wire names, which the tray program and the sync service both read and write:
// the JSON keys and request kinds (every message is one JSON object in one data-stream frame).
namespace VizoRuze::ServicePipe {

inline constexpr char16_t kNotificationPipeSuffix[] = u"-svcNotifPipe";

inline constexpr char16_t kRequestKey[] = u"ipc-client-request";
inline constexpr char16_t kHandshakeRequest[] = u"ipc-client-service-handshake";
inline constexpr char16_t kGetStateRequest[] = u"ipc-client-get-state";
inline constexpr char16_t kDownloadDataSourcesRequest[] = u"ipc-client-download-datasources";
inline constexpr char16_t kRefreshDataSourceRequest[] = u"ipc-client-refresh-datasource";
inline constexpr char16_t kDataSourceUriKey[] = u"ipc-dataSourceUri";
// Misspelt on the wire, and so here.
inline constexpr char16_t kRefreshTypeKey[] = u"ipc-refesh-type";
inline constexpr char16_t kTimeDurationKey[] = u"ipc-time-duration";
inline constexpr char16_t kNotificationKey[] = u"ipc-notification";
inline constexpr char16_t kCreationTimeKey[] = u"ipc-creationTime";
inline constexpr char16_t kErrorTypeKey[] = u"ipc-errorType";
inline constexpr char16_t kRefreshErrorKey[] = u"ipc-dataSourceRefreshErrorObj";
inline constexpr char16_t kDataSourceCollectionKey[] = u"ipc-dataSource-collection";
inline constexpr char16_t kInternetStateKey[] = u"ipc-internet-state";
inline constexpr char16_t kSkippedReasonKey[] = u"ipc-skippedReason";

// "ipc-notification": what a message of the service on the request pipe tells. 1 answers the
// handshake; the others mirror the engine's hub signals in the tray.
enum NotificationCode : int32_t {
    kHandshakeAnswered = 1,
    kRefreshStarted = 2,
    kRefreshCompleted = 3,
    kRefreshFailed = 4,
    kDataSourcesDownloaded = 5,
    kClientConnectionUp = 6,
    kClientConnectionDown = 7,
    kInternetState = 8,
    kClientCannotWork = 9,
    kForceToQuit = 10,
    kRemoteQueryStarted = 11,
    kRemoteQueryCompleted = 12,
    kRemoteQueryFailed = 13,
    kScheduledRefreshSkipped = 14,
};

// "ipc-errorType" of notification 9: which of the hub's signals the client's failure is.
enum ClientFailureType : int32_t {
    kClientUnauthorized = 3,
    kClientNotFound = 5,
    kClientMissingAuthToken = 27,
};

// An integer member as the pipe carries it: a JSON integer within 32 bits, or a string that holds
// only a decimal integer. Anything else (7.5, true, "seven", "") counts as a missing member, where
// the engine's lenient reader would take a text without digits as 0.
bool TryGetWireInt(const JsonHelper::Object &object, const char16_t *key, int32_t &out);

// "ipc-internet-state" of notification 8 when connected.
inline constexpr int32_t kInternetConnected = 1;

// A frame's text is JSON of at most kMaxJsonTextBytes UTF-8 bytes, which is at most twice that in
// UTF-16: a longer frame is no message of ours.
std::size_t MaxFrameBytes();

// {"ipc-client-request": kind}: the handshake, get state and download requests.
TString MakeRequest(const char16_t *kind);
// The refresh request: its kind, the URI, the refresh type (0 full, 1 incremental) and how long the
// service may take, in the members' order.
TString MakeRefreshRequest(const TString &uri, int32_t refreshType, const Duration &timeout);

} // namespace VizoRuze::ServicePipe
