// The Oracle connection over the registered OCI protocol and the stand-in client library: the
// dialect and capabilities 79 and 354 by server version, the connect line, the stale-link probe
// and the connect failure, the capabilities the feature switches, the server time, the
// customisations, and the collation a comparison prefers.
#include "connectors/oracle/OracleConnection.h"

#include "connectors/oracle/OCIProtocol.h"
#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/dialects/OracleVersionCases.h"
#include "tests/connectors/oracle/OciServerScript.h"
#include "tests/connectors/oracle/OracleConnectedTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace oracle_connection_test {

// The id of the connect failure's text. The expected message is built from the same id, so the
// test does not depend on the wording.
constexpr uint32_t kConnectFailureText = 869862986;

// The password is the one part that varies: the test of a refused logon passes another one, and
// the rest use the default.
AttributeMap Attributes(const char16_t *password = u"tiger")
{
    return {{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"orcl"}, {DataConnectionAttrs::attrUsername, u"scott"},
        {DataConnectionAttrs::attrPassword, password}};
}

// The capability as the connection states it; nothing when it states none.
std::optional<bool> Stated(const DataConnection &connection, int capability)
{
    const auto found = connection.GetCapabilities().find(capability);
    // A capability that is absent and one stated as false are different answers, which a plain
    // bool could not tell apart. The type is spelled out on the right because std::nullopt and a
    // bool have no common type for the conditional operator.
    return found == connection.GetCapabilities().end() ? std::nullopt : std::optional<bool>(found->second);
}

Collation WithCharset(int32_t charset)
{
    Collation collation(u"BINARY");
    collation.SetCharsetID(charset);
    return collation;
}

TEST(OracleConnectionDialect, TheServerVersionChoosesTheDialect)
{
    // The versions and their dialects come from a shared table of cases. The dialects are compared
    // as returned, so a version has to give the very instance the table names.
    for (const OracleVersionCases::Case &versionCase : OracleVersionCases::Cases())
        EXPECT_EQ(OracleConnection::GetDialectForVersion(versionCase.version), versionCase.dialect())
            << versionCase.name;
}

TEST(OracleConnectionCollation, AnImplicitTextComparedWithANationalOneTakesTheOthersCollation)
{
    const OracleConnection connection(Attributes());
    // The field name is left empty; the outcomes below follow from the two character sets alone.
    const FieldName field;
    EXPECT_FALSE(connection.PreferRightCollation(WithCharset(1), WithCharset(1), field));
    // This is the one pairing that switches: set 1 on the left and set 2 on the right. With equal
    // sets, or with set 2 already on the left, the left collation stays.
    EXPECT_TRUE(connection.PreferRightCollation(WithCharset(1), WithCharset(2), field));
    EXPECT_FALSE(connection.PreferRightCollation(WithCharset(2), WithCharset(1), field));
    EXPECT_FALSE(connection.PreferRightCollation(WithCharset(2), WithCharset(2), field));
}

TEST(OracleConnectionCapabilities, TheFeatureSwitchesCapabilities334And336)
{
    FeatureFlags &flags = FeatureFlags::GetMutable();
    // The flags are shared by the whole process, so the state found here is put back at the end.
    // The checks in between are EXPECTs, which do not leave the function, so a failing one does
    // not skip that step.
    const bool wasOn = flags.IsOn(FeatureIds::kOracleCapabilities334And336);
    flags.Disable(FeatureIds::kOracleCapabilities334And336);
    {
        // Built after the flag is set and never connected: what is checked here are the
        // capabilities a connection states before it knows any server version.
        const OracleConnection connection(Attributes());
        // With the feature off, the connection says nothing about 334 and 336, which is not the
        // same as stating them as false.
        EXPECT_FALSE(Stated(connection, 334).has_value());
        EXPECT_FALSE(Stated(connection, 336).has_value());
        for (const int capability : {26, 27, 14, 28, 12, 34, 45, 52, 63, 79, 5, 18, 367, 15})
            EXPECT_TRUE(connection.HasCapability(capability)) << capability;
        // These are stated as false, not just absent. Of them, 354 is only a starting value that a
        // connect can raise, just as 79 in the list above can be lowered by it.
        for (const int capability : {33, 47, 88, 90, 92, 354, 17, 368})
            EXPECT_EQ(Stated(connection, capability), std::optional<bool>(false)) << capability;
        EXPECT_EQ(connection.GetConnectionAttribute(DataConnectionAttrs::attrClass),
            TString(OracleConstants::valueClassAttr));
    }
    flags.Enable(FeatureIds::kOracleCapabilities334And336);
    {
        const OracleConnection connection(Attributes());
        EXPECT_TRUE(connection.HasCapability(334));
        EXPECT_TRUE(connection.HasCapability(336));
    }
    // The flag was enabled above, so it needs undoing only if it was off at the start.
    if (!wasOn)
        flags.Disable(FeatureIds::kOracleCapabilities334And336);
}

