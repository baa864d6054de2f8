// The DataStax connector's string through the driver manager: its named driver is registered over a
// library that is not there, so the driver manager's load fails the connect, and the failure line
// is logged.
#include "connectors/datastax/DataStaxConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace datastax_real {

using namespace FrameTest;

class DataStaxConnectorReal : public RealConnectorTest
{ };

TEST_F(DataStaxConnectorReal, TheNamedDriversLoadFailureIsTheConnectFailureAndExtrasCannotReplaceIt)
{
    EXPECT_EQ(OdbcDrivers::EnumerateDrivers(DriverBitness64).count(DataStaxConstants::valueDriverName), 1u);
    AttributeMap attributes = PostgresAttributes(DataStaxConstants::valueClassAttr);
    // Dropped by the builder: they can neither name a listed driver nor reach the server.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={CorTest Frame ODBC Driver 2.0}";
    DataStaxConnection connection(attributes);
    ExpectConnectFailure(connection, "Can't open lib");
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=DataStax Hive ODBC Driver;"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("CorTest Frame ODBC Driver 2.0"), 0) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("DataStaxProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Hive"), 0) << m_log.Text();
}

} // namespace datastax_real
