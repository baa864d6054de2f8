/*
 * Exercises the Redshift connector at two levels. The first tests call static functions directly:
 * the connection-string builder, the attribute matcher, the schema filter, the trigger-argument
 * decoder, the keychain extraction and the driver version check. The fixture tests run a protocol
 * or a whole connection over a scripted driver manager, m_api, where answers and failures are
 * keyed by query text. They check the returned records together with the statements, connects and
 * log lines left behind in m_api and m_log. Scripting has to be in place before the call under
 * test, and counters that run on within a test are compared with a value taken earlier.
 */
#include "connectors/redshift/RedShiftProtocol.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/redshift/RedShiftScripted.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Gives the same name for either bitness, so the direct builder tests do not ask which drivers the
// machine has installed.
class RedShiftUnicodeLocator : public RedShiftDriverResolver::DriverLocatorInterface
{
public:
    TString LocateDriver(bool) const override { return TString(PostgreSQLConstants::sDriverNameUnicode); }
};

// The base map names neither an SSL mode nor a node layout, so tests that leave it alone see the
// builder's defaults. The "unrelated" entry is there to be pruned.
AttributeMap RedShiftBuilderAttributes()
{
    return {{DataConnectionAttrs::attrClass, RedShiftConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"cluster.example"}, {DataConnectionAttrs::attrPort, u"5439"},
        {DataConnectionAttrs::attrUsername, u"user"}, {DataConnectionAttrs::attrPassword, u"secret"},
        {DataConnectionAttrs::attrDatabase, u"dev"}, {u"unrelated", u"dropped"}};
}

// The builder edits the map it is given, hence the non-const reference: callers look at their own
// map afterwards to see what was dropped, kept or trimmed.
std::vector<TString> RedShiftBuilt(AttributeMap &attributes)
{
    std::vector<TString> parts;
    RedShiftProtocol::RedShiftConnectionStringBuilder(attributes, parts, RedShiftUnicodeLocator());
    return parts;
}

// Compares whole parts, so looking for Fetch=1000 is not satisfied by Fetch=10000.
bool RedShiftHasPart(const std::vector<TString> &parts, const TString &part)
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

TEST(RedShiftProtocol, BuilderWritesTheDriverKeysInOrderAndDropsOtherAttributes)
{
    AttributeMap attributes = RedShiftBuilderAttributes();
    const std::vector<TString> parts = RedShiftBuilt(attributes);
    const TString driver = RedShiftDriverResolver::GetDriverInformation(RedShiftUnicodeLocator()).driverName;
    // The expected list below holds the keys written for psqlodbc. If an Amazon driver had been
    // resolved the comparison would mean nothing, so the test stops here.
    ASSERT_FALSE(RedShiftDriverResolver::IsAmazonDriver(driver));
    // The order is part of the expectation, as the vectors are compared element by element. The
    // last two entries are defaults: with no layout recorded the fetch size is 1000, and with no
    // SSL mode given it is require.
    const std::vector<TString> expected{TString(u"DRIVER={") + driver + u"}", u"SERVER=cluster.example",
        u"DATABASE=dev", u"PORT=5439", u"UID=user", u"PWD=secret", u"BOOLSASCHAR=0", u"UseDeclareFetch=1",
        u"Fetch=1000", u"sslmode=require"};
    EXPECT_EQ(parts, expected);
    // Building also prunes the caller's map in place: the unknown key goes, while a known one such
    // as the server stays readable.
    EXPECT_EQ(attributes.count(u"unrelated"), 0u);
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrServer), u"cluster.example");
}

// One row of the table: the value is stored under the key in the base map, and the part must then
// appear, whole, in the built list.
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
    // Replaces a base value such as the password, or adds a key the base map lacks, such as the
    // SSL mode.
    attributes[c.key] = TString(c.value);
    const std::vector<TString> parts = RedShiftBuilt(attributes);
    EXPECT_TRUE(RedShiftHasPart(parts, TString(c.part))) << testing::PrintToString(parts);
}

// Values holding a quote, apostrophe, semicolon or percent sign are wrapped in braces, while the
// plain "secret" of the earlier test is not. A closing brace inside the value is doubled, so a}b;
// becomes {a}}b;} and the value does not end early. The port gets the same treatment: 54;39 stays
// one value instead of ending its key at the semicolon. A layout of "no" raises the fetch size to
// 10000, and an SSL mode is trimmed before it is written.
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
    // Tests the prefix, so an empty "DATABASE=" would fail as well as one with a value.
    EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](const TString &p) { return p.startsWith(u"DATABASE="); }));
    // The trimmed mode is written back to the map, not just to the parts: " prefer " went in and
    // "prefer" is read out.
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrSSLMode), u"prefer");
}

