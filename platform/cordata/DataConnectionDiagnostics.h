#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"

#include <set>

// What the platform's driver diagnostics know of each class's supported drivers.
class DataConnectionDiagnostics
{
public:
    // A driver a connector supports: its name, the oldest version it works with and a kind.
    struct DriverDetails
    {
        VersionNumber minimumVersion;
        TString driverName;
        int kind = 0;
        // For a driver chosen on this machine: whether it reaches the connector's minimum, and
        // its DriverBitness (0 32-bit, 1 64-bit).
        bool meetsMinimum = false;
        int bitness = 1;

        bool operator<(const DriverDetails &other) const
        {
            if (driverName != other.driverName)
                return driverName < other.driverName;
            if (minimumVersion != other.minimumVersion)
                return minimumVersion < other.minimumVersion;
            return kind < other.kind;
        }
        bool operator==(const DriverDetails &other) const
        {
            return driverName == other.driverName && minimumVersion == other.minimumVersion && kind == other.kind;
        }
    };
    using DriverEnumerator = std::set<DriverDetails> (*)(AttributeMap attributes);

    static ClassRegistry<DriverEnumerator> sDriverEnumerators;

    // The supported drivers of the attributes' class; none when it registered no enumerator.
    static std::set<DriverDetails> EnumerateSupportedDrivers(const AttributeMap &attributes);
};
