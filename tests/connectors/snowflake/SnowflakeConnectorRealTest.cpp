// The Snowflake connector on the machine's driver manager, where no Snowflake driver is installed:
// the matcher over the real driver list, and the fixed driver's string refused as a missing
// driver, with the password shown nowhere.
#include "connectors/snowflake/SnowflakeConnection.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace snowflake_real {

using namespace FrameTest;

class SnowflakeConnectorReal : public RealConnectorTest
{ };

TEST_F(SnowflakeConnectorReal, TheMatcherFindsNoSnowflakeDriverAmongTheInstalledOnes)
{
    const std::set<TString> installed = OdbcDrivers::EnumerateDrivers(DriverBitness64);
    ASSERT_EQ(installed.count(u"PostgreSQL Unicode"), 1u);
    EXPECT_EQ(SnowflakeProtocol::MatchDriver(installed, TString()).toUtf8(), "");
    EXPECT_EQ(ODBCProtocol::MatchDriverForBitness<SnowflakeProtocol>(u"SnowflakeDSIIDriver").first.toUtf8(), "");
    // The same list with one driver of its name: that one, whatever sorts before it.
    std::set<TString> withSnowflake = installed;
    withSnowflake.insert(u"SnowflakeDSIIDriver 3.4");
    EXPECT_EQ(SnowflakeProtocol::MatchDriver(withSnowflake, TString()).toUtf8(), "SnowflakeDSIIDriver 3.4");
}

TEST_F(SnowflakeConnectorReal, TheFixedDriverOrAnUnlistedOneIsAMissingDriver)
{
    const std::vector<std::pair<TString, std::string>> cases{
        {TString(), "The ODBC driver \"SnowflakeDSIIDriver\""},
        {u"DRIVER={CorTest Unlisted Driver}", "The ODBC driver \"CorTest Unlisted Driver\""},
    };
    for (const auto &[extras, message] : cases) {
        SCOPED_TRACE(message);
        AttributeMap attributes = PostgresAttributes(SnowflakeConstants::valueClassAttr);
        attributes[DataConnectionAttrs::attrWarehouse] = u"wh";
        attributes[ODBCConstants::attrODBCConnectStringExtras] = extras;
        SnowflakeConnection connection(attributes);
        EXPECT_EQ(ExpectConnectFailure(connection, message + " is not installed."), 7);
    }
}

} // namespace snowflake_real