TEST(RedShiftProtocol, MatcherTakesAllowForPreferAndIgnoresTheNodeLayout)
{
    AttributeMap left = RedShiftBuilderAttributes();
    AttributeMap right = left;
    left[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLAllow);
    right[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLPrefer);
    // Asked in both orders, because treating allow as prefer on one side only would make the match
    // depend on which map comes first.
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(left, right));
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(right, left));

    // The maps differ in nothing but the recorded layout, yes against no. A match here means two
    // connections to the same cluster count as equal whatever layout each has recorded.
    AttributeMap single = RedShiftBuilderAttributes();
    AttributeMap multi = single;
    single[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueYesAttr);
    multi[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueNoAttr);
    EXPECT_TRUE(RedShiftProtocol::MatchesConnectionAttr(single, multi));

    // From here each map differs from its partner in a single attribute, so a false result can be
    // put down to that attribute.
    AttributeMap otherServer = single;
    otherServer[DataConnectionAttrs::attrServer] = TString(u"elsewhere");
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(single, otherServer));
    AttributeMap otherClass = single;
    otherClass[DataConnectionAttrs::attrClass] = TString(PostgreSQLConstants::valueClassAttr);
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(single, otherClass));
    // Copied from the map with allow, which shows that the leniency ends at prefer: allow against
    // require is still a mismatch.
    AttributeMap require = left;
    require[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLRequire);
    EXPECT_FALSE(RedShiftProtocol::MatchesConnectionAttr(left, require));
}

TEST(RedShiftProtocol, SchemaListDropsTemporarySchemasAsWritten)
{
    // pg_temp is hidden both as a whole name and with an underscore and number behind it.
    for (const char16_t *hidden : {u"pg_internal", u"pg_toast", u"pg_temp", u"pg_temp_3"})
        EXPECT_TRUE(RedShiftProtocol::IsHiddenSchema(TString(hidden))) << TString(hidden).toUtf8();
    // The comparison respects case, so PG_TEMP_3 is listed. pg_temporary begins with pg_temp but
    // has no underscore after it, so it is listed too, and pg_catalog shows that the pg_ prefix
    // alone hides nothing.
    for (const char16_t *listed : {u"PG_TEMP_3", u"pg_temporary", u"public", u"pg_catalog"})
        EXPECT_FALSE(RedShiftProtocol::IsHiddenSchema(TString(listed))) << TString(listed).toUtf8();
}

// The hex psqlodbc gives for a bytea of zero-terminated strings.
TString RedShiftTriggerHex(const std::vector<std::string> &arguments)
{
    std::string bytes;
    // Every string gets its own zero byte, the last one included, since the decoder refuses a
    // string without its terminator.
    for (const std::string &argument : arguments)
        bytes += argument + '\0';
    TString hex = HexEncode(TString::fromUtf8(bytes));
    // Drops the two characters in front of the digits and the one behind them, leaving bare hex.
    // For "AB" and "C" that is 4142004300, ten digits out of thirteen characters.
    return hex.mid(2, hex.size() - 3);
}

