// The EXASolution connector without its server: the connection string, the dialect by version,
// the test data set's relation and metadata rules, and the connect on the scripted driver manager
// (the connect line, the probes, the failure line of the self-built protocol).
#include "connectors/exasolution/EXASolutionConnection.h"
#include "connectors/exasolution/EXASolutionDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace exasolution_unit {

using namespace FrameTest;

constexpr int kCreateTempTables = 14;

// Baseline attributes that the tests copy and override key by key. The unknown key has no place in
// the connect string, so it shows whether the builder and the normaliser leave out what they don't
// recognise.
AttributeMap ExaAttributes()
{
    return {{DataConnectionAttrs::attrClass, EXASolutionConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrPort, u"8563"},
        {DataConnectionAttrs::attrSchema, u"SALES"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)}, {u"unknown-key", u"x"}};
}

// Each case applies its overrides to the baseline and compares the whole string, so the order of
// the keys counts too. An empty schema drops EXASCHEMA altogether, while an empty server, port,
// user or password still writes its key with nothing after the equals sign.
TEST(EXASolutionConnectorBuilder, TheFixedDriverAndTheServerKeysInOrder)
{
    const std::string driver = "DRIVER={EXASolution Driver};";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    // Two cases show the merging and quoting rules. The extras "exaport=9000;ENCRYPTION=Y" match
    // EXAPORT without regard to case, so 9000 replaces 8563 in its old place and only ENCRYPTION
    // is appended after PWD. The password a;b}c is wrapped in braces with its closing brace
    // doubled, giving {a;b}}c}, because a bare semicolon would end the value.
    ExpectBuilderCases(&EXASolutionProtocol::EXASolutionDSBuilder, ExaAttributes(),
        {
            {"all set", {}, driver + "EXAHOST=scripted.test;EXASCHEMA=SALES;EXAPORT=8563;UID=ann;" + password,
                {u"unknown-key"}, {DataConnectionAttrs::attrSchema}},
            {"empty schema, no EXASCHEMA", {{DataConnectionAttrs::attrSchema, u""}},
                driver + "EXAHOST=scripted.test;EXAPORT=8563;UID=ann;" + password, {},
                {DataConnectionAttrs::attrSchema}},
            {"empty port, EXAPORT empty", {{DataConnectionAttrs::attrPort, u""}},
                driver + "EXAHOST=scripted.test;EXASCHEMA=SALES;EXAPORT=;UID=ann;" + password, {},
                {DataConnectionAttrs::attrPort}},
            {"nothing but the class",
                {{DataConnectionAttrs::attrServer, u""}, {DataConnectionAttrs::attrSchema, u""},
                    {DataConnectionAttrs::attrPort, u""}, {DataConnectionAttrs::attrUsername, u""},
                    {DataConnectionAttrs::attrPassword, u""}},
                driver + "EXAHOST=;EXAPORT=;UID=;PWD=", {},
                {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPassword,
                    ODBCConstants::attrODBCConnectStringExtras}},
            {"extras last, a setting they name replaced",
                {{ODBCConstants::attrODBCConnectStringExtras, u"exaport=9000;ENCRYPTION=Y"}},
                driver + "EXAHOST=scripted.test;EXASCHEMA=SALES;EXAPORT=9000;UID=ann;" + password + ";ENCRYPTION=Y"},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"a;b}c"}},
                driver + "EXAHOST=scripted.test;EXASCHEMA=SALES;EXAPORT=8563;UID=ann;PWD={a;b}}c}"},
        });

    AttributeMap withNul = ExaAttributes();
    // The NUL is joined on as a single character, since a plain literal converted to a string
    // would end at it.
    withNul[DataConnectionAttrs::attrPassword] = TString(u"a") + u'\0' + u"b";
    // Declared outside the try block so that its content can still be checked after the throw.
    std::vector<TString> parts;
    try {
        EXASolutionProtocol::EXASolutionDSBuilder(withNul, parts);
        // Reached only when the builder accepts the NUL. It records the failure without leaving
        // the test, so the check on the parts still runs.
        ADD_FAILURE() << "a NUL was written";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    // The refusal must leave no half-built list behind for the caller.
    EXPECT_TRUE(parts.empty());
}

// The boundary is inclusive: sVersion5 itself gets the new dialect, while 4.99.99, just below it,
// and a default-built version get the first one. The dialects are singletons, so comparing
// pointers is enough.
TEST(EXASolutionConnectorDialect, Version5ExactlyIsTheFirstOfTheNewDialect)
{
    const std::vector<std::pair<VersionNumber, const BaseDialect *>> cases{
        {VersionNumber(6, 2, 1), EXASolution5Dialect::Singleton()},
        {EXASolutionConstants::sVersion5, EXASolution5Dialect::Singleton()},
        {VersionNumber(4, 99, 99), EXASolutionDialect::Singleton()},
        {VersionNumber(), EXASolutionDialect::Singleton()},
    };
    for (const auto &[version, dialect] : cases) {
        SCOPED_TRACE(version.GetAsString().toUtf8());
        EXPECT_EQ(EXASolutionConnection::GetDialectForVersion(version), dialect);
    }
}

