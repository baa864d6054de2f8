#include "connectors/infrastructure/DriverOptionSwitches.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace {

struct DriverOptionRow
{
    const char16_t *name;
    DataConnectionOption::Setter setter;
    DataConnectionOption::Getter getter;
};

// In the order they are entered. The driver answers (Hive family, Spark) join with their drivers'
// resolvers.
constexpr DriverOptionRow kDriverOptionRows[] = {
    {OracleConstants::optionBoolAllowPathLoad, &SetOracleAllowPathLoadOption, &GetOracleAllowPathLoadOption},
    {PostgreSQLConstants::optionBoolAnsi, &SetPostgreSQLAnsiOption, &GetPostgreSQLAnsiOption},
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
    if (sDataConnectionOptions.Contains(name))
        LogMessage(TLog::Warning, TString(u"Warning: Option is being registered twice: ") + name);
    sDataConnectionOptions.Register(name, DataConnectionOption(setter, getter));
}
