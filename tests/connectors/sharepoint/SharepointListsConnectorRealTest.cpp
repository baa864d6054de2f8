// The SharePoint Lists connector's string through the driver manager: its driver is registered over
// a library that is not there, so the driver manager's load fails the connect, unchanged by any
// handler of its own.
#include "connectors/sharepoint/SharepointListsConnection.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace sharepoint_real {

using namespace FrameTest;

class SharePointListsConnectorReal : public RealConnectorTest
{ };

TEST_F(SharePointListsConnectorReal, TheDriversLoadFailureIsTheConnectFailureAndNoSecretIsShown)
{
    EXPECT_EQ(SharepointListsODBCProtocol::MatchDriver(OdbcDrivers::EnumerateDrivers(DriverBitness64), TString()),
        TString(SharepointListsConstants::valueDriverName));
    AttributeMap attributes = PostgresAttributes(SharepointListsConstants::valueClassAttr);
    attributes[DataConnectionAttrs::attrAuthentication] = SharepointListsConstants::valueAuthUsernamePassword;
    SharepointListsConnection connection(attributes);
    const std::string password = m_postgres.password;
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find("Can't open lib"), std::string::npos) << messages;
        EXPECT_EQ(messages.find(password), std::string::npos) << messages;
    }
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
    EXPECT_EQ(m_log.Text().find(password), std::string::npos) << m_log.Text();
}

} // namespace sharepoint_real
