// The Aster nCluster OLE DB protocol over psqlodbc listed under the family's driver names, against
// the PostgreSQL fixture with a seeded nc_user_schemas: the user schemas, and the tables of a
// schema whose name holds a LIKE wildcard through a plain ODBC link, the others through its own.
#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/aster/AsterNClusterProtocol.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/frame/RealConnectorTest.h"
#include "tests/connectors/vertica/VerticaRealSupport.h"

#include <gtest/gtest.h>

namespace asteroledb_real {

// Seeds three schemas but lists only two of them in nc_user_schemas, next to a temporary name. The
// schema salesx2017 exists solely as a lookalike: as a LIKE pattern, sales_2017 would match it
// too.
class AsterOleDbReal : public FrameTest::RealConnectorTest
{
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's static one, so the base setup has to be called
        // explicitly.
        RealConnectorTest::SetUpTestSuite();
        // The advisory lock makes concurrent runs seed one after another, because IF NOT EXISTS
        // alone does not protect two sessions creating the same object at once. Nothing is
        // dropped, so the script must stay repeatable; ON CONFLICT does that for the rows.
        ASSERT_TRUE(VerticaTest::RunAsAdministrator(CorTest::PostgresFixture::Load(), R"SQL(
SELECT pg_advisory_lock(90204);
CREATE TABLE IF NOT EXISTS public.nc_user_schemas (schemaname text PRIMARY KEY);
INSERT INTO public.nc_user_schemas VALUES ('sales_2017'), ('sales'), ('nc_temp_7') ON CONFLICT DO NOTHING;
GRANT SELECT ON public.nc_user_schemas TO PUBLIC;
CREATE SCHEMA IF NOT EXISTS sales;
CREATE SCHEMA IF NOT EXISTS sales_2017;
CREATE SCHEMA IF NOT EXISTS salesx2017;
CREATE TABLE IF NOT EXISTS sales.orders (id int);
CREATE TABLE IF NOT EXISTS sales_2017.orders_2017 (id int);
CREATE TABLE IF NOT EXISTS salesx2017.lookalike (id int);
GRANT USAGE ON SCHEMA sales, sales_2017, salesx2017 TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA sales, sales_2017, salesx2017 TO PUBLIC;
SELECT pg_advisory_unlock(90204);
)SQL")) << "seeding nc_user_schemas failed";
    }

    AttributeMap Attributes() const
    {
        AttributeMap attributes = PostgresAttributes(AsterNClusterConstants::valueClassAttr);
        // Turns the native ODBC protocol off, so the connection is made through the OLE DB
        // protocol that the test casts to.
        attributes[DataConnectionAttrs::attrProtocolCustomizations] = TString(u"CAP_ODBC_USE_NATIVE_PROTOCOL=no");
        return attributes;
    }
    // Value 2, counted from zero, is the table name in both the OLE DB tables rowset and the ODBC
    // table listing, so one reader serves both paths. A null source gives an empty list, and rows
    // too short to hold a name are skipped.
    static std::vector<std::string> TableNames(const RefCntPtr<TupleSource> &rows)
    {
        std::vector<std::string> names;
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            if (row && row->GetValueCount() > 2)
                names.push_back(row->GetDataValue(2).GetString().toUtf8());
        }
        return names;
    }
};

TEST_F(AsterOleDbReal, UserSchemasAndTheTablesOfAWildcardSchemaThroughAPlainODBCLink)
{
    AsterNClusterConnection connection(Attributes());
    connection.Connect(false);
    auto *protocol = dynamic_cast<AsterNClusterProtocol *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(m_log.LinesWith("Connected to AsterNCluster version \""), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("DRIVER=Aster ODBC Driver 6.2 - CorTest;DATABASE="), 1) << m_log.Text();

    std::vector<TString> schemas;
    protocol->EnumerateSchemas({}, schemas);
    // Three names are seeded and two come back: nc_temp_7 is left out. The order is checked as
    // well, and it is not the order of insertion.
    EXPECT_EQ(schemas, (std::vector<TString>{u"sales", u"sales_2017"}));

    AttributeMap request = Attributes();
    request[DataConnectionAttrs::attrSchema] = u"sales";
    EXPECT_EQ(TableNames(protocol->EnumerateTables(request)), std::vector<std::string>{"orders"});
    // A name without a wildcard must stay on the connection's own link, so the attempt is not
    // logged yet.
    EXPECT_EQ(m_log.LinesWith("Attempting to enumerate tables using ODBC."), 0) << m_log.Text();

    // The '_' names itself, not any character: salesx2017 stays out.
    request[DataConnectionAttrs::attrSchema] = u"sales_2017";
    EXPECT_EQ(TableNames(protocol->EnumerateTables(request)), std::vector<std::string>{"orders_2017"});
    EXPECT_EQ(m_log.LinesWith("AsterNClusterProtocol::EnumerateTables: Attempting to enumerate tables using ODBC."), 1)
        << m_log.Text();
    // Without this check, a failed ODBC attempt followed by the fallback could still return the
    // right table and go unnoticed.
    EXPECT_EQ(m_log.LinesWith("falling back to OLE DB"), 0) << m_log.Text();
    // The temporary link came and went beside the connection's.
    EXPECT_EQ(m_log.LinesWith("DRIVER=Aster ODBC Driver 6.2 - CorTest;DATABASE="), 2) << m_log.Text();
    // Closing the temporary link must not take the connection's own link with it.
    EXPECT_TRUE(connection.IsConnected());
}

} // namespace asteroledb_real
