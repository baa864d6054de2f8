// The MarkLogic connector on the machine's driver manager, where no MarkLogic driver is installed:
// the link is refused as the connect failure, with the password shown nowhere.
#include "connectors/marklogic/MarkLogicConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace marklogic_real {

using namespace FrameTest;

class MarkLogicConnectorReal : public RealConnectorTest
{ };

TEST_F(MarkLogicConnectorReal, WithoutAMarkLogicDriverOrWithAnUnlistedOneTheLinkIsRefused)
{
    const std::vector<std::pair<TString, std::string>> cases{
        {TString(), "The ODBC driver \"\""},
        {u"DRIVER={CorTest Unlisted Driver}", "The ODBC driver \"CorTest Unlisted Driver\""},
    };
    for (const auto &[extras, message] : cases) {
        SCOPED_TRACE(message);
        AttributeMap attributes = PostgresAttributes(MarkLogicConstants::valueClassAttr);
        attributes[ODBCConstants::attrODBCConnectStringExtras] = extras;
        MarkLogicConnection connection(attributes);
        EXPECT_EQ(ExpectConnectFailure(connection, message + " is not installed."), 7);
    }
}

} // namespace marklogic_real
