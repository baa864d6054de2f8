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

constexpr ConfigAnswerValue Yes(ConfigAnswer answer)
{
    return {answer, true};
}
constexpr ConfigAnswerValue No(ConfigAnswer answer)
{
    return {answer, false};
}
constexpr ConfigStructureCall Databases(bool has)
{
    return {ConfigStructure::Databases, has};
}
constexpr ConfigStructureCall Schemas(bool has)
{
    return {ConfigStructure::Schemas, has};
}
constexpr ConfigStructureCall PreConnectDatabase(bool has)
{
    return {ConfigStructure::PreConnectDatabase, has};
}
constexpr ConfigStructureCall Warehouses(bool has)
{
    return {ConfigStructure::Warehouses, has};
}
constexpr ConfigStructureCall StandardConnections(bool has)
{
    return {ConfigStructure::StandardConnections, has};
}
constexpr ConfigStructureCall Tables(bool has)
{
    return {ConfigStructure::Tables, has};
}

constexpr ConfigAnswer kShowServer = ConfigAnswer::ShowServerPrompt;
constexpr ConfigAnswer kShowPort = ConfigAnswer::ShowPortPrompt;
constexpr ConfigAnswer kShowDBName = ConfigAnswer::ShowDBNamePrompt;
constexpr ConfigAnswer kShowDBBrowse = ConfigAnswer::ShowDBBrowseButton;
constexpr ConfigAnswer kShowService = ConfigAnswer::ShowServicePrompt;
constexpr ConfigAnswer kServiceOptional = ConfigAnswer::ServiceNameOptional;
constexpr ConfigAnswer kShowSSL = ConfigAnswer::ShowSSLCheckbox;
constexpr ConfigAnswer kShowImportSSLCert = ConfigAnswer::ShowImportSSLCertLabel;
constexpr ConfigAnswer kEnumerateDatabases = ConfigAnswer::ShouldEnumerateDatabases;
constexpr ConfigAnswer kSchemaOptional = ConfigAnswer::IsSchemaOptional;
constexpr ConfigAnswer kHasSchemas = ConfigAnswer::HasSchemas;
constexpr ConfigAnswer kHasPreConnectDatabase = ConfigAnswer::HasPreConnectDatabase;
constexpr ConfigAnswer kAllowCustomDatabase = ConfigAnswer::AllowCustomDatabase;
constexpr ConfigAnswer kAllowCustomSchema = ConfigAnswer::AllowCustomSchema;

inline constexpr ConnectionConfigRow kAsterNCluster = ConnectionConfigRow(AsterNClusterConstants::valueClassAttr)
                                                          .Structure({PreConnectDatabase(true), Schemas(true)})
                                                          .Port(AsterNClusterConstants::valueDefaultPort)
                                                          .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                          .Label(1044683182)
                                                          .CrossDatabaseJoin(false);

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

inline constexpr ConnectionConfigRow kBigSQL = ConnectionConfigRow(BigSQLConstants::valueClassAttr)
                                                   .Structure({Schemas(true), PreConnectDatabase(true)})
                                                   .Port(BigSQLConstants::valueDefaultPort)
                                                   .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                   .Label(1072129900)
                                                   .CrossDatabaseJoin(false);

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

inline constexpr ConnectionConfigRow kDB2 = ConnectionConfigRow(DB2Constants::valueClassAttr)
                                                .Structure({PreConnectDatabase(true), Schemas(true)})
                                                .AuthMode(2)
                                                .Port(DB2Constants::valueDefaultPort)
                                                .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                .Label(770432746)
                                                .CrossDatabaseJoin(false);

inline constexpr ConnectionConfigRow kDataStax = ConnectionConfigRow(DataStaxConstants::valueClassAttr)
                                                     .Structure({Schemas(true), Databases(false)})
                                                     .AuthMode(0)
                                                     .ReconnectMode(0)
                                                     .Port(DataStaxConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort)})
                                                     .Label(469226323);

inline constexpr ConnectionConfigRow kEXASolution = ConnectionConfigRow(EXASolutionConstants::valueClassAttr)
                                                        .Structure({Schemas(true), Databases(false)})
                                                        .Port(EXASolutionConstants::valueDefaultPort)
                                                        .Answers({Yes(kShowPort)})
                                                        .Label(839011219)
                                                        .CrossDatabaseJoin(true);

inline constexpr ConnectionConfigRow kFirebird = ConnectionConfigRow(FirebirdConstants::valueClassAttr)
                                                     .Structure({PreConnectDatabase(true)})
                                                     .Port(FirebirdConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kShowDBBrowse)})
                                                     .Label(2108743943);

