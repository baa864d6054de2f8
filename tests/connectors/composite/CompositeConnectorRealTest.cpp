// The Composite connector over SQLite's driver listed under both driver families' names: the
// matcher over the real driver list, a connection with the SQLite file named in the extras, and
// what SQLite refuses of the server's SQL: the catalogue queries, each an empty list with a
// warning, and the metadata query's row limit, which reaches the caller.
#include "connectors/composite/CompositeConnection.h"
#include "connectors/composite/CompositeDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace compositeconnector_real {

using namespace FrameTest;

// The two names the build registers over SQLite's driver; the first in name order is taken.
constexpr const char16_t *kCISDriver = u"Cisco Information Server 7.0";

// Runs the connector through the installed SQLite driver. Each test gets a fresh fixture and with
// it a new folder, so no table or row carries over from one test to the next.
class CompositeConnectorReal : public ConnectorSessionTest
{
protected:
    AttributeMap Attributes() const
    {
        // The database file reaches the driver through the extras at the end. Server, port,
        // database and user are there to appear in the connect string that the first test looks
        // for in the log, and the password is a plain word so that the log can be searched for it.
        return AttributeMap{{DataConnectionAttrs::attrClass, CompositeConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"cis.test"}, {DataConnectionAttrs::attrPort, u"9401"},
            {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"me"},
            {DataConnectionAttrs::attrPassword, u"secret"},
            {ODBCConstants::attrODBCConnectStringExtras,
                TString(u"Database=") + TString::fromUtf8((m_folder / "composite.db").string())}};
    }

    // A connection with an orders table.
    RefCntPtr<CompositeConnection> Connected()
    {
        RefCntPtr<CompositeConnection> connection(new CompositeConnection(Attributes()));
        // Connect has to come before GetOpenProtocol, which hands out the protocol the statements
        // run on.
        connection->Connect(false);
        for (const char16_t *statement : {u"CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY, name TEXT)",
                 u"CREATE TABLE IF NOT EXISTS orders (id INTEGER PRIMARY KEY, customer INTEGER REFERENCES "
                 u"customers(id), amount REAL)"})
            connection->GetOpenProtocol().RunQuery(RawQuery(TString(statement), false, false, false, true), {});
        return connection;
    }

    // The connections are locals of the test bodies, so they are released before this folder and
    // the database file in it go away.
    CorTest::TempDir m_folder;
};

TEST_F(CompositeConnectorReal, TheFirstInstalledFamilyDriverConnectsWithTheCompositeDialect)
{
    // The attributes ask for "Composite 6.2", yet the Cisco name is expected: the lookup goes by
    // name order and ignores the requested version.
    const std::pair<TString, DriverBitness> located = CompositeConnection::LocateDriver(
        AttributeMap{{DataConnectionAttrs::attrExpectedDriverVersion, u"Composite 6.2"}});
    EXPECT_EQ(located.first, TString(kCISDriver)) << m_log.Text();
    EXPECT_EQ(located.second, DriverBitness(1));
    EXPECT_EQ(CompositeProtocol::DetectDriverBitness(AttributeMap()), DriverBitness(1));

    const RefCntPtr<CompositeConnection> connection = Connected();
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(connection->GetDialect(), CompositeDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Connected to Composite version \""), 1) << m_log.Text();
    EXPECT_EQ(
        m_log.LinesWith("Cisco Information Server 7.0;HOST=cis.test;PORT=9401;DATASOURCE=sales;DOMAIN=;UID=me;PWD="), 1)
        << m_log.Text();
    // The connect string is logged with its PWD key, so the whole log is searched to prove that
    // the value behind it was left out.
    EXPECT_EQ(m_log.Text().find("secret"), std::string::npos) << m_log.Text();
}

TEST_F(CompositeConnectorReal, SQLiteRefusesTheRowLimitOfTheMetadataQueryAndTheFailureReachesTheCaller)
{
    // The server's dialect writes TOP, which SQLite does not know; the scripted driver reads columns.
    const RefCntPtr<CompositeConnection> connection = Connected();
    std::vector<MetadataRecord> records;
    // The exception is caught by hand because its text matters: it has to be SQLite's own syntax
    // error, passed on to the caller. A read that succeeds is reported as a failure.
    try {
        connection->GetOpenProtocol().ReadMetadata(
            AttributeMap{{DataConnectionAttrs::attrTablename, u"orders"}}, records);
        ADD_FAILURE() << "read";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"syntax error"), TString::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // A failed read leaves the caller's list as it was, with no half-filled records in it.
    EXPECT_TRUE(records.empty());
    // The log line shows that the failure came after the metadata read had begun and not from an
    // earlier step such as opening the connection.
    EXPECT_EQ(m_log.LinesWith("CompositeProtocol::ReadMetadataImpl: Begin ReadMetadataImpl"), 1) << m_log.Text();
}

TEST_F(CompositeConnectorReal, ACatalogueQueryTheServerRefusesIsAnEmptyListWithAWarning)
{
    const RefCntPtr<CompositeConnection> connection = Connected();
    IProtocol &protocol = connection->GetOpenProtocol();
    const AttributeMap filters{
        {DataConnectionAttrs::attrSchema, u"O'Brien"}, {CompositeConstants::attrCatalog, u"cat"}};
    // The list starts with one entry so that the test can tell an untouched list from a cleared
    // one. Both enumerations must neither drop "kept" nor add to it when their query fails.
    std::vector<TString> names{u"kept"};
    protocol.EnumerateDatabases(filters, names);
    EXPECT_EQ(names, std::vector<TString>{u"kept"});
    protocol.EnumerateSchemas(filters, names);
    EXPECT_EQ(names, std::vector<TString>{u"kept"});
    // Even after a failed query EnumerateTables returns a source, one without rows, so a caller
    // can ask HasMoreTuples without testing for null first.
    const RefCntPtr<TupleSource> tables = protocol.EnumerateTables(filters);
    EXPECT_FALSE(tables->HasMoreTuples());
    EXPECT_EQ(m_log.LinesWith("CompositeProtocol::EnumerateDatabases(Enumerate Catalogs): Warning. Query failed with "
                              "exception "),
        1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("CompositeProtocol::EnumerateSchemas: Warning. Query failed with exception "), 1);
    EXPECT_EQ(m_log.LinesWith("CompositeProtocol::EnumerateTables: Warning. Query failed with exception "), 1);
    // One line is expected although three queries ran with the same filters: the catalogue list
    // takes no filter and the schema list does not filter on the schema, which leaves the table
    // list. The quote in O'Brien is doubled to stay inside the literal.
    EXPECT_EQ(m_log.LinesWith("SCHEMA_NAME LIKE 'O''Brien'"), 1) << m_log.Text();
}

} // namespace compositeconnector_real