TEST(RedShiftProtocol, ATwoColumnKeyGivesTwoRecordsNamedByTheConstraint)
{
    std::vector<TString> arguments;
    // The first four strings are the constraint name, the two tables and a match type; after them
    // come pairs of referencing and referenced column. Eight strings therefore make (8 - 4) / 2 =
    // 2 pairs, and each pair becomes one record.
    ASSERT_TRUE(RedShiftProtocol::SplitTriggerArguments(RedShiftTriggerHex({"fk_order", "orders", "customers",
                                                            "UNSPECIFIED", "cust_id", "id", "cust_region", "region"}),
        8, arguments));
    std::vector<MetadataRecord> records;
    // Schemas and tables are passed in separately and are used for the qualified names; the
    // decoded strings supply the constraint name and the columns.
    RedShiftProtocol::AppendForeignKeys(arguments, u"sales", u"orders", u"crm", u"customers", records);
    ASSERT_EQ(records.size(), 2u);
    for (const MetadataRecord &record : records) {
        // Both records carry the same constraint name, which is what ties the columns of a
        // composite key together.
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
    // Five digits cannot form whole bytes.
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"666b0", 1, arguments));
    // The length is even here, but z is not a hex digit.
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"zz00", 1, arguments));
    // Fewer strings than the count says.
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(RedShiftTriggerHex({"a", "b"}), 3, arguments));
    // On failure the output holds nothing, not even the strings decoded before the shortage was
    // noticed, so a caller cannot pick up half a row.
    EXPECT_TRUE(arguments.empty()) << "a short row kept its first strings";
    // The bytes decode to "ab" but no zero follows, so there is no complete string and the count
    // of one is not met.
    EXPECT_FALSE(RedShiftProtocol::SplitTriggerArguments(u"6162", 1, arguments));
    EXPECT_TRUE(arguments.empty());
    // 41 42 00 gives "AB" and 43 00 gives "C". The same vector is used again after the failed
    // calls.
    ASSERT_TRUE(RedShiftProtocol::SplitTriggerArguments(u"4142004300", 2, arguments));
    EXPECT_EQ(arguments, (std::vector<TString>{u"AB", u"C"}));
}

TEST(RedShiftConnection, KeychainNeverHoldsTheNodeLayout)
{
    AttributeMap attributes = RedShiftBuilderAttributes();
    attributes[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueYesAttr);
    const AttributeMap extracted = RedShiftConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(extracted.count(RedShiftConstants::attrSingleNode), 0u);
    // The layout is removed from the caller's map as well as being left out of the result.
    EXPECT_EQ(attributes.count(RedShiftConstants::attrSingleNode), 0u);
    // A fresh map without the layout, because the call takes its argument by reference. Apart from
    // dropping that one key, the Redshift extraction must agree with the generic one.
    AttributeMap without = RedShiftBuilderAttributes();
    EXPECT_EQ(extracted, ProviderCallbacks::ExtractUnknownKeychainAttributes(without));
}

TEST(RedShiftConnection, AnOldPostgreSQLDriverIsRefusedWithBothVersions)
{
    const TString unicode(PostgreSQLConstants::sDriverNameUnicode);
    EXPECT_NO_THROW(RedShiftConnection::VerifyDriverSupported(unicode, VersionNumber(16, 0, 0)));
    // The minimum applies to the PostgreSQL drivers alone: an Amazon driver passes even at 0.1.0.
    EXPECT_NO_THROW(
        RedShiftConnection::VerifyDriverSupported(TString(RedShiftConstants::sAmazonDriver64), VersionNumber(0, 1, 0)));
    try {
        RedShiftConnection::VerifyDriverSupported(unicode, VersionNumber(8, 4, 2));
        // Reached when nothing is thrown. Without it the checks in the catch block would be
        // skipped and the test would pass.
        ADD_FAILURE() << "an old driver passed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
        const TString message = failure.GetMessage();
        // The message must name the required version as well as the one found, so that the user
        // can see how far apart they are.
        EXPECT_TRUE(message.contains(RedShiftConstants::sMinimumPostgreSQLDriverVersion.GetNumbersAsString(u'.')))
            << message.toUtf8();
        EXPECT_TRUE(message.contains(u"8.4.2")) << message.toUtf8();
        EXPECT_TRUE(message.contains(LookupTStr(735624517))) << message.toUtf8();
    }
    // A driver of neither family is refused by name, however high its version.
    EXPECT_THROW(RedShiftConnection::VerifyDriverSupported(u"Other", VersionNumber(99, 0, 0)), DataSourceException);
}

// The cluster of the scripted driver manager over psqlodbc's Unicode name, the process's choice.
class RedShiftProtocolScripted : public RedShiftTest::RedShiftScriptedTest
{
protected:
    RedShiftProtocolScripted() : RedShiftScriptedTest(TString(PostgreSQLConstants::sDriverNameUnicode)) { }
    void SetUp() override
    {
        // Runs before the base set-up because the scripted expectations are written for psqlodbc.
        // A fatal failure here returns early, and GoogleTest then skips the test body.
        ASSERT_TRUE(RedShiftDriverResolver::GetDriverInformation(RedShiftUnicodeLocator()).isPostgreSQLDriver);
        RedShiftScriptedTest::SetUp();
    }

