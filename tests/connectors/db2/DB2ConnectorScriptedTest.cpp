// The DB2 and BigSQL protocols over a scripted driver manager, for what no PostgreSQL look-alike
// does: a link lost during the platform probe, a driver that reports no catalog in its table
// lists, an empty schema list, the isolation level read back, the catalog a table list asks for,
// and BigSQL's upper case in the process's default locale.
#include "connectors/db2/BigSQLConnection.h"
#include "connectors/db2/DB2Dialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>
#include <unicode/utypes.h>

#include <string>

namespace db2connector_scripted {

using SQLServerTest::Cell;
using SQLServerTest::Result;
using SQLServerTest::TextColumn;

// The result columns of SQLTables, text only.
Result TableListing(std::vector<std::vector<Cell>> rows)
{
    // The order is that of SQLTables and has to stay, because readers go by position: 0 is the
    // catalog, 1 the schema, 2 the table. Rows give all five cells, with std::monostate() for
    // NULL.
    return {{TextColumn(u"TABLE_CAT"), TextColumn(u"TABLE_SCHEM"), TextColumn(u"TABLE_NAME"), TextColumn(u"TABLE_TYPE"),
                TextColumn(u"REMARKS")},
        std::move(rows)};
}

// A DB2 server as the driver manager plays it: statements answered by the scripted server, the
// schema and table lists of SQLTables scripted apart, and the catalog each table list asked for.
class DB2ScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    // Sets what the driver and the server report about themselves. The platform is not taken from
    // this DBMS name: a case below ends as z/OS although the name says LINUXX8664.
    DB2ScriptedApi()
    {
        driverFile = u"libcortest-db2.so";
        driverVersion = u"11.05.0800";
        dbmsName = u"DB2/LINUXX8664";
        dbmsVersion = u"11.05.0800";
        listedDriver = kDriver;
    }

    // Used both for the driver the scripted manager offers and for the list of installed drivers
    // in the fixture, so the two cannot drift apart.
    static constexpr const char16_t *kDriver = u"IBM DB2 ODBC DRIVER - DB2COPY1";

    // Both lists start out empty, which is the state that sends the DB2 protocol to the catalogue.
    // A case that wants the driver to answer fills in the one it needs.
    Result schemaListing = TableListing({});
    Result tableListing = TableListing({});
    std::vector<TString> listedCatalogs;

    // Tells the two uses of SQLTables apart by the schema argument alone, plays the matching list
    // and notes the catalog for table lists only. The other arguments are not looked at, and rows
    // are not filtered by schema, so any filtering a case sees was done by the protocol.
    SQLRETURN TablesW(SQLHSTMT, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT) override
    {
        // SQL_ALL_SCHEMAS is a narrow string literal; the empty u"" beside it makes the joined
        // literal UTF-16, as the comparison requires.
        const bool schemas = OdbcText::Out(schema, schemaLength) == u"" SQL_ALL_SCHEMAS;
        if (!schemas)
            listedCatalogs.push_back(OdbcText::Out(catalog, catalogLength));
        Play(schemas ? schemaListing : tableListing);
        return SQL_SUCCESS;
    }
    // Column lists list no columns.
    SQLRETURN ColumnsW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
        SQLSMALLINT) override
    {
        // Drops the columns and the fetch left by the statement before, whose rows could otherwise
        // be read as a column list.
        columns.clear();
        fetch = nullptr;
        return SQL_SUCCESS;
    }
};

// Fixed values for either class. The server name db2.test turns up again in the expected text of a
// connect failure.
AttributeMap Attributes(const char16_t *className = DB2Constants::valueClassAttr)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, className}, {DataConnectionAttrs::attrServer, u"db2.test"},
        {DataConnectionAttrs::attrDatabase, u"SAMPLE"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, u"secret"}};
}

