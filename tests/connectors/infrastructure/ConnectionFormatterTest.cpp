// The relational formatters of the formatter table: each class's property rows with its type id,
// its table captions, its element writer (written, read back, compared with the attributes less
// what it drops) and the MySQL family's normaliser; no secret of the ODBC extras in a document
// without secure information; a federated leaf written by its own class's writer.
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

#include <gtest/gtest.h>

namespace connection_formatter_test {

using CorTest::PropertyRows;
using CorTest::VersionedSQLConnection;
using CorTest::WriteConnection;
using Rows = std::vector<std::pair<StringId, std::string>>;
namespace Attrs = DataConnectionAttrs;

// Held as a TString because it serves both as a key of the attribute maps and as the name handed
// to HasAttribute.
const TString kExtras(ODBCConstants::attrODBCConnectStringExtras);

// A formatter class's functions and the class its row is for.
struct FormatterOf
{
    // Used only in failure traces, so a table-driven test can say which class broke.
    const char *name;
    // Goes into the class attribute of each model connection, so a formatter is run on attributes
    // that name its own class.
    const char16_t *connectionClass;
    ConnectionPropertyFormatter::DataFormatter properties;
    ConnectionPropertyFormatter::TableNameFormatter caption;
    DataConnectionFormatter::Formatter writer;
    // Given an element and an attribute map, it changes the map in place so that two sources can
    // be compared.
    DataSourceDOMCompare::Normaliser normaliser;
};

// Takes the class name from the formatter's own Row and the addresses of its four static
// functions. A formatter class that lacks one of them, by itself or through a base, does not
// compile here. The braces fill FormatterOf by position, so the field order there and the order
// here must stay the same.
template<typename Formatter>
FormatterOf Of(const char *name)
{
    return {name, Formatter::Row().connectionClass, &Formatter::FormatProperties, &Formatter::FormatTableName,
        &Formatter::OutputConnection, &Formatter::NormaliseConnection};
}

// These values reappear in the expected row constants below, so "srv.example", "sales" and "bob"
// have to change in both places. The password is set although no expected property row shows it,
// so a formatter that listed it would fail the comparison.
AttributeMap ModelAttributes(const char16_t *connectionClass)
{
    return {{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"srv.example"}, {Attrs::attrDatabase, u"sales"},
        {Attrs::attrUsername, u"bob"}, {Attrs::attrPassword, u"pw"}};
}

// Builds the connection that the property and writer tests share. The version "9.6" comes from the
// VersionedSQLConnection and not from an attribute, which is why it appears in the property rows
// but not in the attribute maps that the writer tests compare.
RefCntPtr<SQLConnection> ModelOver(const AttributeMap &attributes)
{
    RefCntPtr<SQLConnection> connection(new VersionedSQLConnection(attributes, TString(u"9.6")));
    // A single table with the two-part name public, orders; the table row shows it as
    // "[public].[orders]".
    connection->SetRelation(new SQLTableRelation(
        TString(), TString(u"orders"), QualifiedName({TString(u"public"), TString(u"orders")}), {}, {}));
    return connection;
}

// Each expected row pairs the string id of its label with the value as UTF-8. The values mirror
// ModelAttributes and ModelOver, for example the server row carries the "srv.example" of the
// server attribute.
const std::pair<StringId, std::string> kServerRow{219202865, "srv.example"};
const std::pair<StringId, std::string> kVersionRow{555437670, "9.6"};
const std::pair<StringId, std::string> kDatabaseRow{889987929, "sales"};
const std::pair<StringId, std::string> kTableRow{2065203919, "[public].[orders]"};
const std::pair<StringId, std::string> kUserRow{1779596667, "bob"};

// The rows are compared as a vector, so a missing row, an extra one or a changed order fails the
// test, as does a wrong value.
TEST(ConnectionFormatterProperties, EachClassAddsItsTypeThenTheRowsOfItsShape)
{
    // The shapes differ only in whether the database and user rows are present. The model sets
    // both attributes for every class, so a class listed with serverTable must leave them out by
    // its own choice and not for want of a value.
    const Rows serverTable{kServerRow, kVersionRow, kTableRow};
    const Rows serverDatabaseUser{kServerRow, kVersionRow, kDatabaseRow, kTableRow, kUserRow};
    const Rows serverTableUser{kServerRow, kVersionRow, kTableRow, kUserRow};
    struct Case
    {
        FormatterOf formatter;
        StringId typeId;
        Rows rows;
    };
    // A new class needs its type id and one of the three shapes here. SQL Server has a test of its
    // own, because its user row depends on the sign-in.
    const Case cases[] = {
        {Of<AWSEMRFormatter>("AWS EMR"), 947256243, serverTable},
        {Of<AthenaFormatter>("Athena"), 946237595, serverTable},
        {Of<DataStaxFormatter>("DataStax"), 2020028818, serverTable},
        {Of<HiveFormatter>("Hive"), 1701557057, serverTable},
        {Of<HortonWorksFormatter>("HortonWorks"), 795201222, serverTable},
        {Of<MapRFormatter>("MapR"), 1732281593, serverTable},
        {Of<PrestoFormatter>("Presto"), 1356091384, serverTable},
        {Of<SparkFormatter>("Spark"), 863108507, serverTable},
        {Of<AsterNClusterFormatter>("Aster nCluster"), 113892158, serverDatabaseUser},
        {Of<DB2Formatter>("DB2"), 135460167, serverDatabaseUser},
        {Of<CompositeFormatter>("Composite"), 185813860, serverDatabaseUser},
        {Of<EXASolutionFormatter>("EXASolution"), 1144338036, serverDatabaseUser},
        {Of<GreenplumFormatter>("Greenplum"), 2092402125, serverDatabaseUser},
        {Of<InformaticaFormatter>("Informatica"), 376473887, serverDatabaseUser},
        {Of<KognitioFormatter>("Kognitio"), 830869977, serverDatabaseUser},
        {Of<MarkLogicFormatter>("MarkLogic"), 1190470287, serverDatabaseUser},
        {Of<MonetDBFormatter>("MonetDB"), 968320755, serverDatabaseUser},
        {Of<ParAccelFormatter>("ParAccel"), 516143398, serverDatabaseUser},
        {Of<PostgreSQLFormatter>("PostgreSQL"), 527462479, serverDatabaseUser},
        {Of<ProgressOpenEdgeFormatter>("Progress OpenEdge"), 1626042818, serverDatabaseUser},
        {Of<RedShiftFormatter>("RedShift"), 1854010935, serverDatabaseUser},
        {Of<SnowflakeFormatter>("Snowflake"), 2075755222, serverDatabaseUser},
        {Of<SplunkFormatter>("Splunk"), 1299100753, serverDatabaseUser},
        {Of<SybaseASEFormatter>("Sybase ASE"), 962271674, serverDatabaseUser},
        {Of<SybaseIQFormatter>("Sybase IQ"), 1323583033, serverDatabaseUser},
        {Of<VectorWiseFormatter>("VectorWise"), 1988477354, serverDatabaseUser},
        {Of<VerticaFormatter>("Vertica"), 1091224842, serverDatabaseUser},
        {Of<AuroraFormatter>("Aurora"), 1976733318, serverDatabaseUser},
        {Of<GoogleCloudSQLFormatter>("Google Cloud SQL"), 1747869035, serverDatabaseUser},
        {Of<MariaDBFormatter>("MariaDB"), 1891007968, serverDatabaseUser},
        {Of<MemSQLFormatter>("MemSQL"), 502076129, serverDatabaseUser},
        {Of<MySQLFormatter>("MySQL"), 1317404441, serverDatabaseUser},
        {Of<OracleFormatter>("Oracle"), 1812468788, serverTableUser},
        {Of<DrillFormatter>("Drill"), 1876819236, serverTableUser},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.formatter.name);
        const std::string typeText = LookupTStr(row.typeId).toUtf8();
        // The expected type text comes from the same string table a formatter would use, so an id
        // without text could match itself on both sides. The search for "[[" catches that
        // placeholder before the rows are compared.
        EXPECT_EQ(typeText.find("[["), std::string::npos) << "the type id has no text";
        // The type row leads every list, with its own label id, and the rows of the shape follow
        // it.
        Rows expected{{1151779688, typeText}};
        expected.insert(expected.end(), row.rows.begin(), row.rows.end());
        EXPECT_EQ(PropertyRows(row.formatter.properties, *ModelOver(ModelAttributes(row.formatter.connectionClass))),
            expected);
    }
}

