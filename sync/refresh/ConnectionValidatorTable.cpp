// Which connector classes the sync client validates during a refresh, and with what.
#include "sync/refresh/ConnectionValidators.h"

#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/FederatedConnectionValidator.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

namespace VizoRuze {
namespace ConnectionValidators {

// Hands out a reference to one vector that lives for the rest of the process, so callers can
// iterate it without a copy. The rows form three groups. The federated class gets the platform's
// own ValidateConnectionImpl, the Access, Excel and text classes get functions that write a stored
// file path, and the remaining classes get ValidateDatabaseConnection, which writes the stored
// user name and password. OverrideValidationMethods walks the rows in this order and leaves a
// class without a row alone, so a new connector needs a row here before stored values reach its
// attributes that way.
const std::vector<ClassValidator> &GetClassValidators()
{
    // Filled at the first call, not at program start, so the table does not depend on the order in
    // which C++ constructs globals of different source files; the federated class name even comes
    // from a registry call. The language runs this initialisation once, also when several threads
    // arrive together. Access and Excel share ValidateFileConnection because it sets a driver
    // besides the file name, while direct Excel takes the file name alone. Text scan has its own
    // function since it also narrows the relation to the configured file.
    static const std::vector<ClassValidator> validators = {
        {Connect::Registry::GetClassForFederatedConnection(), &FederatedConnectionValidator::ValidateConnectionImpl},
        {AccessConstants::valueClassAttr, &ValidateFileConnection},
        {ExcelConstants::valueClassAttr, &ValidateFileConnection},
        {ExcelDirectConstants::valueClassAttr, &ValidateExcelDirectConnection},
        {TextFileConstants::valueClassAttr, &ValidateTextFileConnection},
        {TextScanConstants::valueClassAttr, &ValidateTextScanConnection},
        {AsterNClusterConstants::valueClassAttr, &ValidateDatabaseConnection},
        {BigQueryConstants::valueClassAttr, &ValidateDatabaseConnection},
        {DB2Constants::valueClassAttr, &ValidateDatabaseConnection},
        {DrillConstants::valueClassAttr, &ValidateDatabaseConnection},
        {FirebirdConstants::valueClassAttr, &ValidateDatabaseConnection},
        {GenericODBCConstants::valueClassAttr, &ValidateDatabaseConnection},
        {GreenplumConstants::valueClassAttr, &ValidateDatabaseConnection},
        {HanaConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MonetDBConstants::valueClassAttr, &ValidateDatabaseConnection},
        {KognitioConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MySQLConstants::valueClassAttr, &ValidateDatabaseConnection},
        {NetezzaConstants::valueClassAttr, &ValidateDatabaseConnection},
        {OracleConstants::valueClassAttr, &ValidateDatabaseConnection},
        {ParAccelConstants::valueClassAttr, &ValidateDatabaseConnection},
        {PostgreSQLConstants::valueClassAttr, &ValidateDatabaseConnection},
        {ProgressOpenEdgeConstants::valueClassAttr, &ValidateDatabaseConnection},
        {RedShiftConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SQLServerConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SalesforceConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SapBWConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SybaseIQConstants::valueClassAttr, &ValidateDatabaseConnection},
        {TeradataConstants::valueClassAttr, &ValidateDatabaseConnection},
        {VectorWiseConstants::valueClassAttr, &ValidateDatabaseConnection},
        {VerticaConstants::valueClassAttr, &ValidateDatabaseConnection},
        {OData4Constants::valueClassAttr, &ValidateDatabaseConnection},
        {SharepointListsConstants::valueClassAttr, &ValidateDatabaseConnection},
        {ODataConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SybaseASEConstants::valueClassAttr, &ValidateDatabaseConnection},
        {HortonWorksConstants::valueClassAttr, &ValidateDatabaseConnection},
        {HiveConstants::valueClassAttr, &ValidateDatabaseConnection},
        {AuroraConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MariaDBConstants::valueClassAttr, &ValidateDatabaseConnection},
        {AWSEMRConstants::valueClassAttr, &ValidateDatabaseConnection},
        {DataStaxConstants::valueClassAttr, &ValidateDatabaseConnection},
        {EXASolutionConstants::valueClassAttr, &ValidateDatabaseConnection},
        {GoogleCloudSQLConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MapRConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SparkConstants::valueClassAttr, &ValidateDatabaseConnection},
        {PrestoConstants::valueClassAttr, &ValidateDatabaseConnection},
        {SplunkConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MemSQLConstants::valueClassAttr, &ValidateDatabaseConnection},
        {WebDataDirectConstants::valueClassAttr, &ValidateDatabaseConnection},
        {MarkLogicConstants::valueClassAttr, &ValidateDatabaseConnection},
    };
    return validators;
}

} // namespace ConnectionValidators
} // namespace VizoRuze
