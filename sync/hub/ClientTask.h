#pragma once

namespace VizoRuze {

// The exclusive tasks of the client: each runs once at a time, held by a ClientAdmin::Lock.
struct ClientTask
{
    enum Value : int {
        Refresh = 0,
        DataSourceList = 1,
        Workflow = 2,
        TrayListUpdate = 3,
        RemoteQuery = 4,
        DataServer = 5,
        Max = 6,
    };
};

} // namespace VizoRuze
