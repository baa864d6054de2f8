// The Amazon EMR and Cloudera connectors over the shared test driver list, where the vendors'
// names are registered with versions for libraries that do not exist: each connect reaches the
// driver manager and fails as a driver that cannot be loaded does, and a driver the extras name
// that is not listed is refused. The driver options answer from the listed versions.
#include "connectors/hive/AWSEMRConnection.h"
#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/cordata/DataConnectionOption.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vendor_connectors_real_test {

namespace Attrs = DataConnectionAttrs;

constexpr const char *kMissingLibrary = "libcortest-missing.so";

AttributeMap VendorAttributes(const char16_t *connectionClass, const char16_t *type)
{
    return AttributeMap{{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"vendor.test"},
        {Attrs::attrPort, u"10000"}, {Attrs::attrConnectionType, type}, {Attrs::attrAuthType, u"none"},
        {Attrs::attrUsername, u"me"}, {Attrs::attrPassword, u"Vendor-Secret-41"}};
}

class VendorConnectorReal : public FrameTest::RealConnectorTest
{
protected:
    void SetUp() override
    {
        RealConnectorTest::SetUp();
        HiveServerDriverResolver::ForgetInstancesForTesting();
    }
    void TearDown() override
    {
        HiveServerDriverResolver::ForgetInstancesForTesting();
        RealConnectorTest::TearDown();
    }

    // The protocol's own constructor: the failure passes on as it came, after the protocol's
    // warning line.
    void ExpectProtocolFailure(
        const std::function<void()> &construct, const std::string &warning, const std::string &fragment)
    {
        const int before = m_log.LinesWith(warning);
        try {
            construct();
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            const std::string messages = failure.GetConcatenatedMessages().toUtf8();
            EXPECT_EQ(failure.GetType(), 7) << messages;
            EXPECT_NE(messages.find(fragment), std::string::npos) << messages;
            EXPECT_EQ(m_log.LinesWith(warning), before + 1) << m_log.Text();
            // Cloudera's line carries the failure's message.
            if (warning.back() == ' ') {
                EXPECT_GE(m_log.LinesWith(warning + failure.GetMessage().toUtf8()), 1) << m_log.Text();
            }
        }
    }
};

using EmrConnectorReal = VendorConnectorReal;
using ClouderaHiveConnectorReal = VendorConnectorReal;

TEST_F(EmrConnectorReal, BothDriversReachTheDriverManagerAndFailToLoad)
{
    for (const char16_t *type : {u"2", u"impala"}) {
        SCOPED_TRACE(TString(type).toUtf8());
        const AttributeMap attributes = VendorAttributes(AWSEMRConstants::valueClassAttr, type);
        ExpectProtocolFailure([&] { RefCntPtr<AWSEMRProtocol> protocol(new AWSEMRProtocol(attributes)); },
            "AWSEMRProtocol: Unable to connect to the datasource via ODBC.", kMissingLibrary);
        RefCntPtr<AWSEMRConnection> connection(new AWSEMRConnection(attributes));
        ExpectConnectFailure(*connection, kMissingLibrary);
    }
    EXPECT_EQ(
        AWSEMRConnection::GetHiveDriverResolver()->GetDriverDetails().driverName.toUtf8(), "Amazon Hive ODBC Driver");
    EXPECT_TRUE(AWSEMRConnection::DriverHasNewThriftTransport());
}

TEST_F(EmrConnectorReal, ADriverTheExtrasNameThatIsNotListedIsRefused)
{
    AttributeMap attributes = VendorAttributes(AWSEMRConstants::valueClassAttr, u"2");
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={CorTest Unlisted Driver}";
    RefCntPtr<AWSEMRConnection> connection(new AWSEMRConnection(attributes));
    ExpectConnectFailure(*connection, "CorTest Unlisted Driver");
    EXPECT_EQ(m_log.LinesWith("AWSEMRProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

TEST_F(ClouderaHiveConnectorReal, BothDriversReachTheDriverManagerAndFailToLoad)
{
    for (const char16_t *type : {u"2", u"impala"}) {
        SCOPED_TRACE(TString(type).toUtf8());
        const AttributeMap attributes = VendorAttributes(HiveConstants::valueClassAttr, type);
        ExpectProtocolFailure([&] { RefCntPtr<ClouderaHiveProtocol> protocol(new ClouderaHiveProtocol(attributes)); },
            "ClouderaHiveProtocol: Unable to connect to the datasource via ODBC. ", kMissingLibrary);
        RefCntPtr<ClouderaHiveConnection> connection(new ClouderaHiveConnection(attributes));
        ExpectConnectFailure(*connection, kMissingLibrary);
    }
}

TEST_F(ClouderaHiveConnectorReal, ADriverTheExtrasNameThatIsNotListedIsRefused)
{
    AttributeMap attributes = VendorAttributes(HiveConstants::valueClassAttr, u"impala");
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={CorTest Unlisted Driver}";
    RefCntPtr<ClouderaHiveConnection> connection(new ClouderaHiveConnection(attributes));
    ExpectConnectFailure(*connection, "CorTest Unlisted Driver");
}

// Cloudera's Hive 2.5.1 and Impala 2.5.0 are listed: HiveServer2 and the new Impala driver, so Impala too;
// neither is the 1.2.0 driver of the advanced connection types.
TEST_F(ClouderaHiveConnectorReal, TheDriverOptionsAnswerFromTheListedDrivers)
{
    const struct
    {
        const char16_t *name;
        bool answer;
    } options[] = {{HiveConstants::optionBoolDriverSupportsAdvancedConnectionTypes, false},
        {HiveConstants::optionDriverSupportsHiveServer2, true}, {HiveConstants::optionDriverSupportsImpala, true},
        {HiveConstants::optionDriverSupportsNewImpala, true}};
    for (const auto &option : options)
        EXPECT_EQ(DataConnectionOption::Get(TString(option.name)), std::optional<bool>(option.answer))
            << TString(option.name).toUtf8();
}

} // namespace vendor_connectors_real_test
