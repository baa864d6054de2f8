#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <cstdint>

// The connection classes of the desktop connectors, as data source files and the connector
// registries name them, and the values of their authentication attribute
// (DataConnectionAttrs::attrAuthentication), and the names of the connectors' options
// (sDataConnectionOptions). Each value lives here once; a connector that is not built here still
// has its class so that files naming it are read and refused by name.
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
inline constexpr const char16_t *valueDefaultPort = u"2406";
// The driver family, tried in this order: a name beginning with a prefix is of its version.
inline constexpr const char16_t *sDriverName = u"nCluster";
inline const VersionNumber verDriver{4, 5, 0};
inline constexpr const char16_t *s46DriverName = u"Aster ODBC Driver 4.6";
inline const VersionNumber ver460Driver{4, 6, 0};
inline constexpr const char16_t *s51DriverName = u"Aster ODBC Driver 5.1";
inline const VersionNumber ver510Driver{5, 1, 0};
inline constexpr const char16_t *s621DriverName = u"Aster ODBC Driver 6.2";
inline const VersionNumber ver621Driver{6, 2, 1};
inline const VersionNumber sVer460Release{4, 6, 0};
// A driver version the server refused, skipped when the driver is located again.
inline constexpr const char16_t *attrIncompatibleDriver = u"incompatible-driver";
// The character set the located driver is expected to speak.
inline constexpr const char16_t *attrExpectedCharset = u"expected-charset";
inline constexpr const char16_t *valueCharsetUTF8 = u"UTF8";
} // namespace AsterNClusterConstants
namespace BigQueryConstants {
inline constexpr const char16_t *valueClassAttr = u"bigquery";
// Which interface a connection goes through, and the ODBC driver it then names.
inline constexpr const char16_t *attrConnectionProtocol = u"bigquery-connection-protocol";
inline constexpr const char16_t *valueProtocolODBC = u"odbc";
inline constexpr const char16_t *sDriverName = u"BigQuery ODBC Driver";
// The SQL a connection writes; a connection that names none writes the legacy form.
inline constexpr const char16_t *attrConnectionDialect = u"bigquery-connection-dialect";
inline constexpr const char16_t *valueDialectGoogleSQL = u"google-sql";
inline constexpr const char16_t *valueDialectLegacySQL = u"legacy-sql";
// The legacy form under the name the configuration writes it by.
inline constexpr const char16_t *valueDialectGoogleBQL = valueDialectLegacySQL;
// The server a connection that names none reaches.
inline constexpr const char16_t *valueServerAttr = u"bigquery.googleapis.com";
// The project of the public data sets, listed for every account.
inline constexpr const char16_t *sPublicProject = u"publicdata";
} // namespace BigQueryConstants
namespace DB2Constants {
inline constexpr const char16_t *valueClassAttr = u"db2";
// The name the DB2 driver installs under; DB2 and BigSQL match installed drivers by it as a prefix.
inline constexpr const char16_t *valueDriverName = u"IBM DB2 ODBC DRIVER";
inline constexpr const char16_t *valueDefaultPort = u"50000";
// Declared temporary tables live in this schema; its tables and the system schemas' stay hidden.
inline constexpr const char16_t *valueSessionSchema = u"SESSION";
inline constexpr const char16_t *valueSystemSchemaPrefix = u"SYS";
inline const VersionNumber sVersion90{9, 0};
inline const VersionNumber sVersion97{9, 7};
} // namespace DB2Constants
namespace DrillConstants {
inline constexpr const char16_t *valueClassAttr = u"drill";
// The connection string always names this driver; an installed one whose name begins with it gives
// only the bitness.
inline constexpr const char16_t *valueDriverName = u"MapR Drill ODBC Driver";
inline constexpr const char16_t *valueConnectionTypeDirect = u"Direct";
inline constexpr const char16_t *valueConnectionTypeZooKeeper = u"ZooKeeper";
inline constexpr const char16_t *valueDefaultPort = u"31010";
// The driver's own sign-in texts.
inline constexpr const char16_t *valueAuthNone = u"No Authentication";
inline constexpr const char16_t *valueAuthBasic = u"Basic Authentication";
} // namespace DrillConstants
namespace FirebirdConstants {
inline constexpr const char16_t *valueClassAttr = u"firebird";
inline constexpr const char16_t *valueDefaultPort = u"3050";
} // namespace FirebirdConstants
namespace GreenplumConstants {
inline constexpr const char16_t *valueClassAttr = u"greenplum";
inline constexpr const char16_t *valueDefaultPort = u"5432";
// The two driver families: psqlodbc's names begin with the first; the DataDirect names carry
// their version where the expression's one group stands.
inline constexpr const char16_t *sDriverNamePostgresFamily = u"PostgreSQL";
inline constexpr const char16_t *sDriverNameDataDirectFamily_v61 = u"DataDirect 6.1 Greenplum Wire Protocol";
inline constexpr const char16_t *sDriverNameDataDirectFamily_v71 = u"DataDirect 7.1 Greenplum Wire Protocol";
inline constexpr const char16_t *sDriverNameDataDirectFamilyRegex = u"DataDirect ([^ ]+) Greenplum";
} // namespace GreenplumConstants
namespace HanaConstants {
inline constexpr const char16_t *valueClassAttr = u"hana";
inline constexpr const char16_t *valueDefaultPort = u"30015";
inline constexpr const char16_t *valueAuthIntegrated = u"integrated";
inline constexpr const char16_t *valueAuthUsernamePassword = u"username-password";
// The schema of the server's generated (analytic, calculation) views, where a connection without
// a schema looks.
inline constexpr const char16_t *valueDefaultSchema = u"_SYS_BIC";
// The ODBC driver's names, the 32-bit one first.
inline constexpr const char16_t *sDriverName32 = u"HDBODBC32";
inline constexpr const char16_t *sDriverName = u"HDBODBC";
} // namespace HanaConstants
namespace MonetDBConstants {
inline constexpr const char16_t *valueClassAttr = u"monetdb";
// The name the MonetDB ODBC driver registers under.
inline constexpr const char16_t *valueDriver = u"MonetDB ODBC Driver";
} // namespace MonetDBConstants
namespace KognitioConstants {
inline constexpr const char16_t *valueClassAttr = u"kognitio";
inline constexpr const char16_t *valueDefaultPort = u"6550";
// The name the Kognitio ODBC driver registers under, and its SSL switch.
inline constexpr const char16_t *valueDriver = u"Kognitio ODBC Driver";
inline constexpr const char16_t *attrSSLEnabled = u"SSL";
inline constexpr const char16_t *valueSSLY = u"Y";
inline constexpr const char16_t *valueSSLN = u"N";
} // namespace KognitioConstants
namespace MySQLConstants {
inline constexpr const char16_t *valueClassAttr = u"mysql";
inline constexpr const char16_t *valueDefaultPort = u"3306";
inline const VersionNumber sVersion40{4, 0};
inline const VersionNumber sVersion41{4, 1};
inline const VersionNumber sVersion50{5, 0};
// The oldest MySQL ODBC driver the family connects through, and the first of the 5.1 family (the
// Unicode driver that can cancel queries).
inline const VersionNumber sDriverVersionMinimum_3_51{3, 51};
inline const VersionNumber sDriverVersionFamily_5_1{5, 1};
// How many drivers the MySQL connector tries when the server refuses one as incompatible.
inline constexpr int sProtocolInitAttempts = 3;
// Column attributes the MySQL connections set from the server's metadata: a text column stored as a
// BLOB or TEXT (a boolean), and the column's collation and character set names.
inline constexpr const char16_t *attrMySQLBlobText = u"mysql-blob-text";
inline constexpr const char16_t *attrMySQLCollationID = u"mysql-collation-id";
inline constexpr const char16_t *attrMySQLCharSet = u"mysql-charset";
} // namespace MySQLConstants
namespace NetezzaConstants {
inline constexpr const char16_t *valueClassAttr = u"netezza";
inline constexpr const char16_t *valueDefaultPort = u"5480";
} // namespace NetezzaConstants
namespace OracleConstants {
inline constexpr const char16_t *valueClassAttr = u"oracle";
inline constexpr const char16_t *valueAuthIntegrated = u"integrated";
inline constexpr const char16_t *valueRDBMSAuthAttr = u"rdbms";
inline constexpr const char16_t *optionBoolAllowPathLoad = u"oracle-allow-path-load";
// The customisations of rows per fetch and rows per insert batch, also the keys under which the
// protocol hands them to the client layer in the persisted settings (group 4); 0 means the default.
inline constexpr const char16_t *fetchRowChunkSize = u"CAP_ORACLE_FETCH_ROW_CHUNK_SIZE";
inline constexpr const char16_t *exportRowChunkSize = u"CAP_ORACLE_EXPORT_ROW_CHUNK_SIZE";
// The dialect thresholds: up to 10g OracleDialect (its first release, 10.1, is above 10.0), from
// 10.2 Oracle102Dialect, Oracle10Dialect between.
inline const VersionNumber sVersion8i{8, 1};
inline const VersionNumber sVersion10g{10, 0};
inline const VersionNumber sVersion102{10, 2};
// From 9i on the connection states capability 354.
inline const VersionNumber sVersion9i{9, 0};
inline constexpr const char16_t *valueDefaultPort = u"1521";
// The service (or SID) the listener serves, as the connect string names it after the host.
inline constexpr const char16_t *attrService = DataConnectionAttrs::attrService;
// The owners the catalogue leaves out unless system tables are asked for: Oracle's own schemas,
// as SQL string literals for an IN list.
inline constexpr const char16_t *excludeSchemas =
    u"'ANONYMOUS','APEX_PUBLIC_USER','APPQOSSYS','AUDSYS','CTXSYS','DBSFWUSER','DBSNMP','DIP','DMSYS',"
    u"'DVF','DVSYS','EXFSYS','FLOWS_FILES','GGSYS','GSMADMIN_INTERNAL','GSMCATUSER','GSMUSER',"
    u"'LBACSYS','MDDATA','MDSYS','MGMT_VIEW','OJVMSYS','OLAPSYS','ORACLE_OCM','ORDDATA','ORDPLUGINS',"
    u"'ORDSYS','OUTLN','REMOTE_SCHEDULER_AGENT','SI_INFORMTN_SCHEMA','SPATIAL_CSW_ADMIN_USR',"
    u"'SPATIAL_WFS_ADMIN_USR','SYS','SYS$UMF','SYSBACKUP','SYSDG','SYSKM','SYSMAN','SYSRAC','SYSTEM',"
    u"'TSMSYS','WKPROXY','WKSYS','WK_TEST','WMSYS','XDB','XS$NULL'";
} // namespace OracleConstants
namespace ParAccelConstants {
inline constexpr const char16_t *valueClassAttr = u"paraccel";
inline constexpr const char16_t *valueDefaultPort = u"5439";
// The driver for servers before 4.0 and the one from 4.0 on; the attribute naming the one to try first.
inline constexpr const char16_t *sDriverName = u"ParAccel";
inline constexpr const char16_t *sDriverName40 = u"ParAccel 4.0";
inline constexpr const char16_t *attrPreferredDriverName = u"paraccel-preferred-driver";
// The server versions from which the connection chooses each later ParAccel dialect.
inline const VersionNumber sVersion30{3, 0};
inline const VersionNumber sVersion35{3, 5};
inline const VersionNumber sVersion40{4, 0};
} // namespace ParAccelConstants
namespace PostgreSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"postgres";
inline constexpr const char16_t *valueAuthIntegrated = u"integrated";
inline constexpr const char16_t *valueAuthUsernameAndPassword = u"username-password";
inline constexpr const char16_t *optionBoolAnsi = u"postgres-ansi";
// The server versions from which the connection chooses each PostgreSQL dialect.
inline const VersionNumber sVersion73{7, 3};
inline const VersionNumber sVersion82{8, 2};
inline const VersionNumber sVersion83{8, 3};
inline const VersionNumber sVersion90{9, 0};
inline constexpr const char16_t *valueDefaultSchemaAttr = u"public";
inline constexpr const char16_t *valueDefaultPort = u"5432";
// The names psqlodbc registers its two drivers under.
inline constexpr const char16_t *sDriverNameUnicode = u"PostgreSQL Unicode";
inline constexpr const char16_t *sDriverNameAnsi = u"PostgreSQL ANSI";
// The names of its 64-bit builds where both bitnesses are installed side by side.
inline constexpr const char16_t *sDriverNameUnicode64 = u"PostgreSQL Unicode(x64)";
inline constexpr const char16_t *sDriverNameAnsi64 = u"PostgreSQL ANSI(x64)";
inline constexpr const char16_t *sKeyDatabase = u"DATABASE";
inline constexpr const char16_t *sKeyServer = u"SERVER";
inline constexpr const char16_t *sKeyUID = u"UID";
inline constexpr const char16_t *sKeyPassword = u"PWD";
inline constexpr const char16_t *sKeyPort = u"PORT";
inline constexpr const char16_t *sKeyBoolsAsChar = u"BoolsAsChar";
inline constexpr const char16_t *sKeyLFConversion = u"LFConversion";
inline constexpr const char16_t *sKeyUseDeclareFetch = u"UseDeclareFetch";
inline constexpr const char16_t *sKeyFetch = u"Fetch";
inline constexpr const char16_t *valueOn = u"1";
inline constexpr const char16_t *valueOff = u"0";
} // namespace PostgreSQLConstants
namespace RedShiftConstants {
inline constexpr const char16_t *valueClassAttr = u"redshift";
inline constexpr const char16_t *valueDefaultPort = u"5439";
inline constexpr const char16_t *valueDefaultSchemaAttr = u"public";
// The cluster's node layout as the protocol factory last found it ("yes" or "no").
inline constexpr const char16_t *attrSingleNode = u"redshift-single-node";
// The names Amazon's own drivers register under.
inline constexpr const char16_t *sAmazonDriver32 = u"Amazon Redshift (x86)";
inline constexpr const char16_t *sAmazonDriver64 = u"Amazon Redshift (x64)";
inline constexpr const char16_t *sAmazonDriverMac = u"Amazon Redshift";
// The oldest PostgreSQL driver (first three parts) the connector works with.
inline const VersionNumber sMinimumPostgreSQLDriverVersion{9, 0, 0};
} // namespace RedShiftConstants
namespace SQLServerConstants {
inline constexpr const char16_t *valueClassAttr = u"sqlserver";
inline constexpr const char16_t *valueSSPIAttr = u"sspi";
inline constexpr const char16_t *valueDefaultSchemaAttr = u"dbo";
// The dialect thresholds: 2005 (9.0) and 2008 (10.0).
inline const VersionNumber sVersion2005{9, 0};
inline const VersionNumber sVersion2008{10, 0};
inline constexpr const char16_t *valueDefaultPort = u"1433";
// The OLE DB providers whose names an expected driver version may still hold.
inline constexpr const char16_t *sProvider10 = u"SQLNCLI10";
inline constexpr const char16_t *sProvider11 = u"SQLNCLI11";
// The oldest provider and ODBC driver versions that read date and datetime2 as such.
inline constexpr const char16_t *sMinimumProviderDateTime2orDate = u"10.0";
inline constexpr const char16_t *sMinimumDriverDateTime2orDate = u"1.0";
// SERVERPROPERTY('EngineEdition') of a parallel data warehouse.
inline constexpr int engineEditionPDW = 6;
// Boolean column attributes of the connection metadata.
inline constexpr const char16_t *attrIsDateTime2orDate = u"is-datetime2-or-date";
inline constexpr const char16_t *attrIsDateTime2 = u"is-datetime2";
} // namespace SQLServerConstants
namespace SalesforceConstants {
inline constexpr const char16_t *valueClassAttr = u"salesforce";
inline constexpr const char16_t *valueDefaultServer = u"login.salesforce.com";
// The web interface's version a connection reads through.
inline constexpr const char16_t *attrRemoteAPIVersion = u"remote-api-version";
} // namespace SalesforceConstants
namespace SapBWConstants {
inline constexpr const char16_t *valueClassAttr = u"sapbw";
inline constexpr const char16_t *valueAuthIntegrated = u"integrated";
inline constexpr const char16_t *valueAuthUsernameAndPassword = u"username-password";
inline constexpr const char16_t *attrSFCClient = u"sap-client";
inline constexpr const char16_t *attrSFCLanguage = u"sap-language";
// The programmatic identifier SAP's OLE DB for OLAP provider registers under.
inline constexpr const char16_t *valueProviderName = u"MDrmSap";
} // namespace SapBWConstants
namespace SybaseIQConstants {
inline constexpr const char16_t *valueClassAttr = u"sybaseiq";
inline constexpr const char16_t *valueDefaultPort = u"2638";
inline constexpr const char16_t *valueIntegratedAuth = u"integrated";
// The client character set the connect fall-back settled on; the driver's "CHARSET".
inline constexpr const char16_t *attrExpectedCharset = u"sybaseiq-charset";
inline constexpr const char16_t *valueCharsetUTF8 = u"UTF-8";
// The driver's own default: no "CHARSET" pair at all.
inline constexpr const char16_t *valueCharsetDefault = u"default";
inline constexpr const char16_t *valueCharsetNone = u"none";
// The driver names, in the order the connection prefers them.
inline constexpr const char16_t *valueSybaseIQDriver = u"Sybase IQ";
inline constexpr const char16_t *valueAdaptiveDriver = u"Adaptive Server IQ";
inline constexpr const char16_t *valueSQLAnywhereDriver = u"SQL Anywhere 12";
// The server version from which the connection chooses SybaseIQ151Dialect.
inline const VersionNumber sVersion151{15, 1, 0};
} // namespace SybaseIQConstants
namespace TeradataConstants {
inline constexpr const char16_t *valueClassAttr = u"teradata";
// The name the Teradata driver installs under; the OLAP dialog offers the data sources that use it.
inline constexpr const char16_t *valueDriverName = u"Teradata Database ODBC Driver";
} // namespace TeradataConstants
namespace VectorWiseConstants {
inline constexpr const char16_t *valueClassAttr = u"vectorwise";
inline constexpr const char16_t *valueVNode = u"vnode";
// The server version from which the connection chooses the 2.0 dialect.
inline const VersionNumber sVersion20{2, 0};
} // namespace VectorWiseConstants
namespace VerticaConstants {
inline constexpr const char16_t *valueClassAttr = u"vertica";
inline constexpr const char16_t *valueDefaultPort = u"5433";
inline constexpr const char16_t *optionBoolLogProjectionQueries = u"vertica-log-projection-queries";
inline constexpr const char16_t *valueDefaultSchemaAttr = u"public";
// The name the Vertica ODBC driver is registered under.
inline constexpr const char16_t *sVerticaDriver = u"Vertica";
// Drivers from this version on need capability 236 off.
inline const VersionNumber sVersion7{7, 0};
} // namespace VerticaConstants
namespace OData4Constants {
inline constexpr const char16_t *valueClassAttr = u"odata4";
} // namespace OData4Constants
namespace SharepointListsConstants {
inline constexpr const char16_t *valueClassAttr = u"sharepointlists";
inline constexpr const char16_t *valueAuthNone = u"none";
inline constexpr const char16_t *valueAuthIntegrated = u"integrated";
inline constexpr const char16_t *valueAuthUsernamePassword = u"username-password";
inline constexpr const char16_t *valueAuthForms = u"forms";
inline constexpr const char16_t *valueAuthThirdPartySSO = u"third-party-sso";
// The driver's name, or the beginning of an installed one's.
inline constexpr const char16_t *valueDriverName = u"SharePoint ODBC Driver";
inline constexpr const char16_t *attrEdition = u"sharepoint-edition";
inline constexpr const char16_t *attrSSODomain = u"sso-domain";
inline constexpr const char16_t *valueEditionOnPremise = u"on-premise";
} // namespace SharepointListsConstants
namespace ODataConstants {
inline constexpr const char16_t *valueClassAttr = u"odata";
} // namespace ODataConstants
namespace SybaseASEConstants {
inline constexpr const char16_t *valueClassAttr = u"sybasease";
inline constexpr const char16_t *valueDefaultPort = u"5000";
// The driver the connection string names; tests register the TDS driver under it.
inline constexpr const char16_t *valueDriverName = u"Sybase ASE ODBC Driver";
} // namespace SybaseASEConstants
namespace HortonWorksConstants {
inline constexpr const char16_t *valueClassAttr = u"hortonworkshadoophive";
inline constexpr const char16_t *valueDefaultPort = u"10000";
inline constexpr const char16_t *optionDriverSupportsHiveServer2 = u"hortonworks-driver-supports-hiveserver2";
inline constexpr const char16_t *valueDriverName = u"Hortonworks Hive ODBC Driver";
// From this driver version on the driver speaks the newer Thrift transport settings.
inline const VersionNumber sDriverVersion_NewThriftTransport{2, 0, 0};
} // namespace HortonWorksConstants
namespace HiveConstants {
inline constexpr const char16_t *valueClassAttr = u"hive";
inline constexpr const char16_t *valueDefaultPort = u"10000";
inline constexpr const char16_t *valueAuthNone = u"none";
inline constexpr const char16_t *valueAuthKerberos = u"kerberos";
inline constexpr const char16_t *valueAuthUserName = u"username";
inline constexpr const char16_t *valueAuthUsernameAndPassword = u"username-password";
inline constexpr const char16_t *valueAuthHDIEmulator = u"hdi-emulator";
inline constexpr const char16_t *valueAuthHDIService = u"hdi-service";
inline constexpr const char16_t *valueAuthHTTP = u"http";
inline constexpr const char16_t *valueAuthHTTPS = u"https";
inline constexpr const char16_t *valueAuthSSL = u"ssl";
inline constexpr const char16_t *optionBoolDriverSupportsAdvancedConnectionTypes =
    u"hive-driver-supports-advanced-connection-types";
inline constexpr const char16_t *optionDriverSupportsHiveServer2 = u"hive-driver-supports-hiveserver2";
inline constexpr const char16_t *optionDriverSupportsImpala = u"hive-driver-supports-impala";
inline constexpr const char16_t *optionDriverSupportsNewImpala = u"hive-driver-supports-new-impala";
// How a connection reaches the server (DataConnectionAttrs::attrTransportType).
inline constexpr const char16_t *valueTransportBinary = u"binary";
inline constexpr const char16_t *valueTransportSASL = u"sasl";
inline constexpr const char16_t *valueTransportHTTP = u"http";
// The connection types (DataConnectionAttrs::attrConnectionType), written as the driver's
// HiveServerType; the Impala type is also the class of Impala connections.
inline constexpr const char16_t *valueTypeHiveServer = u"1";
inline constexpr const char16_t *valueTypeHiveServer2 = u"2";
inline constexpr const char16_t *valueImpala = u"impala";
inline constexpr const char16_t *valueDriverName = u"Cloudera ODBC Driver for Apache Hive";
inline constexpr const char16_t *valueImpalaDriverName = u"Cloudera ODBC Driver for Impala";
inline constexpr const char16_t *valueEnabled = u"1";
inline constexpr const char16_t *valueDisabled = u"0";
inline constexpr const char16_t *valueDefaultSchema = u"default";
inline constexpr const char16_t *sTestV1SchemaName = u"";
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
// Driver versions: HiveServer2 support, the versions the server-type refusal names, the Cloudera
// drivers' minimums, Impala's newer authentication settings and its cancellable queries.
inline const VersionNumber sDriverVersion_HiverServer2{1, 2, 0};
inline const VersionNumber sDriver1_20{1, 2, 0};
inline const VersionNumber sDriver2_5_Hive{2, 5, 0};
inline const VersionNumber sDriver2_5_Impala{2, 5, 0};
inline const VersionNumber sDriver2_5_Impala_NewAuthSettings{2, 5, 5};
inline const VersionNumber sDriver2_5_30_Impala{2, 5, 30};
// Server versions that change what a session or a dialect may do.
inline const VersionNumber sVersion00_05_00{0, 5, 0};
inline const VersionNumber sVersion00_06_00{0, 6, 0};
inline const VersionNumber sVersion00_07_00{0, 7, 0};
inline const VersionNumber sVersion00_09_00{0, 9, 0};
inline const VersionNumber sVersion00_11_00{0, 11, 0};
inline const VersionNumber sVersion00_12_00{0, 12, 0};
inline const VersionNumber sVersion00_13_00{0, 13, 0};
inline const VersionNumber sVersion1_1_Hive{1, 1, 0};
inline const VersionNumber sVersion01_02_00{1, 2, 0};
inline const VersionNumber sVersion1_2_2_Impala{1, 2, 2};
// The Cloudera drivers: the minimums for a user-and-password or SSL sign-in and for the newer
// Thrift transport settings.
inline const VersionNumber sDriver2_5_Hive_UNPW{2, 5, 2};
inline const VersionNumber sDriver2_5_Impala_UNPW{2, 5, 5};
inline const VersionNumber sDriverVersion_NewThriftTransport{2, 6, 0};
// Impala server versions from which the Impala 2.0 and 2.3 dialects apply.
inline const VersionNumber sVersion2_0_Impala{2, 0, 0};
inline const VersionNumber sVersion2_3_Impala{2, 3, 0};
// Impala before 2.0 takes an ORDER BY only with a LIMIT: this one unless the connection names one.
inline constexpr int32_t sOrderByLimit = 1000000;
// The old drivers' connection-string keys of the server type and the user.
inline constexpr const char16_t *valueKeyType = u"TYPE";
inline constexpr const char16_t *valueKeyUser = u"UID";
} // namespace HiveConstants
namespace AuroraConstants {
inline constexpr const char16_t *valueClassAttr = u"aurora";
inline constexpr const char16_t *valueDefaultPort = u"3306";
} // namespace AuroraConstants
namespace MariaDBConstants {
inline constexpr const char16_t *valueClassAttr = u"mariadb";
inline constexpr const char16_t *valueDefaultPort = u"3306";
} // namespace MariaDBConstants
namespace AWSEMRConstants {
inline constexpr const char16_t *valueClassAttr = u"awshadoophive";
inline constexpr const char16_t *valueDefaultPort = u"10000";
inline constexpr const char16_t *valueImpala = u"awshadoopimpala";
inline constexpr const char16_t *valueHiveDriverName = u"Amazon Hive ODBC Driver";
inline constexpr const char16_t *valueImpalaDriverName = u"Amazon Impala ODBC Driver";
inline const VersionNumber sDriver1_0{1, 0, 0};
// From this Hive driver version on the driver speaks the newer Thrift transport settings.
inline const VersionNumber sDriverNewThriftTransport{2, 1, 0};
// The test data set of Amazon EMR connections.
inline constexpr const char16_t *sTestV1SchemaName = u"testv1";
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
} // namespace AWSEMRConstants
namespace DataStaxConstants {
inline constexpr const char16_t *valueClassAttr = u"datastax";
inline constexpr const char16_t *valueDefaultPort = u"10000";
// The one driver the connector names, as it stands (not matched, not braced).
inline constexpr const char16_t *valueDriverName = u"DataStax Hive ODBC Driver";
// The test data set: tables whose names begin with the prefix, in the schema.
inline constexpr const char16_t *sTestV1SchemaName = u"testv1";
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
} // namespace DataStaxConstants
namespace EXASolutionConstants {
inline constexpr const char16_t *valueClassAttr = u"exasolution";
inline constexpr const char16_t *valueDefaultPort = u"8563";
// The name the EXASolution ODBC driver registers under.
inline constexpr const char16_t *valueDriver = u"EXASolution Driver";
// From this server version on, the EXASolution 5 dialect.
inline const VersionNumber sVersion5{5, 0, 0};
} // namespace EXASolutionConstants
namespace GoogleCloudSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"googlecloudsql";
inline constexpr const char16_t *valueDefaultPort = u"3306";
} // namespace GoogleCloudSQLConstants
namespace MapRConstants {
inline constexpr const char16_t *valueClassAttr = u"maprhadoophive";
inline constexpr const char16_t *valueDefaultPort = u"10000";
inline constexpr const char16_t *optionDriverSupportsHiveServer2 = u"mapr-driver-supports-hiveserver2";
inline constexpr const char16_t *valueDriver_1_2_Name = u"MapR Hive ODBC Connector";
inline constexpr const char16_t *valueDriver_1_0_Name = u"Hive ODBC Connector";
// From 1.3 on the driver takes AuthMech and UID in place of HS2AuthMech and UserName.
inline const VersionNumber sDriverVersion_1_3_HiverServer2{1, 3, 0};
inline const VersionNumber sDriverVersion_NewThriftTransport{2, 1, 0};
// The test data set of the MapR and Hortonworks connections.
inline constexpr const char16_t *sTestV1SchemaName = u"testv1";
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
} // namespace MapRConstants
namespace SparkConstants {
inline constexpr const char16_t *valueClassAttr = u"spark";
inline constexpr const char16_t *valueDefaultPort = u"10000";
inline constexpr const char16_t *valueAuthNone = u"none";
inline constexpr const char16_t *valueAuthKerberos = u"kerberos";
inline constexpr const char16_t *valueAuthUserName = u"username";
inline constexpr const char16_t *valueAuthUsernameAndPassword = u"username-password";
inline constexpr const char16_t *valueAuthHDIEmulator = u"hdi-emulator";
inline constexpr const char16_t *valueAuthHDIService = u"hdi-service";
inline constexpr const char16_t *valueAuthHTTP = u"http";
inline constexpr const char16_t *valueAuthHTTPS = u"https";
inline constexpr const char16_t *valueAuthSSL = u"ssl";
inline constexpr const char16_t *optionDriverSupportsHTTPAuth = u"spark-driver-supports-http-auth";
// A driver is a candidate when its name holds this.
inline constexpr const char16_t *valueDriverName = u"Spark ODBC Driver";
inline constexpr const char16_t *valueVendorSimba = u"Simba";
inline constexpr const char16_t *valueDefaultDriverName = u"Simba Spark ODBC Driver";
inline constexpr const char16_t *valueTypeSharkServer = u"1";
inline constexpr const char16_t *valueEnabled = u"1";
// The driver's connection-string keys.
inline constexpr const char16_t *valueKeySharkServerType = u"SparkServerType";
inline constexpr const char16_t *valueKeyAuthType = u"AuthMech";
inline constexpr const char16_t *valueKeyKrbRealm = u"KrbRealm";
inline constexpr const char16_t *valueKeyKrbHost = u"KrbHostFQDN";
inline constexpr const char16_t *valueKeyKrbService = u"KrbServiceName";
inline constexpr const char16_t *valueKeyHTTPPath = u"HTTPPath";
inline constexpr const char16_t *valueKeyServer = u"HOST";
inline constexpr const char16_t *valueKeyNativeQuery = u"UseNativeQuery";
inline constexpr const char16_t *valueKeyFastSQLPrepare = u"FastSQLPrepare";
// The Simba drivers take the HTTP sign-ins from this version on.
inline const VersionNumber sDriver1_0_5{1, 0, 5};
// From this server version on the Hive 1.2 dialect.
inline const VersionNumber sVersion1_5{1, 5, 0};
inline constexpr const char16_t *sTestV1SchemaName = u"";
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
} // namespace SparkConstants
namespace PrestoConstants {
inline constexpr const char16_t *valueClassAttr = u"presto";
inline constexpr const char16_t *valueDefaultPort = u"8080";
inline constexpr const char16_t *valueAuthUserName = u"username";
// A driver is a candidate when its name holds this.
inline constexpr const char16_t *valueDriverNameFragment = u"Presto ODBC Driver";
inline constexpr const char16_t *valueDefaultDriverName = u"Teradata Presto ODBC Driver";
inline const VersionNumber sDriver0_9_9{0, 9, 9};
} // namespace PrestoConstants
namespace SplunkConstants {
inline constexpr const char16_t *valueClassAttr = u"splunk";
inline constexpr const char16_t *valueDefaultPort = u"8089";
// The server field starts with the scheme of the server's management port.
inline constexpr const char16_t *valueDefaultProtocol = u"https://";
// The name the Splunk ODBC driver registers under.
inline constexpr const char16_t *valueDriver = u"Splunk ODBC Driver";
} // namespace SplunkConstants
namespace MemSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"memsql";
inline constexpr const char16_t *valueDefaultPort = u"3306";
} // namespace MemSQLConstants
namespace WebDataDirectConstants {
inline constexpr const char16_t *valueClassAttr = u"webdata-direct";
} // namespace WebDataDirectConstants
namespace MarkLogicConstants {
inline constexpr const char16_t *valueClassAttr = u"marklogic";
inline constexpr const char16_t *valueDefaultPort = u"8000";
// Every connection reads this catalog, whatever database the data source names.
inline constexpr const char16_t *valueDefaultCatalog = u"default";
inline constexpr const char16_t *sDriverName_32bit = u"MarkLogic SQL";
inline constexpr const char16_t *sDriverName_64bit = u"MarkLogic SQL (x64)";
} // namespace MarkLogicConstants
// The platform's cube class; only its database functions are registered by the catalogue.
namespace AnalysisServicesConstants {
inline constexpr const char16_t *valueClassAttr = u"analysis-services";
inline constexpr const char16_t *valueSSPIAttr = u"sspi";
// A level record's attribute: the relational column its names come from.
inline constexpr const char16_t *attrSQLColumnName = u"sql-column-name";
} // namespace AnalysisServicesConstants
namespace ProgressOpenEdgeConstants {
inline constexpr const char16_t *valueClassAttr = u"progress-openedge";
inline constexpr const char16_t *valueDefaultPort = u"20931";
} // namespace ProgressOpenEdgeConstants
namespace EssbaseConstants {
inline constexpr const char16_t *valueClassAttr = u"essbase";
} // namespace EssbaseConstants
namespace CompositeConstants {
inline constexpr const char16_t *valueClassAttr = u"composite";
inline constexpr const char16_t *valueDefaultPort = u"9401";
inline constexpr const char16_t *attrCatalog = u"catalog";
// The catalog entry that stands for no catalog: the server's default.
inline constexpr const char16_t *valueNoCatalog = u"(none)";
inline constexpr const char16_t *valueAuthKerberos = u"kerberos";
inline constexpr const char16_t *valueAuthLDAP = u"ldap";
// The installed driver names of the two driver families, matched anywhere in the name.
inline constexpr const char16_t *valueCISDriverRegex = u"Cisco Information Server [0-9]+(\\.[0-9]+)*";
inline constexpr const char16_t *valueCompositeDriverRegex = u"Composite [0-9]+(\\.[0-9]+)*";
} // namespace CompositeConstants
namespace GeminiConstants {
inline constexpr const char16_t *attrGeminiExcelLocation = u"excel-location";
inline constexpr const char16_t *valueLocalExcelAttr = u"localExcel";
inline constexpr const char16_t *valueSharePointAttr = u"sharepoint";
// A workbook on a server: its address as a URL or as a UNC path, and the text the user gave.
inline constexpr const char16_t *attrGeminiPathType = u"path-type";
inline constexpr const char16_t *valueURLAttr = u"url";
inline constexpr const char16_t *valueUNCAttr = u"unc";
inline constexpr const char16_t *attrGeminiDisplayPath = u"display-path";
inline constexpr const char16_t *valueClassAttr = u"gemini";
} // namespace GeminiConstants
namespace AthenaConstants {
inline constexpr const char16_t *valueClassAttr = u"athena";
// Athena answers over HTTPS.
inline constexpr const char16_t *valueDefaultPort = u"443";
// The JDBC property naming the S3 staging directory of the query results.
inline constexpr const char16_t *values3dir = u"s3_staging_dir";
} // namespace AthenaConstants
namespace BigSQLConstants {
inline constexpr const char16_t *valueClassAttr = u"bigsql";
inline constexpr const char16_t *valueDefaultPort = u"32051";
// The test data set: tables whose names begin with the prefix, without a schema.
inline constexpr const char16_t *sTestV1TablePrefix = u"testv1_";
inline constexpr const char16_t *sTestV1SchemaName = u"";
} // namespace BigSQLConstants
namespace CubeDenormConstants {
inline constexpr const char16_t *valueClassAttr = u"cubedenorm";
// The class of the cube connection the flat table stands on.
inline constexpr const char16_t *attrCubeConnClass = u"cube-connection-class";
// Whether the user was asked to make an extract of the cube.
inline constexpr const char16_t *attrConvertToExtractPrompted = u"convert-to-extract-prompted";
} // namespace CubeDenormConstants
namespace GoogleAnalyticsConstants {
inline constexpr const char16_t *valueClassAttr = u"googleanalytics";
inline constexpr const char16_t *attrAccountName = u"account-name";
inline constexpr const char16_t *attrPropertyName = u"property-name";
inline constexpr const char16_t *attrProfileName = u"profile-name";
inline constexpr const char16_t *attrDimensions = u"dimensions";
inline constexpr const char16_t *attrMetrics = u"metrics";
inline constexpr const char16_t *attrSegmentId = u"segment-id";
inline constexpr const char16_t *attrSegmentName = u"segment-name";
// The segment of every session, which a connection that chose none reads.
inline constexpr const char16_t *valueDefaultSegmentId = u"all-sessions";
inline constexpr const char16_t *valueDefaultSegmentName = u"All Sessions";
inline constexpr const char16_t *attrAccountId = u"account-id";
inline constexpr const char16_t *attrPropertyId = u"property-id";
inline constexpr const char16_t *attrProfileId = u"profile-id";
inline constexpr const char16_t *attrMeasureSet = u"measure-set";
inline constexpr const char16_t *attrStartDate = u"start-date";
inline constexpr const char16_t *attrEndDate = u"end-date";
inline constexpr const char16_t *attrDateType = u"date-range-type";
inline constexpr const char16_t *attrIncrementalRefreshEnabled = u"incremental-refresh-enabled";
inline constexpr const char16_t *attrRequestUnsampling = u"request-unsampling";
inline constexpr const char16_t *attrCanPartition = u"can-partition";
inline constexpr const char16_t *attrResponseSampled = u"response-sampled";
inline constexpr const char16_t *attrSampleSize = u"sample-size";
inline constexpr const char16_t *attrSampleSpace = u"sample-space";
inline constexpr const char16_t *valueDefaultDimensions = u"ga:date";
// The measure set of the user's own choice of measures.
inline constexpr const char16_t *valueCustomMeasureSetId = u"custom";
inline constexpr const char16_t *valueTrue = u"true";
inline constexpr const char16_t *valueFalse = u"false";
// Between the items of the dimensions and metrics attributes.
inline constexpr const char16_t *sItemSeparator = u",";
} // namespace GoogleAnalyticsConstants
// The Google connectors' shared attributes. The catalog is one attribute under both names.
namespace GAConstants {
inline constexpr const char16_t *ATTR_PROJECT = u"project";
inline constexpr const char16_t *ATTR_CATALOG = u"catalog";
inline constexpr const char16_t *STR_CATALOG = ATTR_CATALOG;
inline constexpr const char16_t *STR_DEFAULT_CATALOG = u"default";
inline constexpr const char16_t *DEFAULT_USER_NAME = u"analytics-user";
// The OAuth client's secret under the key the drivers read it by (also in the ODBC extras).
inline constexpr const char16_t *STR_MIXEDCASE_CLIENT_SECRET = u"ClientSecret";
inline constexpr const char16_t *STR_MIXEDCASE_CLIENT_ID = u"ClientId";
// The billing project's catalog: the project a query runs and is paid in.
inline constexpr const char16_t *STR_EXEC_CATALOG = u"execution-catalog";
} // namespace GAConstants
// OAuth sign-in of the web connectors. Secret keys hold "token" or "secret", so that logs mask them.
namespace OAuthConstants {
// Which OAuth client a connection signs in through: the desktop's, the server's, or one of its own.
inline constexpr const char16_t *ATTR_OAUTH_ENTITY = u"oauth-entity";
inline constexpr const char16_t *valueOAuthEntityDesktop = u"desktop";
inline constexpr const char16_t *valueOAuthEntityServer = u"server";
inline constexpr const char16_t *valueOAuthEntityCustom = u"custom";
// The Google connectors' name of a connection's own client.
inline constexpr const char16_t *STR_OAUTH_SERVER_CUSTOM = valueOAuthEntityCustom;
// A client of the connection's own is named by its id.
inline constexpr const char16_t *ATTR_CLIENT_ID = u"oauth-client-id";
inline constexpr const char16_t *ATTR_CLIENT_SECRET = u"oauth-client-secret";
// The account the connection signed in as.
inline constexpr const char16_t *ATTR_USERNAME = u"oauth-username";
// The authentication value of a connection that signs in through OAuth.
inline constexpr const char16_t *valueAuthOAuth = u"oauth";
inline constexpr const char16_t *ATTR_REFRESH_TOKEN = u"RefreshToken";
inline constexpr const char16_t *ATTR_ACCESS_TOKEN = u"AccessToken";
} // namespace OAuthConstants
namespace InformaticaConstants {
inline constexpr const char16_t *valueClassAttr = u"informatica";
inline constexpr const char16_t *valueDefaultPort = u"6005";
// The test data set: its schema (lower case, as the relation filter compares it) and the text its
// tables' names hold.
inline constexpr const char16_t *sTestV1SchemaName = u"testv1";
inline constexpr const char16_t *sTestV1TablePrefix = u"TESTV1_";
} // namespace InformaticaConstants
namespace SnowflakeConstants {
inline constexpr const char16_t *valueClassAttr = u"snowflake";
inline constexpr const char16_t *valueDefaultSchemaAttr = u"PUBLIC";
} // namespace SnowflakeConstants
namespace TBIOConstants {
inline constexpr const char16_t *valueClassAttr = u"tbio";
} // namespace TBIOConstants

// The file-database driver key of an Access connection.
namespace JetConstants {
inline constexpr const char16_t *attrDriver = u"driver";
} // namespace JetConstants
