/*
 * Enters the connectors' named options into the shared sDataConnectionOptions registry from one
 * constant table. RegisterDriverOptions walks the table from top to bottom and hands each row to
 * RegisterOption, which pairs the setter and getter in a DataConnectionOption and stores it under
 * the name. The walk only passes the function pointers on and calls none of them itself.
 */
#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/hive/HortonWorksConnection.h"
#include "connectors/hive/MapRConnection.h"
#include "connectors/hive/SparkConnection.h"
#include "connectors/infrastructure/DriverOptionSwitches.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace {

struct DriverOptionRow
{
    // A plain pointer, turned into a TString only at registration, so that the whole table can be
    // a compile-time constant.
    const char16_t *name;
    DataConnectionOption::Setter setter;
    DataConnectionOption::Getter getter;
};

// In the order they are entered. The driver answers have no setter: their drivers' resolvers
// answer when asked.
constexpr DriverOptionRow kDriverOptionRows[] = {
    {HiveConstants::optionBoolDriverSupportsAdvancedConnectionTypes, nullptr,
        &ClouderaHiveConnection::DetectAdvancedConnectionTypes},
    {HiveConstants::optionDriverSupportsHiveServer2, nullptr, &ClouderaHiveConnection::DetectHiveServer2Support},
    {HiveConstants::optionDriverSupportsImpala, nullptr, &ClouderaHiveConnection::DetectImpalaSupport},
    {HiveConstants::optionDriverSupportsNewImpala, nullptr, &ClouderaHiveConnection::DetectNewImpalaSupport},
    {HortonWorksConstants::optionDriverSupportsHiveServer2, nullptr,
        &HortonWorksConnection::DetectDriverSupportsHiveServer2},
    {MapRConstants::optionDriverSupportsHiveServer2, nullptr, &MapRConnection::DetectDriverSupportsHiveServer2},
    {OracleConstants::optionBoolAllowPathLoad, &SetOracleAllowPathLoadOption, &GetOracleAllowPathLoadOption},
    {PostgreSQLConstants::optionBoolAnsi, &SetPostgreSQLAnsiOption, &GetPostgreSQLAnsiOption},
    {SparkConstants::optionDriverSupportsHTTPAuth, nullptr, &SparkConnection::DetectDriverSupportsHTTPAuth},
    {VerticaConstants::optionBoolLogProjectionQueries, &SetVerticaLogProjectionQueriesOption,
        &GetVerticaLogProjectionQueriesOption},
};

} // namespace

void RegisterProDataServer::RegisterDriverOptions()
{
    for (const DriverOptionRow &row : kDriverOptionRows)
        RegisterOption(TString(row.name), row.setter, row.getter);
}

void RegisterProDataServer::RegisterOption(
    const TString &name, DataConnectionOption::Setter setter, DataConnectionOption::Getter getter)
{
    // Asked before Register, since afterwards the name would be found in either case. The check
    // only logs and does not return, so the newest setter and getter win; a second run of
    // RegisterDriverOptions therefore logs one warning for each row.
    if (sDataConnectionOptions.Contains(name))
        LogMessage(TLog::Warning, TString(u"Warning: Option is being registered twice: ") + name);
    sDataConnectionOptions.Register(name, DataConnectionOption(setter, getter));
}
