// The Aster nCluster connector without a server: the driver family's scan over listed drivers,
// the builder's keys for the oldest driver and the others, what normalising writes back, and the
// factory's one retry without a refused driver through a scripted driver manager.
#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/aster/AsterNClusterDialect.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/aster/AsterScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <optional>

namespace asterconnector {

using namespace AsterTest;
using namespace FrameTest;

// Each row gives the scan a set of installed names and an optional version to leave out, then
// checks both results: the returned name, wrapped in braces for the connection string, and the
// version written to the out parameter. With the oldest and newest installed and 6.2.1 excluded,
// the result is the oldest name in braces with its own version.
TEST(AsterConnector, TheScanTakesTheNewestFamilyVersionAndSkipsTheExcludedOne)
{
    struct Case
    {
        const char *name;
        std::set<TString> installed;
        // A default VersionNumber excludes nothing.
        VersionNumber excluded;
        const TString expected;
        // The version the scan must report with the name; it is the default VersionNumber when no
        // driver qualifies, together with an empty name.
        VersionNumber version;
    };
    // The names are held in a std::set, which sorts them, so the order written in a row does not
    // decide a tie between equal versions.
    const Case cases[] = {
        {"the greater family version", {kOldest, kNewest}, {}, TString(u"{") + kNewest + u"}",
            AsterNClusterConstants::ver621Driver},
        {"equal versions: the first name", {kNewestToo, kNewest}, {}, TString(u"{") + kNewest + u"}",
            AsterNClusterConstants::ver621Driver},
        {"the excluded version skipped", {kOldest, kNewest}, AsterNClusterConstants::ver621Driver,
            TString(u"{") + kOldest + u"}", AsterNClusterConstants::verDriver},
        {"the only driver excluded", {kMiddle}, AsterNClusterConstants::ver510Driver, TString(), VersionNumber()},
        {"a prefix not at the start", {u"My nCluster", u"Other"}, {}, TString(), VersionNumber()},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Fresh for each row, so a version found by the previous row cannot satisfy this one.
        VersionNumber version;
        EXPECT_EQ(AsterNClusterODBCProtocol::ScanDrivers(entry.installed, version, entry.excluded), entry.expected);
        EXPECT_EQ(version, entry.version);
    }
}

// Each row is run through the builder and then through normalising. The attributes name no port,
// so "PORT=2406" in the expected parts comes from the default. With only the oldest driver the two
// conversion keys lead the string; once the middle driver is also installed, the scan prefers it,
// and both the keys and the charset disappear.
TEST(AsterConnector, TheOldestDriverGetsTheBooleanAndLineFeedKeysAndTheUTF8Charset)
{
    struct Case
    {
        std::vector<TString> installed;
        // Text of the driver version to leave out. Text that does not parse as a version, such as
        // "abc", leaves the middle driver selectable.
        TString incompatible;
        // Compared as a whole vector, so the order of the keys matters as well as their values.
        std::vector<TString> parts;
        const char16_t *charset;
    };
    const Case cases[] = {
        {{kOldest}, TString(),
            {u"BOOLSASCHAR=0", u"LFCONVERSION=0", u"DRIVER={nCluster CorTest}", u"DATABASE=beehive",
                u"SERVER=aster.test", u"PORT=2406", u"UID=me", u"PWD=secret"},
            AsterNClusterConstants::valueCharsetUTF8},
        {{kOldest, kMiddle}, TString(),
            {u"DRIVER={Aster ODBC Driver 5.1 CorTest}", u"DATABASE=beehive", u"SERVER=aster.test", u"PORT=2406",
                u"UID=me", u"PWD=secret"},
            u""},
        // No version: nothing is excluded.
        {{kMiddle}, TString(u"abc"),
            {u"DRIVER={Aster ODBC Driver 5.1 CorTest}", u"DATABASE=beehive", u"SERVER=aster.test", u"PORT=2406",
                u"UID=me", u"PWD=secret"},
            u""},
    };
    for (const Case &entry : cases) {
        // Lives for one pass of the loop, so each row sees its own installed drivers only.
        const ScopedDriverListing listing(Listing64(entry.installed));
        AttributeMap attributes{{DataConnectionAttrs::attrClass, AsterNClusterConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"aster.test"}, {DataConnectionAttrs::attrDatabase, u"beehive"},
            {DataConnectionAttrs::attrUsername, u"me"}, {DataConnectionAttrs::attrPassword, u"secret"},
            {AsterNClusterConstants::attrIncompatibleDriver, entry.incompatible}};
        std::vector<TString> parts;
        // The builder is called while the map still holds the incompatible-driver entry; the last
        // check of the loop shows that normalising removes it, so it does not travel on with the
        // connection's attributes.
        AsterNClusterODBCProtocol::AsterNClusterDSBuilder(attributes, parts);
        EXPECT_EQ(parts, entry.parts);
        // Written back, as normalising leaves them.
        AsterNClusterODBCProtocol::NormalizeConnectionInfo(attributes);
        EXPECT_EQ(attributes[AsterNClusterConstants::attrExpectedCharset], TString(entry.charset));
        EXPECT_EQ(attributes[DataConnectionAttrs::attrPort], TString(AsterNClusterConstants::valueDefaultPort));
        EXPECT_EQ(attributes.count(AsterNClusterConstants::attrIncompatibleDriver), 0u);
    }
}

TEST(AsterConnector, ItsAnswers)
{
    const std::set<DataConnectionDiagnostics::DriverDetails> drivers =
        AsterNClusterODBCProtocol::EnumerateSupportedDrivers(AttributeMap());
    // The expected set pairs each family version with its driver name, and the set comparison
    // fails on an extra entry as well as on a missing one.
    const std::set<DataConnectionDiagnostics::DriverDetails> expected{
        {AsterNClusterConstants::verDriver, TString(AsterNClusterConstants::sDriverName), 2},
        {AsterNClusterConstants::ver460Driver, TString(AsterNClusterConstants::s46DriverName), 2},
        {AsterNClusterConstants::ver510Driver, TString(AsterNClusterConstants::s51DriverName), 2},
        {AsterNClusterConstants::ver621Driver, TString(AsterNClusterConstants::s621DriverName), 2}};
    EXPECT_EQ(drivers, expected);

    struct DialectCase
    {
        VersionNumber version;
        const BaseDialect *dialect;
    };
    // The border is 4.6 inclusive: 4.5.9 still gets the base dialect, while 4.6 and 15.4 get the
    // newer one. An unset version falls to the base dialect, which is also what the unconnected
    // connection at the end of this test answers.
    for (const DialectCase &entry : {DialectCase{VersionNumber(), AsterNClusterDialect::Singleton()},
             DialectCase{{4, 5, 9}, AsterNClusterDialect::Singleton()},
             DialectCase{{4, 6}, AsterNCluster46Dialect::Singleton()},
             DialectCase{{15, 4}, AsterNCluster46Dialect::Singleton()}})
        EXPECT_EQ(AsterNClusterConnection::GetDialectForVersion(entry.version), entry.dialect);

    // These texts decide whether the factory retries with another driver. An authentication
    // failure must not count as a mismatch, or a wrong password would be sent a second time
    // through another driver.
    for (const auto &[message, mismatch] : std::vector<std::pair<const char16_t *, bool>>{
             {u"ERROR: Version mismatch detected between nCluster server and this client.", true},
             {u"parameter \"max_identifier_length\" is not supported", true},
             {u"password authentication failed", false}})
        EXPECT_EQ(AsterNClusterODBCProtocol::IsVersionMismatchError(TString(message)), mismatch);

    // The native-protocol choice never reaches the keychain.
    AttributeMap keychain{{DataConnectionAttrs::attrNativeODBCProtocol, u"yes"}, {u"vendor-key", u"kept"}};
    EXPECT_EQ(AsterNClusterConnection::ExtractUnknownKeychainAttributes(keychain).count(
                  DataConnectionAttrs::attrNativeODBCProtocol),
        0u);
    // The entry must be gone from the caller's map too, not just from the returned one: the
    // extraction changes its argument.
    EXPECT_EQ(keychain.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);

    // Made from an empty map and never connected, so these answers need neither a driver nor a
    // server.
    AsterNClusterConnection connection{AttributeMap()};
    connection.SetAllowableCustomizations();
    EXPECT_EQ(connection.GetCustomizableCapabilities().count(14), 1u);
    EXPECT_EQ(connection.GetCustomizableCapabilities().count(26), 1u);
    EXPECT_EQ(connection.GetAllowableCustomizationNames().count(TString(u"odbc-connect-string-extras")), 1u);
    EXPECT_EQ(connection.GetDialect(), AsterNClusterDialect::Singleton());
}

// Routes the protocol's ODBC calls to the scripted driver manager. Every connect fails by default,
// and a test that needs a link sets the result or the number of refusals itself. The scripted API
// is declared before the environment built on it, so it also outlives that environment.
class AsterConnectorRetry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        m_api.connectResult = SQL_ERROR;
    }
    // The environment is a member of this fixture, so the global pointer to it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { ODBCProtocolImpl::SetEnvironmentForTesting(nullptr); }

    static AttributeMap Attributes()
    {
        return AttributeMap{{DataConnectionAttrs::attrClass, AsterNClusterConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"aster.test"}, {DataConnectionAttrs::attrDatabase, u"beehive"}};
    }
    // Returns the full message text of the failed connect. An unexpected success marks the test as
    // failed and returns an empty text, so the caller's own checks still run.
    TString Refusal(const AttributeMap &attributes)
    {
        try {
            AsterNClusterODBCProtocol::NewProtocol(attributes);
        } catch (const DataSourceException &failure) {
            return failure.GetConcatenatedMessages();
        }
        ADD_FAILURE() << "connected";
        return TString();
    }

    PlatformLog m_log;
    AsterScriptedApi m_api;
    OdbcEnvironment m_environment{m_api};
    // The default listing holds two family drivers, which leaves one to fall back to after the
    // newest is refused. Tests that need another listing declare a local one over it.
    ScopedDriverListing m_listing{Listing64({kOldest, kNewest})};
};

