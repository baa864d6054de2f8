#include "connectors/redshift/RedShiftProtocol.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class RedShiftUnicodeLocator : public RedShiftDriverResolver::DriverLocatorInterface
{
public:
    TString LocateDriver(bool) const override { return TString(PostgreSQLConstants::sDriverNameUnicode); }
};

AttributeMap RedShiftBuilderAttributes()
{
    return {{DataConnectionAttrs::attrClass, RedShiftConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"cluster.example"}, {DataConnectionAttrs::attrPort, u"5439"},
        {DataConnectionAttrs::attrUsername, u"user"}, {DataConnectionAttrs::attrPassword, u"secret"},
        {DataConnectionAttrs::attrDatabase, u"dev"}, {u"unrelated", u"dropped"}};
}

std::vector<TString> RedShiftBuilt(AttributeMap &attributes)
{
    std::vector<TString> parts;
    RedShiftProtocol::RedShiftConnectionStringBuilder(attributes, parts, RedShiftUnicodeLocator());
    return parts;
}

bool RedShiftHasPart(const std::vector<TString> &parts, const TString &part)
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

TEST(RedShiftProtocol, BuilderWritesTheDriverKeysInOrderAndDropsOtherAttributes)
{
    AttributeMap attributes = RedShiftBuilderAttributes();
    const std::vector<TString> parts = RedShiftBuilt(attributes);
    const TString driver = RedShiftDriverResolver::GetDriverInformation(RedShiftUnicodeLocator()).driverName;
    ASSERT_FALSE(RedShiftDriverResolver::IsAmazonDriver(driver));
    const std::vector<TString> expected{TString(u"DRIVER={") + driver + u"}", u"SERVER=cluster.example",
        u"DATABASE=dev", u"PORT=5439", u"UID=user", u"PWD=secret", u"BOOLSASCHAR=0", u"UseDeclareFetch=1",
        u"Fetch=1000", u"sslmode=require"};
    EXPECT_EQ(parts, expected);
    EXPECT_EQ(attributes.count(u"unrelated"), 0u);
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrServer), u"cluster.example");
}

struct RedShiftBuilderCase
{
    const char *name;
    const char16_t *key;
    const char16_t *value;
    const char16_t *part;
};

class RedShiftBuilderTable : public testing::TestWithParam<RedShiftBuilderCase>
{ };

TEST_P(RedShiftBuilderTable, WritesThePart)
{
    const RedShiftBuilderCase &c = GetParam();
    AttributeMap attributes = RedShiftBuilderAttributes();
    attributes[c.key] = TString(c.value);
    const std::vector<TString> parts = RedShiftBuilt(attributes);
    EXPECT_TRUE(RedShiftHasPart(parts, TString(c.part))) << testing::PrintToString(parts);
}

INSTANTIATE_TEST_SUITE_P(RedShiftProtocol, RedShiftBuilderTable,
    testing::Values(RedShiftBuilderCase{"PasswordQuote", DataConnectionAttrs::attrPassword, u"a\"b", u"PWD={a\"b}"},
        RedShiftBuilderCase{"PasswordApostrophe", DataConnectionAttrs::attrPassword, u"a'b", u"PWD={a'b}"},
        RedShiftBuilderCase{"PasswordSemicolon", DataConnectionAttrs::attrPassword, u"a;b", u"PWD={a;b}"},
        RedShiftBuilderCase{"PasswordPercent", DataConnectionAttrs::attrPassword, u"a%b", u"PWD={a%b}"},
        RedShiftBuilderCase{"PasswordBrace", DataConnectionAttrs::attrPassword, u"a}b;", u"PWD={a}}b;}"},
        RedShiftBuilderCase{"UserPercent", DataConnectionAttrs::attrUsername, u"u%1", u"UID={u%1}"},
        RedShiftBuilderCase{"MultiNode", RedShiftConstants::attrSingleNode, u"no", u"Fetch=10000"},
        RedShiftBuilderCase{"SingleNode", RedShiftConstants::attrSingleNode, u"yes", u"Fetch=1000"},
        RedShiftBuilderCase{"PreferStaysPrefer", DataConnectionAttrs::attrSSLMode, u" prefer ", u"sslmode=prefer"},
        RedShiftBuilderCase{"Require", DataConnectionAttrs::attrSSLMode, u"require", u"sslmode=require"},
        RedShiftBuilderCase{"PortNotANumber", DataConnectionAttrs::attrPort, u"54;39", u"PORT={54;39}"},
        RedShiftBuilderCase{
            "ExtrasReplaceASetting", ODBCConstants::attrODBCConnectStringExtras, u"Fetch=50", u"Fetch=50"}),
    [](const testing::TestParamInfo<RedShiftBuilderCase> &info) { return std::string(info.param.name); });

TEST(RedShiftProtocol, NoDatabaseNoDatabasePartAndTheSSLModeIsTrimmedInTheAttributes)
{
    AttributeMap attributes = RedShiftBuilderAttributes();
    attributes.erase(DataConnectionAttrs::attrDatabase);
    attributes[DataConnectionAttrs::attrSSLMode] = TString(u" prefer ");
    const std::vector<TString> parts = RedShiftBuilt(attributes);
    EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](const TString &p) { return p.startsWith(u"DATABASE="); }));
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrSSLMode), u"prefer");
}

