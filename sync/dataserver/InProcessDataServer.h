#pragma once

namespace VizoRuze {

// Makes the process's data server the one the live-query side calls: its operations go to
// DataServer::Dispatch, its result blocks come from DataServer::GetQueryResult, its shutdown is
// DataServer::Shutdown, and the default session context of the live-query proxy is the data
// sessions' own. Each program that answers live queries calls it once at start-up, before the
// engine is made.
class InProcessDataServer
{
public:
    static void Install();
};

} // namespace VizoRuze