inline constexpr ConnectionConfigRow kGreenplum = ConnectionConfigRow(GreenplumConstants::valueClassAttr)
                                                      .Structure({PreConnectDatabase(true)})
                                                      .Port(GreenplumConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                      .Label(1840725206)
                                                      .CrossDatabaseJoin(false);

inline constexpr ConnectionConfigRow kHana = ConnectionConfigRow(HanaConstants::valueClassAttr)
                                                 .Structure({Schemas(true), Databases(false)})
                                                 .AuthMode(4)
                                                 .AuthOptions({2, 0})
                                                 .DefaultAuthOption(0)
                                                 .Port(HanaConstants::valueDefaultPort)
                                                 .Answers({Yes(kShowPort), Yes(kShowSSL), No(kShowImportSSLCert)})
                                                 .CrossDatabaseJoin(true)
                                                 .Label(1889960138);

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

inline constexpr ConnectionConfigRow kKognitio =
    ConnectionConfigRow(KognitioConstants::valueClassAttr)
        .Structure({PreConnectDatabase(false), Schemas(true), Databases(false)})
        .Port(KognitioConstants::valueDefaultPort)
        .Answers({Yes(kShowPort), Yes(kShowSSL)})
        .Label(1703872503)
        .CrossDatabaseJoin(true);

inline constexpr ConnectionConfigRow kMarkLogic = ConnectionConfigRow(MarkLogicConstants::valueClassAttr)
                                                      .Structure({Schemas(true), Databases(false)})
                                                      .Port(MarkLogicConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort)})
                                                      .Label(1612327718);

inline constexpr ConnectionConfigRow kMonetDB =
    ConnectionConfigRow(MonetDBConstants::valueClassAttr)
        .Structure({PreConnectDatabase(true), Schemas(true)})
        .Port(u"50000")
        .Answers({Yes(kShowPort), Yes(kShowDBName), Yes(kHasPreConnectDatabase)})
        .Label(1070720588)
        .CrossDatabaseJoin(false);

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

inline constexpr ConnectionConfigRow kParAccel = ConnectionConfigRow(ParAccelConstants::valueClassAttr)
                                                     .Structure({Schemas(true), PreConnectDatabase(true)})
                                                     .Port(ParAccelConstants::valueDefaultPort)
                                                     .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                     .Label(494625337)
                                                     .CrossDatabaseJoin(false);

inline constexpr ConnectionConfigRow kPostgreSQL = ConnectionConfigRow(PostgreSQLConstants::valueClassAttr)
                                                       .Structure({PreConnectDatabase(true)})
                                                       .Port(PostgreSQLConstants::valueDefaultPort)
                                                       .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                       .AuthOptions({10, 12})
                                                       .DefaultAuthOption(12)
                                                       .Label(507705223)
                                                       .CrossDatabaseJoin(false);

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

inline constexpr ConnectionConfigRow kProgressOpenEdge = ConnectionConfigRow(ProgressOpenEdgeConstants::valueClassAttr)
                                                             .Structure({Schemas(false), PreConnectDatabase(true)})
                                                             .AuthMode(2)
                                                             .Port(ProgressOpenEdgeConstants::valueDefaultPort)
                                                             .Answers({Yes(kShowPort), Yes(kShowDBName)})
                                                             .Label(1142413802)
                                                             .CrossDatabaseJoin(false);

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

inline constexpr ConnectionConfigRow kSnowflake =
    ConnectionConfigRow(SnowflakeConstants::valueClassAttr)
        .Structure({PreConnectDatabase(true), Databases(true), Schemas(true), Warehouses(true)})
        .ServicePrompt(567490099)
        .Answers({No(kShowPort), No(kShowDBName), Yes(kShowService), Yes(kServiceOptional), Yes(kEnumerateDatabases),
            Yes(kSchemaOptional), Yes(kHasSchemas)})
        .Label(1831764079)
        .CrossDatabaseJoin(true);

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

inline constexpr ConnectionConfigRow kSybaseASE = ConnectionConfigRow(SybaseASEConstants::valueClassAttr)
                                                      .Structure({Schemas(true)})
                                                      .Port(SybaseASEConstants::valueDefaultPort)
                                                      .Answers({Yes(kShowPort)})
                                                      .Label(402984835)
                                                      .CrossDatabaseJoin(true);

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

inline constexpr CubeConfigRow kPowerPivot = CubeConfigRow(GeminiConstants::valueClassAttr)
                                                 .Label(585361861)
                                                 .AuthMode(0)
                                                 .AuthOptions({8})
                                                 .DefaultAuthOption(8)
                                                 .ReconnectMode(0)
                                                 .CatalogPrompt(797181914)
                                                 .CubePrompt(226565115);

inline constexpr CubeConfigRow kSapBW = CubeConfigRow(SapBWConstants::valueClassAttr)
                                            .Label(1192308400)
                                            .AuthMode(11)
                                            .CatalogPrompt(709498563, 1)
                                            .CatalogTerminology(1656292587)
                                            .CubePrompt(1128550287, 2)
                                            .CubeTerminology(526337863)
                                            .CubeMetadataCategories({0, 1})
                                            .StartsUnpromptedForExtract();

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