TEST(ConnectionFormatterProperties, AnEmptyValueIsStillARow)
{
    // This connection has only a class: no server, no version and no relation. Hive must still
    // give all four of its rows, three of them with an empty value, so a formatter must not skip a
    // row because its value is empty.
    const RefCntPtr<SQLConnection> bare(new SQLConnection({{Attrs::attrClass, u"hive"}}, nullptr, false));
    EXPECT_EQ(PropertyRows(&HiveFormatter::FormatProperties, *bare),
        (Rows{{1151779688, "Hive"}, {219202865, ""}, {555437670, ""}, {2065203919, ""}}));
}

// The user name stays in the attributes through all three checks, so only the authentication
// attribute can decide whether its row appears.
TEST(ConnectionFormatterProperties, SQLServerListsTheUserOnlyUnderItsOwnSignIn)
{
    const Rows common{{1151779688, "SQL Server"}, kServerRow, kVersionRow, kDatabaseRow, kTableRow};
    AttributeMap attributes = ModelAttributes(SQLServerConstants::valueClassAttr);
    // The same constant that names the connection class is also the authentication value for SQL
    // Server's own sign-in.
    attributes[Attrs::attrAuthentication] = SQLServerConstants::valueClassAttr;
    Rows withUser = common;
    withUser.push_back(kUserRow);
    EXPECT_EQ(PropertyRows(&SQLServerFormatter::FormatProperties, *ModelOver(attributes)), withUser);
    attributes[Attrs::attrAuthentication] = SQLServerConstants::valueSSPIAttr;
    EXPECT_EQ(PropertyRows(&SQLServerFormatter::FormatProperties, *ModelOver(attributes)), common);
    // With no authentication attribute at all, the user row is left out just as it is for the
    // integrated sign-in.
    attributes.erase(Attrs::attrAuthentication);
    EXPECT_EQ(PropertyRows(&SQLServerFormatter::FormatProperties, *ModelOver(attributes)), common);
}