// Joins catalog, schema and table with dots and writes "-" for a part that is not text. NULL,
// SALES and ORDERS become "-.SALES.ORDERS", so a missing catalog can be told from an empty one.
std::vector<TString> TableNames(TupleSource &rows)
{
    std::vector<TString> names;
    while (rows.HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows.NextTuple();
        TString name;
        for (std::size_t column = 0; column < 3; ++column) {
            const TString *part = row->GetDataValue(column).GetStringIfText();
            if (column > 0)
                name += u".";
            name += part ? *part : TString(u"-");
        }
        names.push_back(name);
    }
    return names;
}

class DB2ConnectorScripted : public FrameTest::ScriptedSessionTest<DB2ScriptedApi>
{
protected:
    // Failures and answers are matched by a piece of the statement's text. The accelerator refusal
    // is set here for the whole fixture, so a case that needs another failure adds it to the list
    // instead of replacing the list.
    void SetUp() override
    {
        // The protocols themselves: the catalogue's factory may open links on worker threads.
        Protocol::RegisterProtocol(DB2Constants::valueClassAttr, &DB2ODBCProtocol::NewProtocol,
            &DB2ODBCProtocol::NormalizeConnectionInfo, &DB2ODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        ScriptedSessionTest::SetUp();
        // No accelerator: the z/OS dialect of this process stays without MEDIAN.
        m_api.failures = {{u"SYSACCEL", {u"42704", -204, u"[CorTest] SYSACCEL.SYSACCELERATEDTABLES is undefined"}}};
    }

    // Makes the protocol directly, with no connection or pool around it. The constructor already
    // looks for the driver, so a refusal is thrown from here.
    template<class P = DB2ODBCProtocol>
    RefCntPtr<P> NewProtocol(const AttributeMap &attributes = Attributes())
    {
        RefCntPtr<P> protocol(new P(attributes));
        return protocol;
    }

    // As a member it is in force before SetUp runs and lasts through the case. A case can put a
    // listing of its own over it for a while.
    const FrameTest::ScopedDriverListing m_listing{FrameTest::Listing64({DB2ScriptedApi::kDriver})};
};

// Separates two kinds of failed probe. A lost link, 08S01, says nothing about the platform, so the
// connect fails and the platform stays unknown; a refused statement, 42601, is an answer and means
// z/OS.
TEST_F(DB2ConnectorScripted, ALinkLostDuringThePlatformProbeIsTheConnectFailureAndTheNextConnectProbesAgain)
{
    RefCntPtr<DB2Connection> connection(new DB2Connection(Attributes()));
    m_api.failures.push_back({u"VALUES 1", {u"08S01", -30081, u"[CorTest] communication link failure"}});
    try {
        connection->Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        // The outer message names the server in the product's own words. The driver's text is
        // found only among the concatenated messages.
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"db2.test"))));
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"communication link failure"), TString::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(connection->GetServerOS(), DB2Connection::Unknown);

    // Any other refusal of the probe is z/OS, kept for the reconnect.
    m_api.failures.back() = {u"VALUES 1", {u"42601", -104, u"[CorTest] unexpected token"}};
    connection->Connect(false);
    EXPECT_EQ(connection->GetServerOS(), DB2Connection::ZOS);
    EXPECT_EQ(connection->GetDialect(), DB2ZOSDialect::Singleton());
    connection->Connect(true);
    // One probe from the lost link and one from the connect that followed; the reconnect uses the
    // platform already found. The accelerator is asked for at both successful connects, hence two
    // lines below.
    EXPECT_EQ(m_api.Executed(u"VALUES 1"), 2);
    EXPECT_EQ(m_log.LinesWith("No IDAA appliance detected. Using base DB2 z/OS dialect."), 2) << m_log.Text();
}

