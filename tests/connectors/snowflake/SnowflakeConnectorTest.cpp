// The Snowflake connector without a server: the connection string, the driver matcher, the session
// statements, the parameter statement and the numeric type adjustment.
#include "connectors/snowflake/SnowflakeConnection.h"
#include "connectors/snowflake/SnowflakeDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

namespace snowflake_unit {

using FrameTest::Joined;

// Compares what the Snowflake protocol and connection helpers return with literal expected values.
// SnowflakeAttributes supplies the base map: the builder cases lay their changes over a new copy
// of it, and the capability test constructs a connection from it without connecting. Database and
// warehouse are in the map although the connection string leaves them out, because the session
// statements select them later. The unknown key is there to show that the builder erases it from
// the map it is given.
AttributeMap SnowflakeAttributes()
{
    return {{DataConnectionAttrs::attrClass, SnowflakeConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"acct.example"}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrWarehouse, u"wh"}, {DataConnectionAttrs::attrService, u"analyst"},
        {DataConnectionAttrs::attrUsername, u"ann"}, {DataConnectionAttrs::attrPassword, u"pw"},
        {u"unknown-key", u"x"}};
}

struct BuilderCase
{
    const char *name;
    AttributeMap changes;
    std::string expected;
};

TEST(SnowflakeConnectorBuilder, FixedDriverRoleAndNoDatabaseOrWarehouse)
{
    // The parts come in a fixed order, and an empty role still writes its key. A password of a;b}c
    // holds a semicolon that would end the value, so it goes into braces with the closing brace
    // doubled: {a;b}}c}. Extras are matched to keys without regard to case: tracing=6 changes
    // TRACING in its place, while Application has no match and goes to the end. The braces of
    // {Other} are taken off on reading and not put back, as that value needs none.
    const std::vector<BuilderCase> cases{
        {"plain", {}, "DRIVER={SnowflakeDSIIDriver};SERVER=acct.example;UID=ann;PWD=pw;ROLE=analyst;TRACING=0"},
        {"no role", {{DataConnectionAttrs::attrService, u""}},
            "DRIVER={SnowflakeDSIIDriver};SERVER=acct.example;UID=ann;PWD=pw;ROLE=;TRACING=0"},
        {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"a;b}c"}},
            "DRIVER={SnowflakeDSIIDriver};SERVER=acct.example;UID=ann;PWD={a;b}}c};ROLE=analyst;TRACING=0"},
        {"extras replace TRACING, the rest appended",
            {{ODBCConstants::attrODBCConnectStringExtras, u"tracing=6;Application=x"}},
            "DRIVER={SnowflakeDSIIDriver};SERVER=acct.example;UID=ann;PWD=pw;ROLE=analyst;TRACING=6;Application=x"},
        {"extras replace DRIVER", {{ODBCConstants::attrODBCConnectStringExtras, u"DRIVER={Other}"}},
            "DRIVER=Other;SERVER=acct.example;UID=ann;PWD=pw;ROLE=analyst;TRACING=0"},
    };
    for (const BuilderCase &builderCase : cases) {
        SCOPED_TRACE(builderCase.name);
        const FrameTest::PlatformLog log;
        // The builder changes the map it receives, so each case needs a new one; a shared map
        // would carry one case's changes into the next.
        AttributeMap attributes = SnowflakeAttributes();
        for (const auto &[key, value] : builderCase.changes)
            attributes[key] = value;
        std::vector<TString> parts;
        SnowflakeProtocol::SnowflakeDSBuilder(attributes, parts);
        EXPECT_EQ(Joined(parts).toUtf8(), builderCase.expected);
        // Kept for the session, never written.
        EXPECT_EQ(attributes[DataConnectionAttrs::attrDatabase], u"sales");
        EXPECT_EQ(attributes[DataConnectionAttrs::attrWarehouse], u"wh");
        EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
        // Only the last case has this text in its input, so that is where the check can fail: a
        // driver name from the extras must not reach the log.
        EXPECT_EQ(log.LinesWith("Other"), 0) << log.Text();
    }

    FrameTest::ExpectDriverExtrasByKeyAndNulRefused(&SnowflakeProtocol::SnowflakeDSBuilder, SnowflakeAttributes());
}

