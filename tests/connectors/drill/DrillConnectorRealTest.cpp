// The Drill connector's string through the driver manager: the fixed driver it names is not
// listed, so the connect fails as a missing driver does, and an override by the extras is logged
// by its key alone.
#include "connectors/drill/DrillConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace drill_real {

using namespace FrameTest;

class DrillConnectorReal : public RealConnectorTest
{ };

TEST_F(DrillConnectorReal, TheFixedDriverNotListedFailsTheConnectAndAnOverrideIsLoggedByKey)
{
    DrillConnection connection(PostgresAttributes(DrillConstants::valueClassAttr));
    ExpectConnectFailure(connection, "The ODBC driver \"MapR Drill ODBC Driver\" is not installed.");
    EXPECT_EQ(m_log.LinesWith("Connected to Drill"), 0) << m_log.Text();

    AttributeMap attributes = PostgresAttributes(DrillConstants::valueClassAttr);
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER=CorTest Unlisted Drill";
    DrillConnection overridden(attributes);
    ExpectConnectFailure(overridden, "The ODBC driver \"CorTest Unlisted Drill\" is not installed.");
    EXPECT_GE(m_log.LinesWith("the extras replace DRIVER"), 1) << m_log.Text();
}

} // namespace drill_real
