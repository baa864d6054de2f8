#include "platform/cordata/GenericODBCDetection.h"

#include <initializer_list>

namespace {

using GenericODBC::DialectProperties;

// SQL_NULL_COLLATION's SQL_NC_LOW.
constexpr int32_t kNullsLow = 1;

// The aggregation kinds of the SQL-92 rows: SUM, AVG, COUNT, MIN and MAX.
constexpr int32_t kBasicAggregations[] = {0, 1, 2, 4, 5};

struct KnownServer
{
    // Matched against the start of the DBMS name, without case.
    const char16_t *dbmsName;
    GenericODBC::TopStyle topStyle;
    // -1: as the driver reports.
    int32_t nullCollation;
    bool takesNullsOrdering;
    bool backslashEscapes;
    // Scalar functions the server evaluates as the SQL-92 rows write them, whether the driver
    // reports them or not.
    std::initializer_list<const char16_t *> functions;
};

// TRIM is not among the functions a driver reports. SQLite's driver reports none; CHAR_LENGTH and
// SUBSTRING ... FROM ... FOR are not SQLite's, so LEN and MID stay out there. MariaDB and MySQL read
// a backslash in a literal as an escape unless the session says otherwise.
const KnownServer kKnownServers[] = {
    {u"PostgreSQL", GenericODBC::TS_LIMIT, -1, true, false, {u"TRIM"}},
    {u"MariaDB", GenericODBC::TS_LIMIT, kNullsLow, false, true, {u"TRIM"}},
    {u"MySQL", GenericODBC::TS_LIMIT, kNullsLow, false, true, {u"TRIM"}},
    {u"SQLite", GenericODBC::TS_LIMIT, kNullsLow, false, false, {u"ABS", u"UPPER", u"LOWER", u"TRIM"}},
};

} // namespace

namespace GenericODBCDetection {

void ApplyKnownServer(DialectProperties &properties)
{
    for (const KnownServer &server : kKnownServers) {
        if (!properties.dbmsName.startsWith(server.dbmsName, TString::CaseInsensitive))
            continue;
        properties.topStyle = server.topStyle;
        if (server.nullCollation >= 0)
            properties.nullCollation = server.nullCollation;
        properties.takesNullsOrdering = server.takesNullsOrdering;
        properties.backslashEscapes = server.backslashEscapes;
        properties.supportedAggregations.insert(std::begin(kBasicAggregations), std::end(kBasicAggregations));
        for (const char16_t *function : server.functions)
            properties.functions.insert(TString(function));
        return;
    }
}

} // namespace GenericODBCDetection