TEST(ConnectionFormatterProperties, TheTableRowNamesEveryTableAndQueryTheRelationReads)
{
    // Without a relation set, the property is an empty string.
    const RefCntPtr<SQLConnection> connection(new SQLConnection({{Attrs::attrClass, u"hive"}}, nullptr, false));
    EXPECT_EQ(ConnectionPropertyFormatter::FormatRelationProperty(*connection), u"");
    RefCntPtr<SQLRelation> orders(new SQLTableRelation(
        TString(), TString(u"orders"), QualifiedName({TString(u"s"), TString(u"orders")}), {}, {}));
    // A subquery is listed by its name attribute, "Custom SQL", and not by its text "SELECT 1".
    RefCntPtr<SQLRelation> query(new SQLSubqueryRelation(
        TString(), TString(u"SELECT 1"), {{TString(XMLTokens::attrName), TString(u"Custom SQL")}}, {}));
    // The join makes the formatter visit both operands, and their names come out in operand order
    // with a comma and a space between them.
    connection->SetRelation(new SQLJoinRelation(TString(u"inner"), {orders, query}, {}));
    EXPECT_EQ(ConnectionPropertyFormatter::FormatRelationProperty(*connection), u"[s].[orders], Custom SQL");
    // A plain DataConnection is no SQL connection and so has no relation to read; the result is
    // empty here too.
    const RefCntPtr<DataConnection> plain(new DataConnection(AttributeMap{}));
    EXPECT_EQ(ConnectionPropertyFormatter::FormatRelationProperty(*plain), u"");
}

