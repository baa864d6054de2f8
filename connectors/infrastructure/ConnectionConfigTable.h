/*
 * Fixes at compile time how each data source's connection dialog looks and how its connection
 * object is set up, so that most connectors differ in data and not in code. A row starts from the
 * connection class, and each chained call returns a changed copy, so the order of different
 * columns does not matter. The helpers above the rows turn readable words into the pairs that
 * Structure() and Answers() take, and they come first because the rows' initializers are evaluated
 * from them. Relational sources use ConnectionConfigRow and cube sources CubeConfigRow. Changing a
 * row changes only what it states; the rest is still answered by the configuration's base or
 * class.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigRow.h"
#include "connectors/infrastructure/CubeConfigRow.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

// The configuration table: one row per configuration class, in the classes' alphabetical order.
// Each row names its class's connection class and states the constructor's structure flags and the
// constant answers in which the class departs from its base; a class with answers of its own
// (ConnectionConfigs.h and the files beside it) adds them to its row's class. Ports are the
// connectors' constants, texts string ids.
namespace Connect::configrows {

// States an answer as true. Answers() uses the enumerator as an array index, so Yes(kShowPort)
// gives {ShowPortPrompt, true} and marks answers[2] as stated. If one answer is listed twice in a
// row, the later value overwrites the earlier.
constexpr ConfigAnswerValue Yes(ConfigAnswer answer)
{
    return {answer, true};
}
// States an answer as false, which is not the same as leaving it out. An omitted answer stays with
// the base, so where the base says true, as HiveConnectionConfig does for the port prompt, only a
// stated No departs from it.
constexpr ConfigAnswerValue No(ConfigAnswer answer)
{
    return {answer, false};
}
// Builds one flag call for the constructor. Databases(false) still makes a call, with false, while
// a row without it makes no call and keeps what the base set. Structure() has room for six calls;
// a seventh would index past the array and stop the row from compiling.
constexpr ConfigStructureCall Databases(bool has)
{
    return {ConfigStructure::Databases, has};
}
// The flag set at construction. It is a different column from the kHasSchemas answer, and stating
// one does not fill in the other.
constexpr ConfigStructureCall Schemas(bool has)
{
    return {ConfigStructure::Schemas, has};
}
// Marks a source whose database is part of the connection itself. The rows that set it true also
// show the database name prompt, except kSnowflake, which turns that prompt off.
constexpr ConfigStructureCall PreConnectDatabase(bool has)
{
    return {ConfigStructure::PreConnectDatabase, has};
}
// Set by kBigQuery and kSnowflake. kAthena shows the ShowDBWHNamePrompt field without this flag,
// so the prompt and the flag have to be stated separately.
constexpr ConfigStructureCall Warehouses(bool has)
{
    return {ConfigStructure::Warehouses, has};
}
// Set by kSalesforce and kSplunk, in both cases together with Databases(false).
constexpr ConfigStructureCall StandardConnections(bool has)
{
    return {ConfigStructure::StandardConnections, has};
}
// Used by kSplunk alone, with false, since its saved searches take the place of tables.
constexpr ConfigStructureCall Tables(bool has)
{
    return {ConfigStructure::Tables, has};
}

// Short names that keep the Answers() lists readable. They are plain values of ConfigAnswer, so a
// new enumerator needs an alias only if rows use it often; kSQLServer spells out
// DatabaseNameOptional and ShowUncommittedDataCheckbox in full. These constants have internal
// linkage, which is harmless in the inline rows because only their values are used.
constexpr ConfigAnswer kShowServer = ConfigAnswer::ShowServerPrompt;
constexpr ConfigAnswer kShowPort = ConfigAnswer::ShowPortPrompt;
constexpr ConfigAnswer kShowDBName = ConfigAnswer::ShowDBNamePrompt;
// Stated as true by kFirebird alone; kInformatica and kPresto show a database name but state the
// browse button as false.
constexpr ConfigAnswer kShowDBBrowse = ConfigAnswer::ShowDBBrowseButton;
constexpr ConfigAnswer kShowService = ConfigAnswer::ShowServicePrompt;
constexpr ConfigAnswer kShowDBWHName = ConfigAnswer::ShowDBWHNamePrompt;
constexpr ConfigAnswer kShowConnection = ConfigAnswer::ShowConnectionPrompt;
// Says whether the service field may stay empty, so it only matters beside kShowService.
// kComposite, kOracle and kSnowflake make the service optional, kInformatica makes it required,
// and kDrill leaves the matter to its base.
constexpr ConfigAnswer kServiceOptional = ConfigAnswer::ServiceNameOptional;
// A constant here replaces whatever the base would answer. For a Hive-family class that also cuts
// the tie to the feature HiveConnectionConfig reads on each call, so the check box no longer
// follows it.
constexpr ConfigAnswer kShowSSL = ConfigAnswer::ShowSSLCheckbox;
// Independent of the check box: kHana shows the box but not this label, while kHortonWorks shows
// both.
constexpr ConfigAnswer kShowImportSSLCert = ConfigAnswer::ShowImportSSLCertLabel;
// Goes together with kSchemaOptional in this table: kComposite and kSnowflake state both and no
// other row states either.
constexpr ConfigAnswer kEnumerateDatabases = ConfigAnswer::ShouldEnumerateDatabases;
constexpr ConfigAnswer kSchemaOptional = ConfigAnswer::IsSchemaOptional;
// An answer the dialog asks for, apart from the Schemas() flag of the constructor. kSnowflake
// states both, so a change to one of them there should be weighed against the other.
constexpr ConfigAnswer kHasSchemas = ConfigAnswer::HasSchemas;
// The answer that matches the PreConnectDatabase() flag. kMonetDB states both; the other rows with
// the flag leave this answer to their base.
constexpr ConfigAnswer kHasPreConnectDatabase = ConfigAnswer::HasPreConnectDatabase;
constexpr ConfigAnswer kAllowCustomDatabase = ConfigAnswer::AllowCustomDatabase;
constexpr ConfigAnswer kAllowCustomSchema = ConfigAnswer::AllowCustomSchema;

// The common shape of a server that connects to one named database. The pre-connect flag goes with
// the database name prompt, since the name is needed before anything can be listed, and joins
// across databases are turned off to match. A new connector of this kind can start from these
// columns.
inline constexpr ConnectionConfigRow kAsterNCluster = ConnectionConfigRow(AsterNClusterConstants::valueClassAttr)
                                                          .Structure({PreConnectDatabase(true), Schemas(true)})
                                                          .Port(AsterNClusterConstants::valueDefaultPort)
                                                          .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                          .Label(1044683182)
                                                          .CrossDatabaseJoin(false);

// The Hive-family rows are on HiveConnectionConfig (schemas without databases, the Hive port, its
// sign-in and SSL answers), the MySQL-family rows on MySQLBaseConnectionConfig (the MySQL port and
// SSL answers, no joins across databases); a row that keeps its base's type sets none again.
inline constexpr ConnectionConfigRow kAWSEMR = ConnectionConfigRow(AWSEMRConstants::valueClassAttr)
                                                   .Port(AWSEMRConstants::valueDefaultPort)
                                                   .Answers({No(kShowDBName)})
                                                   .Label(1483023837);

// Athena reads databases and schemas of its catalogue; its type stays the base's.
inline constexpr ConnectionConfigRow kAthena = ConnectionConfigRow(AthenaConstants::valueClassAttr)
                                                   .KeepsBaseType()
                                                   .Structure({Databases(true), Schemas(true)})
                                                   .DBWHNamePrompt(1384163396)
                                                   .Port(AthenaConstants::valueDefaultPort)
                                                   .Answers({Yes(kShowPort), Yes(kShowDBWHName)})
                                                   .Label(802192736)
                                                   .CrossDatabaseJoin(true);

// A MySQL-family row: the port prompt, the SSL answers, the ban on joins across databases and the
// dropping of a failed database come from MySQLBaseConnectionConfig. KeepsBaseType() leaves the
// type to that base, so the constructor does not set it a second time. kGoogleCloudSQL, kMariaDB
// and kMemSQL have the same three columns.
inline constexpr ConnectionConfigRow kAurora = ConnectionConfigRow(AuroraConstants::valueClassAttr)
                                                   .KeepsBaseType()
                                                   .Port(AuroraConstants::valueDefaultPort)
                                                   .Label(2027567753);

// The project is the database, the dataset the schema and the billing project the warehouse; the
// user may type a project or dataset the lists do not hold.
inline constexpr ConnectionConfigRow kBigQuery =
    ConnectionConfigRow(BigQueryConstants::valueClassAttr)
        .Structure({Databases(true), Schemas(true), Warehouses(true)})
        .Answers({Yes(kAllowCustomDatabase), Yes(kAllowCustomSchema)})
        .Label(14387141)
        .Properties({{JoinDescription::DatabaseHeaderLabel, 1631196975},
            {JoinDescription::SchemaHeaderLabel, 2054127045}, {JoinDescription::DatabaseComboFallbackText, 1478947944},
            {JoinDescription::SchemaComboFallbackText, 204669326}, {JoinDescription::WarehouseHeaderLabel, 1329266159},
            {JoinDescription::WarehouseComboFallbackText, 1294959910}});

// The same columns as kAsterNCluster, with the flag calls the other way round. Structure() records
// the calls in the order written and the constructor makes them in that order, so sorting the list
// would change the sequence.
inline constexpr ConnectionConfigRow kBigSQL = ConnectionConfigRow(BigSQLConstants::valueClassAttr)
                                                   .Structure({Schemas(true), PreConnectDatabase(true)})
                                                   .Port(BigSQLConstants::valueDefaultPort)
                                                   .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                   .Label(1072129900)
                                                   .CrossDatabaseJoin(false);

// The Hive connector's configuration.
inline constexpr ConnectionConfigRow kCloudera =
    ConnectionConfigRow(HiveConstants::valueClassAttr).Label(785740815).CrossDatabaseJoin(true);

// Here the database is both listed and named before connecting, hence Databases and
// PreConnectDatabase together. The text of a prompt and its visibility are separate columns:
// DBNamePrompt and ServicePrompt only supply string ids, and the Yes answers make the fields
// appear. The default sign-in 0 is one of the options {5, 0}, a rule each row with an option list
// keeps. The two properties rename the database header and its fallback text and use two of the
// six property slots.
inline constexpr ConnectionConfigRow kComposite =
    ConnectionConfigRow(CompositeConstants::valueClassAttr)
        .Structure({Schemas(true), Databases(true), PreConnectDatabase(true)})
        .AuthMode(4)
        .AuthOptions({5, 0})
        .DefaultAuthOption(0)
        .DBNamePrompt(1011774257)
        .ServicePrompt(1467339697)
        .Port(CompositeConstants::valueDefaultPort)
        .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kShowService), Yes(kServiceOptional), Yes(kEnumerateDatabases),
            Yes(kSchemaOptional)})
        .CrossDatabaseJoin(false)
        .Label(1984733581)
        .Properties({{JoinDescription::DatabaseHeaderLabel, 1534650429},
            {JoinDescription::DatabaseComboFallbackText, 193308127}});

// States a sign-in mode but no options and no default, so both of those stay with the base. Apart
// from the mode it has the same columns as kAsterNCluster.
inline constexpr ConnectionConfigRow kDB2 = ConnectionConfigRow(DB2Constants::valueClassAttr)
                                                .Structure({PreConnectDatabase(true), Schemas(true)})
                                                .AuthMode(2)
                                                .Port(DB2Constants::valueDefaultPort)
                                                .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                .Label(770432746)
                                                .CrossDatabaseJoin(false);

// Schemas are turned on and databases off, so there is no database prompt to state. The 0 given to
// ReconnectMode is a real value, as in kPresto, unlike a string id, where 0 means that the row has
// no text. Joins across databases are not stated and keep the base's answer.
inline constexpr ConnectionConfigRow kDataStax = ConnectionConfigRow(DataStaxConstants::valueClassAttr)
                                                     .Structure({Schemas(true), Databases(false)})
                                                     .AuthMode(0)
                                                     .ReconnectMode(0)
                                                     .Port(DataStaxConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort)})
                                                     .Label(469226323);

// A Drillbit directly or the cluster through ZooKeeper (its own answers); the cluster's id is the
// service.
inline constexpr ConnectionConfigRow kDrill = ConnectionConfigRow(DrillConstants::valueClassAttr)
                                                  .Structure({Databases(false), Schemas(true)})
                                                  .AuthMode(7)
                                                  .AuthOptions({8, 12})
                                                  .DefaultAuthOption(8)
                                                  .ServicePrompt(2120532638)
                                                  .Port(DrillConstants::valueDefaultPort)
                                                  .Answers({Yes(kShowPort), Yes(kShowService), Yes(kShowConnection)})
                                                  .Label(922922914)
                                                  .CrossDatabaseJoin(true);

// The shape of a source with schemas and no databases: both flags are stated, because leaving out
// Databases(false) would keep the base's setting. The port is then the only extra prompt.
inline constexpr ConnectionConfigRow kEXASolution = ConnectionConfigRow(EXASolutionConstants::valueClassAttr)
                                                        .Structure({Schemas(true), Databases(false)})
                                                        .Port(EXASolutionConstants::valueDefaultPort)
                                                        .Answers({Yes(kShowPort)})
                                                        .Label(839011219)
                                                        .CrossDatabaseJoin(true);

// The database name comes with a browse button, which suits a database that is a file. The Schemas
// flag and joins across databases are not stated, so both keep the base's setting.
inline constexpr ConnectionConfigRow kFirebird = ConnectionConfigRow(FirebirdConstants::valueClassAttr)
                                                     .Structure({PreConnectDatabase(true)})
                                                     .Port(FirebirdConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kShowDBBrowse)})
                                                     .Label(2108743943);

// Port and label only, on the MySQL family's base. Stating the port replaces the family's default,
// so this connector keeps its own constant even if the base's port is changed.
inline constexpr ConnectionConfigRow kGoogleCloudSQL = ConnectionConfigRow(GoogleCloudSQLConstants::valueClassAttr)
                                                           .KeepsBaseType()
                                                           .Port(GoogleCloudSQLConstants::valueDefaultPort)
                                                           .Label(1620046050);

// Unlike kAsterNCluster it makes no Schemas call, so the schema flag stays as the base set it.
// kNetezza and kPostgreSQL do the same.
inline constexpr ConnectionConfigRow kGreenplum = ConnectionConfigRow(GreenplumConstants::valueClassAttr)
                                                      .Structure({PreConnectDatabase(true)})
                                                      .Port(GreenplumConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                      .Label(1840725206)
                                                      .CrossDatabaseJoin(false);

// The default sign-in is 0, the second entry of {2, 0}: the default is looked up by value and need
// not come first in the list. Stating No for the certificate label beside Yes for SSL keeps the
// label away whatever the base answers.
inline constexpr ConnectionConfigRow kHana = ConnectionConfigRow(HanaConstants::valueClassAttr)
                                                 .Structure({Schemas(true), Databases(false)})
                                                 .AuthMode(4)
                                                 .AuthOptions({2, 0})
                                                 .DefaultAuthOption(0)
                                                 .Port(HanaConstants::valueDefaultPort)
                                                 .Answers({Yes(kShowPort), Yes(kShowSSL), No(kShowImportSSLCert)})
                                                 .CrossDatabaseJoin(true)
                                                 .Label(1889960138);

// Its SSL check box stands whatever the Hive feature.
inline constexpr ConnectionConfigRow kHortonWorks = ConnectionConfigRow(HortonWorksConstants::valueClassAttr)
                                                        .Answers({Yes(kShowSSL), Yes(kShowImportSSLCert)})
                                                        .Label(1233173127);

// The database and the service are both prompted for, though the flags say there are no databases
// to list: the name is connection data, not a level of the schema tree. No(kServiceOptional) makes
// the service a required field. The single sign-in option 0 is also the default.
inline constexpr ConnectionConfigRow kInformatica = ConnectionConfigRow(InformaticaConstants::valueClassAttr)
                                                        .Structure({Schemas(true), Databases(false)})
                                                        .AuthMode(1)
                                                        .AuthOptions({0})
                                                        .DefaultAuthOption(0)
                                                        .DBNamePrompt(1434821048)
                                                        .ServicePrompt(969051155)
                                                        .Port(InformaticaConstants::valueDefaultPort)
                                                        .Answers({Yes(kShowServer), Yes(kShowPort), Yes(kShowDBName),
                                                            No(kShowDBBrowse), Yes(kShowService), No(kServiceOptional)})
                                                        .Label(1037735182);

// The one row that states PreConnectDatabase as false. With Databases(false) as well, no database
// is asked for or listed, and schemas are the top level. The SSL check box is turned on without a
// statement about the certificate label, which therefore keeps the base's answer.
inline constexpr ConnectionConfigRow kKognitio =
    ConnectionConfigRow(KognitioConstants::valueClassAttr)
        .Structure({PreConnectDatabase(false), Schemas(true), Databases(false)})
        .Port(KognitioConstants::valueDefaultPort)
        .Answers({Yes(kShowPort), Yes(kShowSSL)})
        .Label(1703872503)
        .CrossDatabaseJoin(true);

// A Hive-family row that departs only in its class and label. The port, sign-in and SSL answers
// all come from HiveConnectionConfig, so a change there reaches this connector directly. Without
// KeepsBaseType() the constructor sets the type again after the base.
inline constexpr ConnectionConfigRow kMapR = ConnectionConfigRow(MapRConstants::valueClassAttr).Label(1991513701);

// Takes everything but the port and the label from the MySQL family's base, including the type, as
// kAurora does.
inline constexpr ConnectionConfigRow kMariaDB = ConnectionConfigRow(MariaDBConstants::valueClassAttr)
                                                    .KeepsBaseType()
                                                    .Port(MariaDBConstants::valueDefaultPort)
                                                    .Label(1313690876);

// Has the shape of kEXASolution but says nothing about joins across databases, so that answer
// stays with the base.
inline constexpr ConnectionConfigRow kMarkLogic = ConnectionConfigRow(MarkLogicConstants::valueClassAttr)
                                                      .Structure({Schemas(true), Databases(false)})
                                                      .Port(MarkLogicConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort)})
                                                      .Label(1612327718);

// The last of the plain MySQL-family rows. To let it depart from the family in one more constant
// answer, add an Answers() call here; an answer worked out on each call belongs in the class.
inline constexpr ConnectionConfigRow kMemSQL = ConnectionConfigRow(MemSQLConstants::valueClassAttr)
                                                   .KeepsBaseType()
                                                   .Port(MemSQLConstants::valueDefaultPort)
                                                   .Label(1864691109);

// The port is a literal in the row, where most rows take it from their connector's constants, so a
// change of the default port is made here. The pre-connect database is stated twice, as the
// constructor's flag and as the answer the dialog asks for.
inline constexpr ConnectionConfigRow kMonetDB =
    ConnectionConfigRow(MonetDBConstants::valueClassAttr)
        .Structure({PreConnectDatabase(true), Schemas(true)})
        .Port(u"50000")
        .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kHasPreConnectDatabase)})
        .Label(1070720588)
        .CrossDatabaseJoin(false);

// The type and the database dropped after a failed connect again, as its base does.
inline constexpr ConnectionConfigRow kMySQL = ConnectionConfigRow(MySQLConstants::valueClassAttr)
                                                  .RemovableFailedAttribute(DataConnectionAttrs::attrDatabase)
                                                  .Label(110913119)
                                                  .CrossDatabaseJoin(false);

// The columns of kGreenplum plus the SSL check box.
inline constexpr ConnectionConfigRow kNetezza = ConnectionConfigRow(NetezzaConstants::valueClassAttr)
                                                    .Structure({PreConnectDatabase(true)})
                                                    .Port(NetezzaConstants::valueDefaultPort)
                                                    .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kShowSSL)})
                                                    .Label(1941606161)
                                                    .CrossDatabaseJoin(false);

// Oracle names no port: its service does.
inline constexpr ConnectionConfigRow kOracle = ConnectionConfigRow(OracleConstants::valueClassAttr)
                                                   .Structure({Schemas(true), Databases(false)})
                                                   .AuthMode(4)
                                                   .AuthOptions({10, 0})
                                                   .DefaultAuthOption(0)
                                                   .Port(u"")
                                                   .Answers({Yes(kShowPort), Yes(kShowService), Yes(kServiceOptional)})
                                                   .Label(1983196528)
                                                   .CrossDatabaseJoin(true);

// The columns of kBigSQL, with its own class, port and label. kRedShift and kVertica build on the
// same shape but allow joins across databases.
inline constexpr ConnectionConfigRow kParAccel = ConnectionConfigRow(ParAccelConstants::valueClassAttr)
                                                     .Structure({Schemas(true), PreConnectDatabase(true)})
                                                     .Port(ParAccelConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                     .Label(494625337)
                                                     .CrossDatabaseJoin(false);

// The only row that lists sign-in options without stating a mode: the mode stays with the base,
// while the choices become 10 and 12 with 12 preselected. A change to the base's mode therefore
// affects this connector too.
inline constexpr ConnectionConfigRow kPostgreSQL = ConnectionConfigRow(PostgreSQLConstants::valueClassAttr)
                                                       .Structure({PreConnectDatabase(true)})
                                                       .Port(PostgreSQLConstants::valueDefaultPort)
                                                       .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                       .AuthOptions({10, 12})
                                                       .DefaultAuthOption(12)
                                                       .Label(507705223)
                                                       .CrossDatabaseJoin(false);

// Presto asks for its catalogue as the database and never signs in again on its own; a user name
// alone still hides the password (its base's parameters).
inline constexpr ConnectionConfigRow kPresto = ConnectionConfigRow(PrestoConstants::valueClassAttr)
                                                   .KeepsBaseType()
                                                   .AuthMode(3)
                                                   .ReconnectMode(0)
                                                   .DBNamePrompt(1919954644)
                                                   .Port(PrestoConstants::valueDefaultPort)
                                                   .Answers({Yes(kShowDBName), No(kShowDBBrowse)})
                                                   .Label(1713691641)
                                                   .CrossDatabaseJoin(true);

// The failed database name is removed for the next try, and that works with DatabaseNameOptional:
// the retry can go ahead with no database at all. No structure flags and no port are stated, so
// the base's settings hold for both. The Windows-style choice of sign-ins is given by {3, 0}, with
// 3 as the default.
inline constexpr ConnectionConfigRow kSQLServer =
    ConnectionConfigRow(SQLServerConstants::valueClassAttr)
        .RemovableFailedAttribute(DataConnectionAttrs::attrDatabase)
        .AuthMode(4)
        .AuthOptions({3, 0})
        .DefaultAuthOption(3)
        .Answers(
            {Yes(ConfigAnswer::DatabaseNameOptional), Yes(kShowDBName), Yes(ConfigAnswer::ShowUncommittedDataCheckbox)})
        .Label(635764906)
        .CrossDatabaseJoin(false);

// Schemas are turned off by a stated false, while a database is still named before connecting.
// Leaving out the Schemas call would keep the base's flag instead.
inline constexpr ConnectionConfigRow kProgressOpenEdge = ConnectionConfigRow(ProgressOpenEdgeConstants::valueClassAttr)
                                                             .Structure({Schemas(false), PreConnectDatabase(true)})
                                                             .AuthMode(2)
                                                             .Port(ProgressOpenEdgeConstants::valueDefaultPort)
                                                             .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                             .Label(1142413802)
                                                             .CrossDatabaseJoin(false);

// The columns of kParAccel with two differences: the SSL check box is shown, and joins across
// databases are allowed although each connection names one database.
inline constexpr ConnectionConfigRow kRedShift = ConnectionConfigRow(RedShiftConstants::valueClassAttr)
                                                     .Structure({Schemas(true), PreConnectDatabase(true)})
                                                     .Port(RedShiftConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kShowSSL)})
                                                     .Label(735624517)
                                                     .CrossDatabaseJoin(true);

// No databases: the platform's standard connections are offered instead. Its sign-in follows a
// feature read at construction (the class's own answers).
inline constexpr ConnectionConfigRow kSalesforce =
    ConnectionConfigRow(SalesforceConstants::valueClassAttr)
        .Structure({Databases(false), StandardConnections(true)})
        .DefaultServerName(SalesforceConstants::valueDefaultServer)
        .CrossDatabaseJoin(false)
        .Label(193079436)
        .Properties({{JoinDescription::DatabaseHeaderLabel, 1577911848}});

// A site's lists: neither databases nor schemas; the dialog asks the site's address. Its reconnect
// follows the sign-in (its own answers).
inline constexpr ConnectionConfigRow kSharepointLists = ConnectionConfigRow(SharepointListsConstants::valueClassAttr)
                                                            .Structure({Databases(false), Schemas(false)})
                                                            .TypeLabel(228877368)
                                                            .ServerPrompt(184501846)
                                                            .DefaultServerName(u"http://")
                                                            .AuthMode(10)
                                                            .AuthOptions({8, 10, 12, 21, 22})
                                                            .DefaultAuthOption(12);

// Uses four of the six structure calls and is the only row to combine a pre-connect database,
// databases, schemas and warehouses. The port and database name prompts are turned off by stated
// answers, since neither the flags nor the lack of a Port() column hides them. The service field
// is shown but may stay empty, and a schema may be left out as well.
inline constexpr ConnectionConfigRow kSnowflake =
    ConnectionConfigRow(SnowflakeConstants::valueClassAttr)
        .Structure({PreConnectDatabase(true), Databases(true), Schemas(true), Warehouses(true)})
        .ServicePrompt(567490099)
        .Answers({No(kShowPort), No(kShowDBName), Yes(kShowService), Yes(kServiceOptional), Yes(kEnumerateDatabases),
            Yes(kSchemaOptional), Yes(kHasSchemas)})
        .Label(1831764079)
        .CrossDatabaseJoin(true);

// No SSL check box, whatever the Hive feature.
inline constexpr ConnectionConfigRow kSpark =
    ConnectionConfigRow(SparkConstants::valueClassAttr).KeepsBaseType().Answers({No(kShowSSL)}).Label(400838066);

// The saved searches are the standard connections; the type is set before the flags, which is the
// same state as the other way round.
inline constexpr ConnectionConfigRow kSplunk =
    ConnectionConfigRow(SplunkConstants::valueClassAttr)
        .Structure({Databases(false), Schemas(false), Tables(false), StandardConnections(true)})
        .DefaultServerName(SplunkConstants::valueDefaultProtocol)
        .Port(SplunkConstants::valueDefaultPort)
        .Answers({Yes(kShowPort)})
        .StandardConnectionPlaceholder(1076798071)
        .Label(828397259)
        .Properties({{JoinDescription::StandardConnectionHeaderLabel, 605294329}});

// Only the Schemas call is made; the database flag is left as the base set it, unlike
// kEXASolution, which turns it off. Adding Databases(false) here would change what the user can
// pick.
inline constexpr ConnectionConfigRow kSybaseASE = ConnectionConfigRow(SybaseASEConstants::valueClassAttr)
                                                      .Structure({Schemas(true)})
                                                      .Port(SybaseASEConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort)})
                                                      .Label(402984835)
                                                      .CrossDatabaseJoin(true);

// Replaces the wording of the dialog as well as its behaviour: the server and database prompts
// have their own string ids, and four properties rename the connection, database and schema
// headers and the schema fallback text. Joins across databases are allowed although the connection
// names one database, so the pre-connect flag does not decide that answer.
inline constexpr ConnectionConfigRow kSybaseIQ =
    ConnectionConfigRow(SybaseIQConstants::valueClassAttr)
        .Structure({Schemas(true), PreConnectDatabase(true)})
        .AuthMode(4)
        .AuthOptions({2, 0})
        .DefaultAuthOption(0)
        .ServerPrompt(1564856900)
        .DBNamePrompt(1999974405)
        .Port(SybaseIQConstants::valueDefaultPort)
        .Answers({Yes(kShowPort), Yes(kShowDBName)})
        .Label(1366093691)
        .CrossDatabaseJoin(true)
        .Properties({{JoinDescription::ConnectionDescriptionHeaderLabel, 1333806835},
            {JoinDescription::DatabaseHeaderLabel, 1836470464}, {JoinDescription::SchemaHeaderLabel, 1613084860},
            {JoinDescription::SchemaComboFallbackText, 118786444}});

// VectorWise keeps the base's port.
inline constexpr ConnectionConfigRow kVectorWise = ConnectionConfigRow(VectorWiseConstants::valueClassAttr)
                                                       .Structure({PreConnectDatabase(true), Schemas(true)})
                                                       .AuthMode(4)
                                                       .AuthOptions({6, 0})
                                                       .DefaultAuthOption(6)
                                                       .ServerPrompt(2127304098)
                                                       .Answers({Yes(kShowDBName)})
                                                       .Label(1242141827)
                                                       .CrossDatabaseJoin(false);

// The columns of kParAccel except that joins across databases are allowed.
inline constexpr ConnectionConfigRow kVertica = ConnectionConfigRow(VerticaConstants::valueClassAttr)
                                                    .Structure({Schemas(true), PreConnectDatabase(true)})
                                                    .Port(VerticaConstants::valueDefaultPort)
                                                    .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                    .Label(595633044)
                                                    .CrossDatabaseJoin(true);

// The cube configurations (on the platform's cube base). SAP BW's sign-in follows a feature on
// each call (its class's own answers).
inline constexpr CubeConfigRow kEssbase = CubeConfigRow(EssbaseConstants::valueClassAttr)
                                              .Label(1142652071)
                                              .AuthMode(1)
                                              .AuthOptions({0})
                                              .DefaultAuthOption(0)
                                              .UserSpecifiedMeasuresDimension(true)
                                              .CatalogPrompt(1154612936, 1)
                                              .CatalogTerminology(2079126151)
                                              .CubePrompt(464090363, 2)
                                              .CubeTerminology(1586096253)
                                              .StartsUnpromptedForExtract();

// Its class comes from GeminiConstants, so a search for the connector by the row's name will not
// find the constant. It is the only cube row to state a reconnect mode, and the only one not to
// start unprompted for an extract. The catalogue and cube prompts are given by string id alone,
// without the second argument that kEssbase passes.
inline constexpr CubeConfigRow kPowerPivot = CubeConfigRow(GeminiConstants::valueClassAttr)
                                                 .Label(585361861)
                                                 .AuthMode(0)
                                                 .AuthOptions({8})
                                                 .DefaultAuthOption(8)
                                                 .ReconnectMode(0)
                                                 .CatalogPrompt(797181914)
                                                 .CubePrompt(226565115);

// States a mode but no option list or default, unlike the other three cube rows, because the class
// works out its sign-in itself. The terminology ids rename the catalogue and the cube beyond the
// two prompts, and a change of wording has to cover both pairs.
inline constexpr CubeConfigRow kSapBW = CubeConfigRow(SapBWConstants::valueClassAttr)
                                            .Label(1192308400)
                                            .AuthMode(11)
                                            .CatalogPrompt(709498563, 1)
                                            .CatalogTerminology(1656292587)
                                            .CubePrompt(1128550287, 2)
                                            .CubeTerminology(526337863)
                                            .CubeMetadataCategories({0, 1})
                                            .StartsUnpromptedForExtract();

// Its class comes from TBIOConstants. The sign-in columns match those of kEssbase, with 0 as the
// only option and the default, and the metadata categories match those of kSapBW. No terminology
// is stated, so beyond its own two prompts the base's words for catalogue and cube remain.
inline constexpr CubeConfigRow kTeradataOLAP = CubeConfigRow(TBIOConstants::valueClassAttr)
                                                   .Label(279446995)
                                                   .AuthMode(1)
                                                   .AuthOptions({0})
                                                   .DefaultAuthOption(0)
                                                   .CatalogPrompt(1642648601)
                                                   .CubePrompt(631130194)
                                                   .CubeMetadataCategories({0, 1})
                                                   .StartsUnpromptedForExtract();

} // namespace Connect::configrows