    // A protocol without the node probe.
    RefCntPtr<RedShiftProtocol> Plain() { return new RedShiftProtocol(RedShiftTest::RedShiftScriptedAttributes()); }

    // Counts statements whose entire text matches. The tests use m_api.Executed where a fragment
    // such as TEMP TABLE is enough to recognise the statement.
    int Statements(const TString &text) const
    {
        return static_cast<int>(std::count(m_api.executed.begin(), m_api.executed.end(), text));
    }
};

// One probe outcome. A null failure means the slice query is answered with the count; otherwise
// the query fails with that message and the count plays no part.
struct RedShiftNodeCase
{
    const char *name;
    // The slices counted, or the driver's message when the probe fails.
    SQLBIGINT slices;
    const char16_t *failure;
    bool single;
    const char *line;
};

// Two slices mean a single node and four mean several. An error that names the single-node limit
// is itself an answer. An error that is not recognised also ends as single node, but with a
// warning in the log, so the smaller fetch size is the fallback.
TEST_F(RedShiftProtocolScripted, TheNodeProbeReadsTheSliceCountAndTheTwoSingleNodeErrors)
{
    const RedShiftNodeCase cases[] = {
        {"TwoSlices", 2, nullptr, true, "IsSingleNode: Detected single-node instance."},
        {"FourSlices", 4, nullptr, false, "IsSingleNode: Detected multi-node instance."},
        {"FetchSizeLimit", 0, u"ERROR: Fetch size 10000 exceeds the limit of 1000 for a single-node configuration.",
            true, "IsSingleNode: Detected single-node instance."},
        {"FetchAll", 0, u"ERROR: Fetch ALL is not supported on single-node clusters", true,
            "IsSingleNode: Detected single-node instance."},
        {"Unrecognised", 0, u"ERROR: relation \"stv_slices\" does not exist", true,
            "Warning Error message not recognized"},
    };
    const RefCntPtr<RedShiftProtocol> protocol = Plain();
    for (const RedShiftNodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One protocol and one script serve all the cases, so a failure left by an earlier case
        // must not reach a later one that expects an answer.
        m_api.failures.clear();
        m_api.answers = {{RedShiftTest::kSlicesQuery, RedShiftTest::Slices(c.slices)}};
        if (c.failure)
            m_api.failures = {{RedShiftTest::kSlicesQuery, OdbcDiagRecord{u"42P01", 7, c.failure}}};
        // The log and the statement list grow through the whole loop. Taking both counts first
        // lets each case check for exactly one new line and one new query.
        const int before = m_log.LinesWith(c.line);
        const int probes = m_api.Executed(RedShiftTest::kSlicesQuery);
        EXPECT_EQ(RedShiftProtocol::IsSingleNode(protocol, RedShiftTest::RedShiftScriptedAttributes()), c.single);
        EXPECT_EQ(m_api.Executed(RedShiftTest::kSlicesQuery), probes + 1);
        EXPECT_EQ(m_log.LinesWith(c.line), before + 1) << m_log.Text();
    }
}

TEST_F(RedShiftProtocolScripted, ARecordedLayoutThatMatchesKeepsTheFirstLinkElseOneReconnect)
{
    AttributeMap single = RedShiftTest::RedShiftScriptedAttributes();
    single[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueYesAttr);
    const RefCntPtr<RedShiftProtocol> kept = NewProtocol(single);
    ASSERT_TRUE(kept);
    // The layout on record was yes and the probe agreed, so the link opened with the small fetch
    // size is kept and there is just one connect.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(LookupString(kept->GetConnectionInfo(false), RedShiftConstants::attrSingleNode), u"yes");

    AttributeMap multi = RedShiftTest::RedShiftScriptedAttributes();
    multi[RedShiftConstants::attrSingleNode] = TString(DataConnectionAttrs::valueNoAttr);
    const RefCntPtr<RedShiftProtocol> tuned = NewProtocol(multi);
    ASSERT_TRUE(tuned);
    // One connect from the first protocol and two from this one: it opens with 10000 as recorded,
    // the probe finds a single node, and it connects again with 1000.
    ASSERT_EQ(m_api.connectStrings.size(), 3u);
    EXPECT_TRUE(m_api.connectStrings[1].contains(u"Fetch=10000")) << m_api.connectStrings[1].toUtf8();
    // The semicolon matters: a bare Fetch=1000 would also be found inside Fetch=10000.
    EXPECT_TRUE(m_api.connectStrings[2].contains(u"Fetch=1000;")) << m_api.connectStrings[2].toUtf8();
    // The record is corrected from no to yes, so whoever reuses these attributes starts with the
    // right fetch size.
    EXPECT_EQ(LookupString(tuned->GetConnectionInfo(false), RedShiftConstants::attrSingleNode), u"yes");
}