TEST(ConnectionFormatterCaptions, TheDefaultSchemaIsLeftOutOfTheCaption)
{
    // The mixed case is deliberate: "Sales" has to match the schema "SALES" for the comparison to
    // be shown to ignore case.
    const AttributeMap sales{{Attrs::attrUsername, u"Sales"}};
    const AttributeMap bob{{Attrs::attrUsername, u"bob"}};
    const AttributeMap none;
    // RedShift's and Vertica's hex-encoded leaf ORDERS.
    const TString hexOrders(u"0x4f5244455253");
    struct Case
    {
        const char *name;
        ConnectionPropertyFormatter::TableNameFormatter caption;
        std::vector<TString> table;
        AttributeMap attributes;
        std::u16string expected;
    };
    // A caption is the leaf name alone when the schema is the default one, else the leaf followed
    // by schema and leaf in parentheses. DB2 and Oracle take the user name as the default schema,
    // the others a fixed name. In the hex leaf each digit pair is a byte: 4f 52 44 45 52 53 reads
    // ORDERS. "0x4f5" has an odd number of digits and 0xff is never valid UTF-8, so both stay as
    // written. For three parts the first counts as the schema and the middle one is not shown.
    const Case cases[] = {
        {"DB2, the user's own schema in any case", &DB2Formatter::FormatTableName, {u"SALES", u"ORDERS"}, sales,
            u"ORDERS"},
        {"DB2, another user's", &DB2Formatter::FormatTableName, {u"SALES", u"ORDERS"}, bob, u"ORDERS (SALES.ORDERS)"},
        {"DB2 without a user clears nothing", &DB2Formatter::FormatTableName, {u"SALES", u"ORDERS"}, none,
            u"ORDERS (SALES.ORDERS)"},
        {"DB2, a one-part name", &DB2Formatter::FormatTableName, {u"ORDERS"}, bob, u"ORDERS"},
        {"Oracle as DB2", &OracleFormatter::FormatTableName, {u"BOB", u"ORDERS"}, bob, u"ORDERS"},
        {"PostgreSQL's public", &PostgreSQLFormatter::FormatTableName, {u"Public", u"orders"}, none, u"orders"},
        {"PostgreSQL, another schema", &PostgreSQLFormatter::FormatTableName, {u"sales", u"orders"}, none,
            u"orders (sales.orders)"},
        {"PostgreSQL never decodes", &PostgreSQLFormatter::FormatTableName, {u"public", hexOrders}, none, hexOrders},
        {"SQL Server's dbo", &SQLServerFormatter::FormatTableName, {u"DBO", u"orders"}, none, u"orders"},
        {"RedShift decodes a hex leaf", &RedShiftFormatter::FormatTableName, {u"public", hexOrders}, none, u"ORDERS"},
        {"RedShift, another schema", &RedShiftFormatter::FormatTableName, {u"sales", hexOrders}, none,
            u"ORDERS (sales.ORDERS)"},
        {"RedShift keeps a leaf that is no hex form", &RedShiftFormatter::FormatTableName, {u"public", u"0x4f5"}, none,
            u"0x4f5"},
        {"RedShift keeps bytes that are no UTF-8", &RedShiftFormatter::FormatTableName, {u"public", u"0xff"}, none,
            u"0xff"},
        {"Vertica as RedShift", &VerticaFormatter::FormatTableName, {u"PUBLIC", hexOrders}, none, u"ORDERS"},
        {"Snowflake's PUBLIC", &SnowflakeFormatter::FormatTableName, {u"public", u"ORDERS"}, none, u"ORDERS"},
        {"three parts: the schema is the root", &PostgreSQLFormatter::FormatTableName, {u"db", u"s", u"t"}, none,
            u"t (db.t)"},
        {"the generic ODBC caption", &HiveFormatter::FormatTableName, {u"default", u"orders"}, none,
            u"[default].[orders]"},
        {"the platform's caption", &MySQLFormatter::FormatTableName, {u"sales", u"orders"}, none, u"[sales].[orders]"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The caption function sees only the name and the attributes, so the default schema has to
        // be found from those two.
        EXPECT_EQ(row.caption(QualifiedName(row.table), row.attributes), row.expected);
    }
}

// Every attribute a writer may drop, most of them empty.
AttributeMap AllAttributes(const char16_t *connectionClass)
{
    // The empty values matter, because several writers drop an entry only while it is empty: the
    // extras go when they are "" but stay when they are "Fetch=100". The native protocol is set to
    // yes and the authentication to SQL Server's own sign-in, so the cases that need another
    // choice override those entries.
    return {{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"srv.example"}, {Attrs::attrUsername, u"bob"},
        {Attrs::attrPassword, u"pw"}, {kExtras, u""}, {Attrs::attrExpectedDriverVersion, u""},
        {Attrs::attrMinimumDriverVersion, u""}, {Attrs::attrSSLMode, u""}, {Attrs::attrSSLCert, u""},
        {Attrs::attrSourceCharset, u""}, {Attrs::attrNativeODBCProtocol, Attrs::valueYesAttr},
        {Attrs::attrWorkgroupAuthMode, u""}, {Attrs::attrImpersonateUser, u""}, {Attrs::attrIsolationLevel, u""},
        {Attrs::attrAuthentication, SQLServerConstants::valueClassAttr}};
}

// Holds the process-wide unit test flag for one scope. The destructor sets it to false and does
// not restore an earlier value, so these guards must not be nested.
class UnitTestFlag
{
public:
    explicit UnitTestFlag(bool on) { AppConfig::GetInstance().SetUnitTestFlag(on); }
    ~UnitTestFlag() { AppConfig::GetInstance().SetUnitTestFlag(false); }
    // Copying is ruled out because the destructor of a copy would clear the flag while the
    // original is still in use.
    UnitTestFlag(const UnitTestFlag &) = delete;
    UnitTestFlag &operator=(const UnitTestFlag &) = delete;
};

// Each list groups classes whose writers are expected to drop the same attributes, so that one
// case can run over all of them. A class whose writer starts to behave differently has to move to
// a list of its own.
const std::vector<FormatterOf> kMySQLFamily{Of<MySQLFormatter>("MySQL"), Of<AuroraFormatter>("Aurora"),
    Of<GoogleCloudSQLFormatter>("Google Cloud SQL"), Of<MariaDBFormatter>("MariaDB"), Of<MemSQLFormatter>("MemSQL")};
const std::vector<FormatterOf> kPasswordAndExtras{Of<CompositeFormatter>("Composite"),
    Of<ParAccelFormatter>("ParAccel"), Of<SybaseIQFormatter>("Sybase IQ"), Of<GreenplumFormatter>("Greenplum"),
    Of<SybaseASEFormatter>("Sybase ASE")};
// The writers of these classes produce an element only for an SQL connection; a plain connection
// gets none, as a separate test below checks.
const std::vector<FormatterOf> kSQLOnly{
    Of<KognitioFormatter>("Kognitio"), Of<MonetDBFormatter>("MonetDB"), Of<VectorWiseFormatter>("VectorWise")};
const std::vector<FormatterOf> kPostgreSQL{Of<PostgreSQLFormatter>("PostgreSQL")};
const std::vector<FormatterOf> kSQLServer{Of<SQLServerFormatter>("SQL Server")};
const std::vector<FormatterOf> kSnowflake{Of<SnowflakeFormatter>("Snowflake")};
const std::vector<FormatterOf> kVertica{Of<VerticaFormatter>("Vertica")};
const std::vector<FormatterOf> kSharepointLists{Of<SharepointListsFormatter>("SharePoint Lists")};

// Each case writes a connection, reads the element back and expects the original attributes less
// the dropped names. What is not named as dropped must survive unchanged, even when it is empty.
TEST(ConnectionFormatterWriters, EachWriterDropsItsEntriesAndTheRestReadsBack)
{
    // These go in every SQL Server case, whatever the sign-in, the secure option or the unit test
    // flag. The variants below only add to them.
    const std::u16string kSQLServerSettings[] = {Attrs::attrWorkgroupAuthMode, Attrs::attrImpersonateUser,
        Attrs::attrExpectedDriverVersion, Attrs::attrMinimumDriverVersion, Attrs::attrIsolationLevel, kExtras,
        Attrs::attrSSLMode};
    std::vector<std::u16string> sqlServerDropped(std::begin(kSQLServerSettings), std::end(kSQLServerSettings));
    sqlServerDropped.push_back(Attrs::attrPassword);
    std::vector<std::u16string> sqlServerUnitTest = sqlServerDropped;
    // In unit tests the native protocol choice is dropped as well, but only when it has a value;
    // one case below shows that an empty one stays.
    sqlServerUnitTest.push_back(Attrs::attrNativeODBCProtocol);
    // Under the integrated sign-in both the password and the user name are dropped, and asking for
    // secure information does not bring them back.
    std::vector<std::u16string> sqlServerIntegrated(std::begin(kSQLServerSettings), std::end(kSQLServerSettings));
    sqlServerIntegrated.push_back(Attrs::attrPassword);
    sqlServerIntegrated.push_back(Attrs::attrUsername);

    struct Case
    {
        const char *name;
        // A reference, so the list must outlive the table of cases. The namespace-level lists
        // above do.
        const std::vector<FormatterOf> &formatters;
        // Laid over AllAttributes before writing; an entry here replaces the one of the same name.
        AttributeMap changes;
        // Asks the writer for secure information, which keeps the password for the classes that
        // allow it.
        bool secure;
        bool unitTestFlag;
        // The names expected to be absent after reading back; each is erased from a copy of the
        // attributes, so a name that was never set does no harm.
        std::vector<std::u16string> dropped;
    };
    // Cases with the same list differ by one condition where possible. For the MySQL family in
    // unit tests, a native choice of yes and an empty charset are dropped, but with native no,
    // charset "utf8" and a required SSL mode all three stay, and only the extras, the expected
    // driver version, the SSL certificate and the password go.
    const Case cases[] = {
        {"the MySQL family", kMySQLFamily, {}, false, false,
            {kExtras, Attrs::attrExpectedDriverVersion, Attrs::attrSSLMode, Attrs::attrSSLCert, Attrs::attrPassword}},
        {"the MySQL family with secure information", kMySQLFamily, {}, true, false,
            {kExtras, Attrs::attrExpectedDriverVersion, Attrs::attrSSLMode, Attrs::attrSSLCert}},
        {"the MySQL family in unit tests", kMySQLFamily, {}, false, true,
            {kExtras, Attrs::attrExpectedDriverVersion, Attrs::attrSSLMode, Attrs::attrSSLCert, Attrs::attrPassword,
                Attrs::attrNativeODBCProtocol, Attrs::attrSourceCharset}},
        {"the MySQL family in unit tests keeps native no", kMySQLFamily,
            {{Attrs::attrNativeODBCProtocol, Attrs::valueNoAttr}, {Attrs::attrSourceCharset, u"utf8"},
                {Attrs::attrSSLMode, Attrs::valueSSLRequire}},
            false, true, {kExtras, Attrs::attrExpectedDriverVersion, Attrs::attrSSLCert, Attrs::attrPassword}},
        {"password and empty extras", kPasswordAndExtras, {}, false, false, {Attrs::attrPassword, kExtras}},
        {"password and empty extras, extras kept when set", kPasswordAndExtras, {{kExtras, u"Fetch=100"}}, false, false,
            {Attrs::attrPassword}},
        {"password and empty extras with secure information", kPasswordAndExtras, {}, true, true, {kExtras}},
        {"an SQL connection's", kSQLOnly, {}, false, false, {Attrs::attrPassword, kExtras}},
        {"an SQL connection's in unit tests", kSQLOnly, {}, false, true,
            {Attrs::attrPassword, kExtras, Attrs::attrSourceCharset}},
        {"PostgreSQL's", kPostgreSQL, {}, false, false, {Attrs::attrPassword, kExtras, Attrs::attrSSLMode}},
        {"PostgreSQL's with secure information", kPostgreSQL, {}, true, false, {kExtras, Attrs::attrSSLMode}},
        {"SQL Server's own sign-in", kSQLServer, {}, false, false, sqlServerDropped},
        {"SQL Server's in unit tests", kSQLServer, {}, false, true, sqlServerUnitTest},
        {"SQL Server's in unit tests keeps an empty native choice", kSQLServer, {{Attrs::attrNativeODBCProtocol, u""}},
            false, true, sqlServerDropped},
        {"SQL Server integrated, even with secure information", kSQLServer,
            {{Attrs::attrAuthentication, SQLServerConstants::valueSSPIAttr}}, true, false, sqlServerIntegrated},
        {"Snowflake's", kSnowflake, {}, false, true, {Attrs::attrPassword}},
        {"Snowflake's with secure information", kSnowflake, {}, true, false, {}},
        {"Vertica's", kVertica, {}, false, false, {Attrs::attrExpectedDriverVersion, Attrs::attrPassword}},
        {"SharePoint Lists' leaves the password out", kSharepointLists, {}, false, false, {Attrs::attrPassword}},
        {"SharePoint Lists' writes it with secure information", kSharepointLists, {}, true, false, {}},
    };
    for (const Case &row : cases) {
        for (const FormatterOf &formatter : row.formatters) {
            SCOPED_TRACE(std::string(row.name) + ": " + formatter.name);
            // Must be set before the writer runs, and its end with each pass keeps the flag from
            // reaching the next case. It is also cleared when the assertion below leaves the test
            // early.
            const UnitTestFlag flag(row.unitTestFlag);
            AttributeMap attributes = AllAttributes(formatter.connectionClass);
            for (const auto &[name, value] : row.changes)
                attributes[name] = value;
            const RefCntPtr<SQLConnection> connection = ModelOver(attributes);
            const auto written = WriteConnection(formatter.writer, *connection, row.secure);
            // Stops here if nothing was written, since there would be no element to read
            // attributes from.
            ASSERT_TRUE(written.written);
            AttributeMap expected = attributes;
            for (const std::u16string &name : row.dropped)
                expected.erase(name);
            // Comparing whole maps catches an attribute that was wrongly kept or added as well as
            // one that was lost.
            EXPECT_EQ(written.Attributes(), expected);
            // The connection is not changed by writing it.
            EXPECT_EQ(connection->GetConnectionAttributes(), attributes);
        }
    }
}

TEST(ConnectionFormatterWriters, AConnectionThatIsNoSQLConnectionGetsNoElementFromTheSQLOnlyWriter)
{
    for (const FormatterOf &formatter : kSQLOnly) {
        SCOPED_TRACE(formatter.name);
        // It carries the full set of attributes and is written with secure information, so the
        // type of the connection is the only reason left for the missing element.
        const RefCntPtr<DataConnection> plain(new DataConnection(AllAttributes(formatter.connectionClass)));
        const auto written = WriteConnection(formatter.writer, *plain, true);
        EXPECT_FALSE(written.written);
        EXPECT_EQ(written.Element(), nullptr);
    }
}

// A leaf was written through a plain connection of its attributes, which is no SQL connection:
// the SQL-only writers wrote nothing and the definition's writer failed.
TEST(ConnectionFormatterWriters, AFederatedLeafIsWrittenByItsOwnClassWriter)
{
    const TString key(KognitioConstants::valueClassAttr);
    // The leaf's writer is looked up by class in a table shared by the whole process, so it has to
    // be registered before the data source is written.
    DataConnectionFormatter::sFormatters.Register(key, &KognitioFormatter::OutputConnection);
    AttributeMap attributes = AllAttributes(KognitioConstants::valueClassAttr);
    attributes[Attrs::attrName] = u"kognitio.1";
    const RefCntPtr<DataSource> dataSource = DataSource::MakeFederated(TString(u"federated"), {ModelOver(attributes)});
    MinTempNamespaceEditor names;
    XMLDomFormatter output;
    // The default context does not ask for secure information, so the leaf must come out without
    // its password.
    const XMLOutputContext context;
    DataSourceFormatter(names, output, context).OutputDataSourceFile(*dataSource);
    // Done before the first assertion, because a failing ASSERT returns at once and would leave
    // the entry in the shared table for later tests.
    DataConnectionFormatter::sFormatters.Remove(key);
    // In a federated document the leaf's connection element sits inside a named connection
    // element, so the search goes through that one first and then to its child.
    const DOMElement *named = output.GetDOM().GetElement(TString(XMLTokens::tagNamedConnection));
    ASSERT_NE(named, nullptr);
    const DOMElement *leaf = named->GetChild(TString(XMLTokens::tagConnection));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetAttribute(TString(Attrs::attrServer)), u"srv.example");
    // Password and empty extras are what the Kognitio writer drops in the writer cases above, so
    // their absence shows that this writer was used for the leaf.
    EXPECT_FALSE(leaf->HasAttribute(TString(Attrs::attrPassword)));
    EXPECT_FALSE(leaf->HasAttribute(kExtras));
}

