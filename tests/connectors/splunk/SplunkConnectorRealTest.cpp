// The Splunk connector over the shared driver list, its driver name registered over psqlodbc
// (psqlodbc's own server keys in the extras, as it reads no URL): the connect with its table
// probe, metadata without "linecount", and a driver that is not listed.
#include "connectors/splunk/SplunkConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace splunk_real {

using namespace FrameTest;

// Connects the Splunk connector through an installed driver to the fixture's PostgreSQL server,
// then checks the log and the metadata it reads. SplunkAttributes takes the Postgres attributes
// under the Splunk class, turns the host into an https URL and adds the extras that lead psqlodbc
// to its server. Both tests build their connection from it; the second one swaps the driver
// listing first, so that the lookup finds nothing. The metadata test makes and drops its own
// table.
class SplunkConnectorReal : public RealConnectorTest
{
protected:
    AttributeMap SplunkAttributes() const
    {
        AttributeMap attributes = PostgresAttributes(SplunkConstants::valueClassAttr);
        attributes[DataConnectionAttrs::attrServer] = TString::fromUtf8("https://" + m_postgres.host);
        attributes[ODBCConstants::attrODBCConnectStringExtras] = PsqlExtras();
        return attributes;
    }
};

TEST_F(SplunkConnectorReal, ConnectsAndReadsMetadataWithoutLinecount)
{
    SplunkConnection connection(SplunkAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    // The searched text ends with the fixed settings, so the check does not depend on the
    // credentials that follow them.
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=Splunk ODBC Driver;URL=https://" + m_postgres.host + ":" +
                  std::to_string(m_postgres.port) + ";MAXCOUNT=0;USECOMPRESSION=Y;USENATIVEQUERY=N;"),
        1)
        << m_log.Text();
    EXPECT_EQ(
        m_log.LinesWith("Connected to Splunk version \"" + connection.GetServerVersionString().toUtf8() + "\""), 1)
        << m_log.Text();

    // A table left by an aborted run would make the CREATE below fail.
    Query(connection, u"DROP TABLE IF EXISTS cortest_splunk_meta");
    // PostgreSQL folds unquoted names to lower case, so these are two different columns. Only the
    // lower-case one is dropped from the metadata, which shows that the filter compares case.
    Query(connection, u"CREATE TABLE cortest_splunk_meta (host text, linecount integer, \"LineCount\" integer)");
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    SQLMetadataRewriterPool::Register(SplunkConstants::valueClassAttr, rewriter);
    std::vector<MetadataRecord> records;
    connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"cortest_splunk_meta"}}, records);
    // The pool outlives this test, so the entry is set back to null before any check; otherwise
    // later reads for this class would still reach the recorder.
    SQLMetadataRewriterPool::Register(SplunkConstants::valueClassAttr, nullptr);
    Query(connection, u"DROP TABLE cortest_splunk_meta");
    std::vector<TString> names;
    for (const MetadataRecord &record : records)
        names.push_back(record.GetRemoteName());
    EXPECT_EQ(names, (std::vector<TString>{u"host", u"LineCount"}));
    EXPECT_EQ(rewriter->tables, std::vector<TString>{u"cortest_splunk_meta"});
}

TEST_F(SplunkConnectorReal, NoListedDriverIsAClearConnectFailure)
{
    // The only listed driver has another name, so the matcher returns an empty string, and that is
    // the empty name quoted in the message. The listing must live until the connect has been
    // tried.
    const ScopedDriverListing listing(Listing64({u"PostgreSQL Unicode"}));
    SplunkConnection connection(SplunkAttributes());
    ExpectConnectFailure(connection, "The ODBC driver \"\" is not installed.");
}

} // namespace splunk_real
