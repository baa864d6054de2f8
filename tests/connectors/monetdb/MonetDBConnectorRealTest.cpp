// The MonetDB connector over the shared driver list, its driver name registered over psqlodbc
// (psqlodbc's own server keys in the extras, as it reads no HOST): the requested driver or the
// table's, the metadata line, and the driver manager's failure.
#include "connectors/monetdb/MonetDBConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace monetdb_real {

using namespace FrameTest;

// Connects through the real driver manager and judges the outcome by the log lines or by the
// connect failure. MonetAttributes turns the PostgreSQL fixture's attributes into ones of this
// connector's class and sets the requested driver name, the one input that the tests vary.
class MonetDBConnectorReal : public RealConnectorTest
{
protected:
    AttributeMap MonetAttributes(const TString &requested) const
    {
        AttributeMap attributes = PostgresAttributes(MonetDBConstants::valueClassAttr);
        attributes[ODBCConstants::attrODBCConnectStringExtras] = PsqlExtras();
        attributes[DataConnectionAttrs::attrExpectedDriverVersion] = requested;
        return attributes;
    }
};

TEST_F(MonetDBConnectorReal, TheRequestedDriverWhenInstalledElseTheTables)
{
    // The first name is installed and differs from the table's, so its use shows that the request
    // wins. The second is not installed, and the table's name takes over.
    const std::vector<std::pair<TString, std::string>> cases{
        {u"PostgreSQL Unicode", "PostgreSQL Unicode"}, {u"No Such Driver", "MonetDB ODBC Driver"}};
    for (const auto &[requested, used] : cases) {
        SCOPED_TRACE(used);
        MonetDBConnection connection(MonetAttributes(requested));
        connection.Connect(false);
        ASSERT_TRUE(connection.IsConnected());
        EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=" + used + ";DATABASE="), 1) << m_log.Text();
    }
    // The log spans both rounds of the loop, hence two connects and two lines.
    EXPECT_EQ(m_log.LinesWith("Connected to MonetDB version \""), 2) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Unable to locate"), 0) << m_log.Text();
}

TEST_F(MonetDBConnectorReal, TableMetadataWithoutARewriterIsLogged)
{
    MonetDBConnection connection(MonetAttributes(TString()));
    connection.Connect(false);
    // The records are not checked: what matters is that reading works on without a rewriter and
    // notes its absence once.
    std::vector<MetadataRecord> records;
    connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"pg_class"}}, records);
    EXPECT_EQ(m_log.LinesWith("MonetDBODBCProtocol::ReadMetadataImpl: SQLMetadataRewriter not found."), 1)
        << m_log.Text();
}

TEST_F(MonetDBConnectorReal, ADriverWithoutItsLibraryIsTheConnectFailure)
{
    // This driver is registered by name, so the matcher accepts it and the failure comes only when
    // its library is loaded.
    MonetDBConnection connection(MonetAttributes(TString::fromUtf8(m_odbc.missingLibraryDriver)));
    ExpectConnectFailure(connection, "libcortest-missing.so");
}

} // namespace monetdb_real
