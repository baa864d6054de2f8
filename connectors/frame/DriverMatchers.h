#pragma once

#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/corsys/TString.h"

#include <set>
#include <vector>

// A connector's static table of supported drivers (Kognitio, MonetDB): filled before main runs,
// read only afterwards; each entry has its driver name, minimum version and kind.
using DriverTable = std::vector<DataConnectionDiagnostics::DriverDetails>;

// The forms of a connector's driver matcher, `<Protocol>::MatchDriver(installed, requested)`,
// which ODBCProtocol::MatchDriverForBitness runs over each bitness's installed drivers. A
// connector's matcher is one line over the form it uses; none of them throws or caches.
namespace DriverMatchers {

// Table form: the requested name when it is installed (exact text), else the first entry of the
// table that is installed; else the not-found format (one "%1", the function name) is logged at
// the default severity and the name is empty.
TString MatchFromTable(const std::set<TString> &installed, const TString &requested, const DriverTable &table,
    const TString &functionName, const TString &notFoundFormat);

// Newest-version form: among the installed names that the expression matches (case-insensitive,
// anchored where the expression anchors itself), the one whose first captured group reads as the
// highest version ('.' and '-'), in braces; equal versions keep the earlier name. The requested
// name is not used; nothing is logged; empty when no name has a version above 0.0.0.
TString MatchNewestVersion(const std::set<TString> &installed, const TString &expression);

// Fixed-name form: the installed name equal to the driver's name, when the requested name is empty
// or that name too (case-sensitive); else empty, nothing logged.
TString MatchFixedName(const std::set<TString> &installed, const TString &requested, const TString &driverName);

// Prefix-list form: for each prefix in order, the first installed name (in the set's order) that
// begins with it; the list's order outranks the set's. The requested name is not used.
TString MatchByPrefixes(const std::set<TString> &installed, const std::vector<TString> &prefixes);

// Refuses a link when the matcher found no installed driver of the family (an empty name, braces
// or not): the error (type 4) names the family and the connection's class, which the driver
// manager's "not installed" for an empty name does not.
void RequireInstalledDriver(const TString &driver, const TString &family, const TString &className);

// The prefix lists of the DB2 and BigSQL matchers, each made once for the process.
const std::vector<TString> &DB2DriverPrefixes();
const std::vector<TString> &BigSQLDriverPrefixes();

} // namespace DriverMatchers
