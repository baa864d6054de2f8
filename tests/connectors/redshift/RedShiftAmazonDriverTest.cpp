// The RedShift connector over Amazon's driver on the scripted cluster: what the builder writes for
// it, its capability set, the capability the connection adds and the foreign keys read through the
// ODBC call. The driver choice is made once per process, so each case runs in a process of its own.
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "connectors/redshift/RedShiftProtocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/redshift/RedShiftScripted.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace redshift_amazon {

// Names Amazon's driver whatever the argument, so neither the resolver nor the builder needs it
// installed.
class AmazonLocator : public RedShiftDriverResolver::DriverLocatorInterface
{
public:
    TString LocateDriver(bool) const override { return TString(RedShiftConstants::sAmazonDriver64); }
};

class RedShiftAmazonDriver : public RedShiftTest::RedShiftScriptedTest
{
protected:
    // The scripted base is given the same driver name that AmazonLocator returns, so both sides of
    // the test speak of one driver.
    RedShiftAmazonDriver() : RedShiftScriptedTest(TString(RedShiftConstants::sAmazonDriver64)) { }
    void SetUp() override
    {
        // The first ask of the process decides; a process that chose before cannot run these.
        ASSERT_TRUE(RedShiftDriverResolver::GetDriverInformation(AmazonLocator()).isAmazonDriver);
        // This call takes no locator: it reports the choice the line above has made, so the order
        // of the two matters.
        ASSERT_TRUE(RedShiftDriverResolver::UsesAmazonDriver());
        // The base is set up last. A failed assertion above returns before this point, and gtest
        // then skips the test body.
        RedShiftScriptedTest::SetUp();
    }
};

// One attribute is overwritten with value, and part is the one entry that the built list must then
// contain.
struct AmazonBuilderCase
{
    const char *name;
    const char16_t *key;
    const char16_t *value;
    const char16_t *part;
};

// The complete list is compared once, order included; the cases after it each look for a single
// part. The password stands in braces here although it holds no special character.
TEST_F(RedShiftAmazonDriver, TheBuilderWritesServernameABracedPasswordAndRequireForPrefer)
{
    AttributeMap attributes = RedShiftTest::RedShiftScriptedAttributes();
    attributes[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLPrefer);
    std::vector<TString> parts;
    RedShiftProtocol::RedShiftConnectionStringBuilder(attributes, parts, AmazonLocator());
    const std::vector<TString> expected{TString(u"DRIVER={") + RedShiftConstants::sAmazonDriver64 + u"}",
        u"Servername=cluster.test", u"DATABASE=dev", u"PORT=5439", u"UID=me", u"PWD={Rs-Secret-3}", u"BOOLSASCHAR=0",
        u"UseDeclareFetch=1", u"Fetch=1000", u"sslmode=require"};
    EXPECT_EQ(parts, expected);
    // The attribute keeps the caller's mode; only the driver hears require.
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrSSLMode), u"prefer");

    // A closing brace in the password is doubled inside the braces, a semicolon is left as it is,
    // and an empty password is still written as a pair of braces. An empty SSL mode becomes
    // require just as prefer does, while allow goes through unchanged.
    const AmazonBuilderCase cases[] = {
        {"PasswordBrace", DataConnectionAttrs::attrPassword, u"a}b", u"PWD={a}}b}"},
        {"PasswordSemicolon", DataConnectionAttrs::attrPassword, u"a;b", u"PWD={a;b}"},
        {"EmptyPassword", DataConnectionAttrs::attrPassword, u"", u"PWD={}"},
        {"Require", DataConnectionAttrs::attrSSLMode, u"require", u"sslmode=require"},
        {"AllowAsGiven", DataConnectionAttrs::attrSSLMode, u"allow", u"sslmode=allow"},
        {"NoModeIsTheDefault", DataConnectionAttrs::attrSSLMode, u"", u"sslmode=require"},
    };
    for (const AmazonBuilderCase &c : cases) {
        AttributeMap row = RedShiftTest::RedShiftScriptedAttributes();
        row[c.key] = TString(c.value);
        std::vector<TString> built;
        RedShiftProtocol::RedShiftConnectionStringBuilder(row, built, AmazonLocator());
        // The search compares complete parts, so sslmode=require cannot be satisfied by a longer
        // entry that merely contains it.
        EXPECT_NE(std::find(built.begin(), built.end(), TString(c.part)), built.end())
            << c.name << ": " << testing::PrintToString(built);
    }
}

// Constructing the protocol is enough to connect, which is why one connection string is already
// recorded.
TEST_F(RedShiftAmazonDriver, TheProtocolHasAmazonsCapabilitySet)
{
    const RefCntPtr<RedShiftProtocol> protocol(new RedShiftProtocol(RedShiftTest::RedShiftScriptedAttributes()));
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings[0].contains(u"Servername=cluster.test;")) << m_api.connectStrings[0].toUtf8();
    const std::pair<int, bool> expected[] = {
        {255, true}, {251, false}, {248, false}, {244, true}, {243, true}, {245, false}, {207, true}};
    // The answer is an optional, so an expected false is not met by a capability without a value:
    // 251, 248 and 245 must be explicitly off.
    for (const auto &[capability, on] : expected)
        EXPECT_EQ(protocol->GetCapability(capability), std::optional<bool>(on)) << capability;
}

// The protocol is opened through the connection here, not constructed directly as in the
// neighbouring tests, because capability 205 is the connection's addition.
TEST_F(RedShiftAmazonDriver, TheConnectionMarksTheProtocolWithCapability205)
{
    RefCntPtr<RedShiftConnection> connection(new RedShiftConnection(RedShiftTest::RedShiftScriptedAttributes()));
    connection->Connect(false);
    ASSERT_TRUE(connection->IsConnected()) << m_log.Text();
    // The cast gives null if the open protocol is not a ProtocolBase, and the assertion below
    // stops the test before it is used.
    auto *protocol = dynamic_cast<ProtocolBase *>(connection->GetProtocol().Get().get());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetCapability(205), std::optional<bool>(true));
    EXPECT_TRUE(connection->HasCapability(14));
}

// The two counters show the road taken: the trigger query is not executed, and the ODBC call is
// made exactly once.
TEST_F(RedShiftAmazonDriver, ForeignKeysComeFromTheODBCCallWithoutTheTriggerQuery)
{
    const RefCntPtr<RedShiftProtocol> protocol(new RedShiftProtocol(RedShiftTest::RedShiftScriptedAttributes()));
    std::vector<MetadataRecord> records;
    protocol->ReadForeignKeys(RedShiftTest::OrdersTable(), records);
    EXPECT_EQ(m_api.Executed(RedShiftTest::kTriggerQuery), 0);
    EXPECT_EQ(m_api.foreignKeyCalls, 1);
    // An assertion and not an expectation, since the lines below index the first record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].GetRemoteName(), u"fk_odbc");
    EXPECT_EQ(records[0].GetParentName(), QualifiedName({u"crm", u"customers", u"id"}));
}

} // namespace redshift_amazon
