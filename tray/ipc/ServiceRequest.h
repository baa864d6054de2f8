#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <cstdint>

namespace VizoRuze {

// One request of the tray as the sync service reads it from a frame's text. A text that is no JSON
// object, names no known kind, or is a refresh the engine would take for another (an empty URI, a
// refresh type that is missing, not a decimal integer or other than 0 and 1, a time-out that cannot
// be read or is not positive) is kIgnored.
struct ServiceRequest
{
    enum Kind { kIgnored, kHandshake, kGetState, kDownloadDataSources, kRefreshDataSource };

    Kind kind = kIgnored;
    // A refresh's data source, type and time-out (15 minutes when the request names none).
    TString uri;
    uint32_t refreshType = 0;
    Duration timeout;

    static ServiceRequest Read(const TString &jsonText);
};

} // namespace VizoRuze