// Runs each answer the register can give through one protocol. Case does not matter, as "ur"
// shows. RS has no level of its own and gives 0, just as NULL and an empty result do.
TEST_F(DB2ConnectorScripted, TheIsolationLevelIsReadBackFromTheServer)
{
    struct Case
    {
        std::vector<std::vector<Cell>> rows;
        int level;
    };
    const Case cases[] = {
        {{{u"RS"}}, 0}, {{{u"ur"}}, 1}, {{{u"CS"}}, 2}, {{{u"RR"}}, 4}, {{{std::monostate()}}, 0}, {{}, 0}};
    const RefCntPtr<DB2ODBCProtocol> protocol = NewProtocol();
    for (const Case &entry : cases) {
        m_api.answers = {{u"CURRENT ISOLATION", {{TextColumn(u"1")}, entry.rows}}};
        EXPECT_EQ(protocol->GetIsolationLevelViaSQL(), entry.level);
        EXPECT_EQ(m_api.executed.back(), u"VALUES CURRENT ISOLATION;");
    }
    // Only the last case has no row at all. A NULL is still a tuple, so it gives 0 without this
    // line.
    EXPECT_EQ(m_log.LinesWith("DB2ODBCProtocol::GetIsolationLevelViaSQL : Query returned no tuples"), 1)
        << m_log.Text();
}

// The first five rows are to be dropped and the last three are near misses. SYNONYMS shares only
// "SY" with the system prefix, and SESSIONS is longer than SESSION, which has to match as a whole
// name.
TEST_F(DB2ConnectorScripted, SystemAndSessionSchemasInAnyCaseStayOutOfTableListsWithoutACatalog)
{
    m_api.tableListing = TableListing({
        {std::monostate(), u"SYSIBM", u"SYSTABLES", u"TABLE", std::monostate()},
        {std::monostate(), u"sysCat", u"TABLES", u"VIEW", std::monostate()},
        {std::monostate(), u"SYSTOOLS", u"HMON", u"TABLE", std::monostate()},
        {std::monostate(), u"SESSION", u"TEMP_1", u"TABLE", std::monostate()},
        {std::monostate(), u"session", u"TEMP_2", u"TABLE", std::monostate()},
        {std::monostate(), u"SALES", u"ORDERS", u"TABLE", std::monostate()},
        {std::monostate(), u"SYNONYMS", u"WORDS", u"TABLE", std::monostate()},
        {std::monostate(), u"SESSIONS", u"LOG", u"TABLE", std::monostate()},
    });
    const RefCntPtr<TupleSource> rows = NewProtocol()->EnumerateTables(AttributeMap());
    EXPECT_EQ(TableNames(*rows), (std::vector<TString>{u"-.SALES.ORDERS", u"-.SYNONYMS.WORDS", u"-.SESSIONS.LOG"}));
    // The driver listed tables: the catalogue was not asked.
    EXPECT_EQ(m_api.Executed(u"SYSTABLES"), 0);
}

TEST_F(DB2ConnectorScripted, NoSchemasFromTheDriverAreReadFromTheCatalogue)
{
    // The schema list is left empty, so the catalogue is asked. Its NULL creator is skipped, which
    // leaves two of the three rows, and the quote in O'NEIL comes back unchanged.
    m_api.answers = {
        {u"SELECT DISTINCT \"CREATOR\"", {{TextColumn(u"CREATOR")}, {{u"ADMIN"}, {std::monostate()}, {u"O'NEIL"}}}}};
    std::vector<TString> names;
    NewProtocol()->EnumerateSchemas(AttributeMap(), names);
    EXPECT_EQ(names, (std::vector<TString>{u"ADMIN", u"O'NEIL"}));
    EXPECT_EQ(m_api.LastWith(u"SYSTABLES"),
        u"SELECT DISTINCT \"CREATOR\"\nFROM \"SYSIBM\".\"SYSTABLES\"\nWHERE \"TYPE\"='T'\nORDER BY \"CREATOR\" ASC");

    // Schemas the driver lists are taken as they are.
    m_api.schemaListing =
        TableListing({{std::monostate(), u"SALES", std::monostate(), std::monostate(), std::monostate()}});
    // Cleared so that the second list is judged by itself.
    names.clear();
    NewProtocol()->EnumerateSchemas(AttributeMap(), names);
    EXPECT_EQ(names, std::vector<TString>{u"SALES"});
    // Still the one query from the first half: once the driver lists a schema, the catalogue is
    // left alone.
    EXPECT_EQ(m_api.Executed(u"SYSTABLES"), 1);
}

