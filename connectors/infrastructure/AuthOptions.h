#pragma once

#include "platform/cordata/AuthenticationEnums.h"

// The sign-in options of the connectors that offer any: each builder makes a new map from its
// connector's rows (AuthOptionTable.cpp) and hands it to the caller. Providers build theirs once,
// through their option cell.
namespace Connect {

AuthOptionMap *BuildPostgreSQLAuthOptions();
AuthOptionMap *BuildSQLServerAuthOptions();
AuthOptionMap *BuildSapBWAuthOptions();
AuthOptionMap *BuildHiveAuthOptions();
AuthOptionMap *BuildAWSEMRAuthOptions();
AuthOptionMap *BuildMapRAuthOptions();
AuthOptionMap *BuildHortonWorksAuthOptions();
AuthOptionMap *BuildSparkAuthOptions();
AuthOptionMap *BuildOracleAuthOptions();
AuthOptionMap *BuildSybaseIQAuthOptions();
AuthOptionMap *BuildCompositeAuthOptions();
AuthOptionMap *BuildSharepointListsAuthOptions();
AuthOptionMap *BuildDrillAuthOptions();
AuthOptionMap *BuildHanaAuthOptions();
AuthOptionMap *BuildVectorWiseAuthOptions();
AuthOptionMap *BuildPrestoAuthOptions();

} // namespace Connect