// The relation is a factory rather than a value, so the loop builds a fresh one for each case.
struct TestSetCase
{
    const char *name;
    std::function<RefCntPtr<SQLRelation>()> relation;
    bool rewritten;
};

// The rewriter pool is reached through static calls and outlives a test. TearDown therefore
// registers null again, or a later test would find this fixture's rewriter under the EXASolution
// class.
class EXASolutionConnectorTestSet : public ::testing::Test
{
protected:
    void SetUp() override { SQLMetadataRewriterPool::Register(EXASolutionConstants::valueClassAttr, m_rewriter); }
    void TearDown() override { SQLMetadataRewriterPool::Register(EXASolutionConstants::valueClassAttr, nullptr); }

    PlatformLog m_log;
    // The fixture keeps its own reference so that the tests can reset and read the counters of the
    // rewriter they registered.
    RefCntPtr<RecordingRewriter> m_rewriter{new RecordingRewriter};
};

// A relation goes to the rewriter only if its name has one part and begins with DBO_ in capitals.
// An empty schema counts as no part, so {"", "DBO_SALES"} is rewritten, while
// "MYSCHEMA.DBO_SALES", "dbo_sales" and "X_DBO_Y" are left alone.
TEST_F(EXASolutionConnectorTestSet, OnlyOnePartNamesBeginningWithDBOAsWrittenAreRewritten)
{
    const std::vector<TestSetCase> cases{
        {"DBO_SALES", [] { return TableRelation({u"DBO_SALES"}); }, true},
        {"dbo_sales", [] { return TableRelation({u"dbo_sales"}); }, false},
        {"MYSCHEMA.DBO_SALES",
            [] {
                return TableRelation({u"MYSCHEMA", u"DBO_SALES"});
            },
            false},
        {"empty schema",
            [] {
                return TableRelation({u"", u"DBO_SALES"});
            },
            true},
        {"X_DBO_Y", [] { return TableRelation({u"X_DBO_Y"}); }, false},
        {"custom SQL", [] { return CustomSqlRelation(); }, false},
    };
    for (const TestSetCase &testSetCase : cases) {
        SCOPED_TRACE(testSetCase.name);
        // A new connection for each case keeps the relation set by the previous one from playing a
        // part.
        EXASolutionConnection connection(ExaAttributes());
        // The rewriter is shared by all the cases, so its counters start from zero before each
        // call that is measured.
        m_rewriter->relations = 0;
        connection.SetRelation(testSetCase.relation());
        EXPECT_EQ(m_rewriter->relations, testSetCase.rewritten ? 1 : 0);
        m_rewriter->nameSets = 0;
        connection.SetRelationNames({{QualifiedName({u"a"}), QualifiedName({u"b"})}});
        // The relation now set: a rewritten one is the rewriter's own table, of no test set.
        EXPECT_EQ(m_rewriter->nameSets, 0);
    }
    // Without a rewriter nothing is logged.
    SQLMetadataRewriterPool::Register(EXASolutionConstants::valueClassAttr, nullptr);
    EXASolutionConnection connection(ExaAttributes());
    // DBO_SALES is the name that would be rewritten if a rewriter were registered, so this is
    // where a complaint about a missing one would show up.
    connection.SetRelation(TableRelation({u"DBO_SALES"}));
    connection.SetRelationNames({});
    EXPECT_EQ(m_log.LinesWith("SQLMetadataRewriter not found"), 0) << m_log.Text();
}

TEST(EXASolutionConnectorCustomizations, TheListsOfTheConnectionAndTheProtocol)
{
    EXASolutionConnection connection(ExaAttributes());
    connection.SetAllowableCustomizations();
    const std::set<int> &customizable = connection.GetCustomizableCapabilities();
    for (int capability : {14, 149, 221, 69, 146, 147})
        EXPECT_EQ(customizable.count(capability), 1u) << capability;
    EXPECT_EQ(customizable.count(17), 0u);
    // The set starts with a foreign entry. Equality with the protocol's list afterwards proves
    // that the call replaces the content instead of adding to it.
    std::set<TString> names{u"left over"};
    connection.GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, EXASolutionProtocol::ListAllowableCustomizations());
    // The connector's list must extend the generic ODBC one: a generic name that got lost would no
    // longer be customisable here.
    for (const TString &generic : SQLODBCProtocol::ListAllowableCustomizations())
        EXPECT_EQ(names.count(generic), 1u) << generic.toUtf8();
}

class EXASolutionConnectorScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        // The fixed driver is put on the scripted list before the base class's SetUp runs, so it
        // counts as installed from the start.
        m_api.listedDrivers = {EXASolutionConstants::valueDriver};
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(EXASolutionConnectorScripted, ConnectsWithTheVersionsDialectAndProbes)
{
    m_api.dbmsVersion = u"5.0.0";
    EXASolutionConnection connection(ExaAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_log.LinesWith("Connected to EXASolution version \"5.0.0\", recognized as \"5.0.0\""), 1)
        << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), EXASolution5Dialect::Singleton());
    EXPECT_EQ(connection.GetStaleConnectionProbe(), TString(u"SELECT 1"));
    EXPECT_EQ(m_api.Executed(u"CHECKTEMP"), 1);
    // One table for each probe.
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 2);
    EXPECT_TRUE(connection.HasCapability(kCreateTempTables));
    // An assertion that ends the test, because front() on an empty list is undefined. The size of
    // one also shows that a single link was opened.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={EXASolution Driver};EXAHOST=scripted.test;"))
        << m_api.connectStrings.front().toUtf8();
    // The binary collation, without asking the server.
    const std::size_t statements = m_api.executed.size();
    // The number of executed statements is taken before this call and compared after it; an equal
    // count means that the collation was settled without a query.
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), GetBinaryCollation());
    EXPECT_EQ(m_api.executed.size(), statements);

    // A reconnect hands the probe over again.
    connection.Connect(true);
    // The log is cumulative, so two lines are the first connect plus the reconnect.
    EXPECT_EQ(m_log.LinesWith("Connected to EXASolution version"), 2) << m_log.Text();
}

// 4.2.9 lies below version 5 and gets the first dialect. An empty version string is recognized as
// 0.0.0, which is also below 5, so it ends in the same place instead of failing the connect.
TEST_F(EXASolutionConnectorScripted, AnOlderOrEmptyVersionGetsTheFirstDialect)
{
    m_api.dbmsVersion = u"4.2.9";
    EXASolutionConnection older(ExaAttributes());
    older.Connect(false);
    EXPECT_EQ(older.GetDialect(), EXASolutionDialect::Singleton());

    m_api.dbmsVersion = u"";
    EXASolutionConnection empty(ExaAttributes());
    empty.Connect(false);
    EXPECT_EQ(empty.GetDialect(), EXASolutionDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Connected to EXASolution version \"\", recognized as \"0.0.0\""), 1) << m_log.Text();
}

TEST_F(EXASolutionConnectorScripted, AFailedLinkIsLoggedByTheProtocolAndIsTheConnectFailure)
{
    // The scripted driver manager refuses the link and offers one diagnostic record. Its text has
    // to reach the caller in the connect failure, and the protocol has to log its own line once.
    m_api.connectResult = SQL_ERROR;
    m_api.connectDiagnostics = {{u"08001", 0, u"[CorTest] the server cannot be reached"}};
    EXASolutionConnection connection(ExaAttributes());
    ExpectConnectFailure(connection, u"the server cannot be reached");
    EXPECT_EQ(m_log.LinesWith("EXASolutionProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

// This rule is wider than the one for relations: the table name need only contain DBO, in
// capitals, at any position. X_DBO_Y is therefore offered here although it is not rewritten as a
// relation, while dbo_sales and SALES are passed over.
TEST_F(EXASolutionConnectorScripted, MetadataIsOfferedToTheRewriterWhenTheTableHoldsDBOAnywhere)
{
    EXASolutionConnection connection(ExaAttributes());
    connection.Connect(false);
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    SQLMetadataRewriterPool::Register(EXASolutionConstants::valueClassAttr, rewriter);
    for (const char16_t *table : {u"X_DBO_Y", u"DBO_SALES", u"dbo_sales", u"SALES"}) {
        std::vector<MetadataRecord> records;
        connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, table}}, records);
    }
    // Taken out before the last read, which asks for a name that would be offered and must log
    // nothing when no rewriter is there.
    SQLMetadataRewriterPool::Register(EXASolutionConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->tables, (std::vector<TString>{u"X_DBO_Y", u"DBO_SALES"}));
    std::vector<MetadataRecord> records;
    connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"DBO_SALES"}}, records);
    EXPECT_EQ(m_log.LinesWith("SQLMetadataRewriter not found"), 0) << m_log.Text();
}

TEST_F(EXASolutionConnectorScripted, TheBitnessIsTheFixedDriversAndTheNormaliserKeepsItsKeys)
{
    // Empty attributes are enough, because the driver is fixed and not chosen by a setting.
    EXPECT_EQ(EXASolutionProtocol::DetectDriverBitness({}), DriverBitness64);
    AttributeMap attributes = ExaAttributes();
    // The normaliser works in place. It removes the key it does not know and adds the extras key,
    // which the baseline attributes do not contain.
    EXASolutionProtocol::NormalizeConnectionInfo(attributes);
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
    EXPECT_EQ(attributes.count(ODBCConstants::attrODBCConnectStringExtras), 1u);
}

} // namespace exasolution_unit
