// The Vertica connector on PostgreSQL through psqlodbc registered as the Vertica driver: both
// protocols, the session id, key records, the boolean repair and the projection log.
#include "connectors/vertica/VerticaConnection.h"
#include "connectors/vertica/VerticaODBCProtocol.h"
#include "connectors/vertica/VerticaProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/RealConnectorTest.h"
#include "tests/connectors/vertica/VerticaRealSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vertica_real {

using namespace VerticaTest;

// Runs the connector against a live PostgreSQL server on which SetUp seeds the Vertica catalogue.
// Tests connect through one or both protocols, and those that need a table create it, read its
// metadata or statistics through the protocol, and drop it before checking the main results, so
// that a failed check leaves no table behind. RoleAttributes picks the login and the protocol, and
// Query carries the set-up and clean-up statements over the connection under test. The projection
// log is a static switch, so TearDown turns it off even when a test ends early.
class VerticaConnectorReal : public FrameTest::RealConnectorTest
{
protected:
    void SetUp() override
    {
        RealConnectorTest::SetUp();
        SeedVerticaCatalog(m_postgres);
    }
    void TearDown() override
    {
        VerticaConnection::SetLogProjectionQueries(false);
        RealConnectorTest::TearDown();
    }

    // The suite's role, whose password needs quoting in both string forms.
    AttributeMap RoleAttributes(bool oledb) const
    {
        // Starts from the suite's server attributes and replaces the login. With oledb false no
        // customisation is set, and the connection takes the native ODBC protocol.
        AttributeMap attributes = PostgresAttributes(VerticaConstants::valueClassAttr);
        attributes[DataConnectionAttrs::attrUsername] = TString::fromUtf8(kVerticaRole);
        attributes[DataConnectionAttrs::attrPassword] = TString::fromUtf8(kVerticaRolePassword);
        if (oledb)
            attributes[DataConnectionAttrs::attrProtocolCustomizations] = TString(u"CAP_ODBC_USE_NATIVE_PROTOCOL=no");
        return attributes;
    }
    // A table name of this process, so that tests running at once never meet.
    static std::string TableName(const std::string &stem) { return stem + "_" + std::to_string(::getpid()); }
    // Returns the first column of the first row, or an empty string if there is none.
    static TString FirstText(DataConnection &connection, const TString &sql)
    {
        const RefCntPtr<TupleSource> rows = Query(connection, sql);
        EXPECT_TRUE(rows && rows->HasMoreTuples());
        // EXPECT_TRUE records a failure but does not stop, so the condition is tested again before
        // the row is read.
        return rows && rows->HasMoreTuples() ? rows->NextTuple()->GetDataValue(0).GetString() : TString();
    }
};

TEST_F(VerticaConnectorReal, BothProtocolsConnectWithTheSessionIdAndTheBinaryCollation)
{
    for (const bool oledb : {false, true}) {
        SCOPED_TRACE(oledb ? "OLE DB" : "ODBC");
        VerticaConnection connection(RoleAttributes(oledb));
        connection.Connect(false);
        // The session id and the prefix are read through the Protocol class, hence the cast from
        // what GetProtocol returns.
        auto *protocol = dynamic_cast<Protocol *>(connection.GetProtocol().GetPtr());
        ASSERT_NE(protocol, nullptr);
        // VerticaProtocol is the class of the OLE DB path, so the cast must succeed in the second
        // round and fail in the first.
        EXPECT_EQ(dynamic_cast<VerticaProtocol *>(protocol) != nullptr, oledb);
        // The server's own process id for this session. A match shows that the connector read its
        // session id over the same link and not over another one.
        const TString backend = FirstText(connection, u"SELECT pg_backend_pid()::text");
        EXPECT_EQ(protocol->GetSessionID(), backend);
        EXPECT_EQ(protocol->GetGUIDPrefix(), backend + u"_");

        // The server refuses "AS 'ParamAlias'": the binary collation, one warning.
        const int warningsBefore = m_log.LinesWith("VerticaConnection:  Unable to discover collation.");
        connection.EnsureDefaultCollation();
        EXPECT_EQ(connection.GetDefaultCollation(), GetBinaryCollation());
        EXPECT_EQ(m_log.LinesWith("VerticaConnection:  Unable to discover collation."), warningsBefore + 1);

        EXPECT_EQ(connection.GetServerVariable(u"standard_conforming_strings", DT_STRING).GetString(), u"on");
        connection.Disconnect();
    }
    // Checked once after both rounds, so it covers the log text of either protocol.
    EXPECT_EQ(m_log.Text().find(kVerticaRolePassword), std::string::npos);
}

