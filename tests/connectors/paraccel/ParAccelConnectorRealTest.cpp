// The ParAccel connector on the machine's driver manager, where no ParAccel driver is installed:
// the link is refused as the connect failure, with the password shown nowhere.
#include "connectors/paraccel/ParAccelConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace paraccel_real {

using namespace FrameTest;

class ParAccelConnectorReal : public RealConnectorTest
{ };

TEST_F(ParAccelConnectorReal, WithoutAParAccelDriverOrWithAnUnlistedOneTheLinkIsRefused)
{
    const std::vector<std::pair<AttributeMap, std::string>> cases{
        {{{ParAccelConstants::attrPreferredDriverName, ParAccelConstants::sDriverName40}}, "The ODBC driver \"\""},
        {{{ODBCConstants::attrODBCConnectStringExtras, u"DRIVER={CorTest Unlisted Driver}"}},
            "The ODBC driver \"CorTest Unlisted Driver\""},
    };
    for (const auto &[changes, message] : cases) {
        SCOPED_TRACE(message);
        AttributeMap attributes = PostgresAttributes(ParAccelConstants::valueClassAttr);
        for (const auto &[key, value] : changes)
            attributes[key] = value;
        ParAccelConnection connection(attributes);
        EXPECT_EQ(ExpectConnectFailure(connection, message + " is not installed."), 7);
    }
}

} // namespace paraccel_real