TEST(SnowflakeConnectorMatcher, OnlyANameBeginningWithTheDriversName)
{
    // The request for x matches nothing installed, yet the Snowflake driver is still returned, so
    // the request does not narrow the search. The result is the full installed name with its
    // suffix, not the bare prefix.
    EXPECT_EQ(SnowflakeProtocol::MatchDriver({u"MariaDB Unicode", u"SnowflakeDSIIDriver 3.1"}, u"x"),
        u"SnowflakeDSIIDriver 3.1");
    // The driver's name further inside an installed name is no match, and the result is then the
    // same empty string as for an empty list.
    EXPECT_EQ(SnowflakeProtocol::MatchDriver({u"My SnowflakeDSIIDriver"}, TString()), TString());
    EXPECT_EQ(SnowflakeProtocol::MatchDriver({}, TString()), TString());
}

TEST(SnowflakeConnectorSession, WarehouseThenDatabaseEachOneIdentifier)
{
    // A double quote inside a name is doubled, so my wh";drop becomes "my wh"";drop" and its
    // semicolon stays part of the identifier instead of starting a second statement.
    EXPECT_EQ(SnowflakeProtocol::SessionStatements(u"my wh\";drop", u"sa\"les; x"),
        (std::vector<TString>{u"USE WAREHOUSE \"my wh\"\";drop\"", u"USE DATABASE \"sa\"\"les; x\""}));
    // An empty name produces no statement at all, rather than a USE with an empty identifier.
    EXPECT_EQ(SnowflakeProtocol::SessionStatements(TString(), u"db"), std::vector<TString>{u"USE DATABASE \"db\""});
    EXPECT_TRUE(SnowflakeProtocol::SessionStatements(TString(), TString()).empty());
    // Here the name sits in a single-quoted literal, so other characters need care: the quote and
    // the backslash are both doubled, and it's\x is sent as it''s\\x.
    EXPECT_EQ(SnowflakeConnection::ShowParameterStatement(u"it's\\x"), u"show parameters like 'it''s\\\\x'");
}

TEST(SnowflakeConnectorMetadata, RemoteNumbersWithoutAScaleBecomeTypeZero)
{
    // All records start as DT_REAL, so a DT_INTEGER afterwards can only come from the adjustment.
    // A scale that was not set and a scale of 0 both lead to the integer type; a scale of 2 keeps
    // the real type.
    MetadataRecord noScale(MetadataRecordClass::Column, u"a", 0, DT_REAL);
    noScale.SetRemoteType(131);
    MetadataRecord scaleZero = noScale;
    scaleZero.SetScale(0);
    MetadataRecord scaleTwo = noScale;
    scaleTwo.SetScale(2);
    // Has no scale either and differs in its remote type, which shows that a missing scale alone
    // does not change a record.
    MetadataRecord other(MetadataRecordClass::Column, u"b", 1, DT_REAL);
    other.SetRemoteType(3);
    std::vector<MetadataRecord> records{noScale, scaleZero, scaleTwo, other};
    SnowflakeProtocol::AdjustNumericTypes(records);
    EXPECT_EQ(records[0].GetLocalType(), DT_INTEGER);
    EXPECT_EQ(records[1].GetLocalType(), DT_INTEGER);
    EXPECT_EQ(records[2].GetLocalType(), DT_REAL);
    EXPECT_EQ(records[3].GetLocalType(), DT_REAL);
}

TEST(SnowflakeConnector, OneDialectAndTheCapabilities)
{
    EXPECT_EQ(SnowflakeConnection::GetDialectForVersion(VersionNumber(8, 0, 0)), SnowflakeDialect::Singleton());
    SnowflakeConnection connection(SnowflakeAttributes());
    // The dialect is already there before any Connect call.
    EXPECT_EQ(connection.GetDialect(), SnowflakeDialect::Singleton());
    EXPECT_TRUE(connection.HasCapability(143));
    EXPECT_FALSE(connection.HasCapability(368));
    EXPECT_FALSE(connection.HasCapability(26));
}

} // namespace snowflake_unit
