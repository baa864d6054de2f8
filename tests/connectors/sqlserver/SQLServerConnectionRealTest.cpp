// The SQL Server connector over the TDS driver of the fixture's list, registered as start-up
// registers it, against loopback servers that are not there: a closed port, and a listener that
// takes the driver's one connection and drops it.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/sqlserver/SQLServerConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/LoopbackRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqlserver_real {

// Sends real connection attempts to loopback ports where no login can succeed, and checks the
// exception, the pool and the log they leave. The suite registers the data sources once; each test
// then has its own log, session and pool, and forgets the protocol groups before and after, so
// nothing stored for a group passes from one test to the next. ExpectConnectFailure makes the
// attempt and holds the shared checks, and the second test also looks at the bytes its listener
// received. The password is a distinctive text, so finding it anywhere means that it leaked.
const char kPassword[] = "Tds-Real-Secret-7";

AttributeMap TdsAttributes(int port)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"127.0.0.1"}, {DataConnectionAttrs::attrPort, TString::number(port)},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"sa"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion,
            TString::fromUtf8(CorTest::OdbcFixture::Load().freetdsDriver)}};
}

class SQLServerConnectionReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before any test makes a connection, so the connector is registered by the
        // time its protocol is asked for.
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        DataConnection::ForgetProtocolGroupsForTesting();
        // Connections of this session take their protocols from the test's own pool, which is what
        // makes the pool count in ExpectConnectFailure meaningful.
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // Connecting fails with the connect failure naming the server, the driver's words inside and
    // no password anywhere.
    void ExpectConnectFailure(const AttributeMap &attributes)
    {
        const RefCntPtr<SQLServerConnection> connection(new SQLServerConnection(attributes));
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            // The outer message is built from the same resource text with the server filled in, so
            // the check does not depend on its wording. The driver's own words are in the nested
            // messages, which only the concatenated text shows.
            EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"127.0.0.1"))));
            EXPECT_EQ(failure.GetConcatenatedMessages().toUtf8().find(kPassword), std::string::npos);
            // The driver's name in the text shows that the attempt got as far as the driver and
            // was not turned down earlier.
            EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("FreeTDS"), std::string::npos)
                << failure.GetConcatenatedMessages().toUtf8();
        }
        EXPECT_FALSE(connection->IsConnected());
        // A protocol that failed to open must not stay in the pool, where a later connection could
        // pick it up.
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(kPassword), std::string::npos);
    }

    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    // Initialised from m_session, so it has to be declared after it; members are built in the
    // order of their declaration.
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(SQLServerConnectionReal, AClosedPortIsTheConnectFailureNamingTheServer)
{
    ExpectConnectFailure(TdsAttributes(FrameTest::ClosedPort()));
}

TEST_F(SQLServerConnectionReal, ADroppedLoginIsNotRetriedWithTheProtocolThatSendsThePasswordInTheClear)
{
    // Has to outlive the connect, as it owns the port that the driver is sent to.
    const CorTest::LoopbackRecorder listener;
    ExpectConnectFailure(TdsAttributes(listener.Port()));
    const std::vector<std::string> received = listener.Received();
    // Exactly one entry means that the driver did not come back for a second try after the drop.
    // The assertion stops the test here, because the lines below index the first entry.
    ASSERT_EQ(received.size(), 1u);
    // The pre-login of TDS 7 (0x12), not the old protocol's login (0x02).
    ASSERT_FALSE(received[0].empty());
    EXPECT_EQ(static_cast<unsigned char>(received[0][0]), 0x12);
    EXPECT_EQ(received[0].find(kPassword), std::string::npos);
}

} // namespace sqlserver_real