// An attribute map with native protocol yes and one without the entry must compare equal, so the
// MySQL family's normaliser removes a yes. A no is a real difference and stays.
TEST(ConnectionFormatterNormaliser, AnExplicitYesForTheNativeProtocolComparesAsNone)
{
    DOMElement element{TString(XMLTokens::tagConnection)};
    // The port is there to show whether a normaliser copies from the element: the MySQL family's
    // results must not contain it, while Hive's must.
    element.SetAttribute(TString(Attrs::attrPort), TString(u"3306"));
    for (const FormatterOf &formatter : kMySQLFamily) {
        SCOPED_TRACE(formatter.name);
        AttributeMap yes{{Attrs::attrServer, u"db"}, {Attrs::attrNativeODBCProtocol, Attrs::valueYesAttr}};
        formatter.normaliser(element, yes);
        EXPECT_EQ(yes, (AttributeMap{{Attrs::attrServer, u"db"}}));
        AttributeMap no{{Attrs::attrServer, u"db"}, {Attrs::attrNativeODBCProtocol, Attrs::valueNoAttr}};
        formatter.normaliser(element, no);
        EXPECT_EQ(no, (AttributeMap{{Attrs::attrServer, u"db"}, {Attrs::attrNativeODBCProtocol, Attrs::valueNoAttr}}));
    }
    // Every other class takes the element's attributes, as the platform does.
    AttributeMap hive{{Attrs::attrNativeODBCProtocol, Attrs::valueYesAttr}};
    // The yes survives here, and the port is added from the element to the entries the map already
    // had.
    HiveFormatter::NormaliseConnection(element, hive);
    EXPECT_EQ(hive, (AttributeMap{{Attrs::attrNativeODBCProtocol, Attrs::valueYesAttr}, {Attrs::attrPort, u"3306"}}));
}

