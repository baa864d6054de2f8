#pragma once

// Tests over the stand-in Oracle server; OracleConnectedTest is connected, in SetUp, as scott to
// its service "orcl" scripted by OciServer.
#include "connectors/oracle/OracleConnection.h"

#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"
#include "tests/connectors/oracle/OciServerScript.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace CorTest {

// The stand-in server with the service "orcl" and the user scott, and the settings in a folder of
// their own.
class OracleStandinTest : public FrameTest::ConnectorSessionTest
{
protected:
    void SetUp() override
    {
        FrameTest::ConnectorSessionTest::SetUp();
        ::unsetenv("ORACLE_HOME");
        m_fake.Reset();
        m_fake.AddService("orcl");
        m_fake.AddUser("scott", "tiger");
        TSettings::SetFileForTesting(TPath(m_folder / "settings.ini"));
    }
    void TearDown() override
    {
        FrameTest::ConnectorSessionTest::TearDown();
        TSettings::SetFileForTesting(TPath());
    }

    TempDir m_folder;
    FakeOci m_fake;
};

class OracleConnectedTest : public OracleStandinTest
{
protected:
    void SetUp() override
    {
        OracleStandinTest::SetUp();
        OciServer().Script(m_fake);
        m_connection = new OracleConnection({{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"orcl"}, {DataConnectionAttrs::attrUsername, u"scott"},
            {DataConnectionAttrs::attrPassword, u"tiger"}});
        m_connection->Connect(false);
        m_protocol = dynamic_cast<Protocol *>(m_connection->GetProtocol().GetPtr());
        ASSERT_NE(m_protocol, nullptr);
    }
    void TearDown() override
    {
        m_connection.reset();
        OracleStandinTest::TearDown();
    }

    RefCntPtr<OracleConnection> m_connection;
    Protocol *m_protocol = nullptr;
};

} // namespace CorTest