// The trigger rows as the cluster sends them: arguments, their count, referenced table and schema.
RedShiftTest::Result RedShiftTriggerRows(std::vector<std::vector<RedShiftTest::Cell>> rows)
{
    using namespace RedShiftTest;
    // Cells are matched to columns by position, so each row has to list its values in this order.
    return {{TextColumn(u"tgargs"), IntColumn(u"tgnargs"), TextColumn(u"relname"), TextColumn(u"nspname")},
        std::move(rows)};
}

RedShiftTest::Cell RedShiftHexCell(const std::vector<std::string> &arguments)
{
    return std::u16string(RedShiftTriggerHex(arguments));
}

TEST_F(RedShiftProtocolScripted, ForeignKeysComeFromTriggerRowsAndBadRowsAreSkipped)
{
    using RedShiftTest::T;
    // One good row and three that must be skipped: an odd number of digits, a character that is
    // not hex, and two strings where the count says six. The good row holds two column pairs,
    // hence two records in all.
    m_api.answers.insert(m_api.answers.begin(),
        {RedShiftTest::kTriggerQuery,
            RedShiftTriggerRows({{RedShiftHexCell({"fk_order", "orders", "customers", "UNSPECIFIED", "cust_id", "id",
                                      "cust_region", "region"}),
                                     SQLBIGINT(8), T(u"customers"), T(u"crm")},
                {T(u"666b5"), SQLBIGINT(1), T(u"odd"), T(u"crm")}, {T(u"zz00"), SQLBIGINT(1), T(u"bad"), T(u"crm")},
                {RedShiftHexCell({"fk_short", "orders"}), SQLBIGINT(6), T(u"short"), T(u"crm")}})});
    const RefCntPtr<RedShiftProtocol> protocol = Plain();
    AttributeMap table = RedShiftTest::RedShiftScriptedAttributes();
    table[DataConnectionAttrs::attrSchema] = TString(u"sales");
    table[DataConnectionAttrs::attrTablename] = TString(u"ord'ers");
    std::vector<MetadataRecord> records;
    protocol->ReadForeignKeys(table, records);
    ASSERT_EQ(records.size(), 2u) << m_log.Text();
    EXPECT_EQ(records[0].GetRemoteName(), u"fk_order");
    // The referencing table is the one asked for, ord'ers, and not the "orders" inside the trigger
    // arguments.
    EXPECT_EQ(records[0].GetLocalName(), QualifiedName({u"sales", u"ord'ers", u"cust_id"}));
    EXPECT_EQ(records[1].GetParentName(), QualifiedName({u"crm", u"customers", u"region"}));
    // Skipped rows do not count as a failed query, so the ODBC call is not used as a substitute.
    EXPECT_EQ(m_api.foreignKeyCalls, 0);
    const TString query = m_api.LastWith(RedShiftTest::kTriggerQuery);
    // The apostrophe is doubled inside the SQL literal, while the record above keeps the name as
    // it was given.
    EXPECT_TRUE(query.contains(u"(pc.relname= 'ord''ers')")) << query.toUtf8();
    EXPECT_TRUE(query.contains(u"(pn1.nspname = 'sales')")) << query.toUtf8();
}

TEST_F(RedShiftProtocolScripted, AFailedTriggerQueryFallsBackToTheODBCCall)
{
    // Here the query itself fails, unlike the bad rows of the previous test, and that is what
    // brings in the ODBC call.
    m_api.failures = {{RedShiftTest::kTriggerQuery, OdbcDiagRecord{u"42501", 7, u"ERROR: permission denied"}}};
    const RefCntPtr<RedShiftProtocol> protocol = Plain();
    std::vector<MetadataRecord> records;
    protocol->ReadForeignKeys(RedShiftTest::OrdersTable(), records);
    EXPECT_EQ(m_api.Executed(RedShiftTest::kTriggerQuery), 1);
    EXPECT_EQ(m_api.foreignKeyCalls, 1);
    ASSERT_EQ(records.size(), 1u);
    // This name belongs to the scripted ODBC answer, which proves where the record came from.
    EXPECT_EQ(records[0].GetRemoteName(), u"fk_odbc");
    EXPECT_EQ(m_log.LinesWith("System catalog query failed. Trying again using ODBC API call."), 1) << m_log.Text();
}

