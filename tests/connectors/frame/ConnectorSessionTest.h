#pragma once

// The base of a connector family's tests: the connectors registered as start-up registers them,
// a session with its own pool, fresh protocol groups for each test, and the log.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

namespace FrameTest {

class ConnectorSessionTest : public ::testing::Test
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

    PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

} // namespace FrameTest
