/*
 * Lists the ODBC drivers and data sources known to the driver manager and checks connection
 * strings against them. Driver enumeration goes through ListDrivers, which answers from a test
 * listing when one is set and otherwise from DriverManagerDetails. That function and
 * EnumerateDataSourceDrivers both read through Walk, which holds the environment's listing mutex
 * for the whole pass. The test listing and its counters are process-wide state behind a mutex of
 * their own. IsLoadedWithoutWideCalls stands apart: it inspects libraries already loaded into the
 * process.
 */
#include "platform/cordata/OdbcDrivers.h"

#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <dlfcn.h>
#include <link.h>

namespace {

// Names and descriptions longer than this are not real registrations; the buffers grow to it.
constexpr SQLSMALLINT kMaxBuffer = 16384;

// Splits "key=value\0key=value\0\0" as SQLDriversW returns a driver's registration.
std::vector<std::pair<TString, TString>> SplitAttributes(const std::vector<SQLWCHAR> &buffer, SQLSMALLINT length)
{
    // The buffer must hold at least one unit, which Walk ensures when it asks for the second text.
    // Only the first '=' separates, so "Driver=/opt/a=b" gives the key "Driver" and the value
    // "/opt/a=b". Pieces without '=' are dropped.
    std::vector<std::pair<TString, TString>> attributes;
    const TString all =
        OdbcText::Out(buffer.data(), std::min<long long>(std::max<SQLSMALLINT>(length, 0), buffer.size() - 1));
    for (const TString &entry : all.split(u'\0', false)) {
        const size_t equals = entry.find(u'=');
        if (equals == TString::npos)
            continue;
        attributes.emplace_back(entry.left(equals).trimmed(), entry.mid(equals + 1).trimmed());
    }
    return attributes;
}

// One row of a listing, with the lengths as the driver manager reported them. They can exceed the
// buffers while Walk runs, but the rows Walk returns have both lengths below the buffer size.
// secondLength stays 0 when the second text is not asked for.
struct ListedEntry
{
    std::vector<SQLWCHAR> first;
    SQLSMALLINT firstLength = 0;
    std::vector<SQLWCHAR> second;
    SQLSMALLINT secondLength = 0;
};

// Walks SQLDriversW or SQLDataSourcesW from the first entry; when an entry does not fit, the
// buffers grow and the walk starts again. Without withSecond the second text is not asked for.
template<class Call>
std::vector<ListedEntry> Walk(const OdbcEnvironment &environment, const char16_t *what, Call call, bool withSecond = true)
{
    // The position of a listing belongs to the environment handle, so two walks at once would take
    // entries from each other. The lock also covers the error path, where the handle's diagnostics
    // are read.
    std::lock_guard<std::mutex> lock(environment.ListingMutex());
    SQLSMALLINT bufferLength = 1024;
    for (;;) {
        // Each pass starts with an empty list and SQL_FETCH_FIRST. After a truncated entry
        // SQL_FETCH_NEXT would already move past it, and keeping the earlier entries would list
        // them twice.
        std::vector<ListedEntry> entries;
        bool truncated = false;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        for (;;) {
            ListedEntry entry;
            entry.first.assign(bufferLength, 0);
            if (withSecond)
                entry.second.assign(bufferLength, 0);
            const SQLRETURN result = call(environment.Handle(), direction, entry.first.data(), bufferLength,
                &entry.firstLength, withSecond ? entry.second.data() : nullptr, withSecond ? bufferLength : 0,
                withSecond ? &entry.secondLength : nullptr);
            direction = SQL_FETCH_NEXT;
            if (result == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(result))
                OdbcDiagnostics::Throw(environment.Api(), SQL_HANDLE_ENV, environment.Handle(),
                    TString(u"The ODBC driver manager could not list its ") + what + u".", 4);
            // The lengths exclude the terminator: in a buffer of 1024 units an entry of 1023 fits,
            // while one of 1024 has been cut.
            if (entry.firstLength >= bufferLength || entry.secondLength >= bufferLength) {
                truncated = true;
                break;
            }
            entries.push_back(std::move(entry));
        }
        if (!truncated)
            return entries;
        if (bufferLength >= kMaxBuffer)
            throw DataSourceException(
                TString(u"The ODBC driver manager lists one of its ") + what + u" with an oversized entry.", 4);
        // The size goes from 1024 to 4096 to 16384, and an entry that does not fit the last of
        // these ends in the exception above. The product is computed as int and capped before it
        // is narrowed to SQLSMALLINT.
        bufferLength = static_cast<SQLSMALLINT>(std::min<int>(bufferLength * 4, kMaxBuffer));
    }
}

// Guards both the test listing and its counters. In the counters, index 0 is for 32-bit requests
// and index 1 for 64-bit ones.
std::mutex g_testListingMutex;
std::optional<OdbcDrivers::ListingForTesting> g_testListing;
std::array<int, 2> g_testListingCounts{0, 0};

// Returns a copy, so a caller can go on reading its listing after the lock is released, even if
// SetListingForTesting replaces the shared one meanwhile.
std::optional<OdbcDrivers::ListingForTesting> TestListing()
{
    std::lock_guard<std::mutex> lock(g_testListingMutex);
    return g_testListing;
}

// The drivers the driver manager lists; their registrations only with withAttributes (reading
// them costs the installer a pass over its file per key of every driver).
std::vector<OdbcDriverInfo> DriverManagerDetails(const OdbcEnvironment &environment, bool withAttributes)
{
    OdbcApi &api = environment.Api();
    const std::vector<ListedEntry> entries = Walk(
        environment, u"drivers",
        [&api](SQLHENV handle, SQLUSMALLINT direction, SQLWCHAR *name, SQLSMALLINT nameBuffer, SQLSMALLINT *nameLength,
            SQLWCHAR *attributes, SQLSMALLINT attributesBuffer, SQLSMALLINT *attributesLength) {
            return api.DriversW(
                handle, direction, name, nameBuffer, nameLength, attributes, attributesBuffer, attributesLength);
        },
        withAttributes);
    std::vector<OdbcDriverInfo> drivers;
    for (const ListedEntry &entry : entries) {
        OdbcDriverInfo driver;
        driver.name = OdbcText::Out(entry.first.data(), entry.firstLength);
        if (withAttributes)
            driver.attributes = SplitAttributes(entry.second, entry.secondLength);
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

std::set<TString> NamesOf(const std::vector<OdbcDriverInfo> &drivers)
{
    std::set<TString> names;
    for (const OdbcDriverInfo &driver : drivers)
        names.insert(driver.name);
    return names;
}

// Without a test listing only 64-bit requests reach the driver manager, and 32-bit ones get an
// empty list. A listing of source Given is returned as it was set, whatever withAttributes says.
std::vector<OdbcDriverInfo> ListDrivers(const OdbcEnvironment &environment, DriverBitness bitness, bool withAttributes)
{
    const std::optional<OdbcDrivers::ListingForTesting> testListing = TestListing();
    if (!testListing)
        return bitness == DriverBitness64 ? DriverManagerDetails(environment, withAttributes)
                                          : std::vector<OdbcDriverInfo>();
    {
        // Counted before the source is looked at, so requests that end in None or Failure count as
        // well.
        std::lock_guard<std::mutex> lock(g_testListingMutex);
        ++g_testListingCounts[bitness == DriverBitness64 ? 1 : 0];
    }
    const OdbcDrivers::ListingForTesting::Listing &listing =
        bitness == DriverBitness64 ? testListing->bitness64 : testListing->bitness32;
    switch (listing.source) {
    case OdbcDrivers::ListingForTesting::Source::DriverManager:
        return DriverManagerDetails(environment, withAttributes);
    case OdbcDrivers::ListingForTesting::Source::Given:
        return listing.drivers;
    case OdbcDrivers::ListingForTesting::Source::None:
        return {};
    case OdbcDrivers::ListingForTesting::Source::Failure:
        break;
    }
    throw DataSourceException(TString(u"The ODBC driver manager could not list its drivers (test listing)."), 4);
}

} // namespace

TString OdbcDriverInfo::GetAttribute(std::u16string_view key) const
{
    // The first match wins, with case ignored. A missing key and a key with an empty value give
    // the same empty text.
    for (const auto &attribute : attributes) {
        if (attribute.first.EqualsNoCase(key))
            return attribute.second;
    }
    return TString();
}

namespace OdbcDrivers {

bool CanRunOtherBitnessDrivers()
{
    const std::optional<ListingForTesting> listing = TestListing();
    return listing && listing->otherBitnessRuns;
}

bool Prefer32BitDrivers()
{
    const std::optional<ListingForTesting> listing = TestListing();
    return listing && listing->prefer32Bit;
}

std::set<TString> EnumerateDrivers(DriverBitness bitness)
{
    return EnumerateDrivers(OdbcEnvironment::Process(), bitness);
}

std::set<TString> EnumerateDrivers(const OdbcEnvironment &environment, DriverBitness bitness)
{
    return NamesOf(ListDrivers(environment, bitness, false));
}

std::vector<OdbcDriverInfo> EnumerateDriverDetails(const OdbcEnvironment &environment, DriverBitness bitness)
{
    return ListDrivers(environment, bitness, true);
}

// Every call restarts the counters, also one that removes the listing, so a count covers just the
// time since the last change.
void SetListingForTesting(std::optional<ListingForTesting> listing)
{
    std::lock_guard<std::mutex> lock(g_testListingMutex);
    g_testListing = std::move(listing);
    g_testListingCounts = {0, 0};
}

int ListingCountForTesting(DriverBitness bitness)
{
    std::lock_guard<std::mutex> lock(g_testListingMutex);
    return g_testListingCounts[bitness == DriverBitness64 ? 1 : 0];
}

std::set<TString> EnumerateDataSources(const OdbcEnvironment &environment)
{
    std::set<TString> names;
    for (const auto &dataSource : EnumerateDataSourceDrivers(environment))
        names.insert(dataSource.first);
    return names;
}

// Repairs names whose UTF-8 bytes were each widened to one UTF-16 unit: U+00C3 U+00A9 becomes the
// bytes C3 A9 and then U+00E9. A unit above 0xFF cannot be a widened byte, so such text is
// returned unchanged, as is plain ASCII.
TString FromListedBytes(const TString &listed)
{
    std::string bytes;
    bytes.reserve(listed.size());
    bool wide = false;
    for (const char16_t unit : listed) {
        if (unit > 0xFF)
            return listed;
        wide = wide || unit > 0x7F;
        bytes.push_back(static_cast<char>(unit));
    }
    if (!wide)
        return listed;
    TString decoded = TString::fromUtf8(bytes);
    // Decoding counts only if encoding gives the same bytes back. A lone E9 is not valid UTF-8 and
    // fails this, so the listed text is kept.
    return decoded.toUtf8() == bytes ? decoded : listed;
}

std::map<TString, TString> EnumerateDataSourceDrivers(const OdbcEnvironment &environment)
{
    OdbcApi &api = environment.Api();
    // SQLDataSources' second column is the driver's name, which the driver manager reads from the
    // data source's "Driver" entry.
    const std::vector<ListedEntry> entries = Walk(environment, u"data sources",
        [&api](SQLHENV handle, SQLUSMALLINT direction, SQLWCHAR *name, SQLSMALLINT nameBuffer, SQLSMALLINT *nameLength,
            SQLWCHAR *driver, SQLSMALLINT driverBuffer, SQLSMALLINT *driverLength) {
            return api.DataSourcesW(
                handle, direction, name, nameBuffer, nameLength, driver, driverBuffer, driverLength);
        });
    // emplace keeps the first entry when a name is listed twice, so the driver manager's order
    // decides which driver is reported.
    std::map<TString, TString> drivers;
    for (const ListedEntry &entry : entries)
        drivers.emplace(FromListedBytes(OdbcText::Out(entry.first.data(), entry.firstLength)),
            FromListedBytes(OdbcText::Out(entry.second.data(), entry.secondLength)));
    return drivers;
}

void CheckConnectString(const OdbcEnvironment &environment, std::u16string_view connectString)
{
    // The driver manager's own list: a test's listing never lets a string through.
    ODBCConnectString::CheckConnectString(
        connectString, NamesOf(DriverManagerDetails(environment, false)), EnumerateDataSources(environment));
}

// True only when a library of this file name is loaded and neither wide connect function is found
// through it. An empty name, a name with a path, or a library that is not loaded gives false.
bool IsLoadedWithoutWideCalls(const TString &libraryFileName)
{
    if (libraryFileName.empty() || libraryFileName.contains(u'/'))
        return false;
    struct Search
    {
        std::string fileName;
        std::string path;
    } search{libraryFileName.toUtf8(), {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto *found = static_cast<Search *>(data);
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const std::size_t slash = path.rfind('/');
            // Compares the file name alone: "/usr/lib/libx.so" is matched as "libx.so". Returning
            // 1 ends the iteration at the first match. The main program usually has an empty name
            // here, which cannot equal the non-empty name searched for.
            if (path.substr(slash == std::string_view::npos ? 0 : slash + 1) != found->fileName)
                return 0;
            found->path = path;
            return 1;
        },
        &search);
    if (search.path.empty())
        return false;
    // RTLD_NOLOAD only takes another reference to the library the driver manager loaded.
    void *library = dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    const bool wide = dlsym(library, "SQLDriverConnectW") || dlsym(library, "SQLConnectW");
    // Gives back only the reference taken above, after both lookups are done.
    dlclose(library);
    return !wide;
}

} // namespace OdbcDrivers
