// The Greenplum connector over psqlodbc against the PostgreSQL fixture: the driver the resolver
// takes among the fixture's drivers, the psqlodbc form of the string, the connect line, the
// probes, "lc_collate" and a new backend after a disconnect.
#include "connectors/greenplum/GreenplumConnection.h"
#include "connectors/greenplum/GreenplumDialect.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/postgresql/PostgreSQLRealAttributes.h"
#include "tests/connectors/postgresql/PostgreSQLRealSession.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

namespace greenplum_real {

// Connects a GreenplumConnection through psqlodbc to the running PostgreSQL fixture and checks
// each effect from outside the connection. The attributes are the PostgreSQL tests' own with the
// class swapped, so both connectors reach the same server; the suite's set-up registers the
// protocol for that class before a test connects. Tests compare the connection's answers with
// those of psql, and its actions with the platform log and the server's statement log. The
// statement log is shared and keeps growing, so a test notes its size first and reads from there.
AttributeMap GpAttributes()
{
    AttributeMap attributes = PgRealTest::PgAttributes();
    attributes[DataConnectionAttrs::attrClass] = GreenplumConstants::valueClassAttr;
    return attributes;
}

using PgRealTest::FirstValue;

class GreenplumConnectorReal : public PgRealTest::RealSessionTest
{
protected:
    // Being static, it hides the base's set-up instead of overriding it, so the base's work runs
    // only through the explicit call. The registration comes after that call and before the first
    // connection asks for a protocol of this class.
    static void SetUpTestSuite()
    {
        RealSessionTest::SetUpTestSuite();
        // The class's protocol over the start-up registration, until the provider table names it.
        Protocol::RegisterProtocol(GreenplumConstants::valueClassAttr, &GreenplumODBCProtocol::NewProtocol,
            &GreenplumODBCProtocol::NormalizeConnectionInfo, &GreenplumODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
    }
};

TEST_F(GreenplumConnectorReal, ConnectsThroughThePsqlodbcUnicodeDriverWithItsKeysAndProbes)
{
    // "PostgreSQL ANSI" and "PostgreSQL Unicode" both begin with the family's name: the Unicode one
    // wins, as names outside ASCII reach the extract unchanged only through it.
    EXPECT_EQ(GreenplumODBCProtocol::DriverLocator().LocateDriver(TString()), u"PostgreSQL Unicode");

    // Taken before the connection exists, so that the probes sent while connecting fall into the
    // part read back below.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    GreenplumConnection connection(GpAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.GetDialect(), GreenplumDialect::Singleton());
    EXPECT_TRUE(connection.HasCapability(14));
    // The logged string shows the driver's name without braces and the database directly after it.
    // The next check ends in the closing quote, so nothing follows Protocol when no extras are
    // given.
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=PostgreSQL Unicode;DATABASE="), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("UseDeclareFetch=1;Fetch=10000;Protocol=7.4-1\""), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Greenplum version \"" + connection.GetServerVersionString().toUtf8() +
                  "\", recognized as \"" + connection.GetServerVersion().GetAsString().toUtf8() + "\""),
        1)
        << m_log.Text();
    // From PostgreSQL 10 on, the first two digits are the major version: 160004 gives 16, which
    // must be the first number of the parsed version.
    const std::string versionNumber = CorTest::PsqlRows("SHOW server_version_num").at(0);
    EXPECT_EQ(std::to_string(connection.GetServerVersion().GetNumber(0)), versionNumber.substr(0, 2));
    // Must come before the statement log is read, as the lc_collate statement is looked for there.
    connection.EnsureDefaultCollation();
    EXPECT_EQ(m_log.Text().find(m_postgres.password), std::string::npos);
    // The characters outside ASCII travel both ways, in the statement and in the result, so a loss
    // in either direction shows.
    EXPECT_EQ(FirstValue(connection, u"SELECT '\u00fc \u00f1'"), TString(u"\u00fc \u00f1"));

    const std::string statements = m_postgres.ReadStatementLog(logStart);
    EXPECT_NE(statements.find("CHECKTEMP"), std::string::npos) << statements;
    EXPECT_NE(statements.find("CREATE TEMPORARY TABLE"), std::string::npos) << statements;
    EXPECT_NE(statements.find("show \"lc_collate\""), std::string::npos) << statements;
}