// Builds a one-column result and keeps the names in the order given.
RedShiftTest::Result RedShiftSchemaRows(std::initializer_list<const char16_t *> names)
{
    RedShiftTest::Result result{{RedShiftTest::TextColumn(u"nspname")}, {}};
    for (const char16_t *name : names)
        result.rows.push_back({RedShiftTest::T(name)});
    return result;
}

TEST_F(RedShiftProtocolScripted, SchemasFromPgNamespaceLeaveOutTemporaryOnesAsWrittenAndFailuresReachTheCaller)
{
    m_api.answers.push_back({u"FROM pg_namespace",
        RedShiftSchemaRows({u"pg_catalog", u"pg_internal", u"pg_temp", u"pg_temp_3", u"PG_TEMP_3", u"pg_temporary",
            u"pg_toast", u"public"})});
    const RefCntPtr<RedShiftProtocol> protocol = Plain();
    std::vector<TString> names;
    protocol->EnumerateSchemas(RedShiftTest::RedShiftScriptedAttributes(), names);
    // Four of the eight scripted names remain, in the order the server sent them.
    EXPECT_EQ(names, (std::vector<TString>{u"pg_catalog", u"PG_TEMP_3", u"pg_temporary", u"public"}));
    // The statement has no condition on the name, so the hidden schemas are filtered out after the
    // rows arrive.
    EXPECT_EQ(m_api.Executed(u"SELECT DISTINCT nspname FROM pg_namespace ORDER BY 1;"), 1);

    m_api.failures = {{u"FROM pg_namespace", OdbcDiagRecord{u"08S01", 7, u"server closed the connection"}}};
    // Emptied first, so that the check after the throw shows the failed call added nothing.
    names.clear();
    EXPECT_THROW(protocol->EnumerateSchemas(RedShiftTest::RedShiftScriptedAttributes(), names), DataSourceException);
    EXPECT_TRUE(names.empty());
}

TEST_F(RedShiftProtocolScripted, AFilterOrSchemaHoldingAQuoteStaysOneLiteral)
{
    m_api.answers.push_back({u"FROM pg_namespace", RedShiftSchemaRows({u"o'brien", u"public"})});
    m_api.answers.push_back({u"from pg_table_def",
        {{RedShiftTest::TextColumn(u"schemaname"), RedShiftTest::TextColumn(u"tablename")},
            {{RedShiftTest::T(u"o'brien"), RedShiftTest::T(u"t'x")}}}});
    const RefCntPtr<RedShiftProtocol> protocol = Plain();
    AttributeMap filter = RedShiftTest::RedShiftScriptedAttributes();
    filter[DataConnectionAttrs::attrSchema] = TString(u"o'brien");
    // The text would close its literal and add a condition if it were pasted in unescaped. Its
    // five quotes must all come out doubled within one pair of enclosing quotes.
    filter[DataConnectionAttrs::attrTablename] = TString(u"t'x' or '1'='1");
    const RefCntPtr<TupleSource> tables = protocol->EnumerateTables(filter);
    ASSERT_TRUE(tables);
    // The search path is sent once and names public as well as the schema asked for, with the
    // quote in o'brien doubled.
    EXPECT_EQ(Statements(u"set search_path to 'public','o''brien';"), 1) << testing::PrintToString(m_api.executed);
    const TString query = m_api.LastWith(u"from pg_table_def");
    EXPECT_TRUE(query.endsWith(u"'select') and td.schemaname = 'o''brien' and td.tablename = 't''x'' or ''1''=''1'"))
        << query.toUtf8();
    ASSERT_TRUE(tables->HasMoreTuples());
    // The value read back has a single quote: doubling belongs to the SQL text and does not leak
    // into the results.
    EXPECT_EQ(tables->NextTuple()->GetDataValue(2).GetString(), u"t'x");
    EXPECT_EQ(m_log.LinesWith("EnumerateTables: Warning"), 0) << m_log.Text();
}

