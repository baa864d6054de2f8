// The Drill connector's string through the driver manager: the fixed driver it names is registered
// over a library that is not there, so the driver manager's load fails the connect; an override by
// the extras naming an unlisted driver is refused first, and logged by its key alone.
#include "connectors/drill/DrillConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace drill_real {

using namespace FrameTest;

class DrillConnectorReal : public RealConnectorTest
{ };

TEST_F(DrillConnectorReal, TheFixedDriversLoadFailsTheConnectAndAnOverrideIsLoggedByKey)
{
    // The matcher finds the registered name in the real list (for the bitness only).
    EXPECT_EQ(DrillProtocol::MatchDriver(OdbcDrivers::EnumerateDrivers(DriverBitness64), TString()),
        TString(DrillConstants::valueDriverName));
    DrillConnection connection(PostgresAttributes(DrillConstants::valueClassAttr));
    ExpectConnectFailure(connection, "Can't open lib");
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=MapR Drill ODBC Driver;"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Drill"), 0) << m_log.Text();

    AttributeMap attributes = PostgresAttributes(DrillConstants::valueClassAttr);
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER=CorTest Unlisted Drill";
    DrillConnection overridden(attributes);
    ExpectConnectFailure(overridden, "The ODBC driver \"CorTest Unlisted Drill\" is not installed.");
    EXPECT_GE(m_log.LinesWith("the extras replace DRIVER"), 1) << m_log.Text();
}

} // namespace drill_real
