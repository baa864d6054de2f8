/*
 * Chooses which installed ODBC driver a connector uses, by preference table, newest version, exact
 * name or name prefix. The matchers return an empty text when nothing fits, and
 * RequireInstalledDriver turns that into an exception for callers that cannot go on without a
 * driver. The prefix lists for DB2 and Big SQL are built on first use and then shared through two
 * global slots.
 */
#include "connectors/frame/DriverMatchers.h"

#include "platform/corcore/InitOnce.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corsys/TFormatString.h"

#include <QRegularExpression>
#include <QString>

#include <boost/any.hpp>

#include <memory>

namespace {

using PrefixList = std::vector<TString>;

// Null until first use; afterwards each slot points at the list itself, not at the holder that
// owns it.
void *g_db2Prefixes = nullptr;
void *g_bigSqlPrefixes = nullptr;

// The order is the preference: MatchByPrefixes tries the second prefix only when no installed name
// starts with the first.
boost::any *CreateDB2Prefixes(void *)
{
    return new boost::any(std::make_shared<const PrefixList>(
        PrefixList{TString(DB2Constants::valueDriverName), TString(u"IBM DATA SERVER DRIVER for ODBC")}));
}

boost::any *CreateBigSQLPrefixes(void *)
{
    return new boost::any(std::make_shared<const PrefixList>(PrefixList{TString(DB2Constants::valueDriverName)}));
}

// The cast names the exact type the creators store; another type in the holder would throw. The
// pointer stays good only while the holder keeps its shared pointer.
void *ExtractPrefixes(boost::any *holder)
{
    return const_cast<PrefixList *>(boost::any_cast<std::shared_ptr<const PrefixList>>(*holder).get());
}

// A slot must always be paired with the same creator, since the creator counts only on the first
// fill. The list is read back from the slot, so callers share one copy.
const PrefixList &PrefixesOf(void **slot, boost::any *(*create)(void *))
{
    if (void *prefixes = InitOnceLoad(slot))
        return *static_cast<const PrefixList *>(prefixes);
    InitOnce(slot, create, nullptr, &ExtractPrefixes);
    return *static_cast<const PrefixList *>(InitOnceLoad(slot));
}

} // namespace

namespace DriverMatchers {

// An installed request wins even when the table lacks it; one that is not installed falls back to
// the table, whose order is the preference. With B and C installed, A requested and the table C,
// B, the result is C.
TString MatchFromTable(const std::set<TString> &installed, const TString &requested, const DriverTable &table,
    const TString &functionName, const TString &notFoundFormat)
{
    if (!requested.empty() && installed.count(requested))
        return requested;
    for (const DataConnectionDiagnostics::DriverDetails &entry : table) {
        if (installed.count(entry.driverName))
            return entry.driverName;
    }
    LogMessage(TLog::Information, TFormatString(notFoundFormat).arg(functionName));
    return TString();
}

// The expression must capture the version as its first group. Captured versions 1.0, 3.0 and 2.0,
// met in that order, leave 3.0 chosen; on a tie the earlier name stays. Names that do not match
// count as the default version and are never chosen. The result is braced, unlike those of the
// other matchers.
TString MatchNewestVersion(const std::set<TString> &installed, const TString &expression)
{
    const QRegularExpression pattern(expression.toQString(), QRegularExpression::CaseInsensitiveOption);
    VersionNumber best;
    TString chosen;
    for (const TString &name : installed) {
        const QRegularExpressionMatch match = pattern.match(name.toQString());
        const VersionNumber version =
            match.hasMatch() ? VersionNumber(TString::fromQString(match.captured(1)), u'.', u'-', 0) : VersionNumber();
        if (version > best) {
            best = version;
            chosen = BraceDriverName(name);
        }
    }
    return chosen;
}

// There is no fallback: a request for another name gives an empty text even when the fixed driver
// is installed.
TString MatchFixedName(const std::set<TString> &installed, const TString &requested, const TString &driverName)
{
    for (const TString &name : installed) {
        if (name == driverName && (requested.empty() || name == requested))
            return name;
    }
    return TString();
}

void RequireInstalledDriver(const TString &driver, const TString &family, const TString &className)
{
    // An empty name put in braces reads "{}", so that form counts as no driver too.
    if (!driver.empty() && driver != u"{}")
        return;
    throw DataSourceException(
        TFormatString(u"No %1 ODBC driver is installed for the %2 connection.").arg(family).arg(className),
        DataSourceExceptionTypes::kGeneral);
}

// Prefixes form the outer loop, so their order outranks the names' order. Prefixes B, A with A1,
// B1 and B2 installed give B1.
TString MatchByPrefixes(const std::set<TString> &installed, const std::vector<TString> &prefixes)
{
    for (const TString &prefix : prefixes) {
        for (const TString &name : installed) {
            if (name.startsWith(prefix))
                return name;
        }
    }
    return TString();
}

const std::vector<TString> &DB2DriverPrefixes()
{
    return PrefixesOf(&g_db2Prefixes, &CreateDB2Prefixes);
}

// Holds only the first of the DB2 prefixes, so a driver known by the second alone does not match
// for Big SQL.
const std::vector<TString> &BigSQLDriverPrefixes()
{
    return PrefixesOf(&g_bigSqlPrefixes, &CreateBigSQLPrefixes);
}

} // namespace DriverMatchers
