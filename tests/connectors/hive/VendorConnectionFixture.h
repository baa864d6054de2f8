#pragma once

// The vendors' Hive and Impala connections on the scripted driver: their protocols registered,
// a session with a pool, the drivers the case lists, and the resolvers choosing again from that
// listing in each case.
#include "connectors/hive/AWSEMRConnection.h"
#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/hive/HiveScriptedApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace HiveTest {

using DriverList = std::vector<std::pair<TString, TString>>;

class VendorConnectionFixture : public FrameTest::ScriptedSessionTest<HiveScriptedApi>
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        Protocol::RegisterProtocol(AWSEMRConstants::valueClassAttr, &AWSEMRProtocol::Create,
            &AWSEMRProtocol::NormalizeConnectionInfo, &AWSEMRProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        Protocol::RegisterProtocol(HiveConstants::valueClassAttr, &ClouderaHiveProtocol::Create,
            &ClouderaHiveProtocol::NormalizeConnectionInfo, &ClouderaHiveProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        UseDrivers({});
    }
    void TearDown() override
    {
        ScriptedSessionTest::TearDown();
        FeatureFlags::GetMutable().ResetForTesting();
        HiveServerDriverResolver::ForgetInstancesForTesting();
    }

    // The drivers the scripted driver manager lists from now on; the resolvers choose again, and
    // the next connect opens a link of its own.
    void UseDrivers(DriverList drivers)
    {
        m_api.drivers = std::move(drivers);
        HiveServerDriverResolver::ForgetInstancesForTesting();
        ForgetLinks();
    }
    // The next connect opens a link of its own: none pooled, no group's answers kept.
    void ForgetLinks()
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // A protocol's constructor failing on cue: first its link refused, then an open link failing
    // its session's start. Each time the protocol's warning is logged, the failure passes on as it
    // came and the ODBC implementation is released: no link stays open, no handle allocated.
    void ExpectFailedConnectsReleaseTheLink(const std::function<void()> &construct, const std::string &warning)
    {
        const struct
        {
            const char *name;
            bool refuseSignIn;
            const char16_t *failure;
        } cases[] = {{"refused", true, u"password authentication failed"},
            {"failing after it opened", false, u"does not tell its server's version"}};
        for (const auto &row : cases) {
            SCOPED_TRACE(row.name);
            ForgetLinks();
            m_api.refuseSignIn = row.refuseSignIn;
            m_api.withoutServerVersion = !row.refuseSignIn;
            const int handlesBefore = m_api.connectionHandles;
            const int warningsBefore = m_log.LinesWith(warning);
            const std::size_t connectsBefore = m_api.connectStrings.size();
            try {
                construct();
                ADD_FAILURE() << "connected";
            } catch (const DataSourceException &failure) {
                EXPECT_NE(failure.GetConcatenatedMessages().find(row.failure), TString::npos)
                    << failure.GetConcatenatedMessages().toUtf8();
            }
            EXPECT_EQ(m_api.connectStrings.size(), connectsBefore + 1);
            EXPECT_TRUE(m_api.openLinks.empty());
            EXPECT_EQ(m_api.connectionHandles, handlesBefore);
            EXPECT_EQ(m_log.LinesWith(warning), warningsBefore + 1) << m_log.Text();
        }
        m_api.refuseSignIn = false;
        m_api.withoutServerVersion = false;
    }

    // A connection of the class to the test's server with the given type and sign-in.
    static AttributeMap Attributes(const char16_t *connectionClass, const TString &type,
        const TString &auth = TString(HiveConstants::valueAuthNone),
        std::initializer_list<std::pair<const char16_t *, TString>> more = {})
    {
        namespace Attrs = DataConnectionAttrs;
        AttributeMap attributes{{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"hive.test"},
            {Attrs::attrPort, u"10000"}, {Attrs::attrConnectionType, type}, {Attrs::attrAuthType, auth}};
        for (const auto &[key, value] : more)
            attributes[key] = value;
        return attributes;
    }
};

} // namespace HiveTest
