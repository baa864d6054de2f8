#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/OdbcDrivers.h"

#include <functional>
#include <map>
#include <mutex>

class CorvaneCS;

// The driver choice of the connectors that try every installed driver of theirs in turn (Presto,
// Spark): the candidates are the installed drivers whose name holds the connector's fragment,
// loaded once per process; a new protocol is tried with each candidate, which becomes the current
// driver (the one the builder, the normaliser and the bitness detector read). Each attempt hands
// its candidate to the protocol it builds, so that a protocol is never built with the candidate
// another thread made current meanwhile.
class CandidateDriverResolver
{
public:
    struct DriverInfo
    {
        VersionNumber version;
        TString name;
        DriverBitness bitness = DriverBitness64;
        // Spark's drivers: whether the HTTP sign-ins are offered.
        bool supportsHTTPAuth = false;
    };
    struct Traits
    {
        // A driver is a candidate when its name holds this.
        const char16_t *nameFragment;
        // The resolver's name in its log lines ("PrestoDriverResolver").
        const char16_t *logName;
        // The current driver in test mode when none is installed.
        DriverInfo testModeDefault;
        // Completes a candidate's record once its version is read; may be null.
        void (*complete)(DriverInfo &info);
    };
    using ProtocolMaker = std::function<RefCntPtr<IProtocol>(const AttributeMap &attributes, const DriverInfo &driver)>;

    explicit CandidateDriverResolver(const Traits &traits);

    // Fills the candidates once (under the lock, so two first callers do not both fill them).
    void LoadDrivers();
    // The current driver; without any: the test-mode default, else a DataSourceException (type 2,
    // text 748329852).
    DriverInfo GetCurrentDriver();
    void AddToDriverMap(const TString &name, const DriverInfo &info);
    // Makes the candidate current and returns its record.
    DriverInfo SetCurrentDriver(const TString &name);
    // A protocol of the first candidate whose link opens: a driver that cannot be loaded (type 7)
    // passes to the next, any other failure ends the search. None left: type 2 with 869862986 and
    // the server.
    RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes, const ProtocolMaker &make);
    // The same with the connector's protocol made of the attributes and the candidate.
    template<class ConnectorProtocol>
    RefCntPtr<IProtocol> NewProtocolOf(const AttributeMap &attributes)
    {
        return NewProtocol(attributes, [](const AttributeMap &copy, const DriverInfo &driver) {
            return RefCntPtr<IProtocol>(new ConnectorProtocol(copy, driver));
        });
    }
    // Whether some candidate offers the HTTP sign-ins (after loading).
    bool AnySupportsHTTPAuth();

    // Only for tests: forgets the candidates and the current driver, so that the next call loads
    // again from the listing the test installed.
    void ResetForTesting();

private:
    std::map<TString, DriverInfo> Candidates();

    const Traits m_traits;
    CorvaneCS *const m_lock;
    // Ascending names: the order of registration and of the attempts.
    std::map<TString, DriverInfo> m_candidates;
    DriverInfo m_current;
    bool m_loaded = false;
    bool m_anySupportsHTTPAuth = false;
};