TEST(RedShiftProtocol, TheBuilderKeepsTheImpersonationAttributes)
{
    // Each key gets its own fresh map, so one cannot survive thanks to the other. Both must
    // outlast the pruning that removes "unrelated".
    for (const char16_t *key : {DataConnectionAttrs::attrImpersonateUser, DataConnectionAttrs::attrServerUserId}) {
        AttributeMap attributes = RedShiftBuilderAttributes();
        attributes[key] = TString(u"viewer");
        const std::vector<TString> parts = RedShiftBuilt(attributes);
        EXPECT_EQ(LookupString(attributes, key), u"viewer") << TString(key).toUtf8();
        EXPECT_EQ(attributes.count(u"unrelated"), 0u);
        // Kept for the session, never sent to the driver.
        EXPECT_TRUE(std::none_of(parts.begin(), parts.end(), [](const TString &p) { return p.contains(u"viewer"); }));
    }
}

// Adds a full connection on top of the scripted protocol, so its tests also cover the
// temporary-table probe and the handing back of protocols.
class RedShiftConnectionScripted : public RedShiftProtocolScripted
{
protected:
    // Returns the connection without checking the outcome, so a test that depends on a live link
    // asserts that itself.
    RefCntPtr<RedShiftConnection> Connected()
    {
        RefCntPtr<RedShiftConnection> connection(new RedShiftConnection(RedShiftTest::RedShiftScriptedAttributes()));
        connection->Connect(false);
        return connection;
    }
};

TEST_F(RedShiftConnectionScripted, ARefusedCreateTurnsTemporaryTablesOffAndRollsBackOnce)
{
    m_api.failures = {{u"TEMP TABLE", OdbcDiagRecord{u"42501", 7, u"ERROR: permission denied for schema"}}};
    const RefCntPtr<RedShiftConnection> connection = Connected();
    ASSERT_TRUE(connection->IsConnected()) << m_log.Text();
    // The refused probe costs the connection this capability but not the link, which was asserted
    // just above.
    EXPECT_FALSE(connection->HasCapability(14));
    EXPECT_EQ(m_api.Executed(u"TEMP TABLE"), 1);
    // The failed statement is followed by a single rollback, and the create is not tried again.
    EXPECT_EQ(Statements(u"ROLLBACK;"), 1) << testing::PrintToString(m_api.executed);
    auto *protocol = dynamic_cast<ProtocolBase *>(connection->GetProtocol().Get().get());
    ASSERT_NE(protocol, nullptr);
    // The fallback of true makes a missing value fail, so the protocol must have stored an
    // explicit false. For the next capability the fallback is false, and there a missing value is
    // accepted.
    EXPECT_FALSE(protocol->GetCapability(14).value_or(true));
    EXPECT_FALSE(protocol->GetCapability(205).value_or(false));
}

TEST_F(RedShiftConnectionScripted, AReusedProtocolSendsNoProbe)
{
    const RefCntPtr<RedShiftConnection> first = Connected();
    ASSERT_TRUE(first->HasCapability(14)) << m_log.Text();
    EXPECT_EQ(m_api.Executed(RedShiftTest::kSlicesQuery), 1);
    EXPECT_EQ(m_api.Executed(u"TEMP TABLE"), 1);
    // Snapshots taken after the first connection has sent both probes; the second must leave them
    // unchanged.
    const std::size_t connects = m_api.connectStrings.size();
    const std::vector<TString> sent = m_api.executed;
    // Handed back to the session's pool, where the second borrows it.
    first->Disconnect();

    const RefCntPtr<RedShiftConnection> second = Connected();
    EXPECT_TRUE(second->HasCapability(14));
    EXPECT_EQ(m_api.connectStrings.size(), connects);
    // Compares the whole statement list, so the second connection may send nothing at all, not
    // merely no probe. It knows capability 14 from the protocol it took over.
    EXPECT_EQ(m_api.executed, sent);
}

TEST_F(RedShiftConnectionScripted, TablesAreNeverIndexed)
{
    const RefCntPtr<RedShiftConnection> connection = Connected();
    const std::vector<TString> sent = m_api.executed;
    const MetadataRecord column(MetadataRecordClass::Column, TString(u"id"), 3, DT_INTEGER);
    EXPECT_TRUE(connection->IndexTable(QualifiedName({u"public", u"t"}), {column}, {FieldName(QualifiedName({u"id"}))})
                    .empty());
    // The empty result alone could hide a statement that was sent and ignored, so the list of
    // statements is compared as well.
    EXPECT_EQ(m_api.executed, sent);
}

} // namespace
