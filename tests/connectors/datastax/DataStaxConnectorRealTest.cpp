// The DataStax connector's string through the driver manager: its named driver is not listed here,
// so the connect fails as a missing driver does, and the failure line is logged.
#include "connectors/datastax/DataStaxConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace datastax_real {

using namespace FrameTest;

class DataStaxConnectorReal : public RealConnectorTest
{ };

TEST_F(DataStaxConnectorReal, TheNamedDriverNotListedIsTheConnectFailureAndExtrasCannotReplaceIt)
{
    AttributeMap attributes = PostgresAttributes(DataStaxConstants::valueClassAttr);
    // Dropped by the builder: they can neither name a listed driver nor reach the server.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={CorTest Frame ODBC Driver 2.0}";
    DataStaxConnection connection(attributes);
    ExpectConnectFailure(connection, "The ODBC driver \"DataStax Hive ODBC Driver\" is not installed.");
    EXPECT_EQ(m_log.LinesWith("DataStaxProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Hive"), 0) << m_log.Text();
}

} // namespace datastax_real
