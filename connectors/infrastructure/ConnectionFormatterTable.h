/*
 * Supplies the constant settings that steer how each connection class is shown, written, compared
 * and validated. A row starts from the class name and the defaults of ConnectionFormatterRow, and
 * each chained call returns a copy with its own one or two fields changed, so the order of the
 * calls makes no difference. What a row leaves unsaid therefore stays at the generic ODBC caption,
 * writer and validation and the platform's normaliser. The functions of formatterrows in
 * ConnectionFormatters.cpp take such a row as their first argument and branch on one column each.
 * The rows are inline constexpr, so the header can be included in several translation units
 * without duplicate definitions.
 */
#pragma once

#include "connectors/infrastructure/ConnectionFormatterRow.h"
#include "platform/cordatamodel/ConnectorConstants.h"

// The formatter table: one row per formatter class, in the classes' alphabetical order (DB2's
// serves BigSQL too). Each row states the property rows with the connection-type id, the table
// caption, the element writer, the normaliser and the validation; what a class does itself is in
// its formatter class (ConnectionFormatters.h, CubeFormatters.h, GoogleFormatters.h).
namespace Connect::formatterrows {

using Shape = PropertyShape;
using Caption = TableCaption;
using Writer = ElementWriter;

// States the property rows alone, so caption, writer and validation are the generic ODBC ones and
// the normaliser is the platform's. A change to a default in ConnectionFormatterRow reaches this
// class and the others with a row this short.
inline constexpr ConnectionFormatterRow kAWSEMR =
    ConnectionFormatterRow(AWSEMRConstants::valueClassAttr).Properties(Shape::ServerTable, 947256243);
// Five rows follow the connection type here: server, server version, database, table and user
// name. The rest is left at the defaults, as in kAWSEMR.
inline constexpr ConnectionFormatterRow kAsterNCluster =
    ConnectionFormatterRow(AsterNClusterConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 113892158);
// No validation of its own: the provider answers none.
inline constexpr ConnectionFormatterRow kAthena = ConnectionFormatterRow(AthenaConstants::valueClassAttr)
                                                      .Properties(Shape::ServerTable, 946237595)
                                                      .Caption(Caption::Platform)
                                                      .Writer(Writer::Platform);
// Five classes share these settings and differ only in class name and type id: this one,
// kGoogleCloudSQL, kMariaDB, kMemSQL and kMySQL. A change meant for the whole family has to be
// made in all five rows.
inline constexpr ConnectionFormatterRow kAurora = ConnectionFormatterRow(AuroraConstants::valueClassAttr)
                                                      .Properties(Shape::MySQLCommon, 1976733318)
                                                      .Caption(Caption::Platform)
                                                      .Writer(Writer::MySQLFamily)
                                                      .Normaliser(ConnectionNormaliser::MySQLFamily)
                                                      .Validation(ConnectionValidation::Platform);
// With the shape Own, formatterrows::FormatProperties must not be called for this row, as its
// check demands another shape. The type id is still stated, since the row is where a class's own
// function can read it. The element writer and the validation stay the generic ODBC ones.
inline constexpr ConnectionFormatterRow kBigQuery = ConnectionFormatterRow(BigQueryConstants::valueClassAttr)
                                                        .Properties(Shape::Own, 14387141)
                                                        .Caption(Caption::Platform);
// Without secure information the writer first takes the secrets out of the ODBC extras and then
// drops the extras if nothing is left, so an entry that held only secrets leaves no empty
// attribute behind.
inline constexpr ConnectionFormatterRow kComposite = ConnectionFormatterRow(CompositeConstants::valueClassAttr)
                                                         .Properties(Shape::ServerDatabaseUser, 185813860)
                                                         .Writer(Writer::PasswordAndEmptyExtras);
// There is no Properties call, so the shape stays Own and the type id stays 0. Code that reads
// typeId from this row gets 0, not a usable caption. The writer is the generic ODBC one, although
// caption and validation are the platform's.
inline constexpr ConnectionFormatterRow kCubeDenorm = ConnectionFormatterRow(CubeDenormConstants::valueClassAttr)
                                                          .Caption(Caption::Platform)
                                                          .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kDataStax =
    ConnectionFormatterRow(DataStaxConstants::valueClassAttr).Properties(Shape::ServerTable, 2020028818);
// The schema left out of a caption is the connection's user name, compared without regard to case.
// For the user anna, the table ANNA.SALES is shown as "SALES" and HR.SALES as "SALES (HR.SALES)".
// A connection without a user name attribute keeps the schema in each caption.
inline constexpr ConnectionFormatterRow kDB2 = ConnectionFormatterRow(DB2Constants::valueClassAttr)
                                                   .Properties(Shape::ServerDatabaseUser, 135460167)
                                                   .Caption(Caption::UserSchema)
                                                   .Writer(Writer::Platform)
                                                   .Validation(ConnectionValidation::Platform);
// Shows the user name but no database row. Caption, writer and validation have to be named here,
// because leaving out any of them would select the generic ODBC behaviour.
inline constexpr ConnectionFormatterRow kDrill = ConnectionFormatterRow(DrillConstants::valueClassAttr)
                                                     .Properties(Shape::ServerTableUser, 1876819236)
                                                     .Caption(Caption::Platform)
                                                     .Writer(Writer::Platform)
                                                     .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kEXASolution =
    ConnectionFormatterRow(EXASolutionConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 1144338036);
// The local workbook's type id; a server's is GeminiFormatter's own.
inline constexpr ConnectionFormatterRow kGemini = ConnectionFormatterRow(GeminiConstants::valueClassAttr)
                                                      .Properties(Shape::Own, 1248133431)
                                                      .Caption(Caption::Platform)
                                                      .Validation(ConnectionValidation::Platform);
// Apart from class name and type id this is the same row as kBigQuery: own property rows, the
// platform's caption, and the generic ODBC writer and validation.
inline constexpr ConnectionFormatterRow kGoogleAnalytics =
    ConnectionFormatterRow(GoogleAnalyticsConstants::valueClassAttr)
        .Properties(Shape::Own, 1910670711)
        .Caption(Caption::Platform);
// The MySQL normaliser takes the place of the platform's and does not add to it:
// NormaliseConnection calls DataClassFormatter only for rows that have
// ConnectionNormaliser::Platform.
inline constexpr ConnectionFormatterRow kGoogleCloudSQL =
    ConnectionFormatterRow(GoogleCloudSQLConstants::valueClassAttr)
        .Properties(Shape::MySQLCommon, 1747869035)
        .Caption(Caption::Platform)
        .Writer(Writer::MySQLFamily)
        .Normaliser(ConnectionNormaliser::MySQLFamily)
        .Validation(ConnectionValidation::Platform);
// Same settings as kComposite. Empty extras are dropped with or without secure information; the
// password is dropped only without it.
inline constexpr ConnectionFormatterRow kGreenplum = ConnectionFormatterRow(GreenplumConstants::valueClassAttr)
                                                         .Properties(Shape::ServerDatabaseUser, 2092402125)
                                                         .Writer(Writer::PasswordAndEmptyExtras);
inline constexpr ConnectionFormatterRow kHana =
    ConnectionFormatterRow(HanaConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 1369785874);
inline constexpr ConnectionFormatterRow kHive =
    ConnectionFormatterRow(HiveConstants::valueClassAttr).Properties(Shape::ServerTable, 1701557057);
inline constexpr ConnectionFormatterRow kHortonWorks =
    ConnectionFormatterRow(HortonWorksConstants::valueClassAttr).Properties(Shape::ServerTable, 795201222);
inline constexpr ConnectionFormatterRow kInformatica =
    ConnectionFormatterRow(InformaticaConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 376473887);
// The element is written only when the model says it is an SQL connection. For any other
// connection OutputConnection returns without output and without an error, so a caller can't take
// an element for granted.
inline constexpr ConnectionFormatterRow kKognitio = ConnectionFormatterRow(KognitioConstants::valueClassAttr)
                                                        .Properties(Shape::ServerDatabaseUser, 830869977)
                                                        .Writer(Writer::SQLConnectionOnly);
inline constexpr ConnectionFormatterRow kMapR =
    ConnectionFormatterRow(MapRConstants::valueClassAttr).Properties(Shape::ServerTable, 1732281593);
// Because of the normaliser, a document with an explicit yes for the native ODBC protocol compares
// equal to one without the attribute. An explicit no stays in the map and still counts as a
// difference.
inline constexpr ConnectionFormatterRow kMariaDB = ConnectionFormatterRow(MariaDBConstants::valueClassAttr)
                                                       .Properties(Shape::MySQLCommon, 1891007968)
                                                       .Caption(Caption::Platform)
                                                       .Writer(Writer::MySQLFamily)
                                                       .Normaliser(ConnectionNormaliser::MySQLFamily)
                                                       .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kMarkLogic =
    ConnectionFormatterRow(MarkLogicConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 1190470287);
// The MySQL writer and normaliser do not bring the platform's validation with them. Without the
// last call the row would fall back to GenericODBCFormatter's.
inline constexpr ConnectionFormatterRow kMemSQL = ConnectionFormatterRow(MemSQLConstants::valueClassAttr)
                                                      .Properties(Shape::MySQLCommon, 502076129)
                                                      .Caption(Caption::Platform)
                                                      .Writer(Writer::MySQLFamily)
                                                      .Normaliser(ConnectionNormaliser::MySQLFamily)
                                                      .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kMonetDB = ConnectionFormatterRow(MonetDBConstants::valueClassAttr)
                                                       .Properties(Shape::ServerDatabaseUser, 968320755)
                                                       .Writer(Writer::SQLConnectionOnly);
// MySQLCommon gives the same five rows as ServerDatabaseUser, but takes them from
// MySQLFormatter::FormatCommonProperties. A change to that function therefore shows in the whole
// family and leaves the ServerDatabaseUser classes alone.
inline constexpr ConnectionFormatterRow kMySQL = ConnectionFormatterRow(MySQLConstants::valueClassAttr)
                                                     .Properties(Shape::MySQLCommon, 1317404441)
                                                     .Caption(Caption::Platform)
                                                     .Writer(Writer::MySQLFamily)
                                                     .Normaliser(ConnectionNormaliser::MySQLFamily)
                                                     .Validation(ConnectionValidation::Platform);
// Captions follow the user name as for kDB2, but the property rows have no database: the type is
// followed by server, server version, table and user name.
inline constexpr ConnectionFormatterRow kOracle = ConnectionFormatterRow(OracleConstants::valueClassAttr)
                                                      .Properties(Shape::ServerTableUser, 1812468788)
                                                      .Caption(Caption::UserSchema)
                                                      .Writer(Writer::Platform)
                                                      .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kParAccel = ConnectionFormatterRow(ParAccelConstants::valueClassAttr)
                                                        .Properties(Shape::ServerDatabaseUser, 516143398)
                                                        .Writer(Writer::PasswordAndEmptyExtras);
// The second argument of Caption is required with DefaultSchema. It defaults to null, and
// DefaultSchemaOf checks for a schema as soon as a caption is formatted. The writer drops an empty
// SSL mode as well as empty extras; a mode with a value is written.
inline constexpr ConnectionFormatterRow kPostgreSQL =
    ConnectionFormatterRow(PostgreSQLConstants::valueClassAttr)
        .Properties(Shape::ServerDatabaseUser, 527462479)
        .Caption(Caption::DefaultSchema, PostgreSQLConstants::valueDefaultSchemaAttr)
        .Writer(Writer::PasswordExtrasSSLMode)
        .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kPresto =
    ConnectionFormatterRow(PrestoConstants::valueClassAttr).Properties(Shape::ServerTable, 1356091384);
inline constexpr ConnectionFormatterRow kProgressOpenEdge =
    ConnectionFormatterRow(ProgressOpenEdgeConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 1626042818);
// The leaf is decoded from hex only after the schema has been compared, and the schema itself is
// shown as it is stored. Writer and validation stay the generic ODBC ones, unlike kVertica, which
// shares the caption rule.
inline constexpr ConnectionFormatterRow kRedShift =
    ConnectionFormatterRow(RedShiftConstants::valueClassAttr)
        .Properties(Shape::ServerDatabaseUser, 1854010935)
        .Caption(Caption::DecodedDefaultSchema, RedShiftConstants::valueDefaultSchemaAttr);
// The shape leaves the user name row to the authentication attribute, and the writer uses the same
// test to decide whether the element names an account. Validation is not stated, so it is the
// generic ODBC one, while kPostgreSQL and kSnowflake choose the platform's.
inline constexpr ConnectionFormatterRow kSQLServer =
    ConnectionFormatterRow(SQLServerConstants::valueClassAttr)
        .Properties(Shape::SQLServer, 1637648682)
        .Caption(Caption::DefaultSchema, SQLServerConstants::valueDefaultSchemaAttr)
        .Writer(Writer::SQLServer);
inline constexpr ConnectionFormatterRow kSapBW = ConnectionFormatterRow(SapBWConstants::valueClassAttr)
                                                     .Properties(Shape::Own, 1299576057)
                                                     .Caption(Caption::Platform);
// Its rows are its own (SharepointListsFormatter); the password is written only with secure
// information.
inline constexpr ConnectionFormatterRow kSharepointLists =
    ConnectionFormatterRow(SharepointListsConstants::valueClassAttr)
        .Properties(Shape::Own, 1889217801)
        .Caption(Caption::Platform)
        .Writer(Writer::PasswordOnly)
        .Validation(ConnectionValidation::Platform);
// PasswordOnly drops no empty attributes, so empty extras are written out. The secrets are still
// taken out of the extras without secure information, because OutputConnection does that for each
// writer that works on a copy.
inline constexpr ConnectionFormatterRow kSnowflake =
    ConnectionFormatterRow(SnowflakeConstants::valueClassAttr)
        .Properties(Shape::ServerDatabaseUser, 2075755222)
        .Caption(Caption::DefaultSchema, SnowflakeConstants::valueDefaultSchemaAttr)
        .Writer(Writer::PasswordOnly)
        .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kSpark =
    ConnectionFormatterRow(SparkConstants::valueClassAttr).Properties(Shape::ServerTable, 863108507);
inline constexpr ConnectionFormatterRow kSplunk =
    ConnectionFormatterRow(SplunkConstants::valueClassAttr).Properties(Shape::ServerDatabaseUser, 1299100753);
inline constexpr ConnectionFormatterRow kSybaseASE = ConnectionFormatterRow(SybaseASEConstants::valueClassAttr)
                                                         .Properties(Shape::ServerDatabaseUser, 962271674)
                                                         .Writer(Writer::PasswordAndEmptyExtras);
inline constexpr ConnectionFormatterRow kSybaseIQ = ConnectionFormatterRow(SybaseIQConstants::valueClassAttr)
                                                        .Properties(Shape::ServerDatabaseUser, 1323583033)
                                                        .Writer(Writer::PasswordAndEmptyExtras);
// Uses the platform's behaviour for caption, writer, normaliser and validation; only the property
// rows are left to the class.
inline constexpr ConnectionFormatterRow kTBIO = ConnectionFormatterRow(TBIOConstants::valueClassAttr)
                                                    .Properties(Shape::Own, 279446995)
                                                    .Caption(Caption::Platform)
                                                    .Writer(Writer::Platform)
                                                    .Validation(ConnectionValidation::Platform);
inline constexpr ConnectionFormatterRow kVectorWise = ConnectionFormatterRow(VectorWiseConstants::valueClassAttr)
                                                          .Properties(Shape::ServerDatabaseUser, 1988477354)
                                                          .Writer(Writer::SQLConnectionOnly);
// Drops an empty expected driver version but keeps empty extras, so it can't be swapped for
// PasswordAndEmptyExtras without changing the written element. Unlike kRedShift, it takes the
// platform's validation.
inline constexpr ConnectionFormatterRow kVertica =
    ConnectionFormatterRow(VerticaConstants::valueClassAttr)
        .Properties(Shape::ServerDatabaseUser, 1091224842)
        .Caption(Caption::DecodedDefaultSchema, VerticaConstants::valueDefaultSchemaAttr)
        .Writer(Writer::DriverVersionAndPassword)
        .Validation(ConnectionValidation::Platform);

} // namespace Connect::formatterrows
