// The Aster nCluster connector over psqlodbc listed under two of the family's driver names,
// against the PostgreSQL fixture: the newest family driver, the dialect by version and SHOW.
#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/aster/AsterNClusterDialect.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

namespace asterconnector_real {

using namespace FrameTest;

// Members are built in the order written and destroyed in reverse, so the log outlives the session
// and the pool, and the restorer is made from a session that already exists. Reordering the fields
// would break that.
class AsterConnectorReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        // Protocol groups are forgotten before and after each test, so a test neither joins a
        // group left by an earlier one nor leaves its own behind. The pool is handed to the
        // session here because the connection in the test body is opened under that session.
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        // Links are closed while their groups are still registered; the groups are forgotten only
        // afterwards.
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    static AttributeMap Attributes()
    {
        const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
        return AttributeMap{{DataConnectionAttrs::attrClass, AsterNClusterConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, TString::fromUtf8(postgres.host)},
            {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
            {DataConnectionAttrs::attrDatabase, TString::fromUtf8(postgres.database)},
            {DataConnectionAttrs::attrUsername, TString::fromUtf8(postgres.user)},
            {DataConnectionAttrs::attrPassword, TString::fromUtf8(postgres.password)}};
    }

    PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(AsterConnectorReal, TheNewestFamilyDriverConnectsAndShowReadsAServerVariable)
{
    AsterNClusterConnection connection(Attributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to AsterNCluster version \""), 1) << m_log.Text();
    // The search text stops at "DATABASE=", so the check pins the chosen driver name without
    // depending on the fixture's database.
    EXPECT_EQ(m_log.LinesWith("DRIVER=Aster ODBC Driver 6.2 - CorTest;DATABASE="), 1) << m_log.Text();
    // PostgreSQL 15 reads as a version from 4.6 on.
    EXPECT_EQ(connection.GetDialect(), AsterNCluster46Dialect::Singleton());
    // psqlodbc's own version, far above 4.6: no capability 214.
    const auto *protocol = dynamic_cast<const AsterNClusterODBCProtocol *>(&connection.GetOpenProtocol());
    // A fatal assertion, because the next check dereferences the pointer.
    ASSERT_NE(protocol, nullptr);
    // The expected answer is "no value", which differs from a stored false: the protocol leaves
    // this capability undecided.
    EXPECT_EQ(protocol->GetCapability(214), std::nullopt);
    const DataValue zone = connection.GetServerVariable(TString(u"TimeZone"), DT_STRING);
    EXPECT_FALSE(zone.IsSpecial());
    // Counted before the lookup with the quoted name below, so only the one successful lookup can
    // have written the line.
    EXPECT_EQ(m_log.LinesWith("server variable \"TimeZone\" = "), 1) << m_log.Text();
    // A quote in the name stays inside the one identifier: the server knows no such variable.
    EXPECT_THROW(connection.GetServerVariable(TString(u"TimeZone\"; SELECT \"1"), DT_STRING), DataSourceException);
}

} // namespace asterconnector_real
