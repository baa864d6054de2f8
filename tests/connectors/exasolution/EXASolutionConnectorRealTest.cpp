// The EXASolution connector's string through the driver manager: its fixed driver registered
// without a library, and a driver the extras name that is not listed.
#include "connectors/exasolution/EXASolutionConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace exasolution_real {

using namespace FrameTest;

class EXASolutionConnectorReal : public RealConnectorTest
{ };

TEST_F(EXASolutionConnectorReal, TheFixedDriverWithoutItsLibraryIsTheConnectFailure)
{
    EXPECT_EQ(EXASolutionProtocol::DetectDriverBitness({}), DriverBitness64);
    EXASolutionConnection connection(PostgresAttributes(EXASolutionConstants::valueClassAttr));
    ExpectConnectFailure(connection, "libcortest-missing.so");
    EXPECT_EQ(m_log.LinesWith("EXASolutionProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

TEST_F(EXASolutionConnectorReal, ADriverTheExtrasNameThatIsNotListedIsRefused)
{
    AttributeMap attributes = PostgresAttributes(EXASolutionConstants::valueClassAttr);
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={CorTest Unlisted Driver}";
    EXASolutionConnection connection(attributes);
    ExpectConnectFailure(connection, "CorTest Unlisted Driver");
    EXPECT_EQ(m_log.LinesWith("EXASolutionProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

} // namespace exasolution_real