// The first attempt uses the newest driver and is refused, so 6.2.1 is excluded and the scan
// yields the oldest one. That attempt fails the same way, and the failure reaches the caller
// instead of starting a third.
TEST_F(AsterConnectorRetry, ASecondMismatchIsRethrownAfterOneRetryWithoutTheRefusedDriver)
{
    m_api.connectDiagnostics = {{u"HY000", 0, u"Version mismatch detected between nCluster server and this client"}};
    const TString message = Refusal(Attributes());
    EXPECT_TRUE(message.contains(u"Version mismatch detected")) << message.toUtf8();
    // Fatal, because both entries are indexed below.
    ASSERT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_TRUE(m_api.connectStrings[0].contains(TString(u"DRIVER={") + kNewest + u"}"))
        << m_api.connectStrings[0].toUtf8();
    // Matching from the start proves that the string was built anew for the oldest driver, with
    // its two conversion keys, and not merely given another driver name.
    EXPECT_TRUE(m_api.connectStrings[1].startsWith(TString(u"BOOLSASCHAR=0;LFCONVERSION=0;DRIVER={") + kOldest + u"}"))
        << m_api.connectStrings[1].toUtf8();
    EXPECT_EQ(m_log.LinesWith("Trying to connect again by excluding driver [6.2.1]"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connection attempt failed, 1 retries remaining"), 1) << m_log.Text();
}

TEST_F(AsterConnectorRetry, OneMismatchIsRetriedWithoutTheRefusedDriverAndConnects)
{
    // Only the first connect is refused; the second must succeed even though SetUp left the
    // connect result at SQL_ERROR.
    m_api.refusals = 1;
    m_api.connectDiagnostics = {{u"HY000", 0, u"\"max_identifier_length\" is not supported"}};
    const RefCntPtr<IProtocol> protocol = AsterNClusterODBCProtocol::NewProtocol(Attributes());
    ASSERT_NE(protocol.get(), nullptr);
    ASSERT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_TRUE(m_api.connectStrings[1].contains(TString(u"DRIVER={") + kOldest + u"}"))
        << m_api.connectStrings[1].toUtf8();
    EXPECT_EQ(m_log.LinesWith("Trying to connect again by excluding driver [6.2.1]"), 1) << m_log.Text();
    // The newest driver gets no charset, so finding UTF-8 here shows that the protocol keeps the
    // attributes of the driver that connected, not those of the refused one.
    EXPECT_EQ(protocol->GetConnectionInfo().at(AsterNClusterConstants::attrExpectedCharset),
        TString(AsterNClusterConstants::valueCharsetUTF8));
}

// The same drivers are listed for every row, so the answer follows the version the driver reports
// once connected, not its listed name. "04.05.0100" is below 4.6 and "04.06.0000" is not; a
// version that is empty or unreadable counts as below.
TEST_F(AsterConnectorRetry, DriversBelow46AskForCapability214)
{
    struct Case
    {
        const char16_t *driverVersion;
        bool below46;
    };
    const Case cases[] = {
        {u"04.05.0100", true}, {u"04.06.0000", false}, {u"06.02.0001", false}, {u"not a version", true}, {u"", true}};
    m_api.connectResult = SQL_SUCCESS;
    for (const Case &entry : cases) {
        SCOPED_TRACE(TString(entry.driverVersion).toUtf8());
        // Set before the protocol is made, since the driver is asked for its version through the
        // scripted API.
        m_api.driverVersion = entry.driverVersion;
        const RefCntPtr<IProtocol> protocol = AsterNClusterODBCProtocol::NewProtocol(Attributes());
        const auto *aster = dynamic_cast<const AsterNClusterODBCProtocol *>(protocol.get());
        ASSERT_NE(aster, nullptr);
        // Newer drivers must give no value rather than false. Capability 211, checked next, is
        // true whatever the version.
        EXPECT_EQ(aster->GetCapability(214), entry.below46 ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(aster->GetCapability(211), std::optional<bool>(true));
    }
}

// Its link is a protocol of the scripted driver manager, made without the catalogue.
class ScriptedAsterConnection : public AsterNClusterConnection
{
public:
    using AsterNClusterConnection::AsterNClusterConnection;

protected:
    // The flag is ignored: each call makes a new protocol from the connection's own attributes.
    ProtocolRef ConnectImpl(bool) override
    {
        return ProtocolRef(AsterNClusterODBCProtocol::NewProtocol(GetConnectionAttributes()));
    }
};

// A quote inside the name is doubled and the whole is put in quotes, so time"zone becomes
// "time""zone" and stays one identifier. When the query returns no row, the result is a null that
// still carries the requested type, hence the run with two types.
TEST_F(AsterConnectorRetry, AServerVariableWithoutARowIsSpecialValue1AndItsNameOneIdentifier)
{
    m_api.connectResult = SQL_SUCCESS;
    ScriptedAsterConnection connection(Attributes());
    connection.Connect(false);
    for (const DataType type : {DT_STRING, DT_INTEGER}) {
        const DataValue value = connection.GetServerVariable(TString(u"time\"zone"), type);
        EXPECT_EQ(value.GetSpecial(), DataValueTypes::SPECIAL_NULL);
        EXPECT_EQ(value.GetDataType(), type);
    }
    EXPECT_EQ(m_api.executed.back(), u"SHOW \"time\"\"zone\"");
    // One line for each requested type; the log shows the name as the caller gave it, without the
    // doubled quote.
    EXPECT_EQ(m_log.LinesWith("server variable \"time\"zone\" = "), 2) << m_log.Text();
}

TEST_F(AsterConnectorRetry, NoFamilyDriverIsAFailureNamingTheClassBeforeTheDriverManagerIsAsked)
{
    const ScopedDriverListing listing(Listing64({u"PostgreSQL Unicode"}));
    // Any connect would now succeed, so the refusal below can only come from the missing driver.
    m_api.connectResult = SQL_SUCCESS;
    EXPECT_EQ(AsterNClusterODBCProtocol::DetectDriverBitness(Attributes()), DriverBitness(1));
    EXPECT_EQ(Refusal(Attributes()), u"No Aster nCluster ODBC driver is installed for the asterncluster connection.");
    EXPECT_TRUE(m_api.connectStrings.empty());
}

// Excluding the only family driver would leave the scan empty. The caller must then see the
// server's mismatch text, not the message about a missing driver, and no retry is logged.
TEST_F(AsterConnectorRetry, AMismatchWithNoOtherDriverIsRethrownWithoutARetry)
{
    const ScopedDriverListing listing(Listing64({kNewest}));
    m_api.connectDiagnostics = {{u"HY000", 0, u"Version mismatch detected between nCluster server and this client"}};
    EXPECT_TRUE(Refusal(Attributes()).contains(u"Version mismatch detected"));
    EXPECT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(m_log.LinesWith("Trying to connect again"), 0) << m_log.Text();
}

// A second family driver is listed, yet only one connection string is sent: the wording of the
// failure, not the presence of an alternative, permits a retry.
TEST_F(AsterConnectorRetry, OtherFailuresPassAtOnce)
{
    m_api.connectDiagnostics = {{u"HY000", 0, u"the server is busy"}};
    EXPECT_TRUE(Refusal(Attributes()).contains(u"the server is busy"));
    EXPECT_EQ(m_api.connectStrings.size(), 1u);
}

} // namespace asterconnector
