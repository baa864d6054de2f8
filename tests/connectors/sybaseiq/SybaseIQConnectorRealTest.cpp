// The Sybase IQ connector through the driver manager: its driver names are registered over a
// library that is not there, so the matcher picks them from the real list and the driver
// manager's load fails the connect.
#include "connectors/sybaseiq/SybaseIQConnection.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace sybaseiq_real {

using namespace FrameTest;

class SybaseIQConnectorReal : public RealConnectorTest
{ };

TEST_F(SybaseIQConnectorReal, TheMatcherReadsTheRealListAndTheDriversLoadFailsTheConnect)
{
    const std::set<TString> installed = OdbcDrivers::EnumerateDrivers(DriverBitness64);
    EXPECT_EQ(SybaseIQConnection::MatchDriver(installed, TString()), TString(SybaseIQConstants::valueSybaseIQDriver));
    EXPECT_EQ(SybaseIQConnection::MatchDriver(installed, TString(SybaseIQConstants::valueSQLAnywhereDriver)),
        TString(SybaseIQConstants::valueSQLAnywhereDriver));

    SybaseIQConnection connection(PostgresAttributes(SybaseIQConstants::valueClassAttr));
    ExpectConnectFailure(connection, "Can't open lib");
    EXPECT_GE(m_log.LinesWith("connecting with \"DRIVER=Sybase IQ;"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Sybase IQ"), 0) << m_log.Text();
}

} // namespace sybaseiq_real
