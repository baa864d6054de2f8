#pragma once

#include "platform/corsys/TString.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace VizoRuze {

// The in-process data server as the live-query side reaches it. The engine does not link the data
// server: a program that links both installs the real one. Until then, and after ShutdownInstance,
// GetInstance answers empty.
class IDataServer
{
public:
    using AttributeMap = std::unordered_map<TString, TString>;

    virtual ~IDataServer();

    // The operation's XML answer; the operation may read and change the attributes.
    virtual TString Dispatch(const TString &action, AttributeMap &attributes) = 0;
    // The stored result bytes of a "results.dat" of that session and id, or empty when none is stored.
    virtual std::shared_ptr<const std::vector<char>> GetQueryResult(
        const TString &sessionId, const TString &resultId) = 0;
    // Called once, by ShutdownInstance, on the server it releases: a caller that still holds the
    // server is answered the shutdown exception document from then on.
    virtual void OnShutdown() { }

    static std::shared_ptr<IDataServer> GetInstance();
    // Replaces the process-wide server and clears the shut-down state (a program's start, or a test).
    static void Install(std::shared_ptr<IDataServer> server);
    // Releases the server for good: GetInstance answers empty from then on.
    static void ShutdownInstance();
};

} // namespace VizoRuze