class OracleConnectionConnect : public CorTest::OracleStandinTest
{
protected:
    RefCntPtr<OracleConnection> Connected(const char *banner, const AttributeMap &attributes = Attributes())
    {
        // The banner has to be set before the server is scripted, and both before the connect,
        // because the connection reads the server's version while connecting.
        m_server.banner = banner;
        m_server.Script(m_fake);
        RefCntPtr<OracleConnection> connection(new OracleConnection(attributes));
        // The argument asks for a probe of an existing link; a first connect has none to probe.
        connection->Connect(false);
        return connection;
    }

    CorTest::OciServer m_server;
};

TEST_F(OracleConnectionConnect, A9iServerHas354WithoutRecursiveQueriesAndTheConnectLineNamesItsVersion)
{
    const RefCntPtr<OracleConnection> connection =
        Connected("Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production");
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(connection->GetDialect(), OracleDialect::Singleton());
    // The connection started with 79 on and 354 off, and the version reverses both: a 9i server
    // lacks the first and has the second.
    EXPECT_EQ(Stated(*connection, 79), std::optional<bool>(false));
    EXPECT_TRUE(connection->HasCapability(354));
    // The line rearranges the banner: the release number comes first, then the product and
    // edition, with the status in parentheses.
    EXPECT_EQ(m_log.LinesWith("Connected to Oracle version (9.2.0.8.0 - Oracle9i Enterprise Edition (Production))"), 1);
    // The protocol writes in the connection's dialect.
    auto *protocol = dynamic_cast<OCIProtocol *>(connection->GetProtocol().GetPtr());
    // A null result would mean that the registered protocol is of another class; the check has to
    // stop the test before the pointer is used.
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetBaseDialect(), OracleDialect::Singleton());
}

TEST_F(OracleConnectionConnect, An8iServerHasNeither354NorRecursiveQueries)
{
    const RefCntPtr<OracleConnection> connection =
        Connected("Oracle8i Enterprise Edition Release 8.1.7.4.0 - Production");
    EXPECT_EQ(Stated(*connection, 79), std::optional<bool>(false));
    // The starting value of 354 stands here, since 8.1 is too old to raise it.
    EXPECT_EQ(Stated(*connection, 354), std::optional<bool>(false));
}

TEST_F(OracleConnectionConnect, A10gServerHasBothAndItsDialect)
{
    const RefCntPtr<OracleConnection> connection =
        Connected("Oracle Database 10g Enterprise Edition Release 10.1.0.5.0 - Production");
    // Release 10.1 has a dialect of its own; the 11.2 server in the next test gets
    // Oracle102Dialect.
    EXPECT_EQ(connection->GetDialect(), Oracle10Dialect::Singleton());
    EXPECT_TRUE(connection->HasCapability(79));
    EXPECT_TRUE(connection->HasCapability(354));
}

