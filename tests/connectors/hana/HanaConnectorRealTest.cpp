// The SAP HANA connector over the shared test driver list, where the HANA driver's name is
// registered with an old version for a library that does not exist: a connect reaches the driver
// manager and fails as a driver that cannot be loaded does, and an integrated sign-in's failure
// names the driver version the driver manager lists.
#include "connectors/hana/HanaConnection.h"
#include "connectors/hana/HanaProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

namespace hana_connector_real_test {

namespace Attrs = DataConnectionAttrs;

constexpr const char *kMissingLibrary = "libcortest-missing.so";

AttributeMap HanaRealAttributes(const char16_t *authentication)
{
    return AttributeMap{{Attrs::attrClass, HanaConstants::valueClassAttr}, {Attrs::attrServer, u"hana.test"},
        {Attrs::attrPort, u"30015"}, {Attrs::attrUsername, u"ANNA"}, {Attrs::attrPassword, u"Hana-Secret-73"},
        {Attrs::attrAuthentication, authentication}};
}

using HanaConnectorReal = FrameTest::RealConnectorTest;

TEST_F(HanaConnectorReal, TheListedDriverIsFoundAndFailsToLoad)
{
    EXPECT_EQ(HanaProtocol::LocateDriver().first.toUtf8(), "HDBODBC");
    RefCntPtr<HanaConnection> connection(
        new HanaConnection(HanaRealAttributes(HanaConstants::valueAuthUsernamePassword)));
    EXPECT_EQ(ExpectConnectFailure(*connection, kMissingLibrary), 7);
    EXPECT_EQ(m_log.LinesWith("integrated authentication requires"), 0) << m_log.Text();
}

TEST_F(HanaConnectorReal, AnIntegratedSignInNamesTheListedDriverVersion)
{
    RefCntPtr<HanaConnection> connection(new HanaConnection(HanaRealAttributes(HanaConstants::valueAuthIntegrated)));
    EXPECT_EQ(ExpectConnectFailure(*connection, "Installed driver version: 1.0.50."), 7);
    EXPECT_EQ(m_log.LinesWith("integrated authentication requires a minimum driver version of 1.0.85."), 1)
        << m_log.Text();
}

} // namespace hana_connector_real_test