// Only the first of the four scripted rows survives: the second lacks a name, the third a creator,
// and the fourth is in a system schema. The scripted server does not apply the WHERE clause, so
// the SYSIBM row shows that catalogue rows pass the same schema filter as the driver's.
TEST_F(DB2ConnectorScripted, NoTablesFromTheDriverAreReadFromTheCatalogueAndANulInTheSchemaIsRefused)
{
    m_api.answers = {{u"SELECT \"CREATOR\", \"NAME\"",
        {{TextColumn(u"CREATOR"), TextColumn(u"NAME")},
            {{u"SALES", u"ORDERS"}, {u"SALES", std::monostate()}, {std::monostate(), u"LOST"}, {u"SYSIBM", u"X"}}}}};
    const RefCntPtr<DB2ODBCProtocol> protocol = NewProtocol();
    const RefCntPtr<TupleSource> rows =
        protocol->EnumerateTables(AttributeMap{{DataConnectionAttrs::attrSchema, u"SALES"}});
    EXPECT_EQ(TableNames(*rows), std::vector<TString>{u"-.SALES.ORDERS"});
    EXPECT_TRUE(m_api.LastWith(u"SYSTABLES").endsWith(u" AND \"CREATOR\"='SALES'"))
        << m_api.LastWith(u"SYSTABLES").toUtf8();

    const std::size_t before = m_api.executed.size();
    try {
        // The NUL is added as a character of its own, because a literal converted from a pointer
        // would end at it and the schema would be a plain "SALES".
        protocol->EnumerateTables(AttributeMap{{DataConnectionAttrs::attrSchema, TString(u"SALES") + u'\0' + u"x"}});
        ADD_FAILURE() << "listed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
    }
    // The refusal comes while the query is being built, so no statement has reached the server.
    EXPECT_EQ(m_api.executed.size(), before);
}

// Upper-casing here is a full case mapping and may lengthen the name: "straße" has 6 letters,
// "STRASSE" 7. Only the database is changed; the schema stays "sales" as listed. The SESSION row
// is dropped for BigSQL as well.
TEST_F(DB2ConnectorScripted, BigSQLListsTheTablesOfTheUpperCasedDatabaseWithoutTheCatalogue)
{
    m_api.tableListing = TableListing({{u"STRASSE", u"SESSION", u"T", u"TABLE", std::monostate()},
        {u"STRASSE", u"sales", u"ORDERS", u"TABLE", std::monostate()}});
    AttributeMap attributes = Attributes(BigSQLConstants::valueClassAttr);
    attributes[DataConnectionAttrs::attrDatabase] = u"straße";
    const RefCntPtr<BigSQLProtocol> protocol = NewProtocol<BigSQLProtocol>(attributes);
    const RefCntPtr<TupleSource> rows = protocol->EnumerateTables(attributes);
    EXPECT_EQ(TableNames(*rows), std::vector<TString>{u"STRASSE.sales.ORDERS"});
    EXPECT_EQ(m_api.listedCatalogs, std::vector<TString>{u"STRASSE"});

    // No tables: no catalogue query.
    m_api.tableListing = TableListing({});
    // Where DB2 would now read SYSTABLES, BigSQL takes the driver's empty list as the answer.
    EXPECT_TRUE(TableNames(*protocol->EnumerateTables(attributes)).empty());
    EXPECT_EQ(m_api.Executed(u"SYSTABLES"), 0);
}

