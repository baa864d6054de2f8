#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class OdbcEnvironment;

// The bitness of ODBC drivers. This process is 64-bit.
enum DriverBitness { DriverBitness32 = 0, DriverBitness64 = 1 };

// One driver as the driver manager lists it.
struct OdbcDriverInfo
{
    TString name;
    DriverBitness bitness = DriverBitness64;
    // The driver's registration, in order ("Driver", "Setup", "Description", …).
    std::vector<std::pair<TString, TString>> attributes;

    // An attribute's value (key without case); empty when absent.
    TString GetAttribute(std::u16string_view key) const;
    // The library the driver manager loads ("Driver").
    TString GetLibraryPath() const { return GetAttribute(u"Driver"); }
    TString GetDescription() const { return GetAttribute(u"Description"); }
    // The registration's "DriverVersion"; empty when the registration has none. The connected
    // driver's own version comes from SQLGetInfo.
    TString GetVersionText() const { return GetAttribute(u"DriverVersion"); }
};

// The installed ODBC drivers and data sources of the driver manager. Each call asks the driver
// manager again; nothing is cached, so a changed driver list shows at once.
namespace OdbcDrivers {

// A 64-bit process loads only 64-bit drivers.
bool CanRunOtherBitnessDrivers();
// The user's preference for 32-bit drivers; there are none to prefer here.
bool Prefer32BitDrivers();

// The names of the installed drivers of a bitness, sorted; the other bitness lists none.
std::set<TString> EnumerateDrivers(DriverBitness bitness);
std::set<TString> EnumerateDrivers(const OdbcEnvironment &environment, DriverBitness bitness);

// The installed drivers of a bitness with their registrations, in the driver manager's order.
std::vector<OdbcDriverInfo> EnumerateDriverDetails(const OdbcEnvironment &environment, DriverBitness bitness);

// What a test makes the driver lists and the bitness answers above be, so that the branches of
// driver matching that only a process with drivers of two bitnesses takes can run here. Nothing
// installs one in production. Opening a link still checks its DRIVER against the driver
// manager's own list.
struct ListingForTesting
{
    enum class Source { DriverManager, Given, None, Failure };
    struct Listing
    {
        Source source = Source::DriverManager;
        // For Given: the drivers listed, as a second driver list registers them.
        std::vector<OdbcDriverInfo> drivers;
    };
    Listing bitness32{Source::None, {}};
    Listing bitness64;
    bool otherBitnessRuns = true;
    bool prefer32Bit = false;
};
// Installs (or, with none, removes) the test's listing and sets the counts below to 0.
void SetListingForTesting(std::optional<ListingForTesting> listing);
// How often a bitness was listed since the test's listing was installed.
int ListingCountForTesting(DriverBitness bitness);

// The names of the data sources (user and system) the driver manager lists, sorted.
std::set<TString> EnumerateDataSources(const OdbcEnvironment &environment);
// The same data sources, each with the name of the driver it uses, sorted by data source name. A
// name listed twice (a user's data source over a system one) keeps the driver listed first. Names
// written in UTF-8 in the driver manager's files come back as written.
std::map<TString, TString> EnumerateDataSourceDrivers(const OdbcEnvironment &environment);
// The driver manager lists a data source's entries by widening each byte of its files to a code
// unit: bytes that are UTF-8 are read as such; any other text (a driver manager that converts, or
// bytes of another encoding) stays as it came.
TString FromListedBytes(const TString &listed);

// Refuses a connection string before the driver manager sees it (ODBCConnectString::
// CheckConnectString against this process's installed drivers and data sources).
void CheckConnectString(const OdbcEnvironment &environment, std::u16string_view connectString);

// True when a library of that file name (a driver's SQL_DRIVER_NAME) is loaded in this process
// and lacks the wide entry points, so that the driver manager hands it narrow calls. False when no
// such library is loaded (a scripted driver, another naming).
bool IsLoadedWithoutWideCalls(const TString &libraryFileName);

} // namespace OdbcDrivers