// Over the Unicode driver (named by the extras), whose text the platform reads.
TEST_F(GreenplumConnectorReal, ServerVariablesAndTheCollationComeFromShow)
{
    AttributeMap attributes = GpAttributes();
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={PostgreSQL Unicode}";
    GreenplumConnection connection(attributes);
    connection.Connect(false);
    // psql's answer is the reference, so the test holds for whatever locale the fixture's server
    // was set up with.
    const std::string collate = CorTest::PsqlRows("SHOW lc_collate").at(0);
    EXPECT_EQ(connection.GetServerVariable(u"lc_collate", DT_STRING).GetString().toUtf8(), collate);
    EXPECT_EQ(m_log.LinesWith("server variable \"lc_collate\" = "), 1) << m_log.Text();
    connection.EnsureDefaultCollation();
    // The expected collation is derived from psql's value by the same dialect call, not written
    // out. The absent warning below shows that it was not reached through the fallback.
    EXPECT_EQ(connection.GetDefaultCollation(),
        GreenplumDialect::Singleton()->GetCollationForLocale(TString::fromUtf8(collate)));
    EXPECT_EQ(m_log.LinesWith("Server collation \"" + collate + "\" detected."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Unable to discover collation"), 0) << m_log.Text();

    // A name holding a quote stays one identifier: the server names it unknown.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    EXPECT_THROW(connection.GetServerVariable(u"x\"; SELECT 1; --", DT_STRING), CorvaneException);
    // The inner quote is doubled. A quoted identifier ends only at a single quote, so the
    // semicolon and the dashes stay part of the name and no second statement begins.
    EXPECT_NE(m_postgres.ReadStatementLog(logStart).find("show \"x\"\"; SELECT 1; --\""), std::string::npos);
}

TEST_F(GreenplumConnectorReal, ADisconnectClosesThePooledProtocolAndTheNextConnectOpensANewBackend)
{
    GreenplumConnection connection(GpAttributes());
    connection.Connect(false);
    const TString firstBackend = FirstValue(connection, u"SELECT pg_backend_pid()");
    connection.Disconnect();
    // Asked through psql, a separate session, as the connection is closed by now. No row for the
    // process id means that the backend has ended, not merely gone idle in a pool.
    EXPECT_EQ(
        CorTest::PsqlRows("SELECT count(*) FROM pg_stat_activity WHERE pid = " + firstBackend.toUtf8()).at(0), "0");

    connection.Connect(false);
    const TString secondBackend = FirstValue(connection, u"SELECT pg_backend_pid()");
    EXPECT_NE(secondBackend, firstBackend);
    // The count covers the whole test, so the first connect is one of the two lines.
    EXPECT_EQ(m_log.LinesWith("Connected to Greenplum version"), 2) << m_log.Text();

    // Reconnecting over the held protocol probes it with "SELECT 1" first.
    const std::uintmax_t probeStart = m_postgres.StatementLogSize();
    // The argument is true here, unlike in the connects above, and no Disconnect comes before it,
    // so a protocol is still held.
    connection.Connect(true);
    EXPECT_NE(m_postgres.ReadStatementLog(probeStart).find("SELECT 1"), std::string::npos)
        << m_postgres.ReadStatementLog(probeStart);
}

TEST_F(GreenplumConnectorReal, NoDriverGivesAnEmptyDriverValueAndTheConnectFailure)
{
    using Source = OdbcDrivers::ListingForTesting::Source;
    // Only the 64-bit list is replaced, by an empty one. The scoped object has to stay alive until
    // Connect has looked for a driver, which is why it is a named local.
    OdbcDrivers::ListingForTesting listing;
    listing.bitness64 = {Source::Given, {}};
    const FrameTest::ScopedDriverListing scoped(listing);
    GreenplumConnection connection(GpAttributes());
    try {
        // Finding no driver does not stop the connect early: the string is still built and logged,
        // and the failure comes from the attempt itself.
        connection.Connect(false);
        ADD_FAILURE() << "connected without a driver";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("could not connect to the database server"),
            std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // The frame writes an empty driver as an empty value, never as "{}".
    EXPECT_EQ(m_log.LinesWith("DRIVER=;DATABASE="), 1) << m_log.Text();
    // The failing path logs the connection string too, so the password is looked for here as well.
    EXPECT_EQ(m_log.Text().find(m_postgres.password), std::string::npos);
}

} // namespace greenplum_real