TEST(ConnectionFormatterSecrets, NoWriterPutsASecretOfTheExtrasIntoADocumentWithoutSecureInformation)
{
    // Only the first entry is harmless. The braces around the last value hide a semicolon, so
    // splitting at every semicolon would cut it in two and could leave "word}" behind as an entry
    // of its own.
    const std::u16string secretExtras = u"UseDeclareFetch=1;RefreshToken=t0ken-value;ClientSecret=s3cret-value;"
                                        u"PWD={p4ss;word}";
    std::vector<FormatterOf> writers;
    // Pointers to the lists avoid copying each vector into the initializer list before its entries
    // are added to writers.
    for (const auto *group :
        {&kMySQLFamily, &kPasswordAndExtras, &kSQLOnly, &kPostgreSQL, &kSQLServer, &kSnowflake, &kVertica})
        writers.insert(writers.end(), group->begin(), group->end());
    // Hive and Oracle stand for the two shared writers, which the class lists above do not cover.
    writers.push_back(Of<HiveFormatter>("Hive (the generic ODBC writer)"));
    writers.push_back(Of<OracleFormatter>("Oracle (the platform's writer)"));
    for (const FormatterOf &formatter : writers) {
        SCOPED_TRACE(formatter.name);
        AttributeMap attributes = AllAttributes(formatter.connectionClass);
        attributes[kExtras] = secretExtras;
        const RefCntPtr<SQLConnection> connection = ModelOver(attributes);
        const auto without = WriteConnection(formatter.writer, *connection, false);
        // Indexing the returned map gives an empty value when the attribute is missing, so
        // dropping the extras altogether would fail too; the harmless entry has to be kept.
        EXPECT_EQ(without.Attributes()[kExtras], u"UseDeclareFetch=1");
        // The whole document text is searched, not just the extras. "pw" is the value of the
        // password attribute, and since the search respects case, it cannot match the key PWD.
        for (const char *secret : {"t0ken-value", "s3cret-value", "p4ss", "pw"})
            EXPECT_EQ(without.text.toUtf8().find(secret), std::string::npos) << secret;
        // Only the class writers keep them on request; the platform's never writes secrets.
        if (formatter.writer == &HiveFormatter::OutputConnection ||
            formatter.writer == &OracleFormatter::OutputConnection)
            continue;
        // With secure information the extras must come back exactly as set, secrets and braces
        // included.
        EXPECT_EQ(WriteConnection(formatter.writer, *connection, true).Attributes()[kExtras], secretExtras);
    }
}