TEST_F(VerticaConnectorReal, KeyRecordsNameTheConstraintsColumns)
{
    const std::string table = TableName("keys");
    VerticaConnection connection(RoleAttributes(false));
    connection.Connect(false);
    // Two of the three columns carry a constraint, so two records are expected and note must not
    // show up.
    Query(connection,
        TString::fromUtf8("CREATE TABLE " + std::string(kVerticaSchema) + "." + table +
            " (id int PRIMARY KEY, code text UNIQUE, note text)"));
    AttributeMap attributes = RoleAttributes(false);
    attributes[DataConnectionAttrs::attrSchema] = TString::fromUtf8(kVerticaSchema);
    attributes[DataConnectionAttrs::attrTablename] = TString::fromUtf8(table);
    std::vector<MetadataRecord> records;
    // Reads the constraints over the open connection, with the schema and table taken from the
    // attributes.
    connection.GetProtocol()->ReadStatistics(attributes, records);
    Query(connection, TString::fromUtf8("DROP TABLE " + std::string(kVerticaSchema) + "." + table));
    ASSERT_EQ(records.size(), 2u);
    // A set makes the check independent of the order in which the server returns the constraints.
    std::set<std::string> columns;
    for (const MetadataRecord &record : records) {
        EXPECT_EQ(record.GetClass(), MetadataRecordClass::Statistics);
        // Each constraint here has a single column, which is therefore the first in its key.
        EXPECT_EQ(record.GetOrdinal(), 1);
        EXPECT_EQ(record.GetParentName().GetLeafValue().toUtf8(), table);
        // PostgreSQL ends the default name of a primary key constraint in "pkey" and that of a
        // unique one in "key", so the name tells the two apart: "id:p" and "code:u".
        columns.insert(record.GetLocalName().GetLeafValue().toUtf8() + ":" +
            (record.GetRemoteName().toUtf8().find("pkey") != std::string::npos ? "p" : "u"));
    }
    EXPECT_EQ(columns, (std::set<std::string>{"code:u", "id:p"}));
}