TEST(RedShiftProtocol, MatcherTakesAllowForPreferAndIgnoresTheNodeLayout)
{
    AttributeMap left = RedShiftBuilderAttributes();
    AttributeMap right = left;
    left[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLAllow);
    right[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLPrefer);
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(left, right));
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(right, left));

    AttributeMap single = RedShiftBuilderAttributes();
    AttributeMap multi = single;
    single[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueYesAttr);
    multi[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueNoAttr);
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(single, multi));

    AttributeMap otherServer = single;
    otherServer[DataConnectionAttrs::attrServer] = TString(u"elsewhere");
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(single, otherServer));
    AttributeMap otherClass = single;
    otherClass[DataConnectionAttrs::attrClass] = TString(PostgreSQLConstants::valueClassAttr);
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(single, otherClass));
    AttributeMap require = left;
    require[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLRequire);
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(left, require));
}

TEST(RedShiftProtocol, SchemaListDropsTemporarySchemasAsWritten)
{
    for (const char16_t *hidden : {u"pg_internal", u"pg_toast", u"pg_temp", u"pg_temp_3"})
        EXPECT_TRUE(RedShiftProtocol::IsHiddenSchema(TString(hidden))) << TString(hidden).toUtf8();
    for (const char16_t *listed : {u"PG_TEMP_3", u"pg_temporary", u"public", u"pg_catalog"})
        EXPECT_FALSE(RedShiftProtocol::IsHiddenSchema(TString(listed))) << TString(listed).toUtf8();
}

// The hex psqlodbc gives for a bytea of zero-terminated strings.
TString RedShiftTriggerHex(const std::vector<std::string> &arguments)
{
    std::string bytes;
    for (const std::string &argument : arguments)
        bytes += argument + '\0';
    TString hex = HexEncode(TString::fromUtf8(bytes));
    return hex.mid(2, hex.size() - 3);
}

TEST(RedShiftProtocol, ATwoColumnKeyGivesTwoRecordsNamedByTheConstraint)
{
    std::vector<TString> arguments;
    ASSERT_TRUE(RedShiftProtocol::SplitTriggerArguments(RedShiftTriggerHex({"fk_order", "orders", "customers",
                                                            "UNSPECIFIED", "cust_id", "id", "cust_region", "region"}),
        8, arguments));
    std::vector<MetadataRecord> records;
    RedShiftProtocol::AppendForeignKeys(arguments, u"sales", u"orders", u"crm", u"customers", records);
    ASSERT_EQ(records.size(), 2u);
    for (const MetadataRecord &record : records) {
        EXPECT_EQ(record.GetRemoteName(), u"fk_order");
        EXPECT_EQ(record.GetClass(), MetadataRecordClass::ForeignKey);
    }
    // The referencing side lies in the schema asked about, the referenced one in the row's.
    EXPECT_EQ(records[0].GetLocalName(), QualifiedName({u"sales", u"orders", u"cust_id"}));
    EXPECT_EQ(records[0].GetParentName(), QualifiedName({u"crm", u"customers", u"id"}));
    EXPECT_EQ(records[1].GetLocalName(), QualifiedName({u"sales", u"orders", u"cust_region"}));
    EXPECT_EQ(records[1].GetParentName(), QualifiedName({u"crm", u"customers", u"region"}));
}

TEST(RedShiftProtocol, UndecodableTriggerArgumentsSkipTheRow)
{
    std::vector<TString> arguments;
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"666b0", 1, arguments));
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"zz00", 1, arguments));
    // Fewer strings than the count says.
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(RedShiftTriggerHex({"a", "b"}), 3, arguments));
    EXPECT_TRUE(arguments.empty()) << "a short row kept its first strings";
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"6162", 1, arguments));
    EXPECT_TRUE(arguments.empty());
    ASSERT_TRUE(RedShiftProtocol::SplitTriggerArguments(u"4142004300", 2, arguments));
    EXPECT_EQ(arguments, (std::vector<TString>{u"AB", u"C"}));
}

TEST(RedShiftConnection, KeychainNeverHoldsTheNodeLayout)
{
    AttributeMap attributes = RedShiftBuilderAttributes();
    attributes[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueYesAttr);
    const AttributeMap extracted = RedShiftConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(extracted.count(RedShiftConstants::attrSingleNode), 0u);
    EXPECT_EQ(attributes.count(RedShiftConstants::attrSingleNode), 0u);
    AttributeMap without = RedShiftBuilderAttributes();
    EXPECT_EQ(extracted, ProviderCallbacks::ExtractUnknownKeychainAttributes(without));
}

TEST(RedShiftConnection, AnOldPostgreSQLDriverIsRefusedWithBothVersions)
{
    const TString unicode(PostgreSQLConstants::sDriverNameUnicode);
    EXPECT_NO_THROW(RedShiftConnection::VerifyDriverSupported(unicode, VersionNumber(16, 0, 0)));
    EXPECT_NO_THROW(
        RedShiftConnection::VerifyDriverSupported(TString(RedShiftConstants::sAmazonDriver64), VersionNumber(0, 1, 0)));
    try {
        RedShiftConnection::VerifyDriverSupported(unicode, VersionNumber(8, 4, 2));
        ADD_FAILURE() << "an old driver passed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
        const TString message = failure.GetMessage();
        EXPECT_TRUE(message.contains(RedShiftConstants::sMinimumPostgreSQLDriverVersion.GetNumbersAsString(u'.')))
            << message.toUtf8();
        EXPECT_TRUE(message.contains(u"8.4.2")) << message.toUtf8();
        EXPECT_TRUE(message.contains(LookupTStr(735624517))) << message.toUtf8();
    }
    EXPECT_THROW(RedShiftConnection::VerifyDriverSupported(u"Other", VersionNumber(99, 0, 0)), DataSourceException);
}

} // namespace
