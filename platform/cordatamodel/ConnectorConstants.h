#pragma once

// The connection classes of the desktop connectors, as data source files and the connector
// registries name them. Each value lives here once; a connector that is not built here still has
// its class so that files naming it are read and refused by name.
namespace AccessConstants {
inline constexpr const char16_t *valueClassAttr = u"msaccess";
} // namespace AccessConstants
namespace ExcelConstants {
inline constexpr const char16_t *valueClassAttr = u"excel";
} // namespace ExcelConstants
namespace ExcelDirectConstants {
inline constexpr const char16_t *valueClassAttr = u"excel-direct";
} // namespace ExcelDirectConstants
namespace TextFileConstants {
inline constexpr const char16_t *valueClassAttr = u"textfile";
} // namespace TextFileConstants
namespace TextScanConstants {
inline constexpr const char16_t *valueClassAttr = u"textscan";
} // namespace TextScanConstants
namespace AsterNClusterConstants {
inline constexpr const char16_t *valueClassAttr = u"asterncluster";
} // namespace AsterNClusterConstants
namespace BigQueryConstants {
inline constexpr const char16_t *valueClassAttr = u"bigquery";
} // namespace BigQueryConstants
namespace DB2Constants {
inline constexpr const char16_t *valueClassAttr = u"db2";
} // namespace DB2Constants
namespace DrillConstants {
inline constexpr const char16_t *valueClassAttr = u"drill";
} // namespace DrillConstants
namespace FirebirdConstants {
inline constexpr const char16_t *valueClassAttr = u"firebird";
} // namespace FirebirdConstants
namespace GreenplumConstants {
inline constexpr const char16_t *valueClassAttr = u"greenplum";
} // namespace GreenplumConstants
namespace HanaConstants {
inline constexpr const char16_t *valueClassAttr = u"hana";
} // namespace HanaConstants
namespace MonetDBConstants {
inline constexpr const char16_t *valueClassAttr = u"monetdb";
} // namespace MonetDBConstants
namespace KognitioConstants {
inline constexpr const char16_t *valueClassAttr = u"kognitio";
} // namespace KognitioConstants
namespace MySQLConstants {
inline constexpr const char16_t *valueClassAttr = u"mysql";
} // namespace MySQLConstants
namespace NetezzaConstants {
inline constexpr const char16_t *valueClassAttr = u"netezza";
} // namespace NetezzaConstants
namespace OracleConstants {
inline constexpr const char16_t *valueClassAttr = u"oracle";
} // namespace OracleConstants
namespace ParAccelConstants {
inline constexpr const char16_t *valueClassAttr = u"paraccel";
} // namespace ParAccelConstants
namespace PostgreSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"postgres";
} // namespace PostgreSQLConstants
namespace RedShiftConstants {
inline constexpr const char16_t *valueClassAttr = u"redshift";
} // namespace RedShiftConstants
namespace SQLServerConstants {
inline constexpr const char16_t *valueClassAttr = u"sqlserver";
} // namespace SQLServerConstants
namespace SalesforceConstants {
inline constexpr const char16_t *valueClassAttr = u"salesforce";
} // namespace SalesforceConstants
namespace SapBWConstants {
inline constexpr const char16_t *valueClassAttr = u"sapbw";
} // namespace SapBWConstants
namespace SybaseIQConstants {
inline constexpr const char16_t *valueClassAttr = u"sybaseiq";
} // namespace SybaseIQConstants
namespace TeradataConstants {
inline constexpr const char16_t *valueClassAttr = u"teradata";
} // namespace TeradataConstants
namespace VectorWiseConstants {
inline constexpr const char16_t *valueClassAttr = u"vectorwise";
} // namespace VectorWiseConstants
namespace VerticaConstants {
inline constexpr const char16_t *valueClassAttr = u"vertica";
} // namespace VerticaConstants
namespace OData4Constants {
inline constexpr const char16_t *valueClassAttr = u"odata4";
} // namespace OData4Constants
namespace SharepointListsConstants {
inline constexpr const char16_t *valueClassAttr = u"sharepointlists";
} // namespace SharepointListsConstants
namespace ODataConstants {
inline constexpr const char16_t *valueClassAttr = u"odata";
} // namespace ODataConstants
namespace SybaseASEConstants {
inline constexpr const char16_t *valueClassAttr = u"sybasease";
} // namespace SybaseASEConstants
namespace HortonWorksConstants {
inline constexpr const char16_t *valueClassAttr = u"hortonworkshadoophive";
} // namespace HortonWorksConstants
namespace HiveConstants {
inline constexpr const char16_t *valueClassAttr = u"hive";
} // namespace HiveConstants
namespace AuroraConstants {
inline constexpr const char16_t *valueClassAttr = u"aurora";
} // namespace AuroraConstants
namespace MariaDBConstants {
inline constexpr const char16_t *valueClassAttr = u"mariadb";
} // namespace MariaDBConstants
namespace AWSEMRConstants {
inline constexpr const char16_t *valueClassAttr = u"awshadoophive";
} // namespace AWSEMRConstants
namespace DataStaxConstants {
inline constexpr const char16_t *valueClassAttr = u"datastax";
} // namespace DataStaxConstants
namespace EXASolutionConstants {
inline constexpr const char16_t *valueClassAttr = u"exasolution";
} // namespace EXASolutionConstants
namespace GoogleCloudSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"googlecloudsql";
} // namespace GoogleCloudSQLConstants
namespace MapRConstants {
inline constexpr const char16_t *valueClassAttr = u"maprhadoophive";
} // namespace MapRConstants
namespace SparkConstants {
inline constexpr const char16_t *valueClassAttr = u"spark";
} // namespace SparkConstants
namespace PrestoConstants {
inline constexpr const char16_t *valueClassAttr = u"presto";
} // namespace PrestoConstants
namespace SplunkConstants {
inline constexpr const char16_t *valueClassAttr = u"splunk";
} // namespace SplunkConstants
namespace MemSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"memsql";
} // namespace MemSQLConstants
namespace WebDataDirectConstants {
inline constexpr const char16_t *valueClassAttr = u"webdata-direct";
} // namespace WebDataDirectConstants
namespace MarkLogicConstants {
inline constexpr const char16_t *valueClassAttr = u"marklogic";
} // namespace MarkLogicConstants
namespace ProgressOpenEdgeConstants {
inline constexpr const char16_t *valueClassAttr = u"progress-openedge";
} // namespace ProgressOpenEdgeConstants

// The file-database driver key of an Access connection.
namespace JetConstants {
inline constexpr const char16_t *attrDriver = u"driver";
} // namespace JetConstants