TEST_F(OracleConnectionConnect, AFailingStaleLinkProbeIsNoConnectFailure)
{
    const RefCntPtr<OracleConnection> connection =
        Connected("Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production");
    EXPECT_EQ(connection->GetDialect(), Oracle102Dialect::Singleton());
    // "SELECT 1 FROM DUAL" is not scripted: the server refuses it, the link is dropped and a new
    // one made.
    connection->Connect(true);
    // The failed probe does not reach the caller: Connect returns normally with a fresh link.
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(m_log.LinesWith("the link failed its probe and is closed"), 1);
    // One line comes from the connect in Connected and one from the reconnect, so two in all.
    EXPECT_EQ(m_log.LinesWith("Connected to Oracle version (11.2.0.4.0"), 2);

    // A probe the server answers keeps the link.
    m_fake.Query("SELECT 1 FROM DUAL", {CorTest::NumberColumn("1", 1)}, {"1"});
    connection->Connect(true);
    // The count is still the 1 from the first probe, so this second one closed nothing.
    EXPECT_EQ(m_log.LinesWith("the link failed its probe and is closed"), 1);
}

TEST_F(OracleConnectionConnect, AFailureOfTheConnectIsTheConnectErrorNamingTheServer)
{
    // A try block instead of EXPECT_THROW, because the message of the exception has to be
    // examined.
    try {
        Connected("Oracle Database 11g Release 11.2.0.4.0 - Production", Attributes(u"wrong"));
        // Reached only when the connect did not throw; without it, a logon that wrongly succeeds
        // would pass the test.
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(kConnectFailureText).arg(TString(u"orcl"))));
        // The whole chain of messages is searched, not just the outermost one, so that the
        // password does not slip in through the text of an inner error.
        EXPECT_FALSE(failure.GetConcatenatedMessages().contains(u"wrong"));
    }
}

TEST_F(OracleConnectionConnect, TheServerTimeIsReadFromDual)
{
    const RefCntPtr<OracleConnection> connection = Connected("Oracle Database 11g Release 11.2.0.4.0 - Production");
    // The column is declared with the timestamp type, so the text has to arrive as a date and time
    // and not as a string. The day is 29 February of a leap year, and the nine digits of the
    // fraction are zero.
    m_fake.Query("SELECT CURRENT_TIMESTAMP AS COL FROM DUAL", {CorTest::TypedColumn("COL", SQLT_TIMESTAMP, 11)},
        {"2024-02-29 13:14:15.000000000"});
    const DataValue now = connection->GetServerTime();
    ASSERT_EQ(now.GetDataType(), DT_DATETIME);
    EXPECT_EQ(now.GetDatetime(), DateTime(2024, 2, 29, 13, 14, 15));
}

TEST_F(OracleConnectionConnect, TheCustomisationsAreTheProtocolsAndTheChunkSizes)
{
    const RefCntPtr<OracleConnection> connection = Connected("Oracle Database 11g Release 11.2.0.4.0 - Production");
    // The set starts with a foreign name to show that the call replaces the contents instead of
    // adding to them.
    std::set<TString> names{TString(u"left over")};
    connection->GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, OCIProtocol::GetAllowableCustomizationNames());
    EXPECT_EQ(names.count(u"left over"), 0u);
    // Capability 14 is offered under its name from the shared name table, since protocol
    // customisations are listed by name and not by number.
    EXPECT_EQ(names.count(DataSourceCapabilityNames::Singleton()->GetName(14)), 1u);

    connection->SetAllowableCustomizations();
    // This set, in contrast, is kept by capability number.
    for (const int capability : {14, 69, 26, 310, 312, 313})
        EXPECT_EQ(connection->GetCustomizableCapabilities().count(capability), 1u) << capability;
    // The two chunk sizes have no capability number, so they are allowed by name.
    EXPECT_EQ(connection->GetAllowableCustomizationNames().count(OracleConstants::fetchRowChunkSize), 1u);
    EXPECT_EQ(connection->GetAllowableCustomizationNames().count(OracleConstants::exportRowChunkSize), 1u);

    // Nothing is customised yet: nothing is written.
    connection->GetCustomizations().clear();
    // The collection was emptied just before, so an entry written here would show. Names that are
    // merely allowed must not become customisations.
    connection->PopulateCustomizations();
    EXPECT_TRUE(connection->GetCustomizations().empty());
}

} // namespace oracle_connection_test
