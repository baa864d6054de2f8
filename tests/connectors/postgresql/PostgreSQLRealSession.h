#pragma once

// A test over the PostgreSQL fixture with the data server registered as start-up registers it,
// a session of its own with a fresh protocol pool, and the process's log.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

namespace PgRealTest {

// The first value of the statement's first row, read over the connection's open protocol.
inline TString FirstValue(SQLConnection &connection, const TString &sql)
{
    const RefCntPtr<TupleSource> rows =
        connection.GetOpenProtocol().RunQuery(RawQuery(sql, false, false, false, true), {});
    EXPECT_TRUE(rows && rows->HasMoreTuples());
    return rows->NextTuple()->GetDataValue(0).GetString();
}

class RealSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    const CorTest::PostgresFixture m_postgres = CorTest::PostgresFixture::Load();
    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

} // namespace PgRealTest
