/*
 * Gives each relational connector a formatter type of its own by instantiating one template with
 * that connector's table row, so an empty body is already a complete class and a change of
 * behaviour normally starts at the row. Where a connector needs more than its row, the class
 * declares a static function. That function is found by name through the class, ahead of anything
 * the base declares under the same name, and not by virtual dispatch, so a caller has to name the
 * connector's class to reach it. MySQL, PostgreSQL, SQL Server and Vertica also take
 * ExtractFileValidation as a second base.
 */
#pragma once

#include "connectors/infrastructure/ConnectionFormatterTable.h"
#include "connectors/infrastructure/TableConnectionFormatter.h"

// The formatter classes of the relational connectors, one per row of the formatter table; a
// provider passes its class as the Formatter of its ProviderImpl. The cube and variable formatters
// are in CubeFormatters.h, the Google ones in GoogleFormatters.h.
class AWSEMRFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kAWSEMR>
{ };
class AsterNClusterFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kAsterNCluster>
{ };
class AthenaFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kAthena>
{ };
class AuroraFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kAurora>
{ };
class CompositeFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kComposite>
{ };
class DataStaxFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kDataStax>
{ };
// BigSQL's too.
class DB2Formatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kDB2>
{ };
class DrillFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kDrill>
{ };
class EXASolutionFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kEXASolution>
{ };
class GoogleCloudSQLFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kGoogleCloudSQL>
{ };
class GreenplumFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kGreenplum>
{ };
// Hive, AWS EMR, HortonWorks and MapR are four unrelated types although HiveParser reads the
// elements of them all. Each class is final, so none can inherit from another, and what they share
// in formatting has to come from their rows or the template.
class HiveFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kHive>
{ };
class HortonWorksFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kHortonWorks>
{ };
class InformaticaFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kInformatica>
{ };
class KognitioFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kKognitio>
{ };
class MapRFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMapR>
{ };
// This class has no ExtractFileValidation base, unlike MySQLFormatter. What it shares with MySQL
// cannot come by inheritance, since that class is final.
class MariaDBFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMariaDB>
{ };
class MarkLogicFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMarkLogic>
{ };
class MemSQLFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMemSQL>
{ };
class MonetDBFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMonetDB>
{ };
// The MySQL family's rows after the connection type, its writer and its normaliser are the other
// four classes' too.
class MySQLFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kMySQL>,
                             public Connect::ExtractFileValidation
{
public:
    // Server, server version, database, table and user name.
    static void FormatCommonProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
};
class OracleFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kOracle>
{ };
class ParAccelFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kParAccel>
{ };
// A name declared by both bases would be ambiguous when looked up through this class, even with
// different parameters, so the bases must keep their member names apart or the class must declare
// the name itself. The same holds for the other classes with two bases.
class PostgreSQLFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kPostgreSQL>,
                                  public Connect::ExtractFileValidation
{ };
class PrestoFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kPresto>
{ };
class ProgressOpenEdgeFormatter final
    : public Connect::TableConnectionFormatter<Connect::formatterrows::kProgressOpenEdge>
{ };
class RedShiftFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kRedShift>
{ };
// The validation here goes through the same retry helper as SAP HANA's, but also retries under
// SAML client impersonation, and it defers no connect prompts first.
class SQLServerFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSQLServer>,
                                 public Connect::ExtractFileValidation
{
public:
    // Retries once as-is when impersonating the viewer fails (ConnectionValidators.h).
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};
// Naming FormatProperties through this class finds only the function declared here. A base
// function of that name, overloads included, has to be called with its class stated or brought in
// by a using declaration.
class SharepointListsFormatter final
    : public Connect::TableConnectionFormatter<Connect::formatterrows::kSharepointLists>
{
public:
    // The connection type, the site (the server attribute), then the platform's rows.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
};
class SnowflakeFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSnowflake>
{ };
class SparkFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSpark>
{ };
class SplunkFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSplunk>
{ };
// Shares SQL Server's retry but not its ExtractFileValidation base, so the two classes are not
// interchangeable.
class SybaseASEFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSybaseASE>
{
public:
    // As SQL Server's.
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};
// Declares no validation, so the as-is retry of Sybase ASE does not extend to it. The two have
// only the template in common, each with its own row.
class SybaseIQFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSybaseIQ>
{ };
class VectorWiseFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kVectorWise>
{ };
class VerticaFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kVertica>,
                               public Connect::ExtractFileValidation
{ };