TEST(ConnectionFormatterSecrets, ExtrasThatCannotBeReadAreLeftOutWithoutSecureInformation)
{
    AttributeMap attributes = AllAttributes(PostgreSQLConstants::valueClassAttr);
    // The brace is never closed, so it cannot be told where the secret ends. The writer then
    // leaves out the whole attribute, the harmless "Fetch=100" included, instead of guessing which
    // part to keep.
    attributes[kExtras] = u"Fetch=100;PWD={unbalanced";
    const RefCntPtr<SQLConnection> connection = ModelOver(attributes);
    // Uses count because indexing would give an empty string for both a missing attribute and an
    // empty one, and here it has to be missing.
    EXPECT_EQ(
        WriteConnection(&PostgreSQLFormatter::OutputConnection, *connection, false).Attributes().count(kExtras), 0u);
    // With secure information nothing needs to be filtered, so even text that cannot be split into
    // entries is written as it stands.
    EXPECT_EQ(WriteConnection(&PostgreSQLFormatter::OutputConnection, *connection, true).Attributes()[kExtras],
        attributes[kExtras]);
    // Extras without secrets stay as they were written, spacing included.
    attributes[kExtras] = u"Fetch = 100; UseDeclareFetch=1";
    // Rebuilding the string from its entries could lose the spaces around the equals sign, so the
    // original text has to be used when there is nothing to remove.
    EXPECT_EQ(
        WriteConnection(&PostgreSQLFormatter::OutputConnection, *ModelOver(attributes), false).Attributes()[kExtras],
        attributes[kExtras]);
}

} // namespace connection_formatter_test
