#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/corsys/TString.h"

#include <set>

// Which installed ODBC driver the RedShift connector uses: Amazon's own driver when one is
// installed (of either bitness), else a PostgreSQL driver (the program's own bitness first).
// The choice is made once per process by the first caller; drivers installed later are seen
// only after a restart.
class RedShiftDriverResolver
{
public:
    struct DriverInformation
    {
        TString driverName;
        bool isPostgreSQLDriver = false;
        bool isAmazonDriver = false;
        // The DriverBitness value: 1 for the program's own drivers, 0 for the other bitness.
        int bitness = 1;
    };

    class DriverLocatorInterface
    {
    public:
        virtual ~DriverLocatorInterface() = default;
        // true: a driver of the program's own bitness, with the platform's bitness preferences;
        // false: one of the other bitness.
        virtual TString LocateDriver(bool preferConfiguredBitness) const = 0;
    };

    // Over the driver manager's lists, with SelectDriver as the matcher.
    class DriverLocator : public DriverLocatorInterface
    {
    public:
        TString LocateDriver(bool preferConfiguredBitness) const override;
    };

    // The once-made record. The process has one (GetDriverInformation); a test makes its own.
    class Cache
    {
    public:
        // The first caller's locator decides; later ones are not asked. When resolving throws,
        // the record stays empty for good and the exception reaches that first caller.
        DriverInformation Get(const DriverLocatorInterface &locator);

    private:
        void *m_slot = nullptr;
    };

    static bool FindAmazonDriver(const std::set<TString> &installed, TString &name);
    static bool FindPostgreSQLDriver(const std::set<TString> &installed, TString &name);
    static bool IsAmazonDriver(const TString &name);
    static bool IsPostgreSQLDriver(const TString &name);
    // The matcher of driver matching; the requested name is not consulted.
    static TString SelectDriver(std::set<TString> installed, TString requested);
    static bool IsSupportedDriver(const TString &name, const VersionNumber &version);

    // false when neither bitness offers a usable driver (the record is then empty).
    static bool ResolveDriverInformation(DriverInformation &information, const DriverLocatorInterface &locator);
    static DriverInformation GetDriverInformation(const DriverLocatorInterface &locator);
    static DriverInformation GetDefaultDriverInformation();
    static bool UsesAmazonDriver() { return GetDefaultDriverInformation().isAmazonDriver; }
    static bool UsesPostgreSQLDriver() { return GetDefaultDriverInformation().isPostgreSQLDriver; }
};
