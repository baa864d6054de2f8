/*
 * Settles which ODBC driver name the connector uses and keeps the answer for the life of the
 * process. A default query passes a DriverLocator to the process-wide cache, whose first use runs
 * ResolveDriverInformation through InitOnce. That asks the locator for a name once or twice, and
 * the locator has the driver manager's lists matched by SelectDriver. The names found are then
 * classified by the same Find methods that selected them, so the name lists in those two methods
 * govern both selection and classification.
 */
#include "connectors/redshift/RedShiftDriverResolver.h"

#include "platform/corcore/InitOnce.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/ODBCProtocol.h"

#include <boost/any.hpp>

#include <exception>
#include <initializer_list>
#include <memory>

namespace {

using Information = RedShiftDriverResolver::DriverInformation;

// The order of the names sets the preference, not the order of the set. On a miss the output name
// is left untouched.
bool FindFirstOf(const std::set<TString> &installed, std::initializer_list<const char16_t *> names, TString &name)
{
    for (const char16_t *candidate : names) {
        if (installed.count(TString(candidate)) != 0) {
            name = TString(candidate);
            return true;
        }
    }
    return false;
}

// A name in neither list, such as the empty one SelectDriver returns when nothing matches, gets
// both flags false.
Information Classified(const TString &name, int bitness)
{
    return {
        name, RedShiftDriverResolver::IsPostgreSQLDriver(name), RedShiftDriverResolver::IsAmazonDriver(name), bitness};
}

// Lives on the stack of Cache::Get and borrows its locator, so the loader must not keep a pointer
// to it.
struct LoadContext
{
    const RedShiftDriverResolver::DriverLocatorInterface *locator;
    std::exception_ptr failure;
};

// A throwing resolve still fills the slot (with the empty record), so that no later caller
// resolves again; the failure is handed back to the caller that ran it.
boost::any *LoadInformation(void *context)
{
    auto &load = *static_cast<LoadContext *>(context);
    auto information = std::make_shared<Information>();
    try {
        // Resolving into a local leaves the shared record at its defaults if a throw comes
        // halfway. The returned bool is not needed: on false the record has already been emptied.
        Information resolved;
        RedShiftDriverResolver::ResolveDriverInformation(resolved, *load.locator);
        *information = resolved;
    } catch (...) {
        load.failure = std::current_exception();
    }
    // The any owns the record through its shared_ptr, so the raw pointer ExtractInformation hands
    // out is valid as long as the any exists.
    return new boost::any(information);
}

// The cast must name exactly the type LoadInformation stored, or any_cast throws; change the two
// together.
void *ExtractInformation(boost::any *made)
{
    return boost::any_cast<std::shared_ptr<Information>>(*made).get();
}

} // namespace

TString RedShiftDriverResolver::DriverLocator::LocateDriver(bool preferConfiguredBitness) const
{
    const TString className(u"RedShiftDriverResolver");
    return ODBCProtocol::MatchDriverForBitness(
        &RedShiftDriverResolver::SelectDriver, className, TString(), preferConfiguredBitness)
        .first;
}

RedShiftDriverResolver::DriverInformation RedShiftDriverResolver::Cache::Get(const DriverLocatorInterface &locator)
{
    LoadContext context{&locator, nullptr};
    InitOnce(&m_slot, &LoadInformation, &context, &ExtractInformation);
    // The failure is set only in the context of the call whose loader ran. Other callers find it
    // null and get a copy of the stored record.
    if (context.failure)
        std::rethrow_exception(context.failure);
    return *static_cast<const Information *>(InitOnceLoad(&m_slot));
}

bool RedShiftDriverResolver::FindAmazonDriver(const std::set<TString> &installed, TString &name)
{
    return FindFirstOf(installed,
        {RedShiftConstants::sAmazonDriver32, RedShiftConstants::sAmazonDriver64, RedShiftConstants::sAmazonDriverMac},
        name);
}

bool RedShiftDriverResolver::FindPostgreSQLDriver(const std::set<TString> &installed, TString &name)
{
    return FindFirstOf(installed,
        {PostgreSQLConstants::sDriverNameUnicode, PostgreSQLConstants::sDriverNameAnsi,
            PostgreSQLConstants::sDriverNameUnicode64, PostgreSQLConstants::sDriverNameAnsi64},
        name);
}

bool RedShiftDriverResolver::IsAmazonDriver(const TString &name)
{
    TString found;
    // Classifying a name is a search in a set that holds just that name, which spares a second
    // copy of the list.
    return FindAmazonDriver({name}, found);
}

bool RedShiftDriverResolver::IsPostgreSQLDriver(const TString &name)
{
    TString found;
    return FindPostgreSQLDriver({name}, found);
}

TString RedShiftDriverResolver::SelectDriver(std::set<TString> installed, TString)
{
    TString name;
    // The short circuit puts Amazon's driver ahead of PostgreSQL ones whenever both are installed.
    if (FindAmazonDriver(installed, name) || FindPostgreSQLDriver(installed, name))
        return name;
    return TString();
}

bool RedShiftDriverResolver::IsSupportedDriver(const TString &name, const VersionNumber &version)
{
    if (IsAmazonDriver(name))
        return true;
    if (!IsPostgreSQLDriver(name))
        return false;
    // Amazon's driver passes at any version. A PostgreSQL driver is compared by the first three
    // parts of its version, so a fourth part makes no difference.
    return version.Truncate(3) >= RedShiftConstants::sMinimumPostgreSQLDriverVersion;
}

bool RedShiftDriverResolver::ResolveDriverInformation(
    DriverInformation &information, const DriverLocatorInterface &locator)
{
    const Information first = Classified(locator.LocateDriver(true), 1);
    if (!Protocol::CanRunOtherBitnessDrivers() || first.isAmazonDriver) {
        information = first;
        return true;
    }
    // Reached only when drivers of the other bitness can run and the first answer is not Amazon's.
    // The branches below rank Amazon's driver of the other bitness over a PostgreSQL driver of the
    // program's own: with PostgreSQL first and Amazon second, the second is taken and its bitness
    // is 0.
    const Information second = Classified(locator.LocateDriver(false), 0);
    if (second.isAmazonDriver) {
        information = second;
    } else if (first.isPostgreSQLDriver) {
        information = first;
    } else if (second.isPostgreSQLDriver) {
        information = second;
    } else {
        information = Information();
        return false;
    }
    return true;
}

RedShiftDriverResolver::DriverInformation RedShiftDriverResolver::GetDriverInformation(
    const DriverLocatorInterface &locator)
{
    // The language makes the construction of this static safe across threads; InitOnce guards the
    // resolving itself.
    static Cache processCache;
    return processCache.Get(locator);
}

RedShiftDriverResolver::DriverInformation RedShiftDriverResolver::GetDefaultDriverInformation()
{
    return GetDriverInformation(DriverLocator());
}