TEST_F(DB2ConnectorScripted, WithoutADB2DriverEachClassIsRefusedNamingItselfBeforeTheDriverManagerIsAsked)
{
    // Covers the fixture's listing until the end of the case and leaves a single driver that is
    // not DB2's.
    const FrameTest::ScopedDriverListing listing(FrameTest::Listing64({u"PostgreSQL Unicode"}));
    // The same check for both classes, since they look for the same driver but must each put their
    // own name in the message.
    for (const char16_t *className : {DB2Constants::valueClassAttr, BigSQLConstants::valueClassAttr}) {
        SCOPED_TRACE(TString(className).toUtf8());
        try {
            if (TString(className) == DB2Constants::valueClassAttr)
                NewProtocol(Attributes(className));
            else
                NewProtocol<BigSQLProtocol>(Attributes(className));
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage().toUtf8(),
                "No IBM DB2 ODBC driver is installed for the " + TString(className).toUtf8() + " connection.");
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
        }
    }
    // No connection string was handed over, so the refusal came from the driver listing and not
    // from a failed connect.
    EXPECT_TRUE(m_api.connectStrings.empty());
}

// Alone in its process: while a case runs, ICU's default locale is Turkish, whose "i" upper-cases
// to a dotted capital I where the root locale gives "I".
class BigSQLDefaultLocale : public DB2ConnectorScripted
{
protected:
    // The previous locale is copied into a string before the change, as it is needed after the
    // default has been replaced. If the ASSERT fails, GoogleTest skips the case but still runs
    // TearDown, which then restores the copy.
    void SetUp() override
    {
        DB2ConnectorScripted::SetUp();
        m_previous = uloc_getDefault();
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("tr_TR", &status);
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }
    // Puts the locale back before the base class takes down the session, so that nothing after the
    // case runs under Turkish rules.
    void TearDown() override
    {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(m_previous.c_str(), &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        DB2ConnectorScripted::TearDown();
    }

    std::string m_previous;
};

// "inventory" and "items" both begin with the letter that differs: under Turkish rules they give
// U+0130 followed by NVENTORY and TEMS, where the root locale would give a plain I. One covers the
// catalog of a table list, the other the table name given to the rewriter.
TEST_F(BigSQLDefaultLocale, TheDatabaseAndTheRewrittenTableAreUpperCasedByTheDefaultLocale)
{
    m_api.tableListing = TableListing({{u"\u0130NVENTORY", u"sales", u"ITEMS", u"TABLE", std::monostate()}});
    AttributeMap attributes = Attributes(BigSQLConstants::valueClassAttr);
    attributes[DataConnectionAttrs::attrDatabase] = u"inventory";
    const RefCntPtr<BigSQLProtocol> protocol = NewProtocol<BigSQLProtocol>(attributes);
    EXPECT_EQ(TableNames(*protocol->EnumerateTables(attributes)), std::vector<TString>{u"\u0130NVENTORY.sales.ITEMS"});
    ASSERT_EQ(m_api.listedCatalogs.size(), 1u);
    EXPECT_EQ(m_api.listedCatalogs.front().toUtf8(), "\u0130NVENTORY");

    const RefCntPtr<FrameTest::RecordingRewriter> rewriter(new FrameTest::RecordingRewriter);
    SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, rewriter);
    AttributeMap table = attributes;
    table[DataConnectionAttrs::attrTablename] = u"items";
    std::vector<MetadataRecord> records;
    // The scripted driver lists no columns, yet the rewriter is still called once with the table's
    // name.
    protocol->ReadMetadata(table, records);
    // Unregistered before the ASSERT, which would leave the case early with the rewriter still in
    // the process-wide pool.
    SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, nullptr);
    ASSERT_EQ(rewriter->tables.size(), 1u);
    EXPECT_EQ(rewriter->tables.front().toUtf8(), "\u0130TEMS");
}

} // namespace db2connector_scripted