// One-character text columns that the catalogue calls Boolean become booleans; the user reads the
// types from V_CATALOG.COLUMNS, the suite's role (refused there) from V_CATALOG.VIEW_COLUMNS.
TEST_F(VerticaConnectorReal, TheBooleanRepairReadsTheCatalogueAndFallsBackToViewColumns)
{
    const std::string table = TableName("flags");
    // The user must come first: the log is shared by both rounds, and the final check expects no
    // refusal after the first and two after the second.
    for (const bool asRole : {false, true}) {
        SCOPED_TRACE(asRole ? "VIEW_COLUMNS" : "COLUMNS");
        // Both logins use the OLE DB path; RoleAttributes sets the customisation for the role, and
        // the next lines set it for the user.
        AttributeMap attributes = asRole ? RoleAttributes(true) : PostgresAttributes(VerticaConstants::valueClassAttr);
        if (!asRole)
            attributes[DataConnectionAttrs::attrProtocolCustomizations] = TString(u"CAP_ODBC_USE_NATIVE_PROTOCOL=no");
        VerticaConnection connection(attributes);
        connection.Connect(false);
        // The schema and the catalogue table change with the login, so each round fills the one
        // table its login is expected to read.
        const std::string schema = asRole ? kVerticaSchema : "public";
        const std::string catalog = asRole ? "v_catalog.view_columns" : "v_catalog.columns";
        Query(connection,
            TString::fromUtf8("CREATE TABLE " + schema + "." + table + " (flag char(1), letter char(1), name text)"));
        AttributeMap request = attributes;
        request[DataConnectionAttrs::attrSchema] = TString::fromUtf8(schema);
        request[DataConnectionAttrs::attrTablename] = TString::fromUtf8(table);

        // No catalogue rows: nothing changes.
        std::vector<MetadataRecord> unchanged;
        // Read before the catalogue knows the table, to show that a width of 1 alone does not make
        // a column boolean.
        connection.GetProtocol()->ReadMetadataImpl(request, unchanged);
        ASSERT_EQ(unchanged.size(), 3u);
        EXPECT_EQ(unchanged[0].GetLocalType(), DT_STRING);
        EXPECT_EQ(unchanged[0].GetWidth(), 1u);

        // flag and letter are both char(1), so their catalogue types alone tell them apart: flag
        // must change and letter must stay a string.
        Query(connection,
            TString::fromUtf8("INSERT INTO " + catalog + " VALUES ('" + schema + "', '" + table +
                "', 'flag', 'Boolean'), ('" + schema + "', '" + table + "', 'letter', 'Char(1)')"));
        std::vector<MetadataRecord> records;
        connection.GetProtocol()->ReadMetadataImpl(request, records);
        // The catalogue table outlives the test's own table, so its rows are deleted separately.
        Query(connection, TString::fromUtf8("DELETE FROM " + catalog + " WHERE table_name = '" + table + "'"));
        Query(connection, TString::fromUtf8("DROP TABLE " + schema + "." + table));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].GetLocalType(), DT_BOOLEAN);
        EXPECT_EQ(records[0].GetRemoteType(), 11);
        EXPECT_EQ(records[1].GetLocalType(), DT_STRING);
        EXPECT_EQ(records[2].GetLocalType(), DT_STRING);
        // The role reads the metadata twice, before and after the insert, and is refused each
        // time, hence 2; the user is not refused.
        EXPECT_EQ(m_log.LinesWith("Column attributes cannot be read from V_CATALOG.COLUMNS."), asRole ? 2 : 0);
        connection.Disconnect();
    }
}

TEST_F(VerticaConnectorReal, TheProjectionLogShowsNoPasswordOfTheExtras)
{
    // Switched on before connecting and read by ReadMetadataImpl later; the flag is static, not
    // part of the connection.
    VerticaConnection::SetLogProjectionQueries(true);
    const std::string table = TableName("proj");
    AttributeMap attributes = RoleAttributes(true);
    // Puts the password into the extras as well, a second way into the connection string. In ODBC
    // braces a closing brace must be doubled, or the value would end early.
    attributes[ODBCConstants::attrODBCConnectStringExtras] =
        TString(u"PWD={") + TString::fromUtf8(kVerticaRolePassword).replace(u"}", u"}}") + u"}";
    VerticaConnection connection(attributes);
    connection.Connect(false);
    Query(connection, TString::fromUtf8("CREATE TABLE " + std::string(kVerticaSchema) + "." + table + " (c char(1))"));
    AttributeMap request = attributes;
    request[DataConnectionAttrs::attrSchema] = TString::fromUtf8(kVerticaSchema);
    request[DataConnectionAttrs::attrTablename] = TString::fromUtf8(table);
    std::vector<MetadataRecord> records;
    // This metadata read is what writes the projection lines checked below.
    connection.GetProtocol()->ReadMetadataImpl(request, records);
    Query(connection, TString::fromUtf8("DROP TABLE " + std::string(kVerticaSchema) + "." + table));
    EXPECT_EQ(m_log.LinesWith("Projections of " + std::string(kVerticaSchema) + "." + table), 1);
    EXPECT_EQ(m_log.LinesWith("super projection p1"), 1);
    // A raw carriage return would break up the lines of the log, so none may arrive there.
    EXPECT_EQ(m_log.Text().find("\r"), std::string::npos);
    EXPECT_EQ(m_log.LinesWith("projections "), 1);
    EXPECT_EQ(m_log.Text().find(kVerticaRolePassword), std::string::npos) << m_log.Text();
}

} // namespace vertica_real
