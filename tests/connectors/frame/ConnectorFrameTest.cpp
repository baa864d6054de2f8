// The frame without a server: the connection's construction and relation setters, the
// test-data-set filter, the connection-string builder of a connector, the provider callbacks and
// the protocol-group store.
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/frame/SQLRelationTestV1Filter.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace FrameTest;
using TableTest = SQLRelationTestV1Filter::TableTest;
using TestSetRewriting = ConnectorConnection::TestSetRewriting;
using NotFoundLog = TestSetRewriting::NotFoundLog;

// The least these tests need: a class and a server. The connections made from it are not
// connected.
AttributeMap TableAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, kTableClass}, {DataConnectionAttrs::attrServer, u"db.test"}};
}

TEST(ConnectorFrameConnection, ConstructionSetsTheClassAndTheCapabilitiesInOrder)
{
    // The class attribute is the connector's, whatever the attributes said.
    AttributeMap attributes = TableAttributes();
    // A wrong class on purpose: the constructor has to overwrite it with the connector's own, as
    // the check on GetClass shows.
    attributes[DataConnectionAttrs::attrClass] = u"something-else";
    const TableFormConnection connection(attributes);
    EXPECT_EQ(connection.GetClass(), TString(kTableClass));
    EXPECT_TRUE(connection.HasCapability(kPlainCapability));
    // Set on, then off: the later setting wins.
    EXPECT_FALSE(connection.HasCapability(kRepeatedCapability));
    EXPECT_EQ(connection.GetDialect(), FrameTestDialect::Singleton());
    // A federation asks its leaves for the base dialect before they connect.
    EXPECT_EQ(connection.GetBaseDialect(), FrameTestDialect::Singleton());

    // The clone has to bring along the class, the attributes and the capabilities, including the
    // one that was switched off again.
    const RefCntPtr<DataConnection> clone = connection.Clone();
    ASSERT_TRUE(clone);
    // The clone must be of the connector's own type; a plain base connection would lose its
    // overrides.
    EXPECT_NE(dynamic_cast<TableFormConnection *>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetClass(), TString(kTableClass));
    EXPECT_TRUE(clone->HasCapability(kPlainCapability));
    EXPECT_FALSE(clone->HasCapability(kRepeatedCapability));
    EXPECT_EQ(clone->GetConnectionAttribute(DataConnectionAttrs::attrServer), TString(u"db.test"));
}

TEST(ConnectorFrameConnection, TheTestDialectIsMadeOnceForEveryThread)
{
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates under them. No lock is needed.
    std::vector<const FrameTestDialect *> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable changes while the threads run.
    for (std::size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] { seen[index] = FrameTestDialect::Singleton(); });
    // Every thread is joined before the slots are read.
    for (std::thread &thread : threads)
        thread.join();
    for (const FrameTestDialect *dialect : seen)
        EXPECT_EQ(dialect, FrameTestDialect::Singleton());
}

// A rewriter that marks what it rewrote: relations become the table "rewritten", names gain "rw_".
class MarkingRewriter : public SQLMetadataRewriter
{
public:
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &) override
    {
        // The counter tells a relation that was never offered to the rewriter from one it handled,
        // which the result alone would not show.
        ++relations;
        return new SQLTableRelation(TString(), TString(u"rewritten"), QualifiedName({u"cortest_rewritten"}), {}, {});
    }
    // The keys stay and only the targets change. The new name is built from the leaf alone, so {b}
    // becomes {rw_b} and a schema in front of the leaf would be dropped.
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override
    {
        ++nameSets;
        for (const auto &[from, to] : names)
            rewritten[from] = QualifiedName({TString(u"rw_") + to.GetLeafValue()});
    }
    void RewriteMetadata(const TString &, std::vector<MetadataRecord> &) override { }

    int relations = 0;
    int nameSets = 0;
};

// The parts run from the outside in: {"other", "cortest_orders"} is the table cortest_orders in
// the schema other.
RefCntPtr<SQLRelation> Table(std::vector<TString> name)
{
    return new SQLTableRelation(TString(), TString(u"t"), QualifiedName(std::move(name)), {}, {});
}

// The text mentions cortest_a, but the relation is a subquery and not a table, so the filter has
// no table name to test.
RefCntPtr<SQLRelation> CustomSql()
{
    return new SQLSubqueryRelation(TString(), TString(u"SELECT 1 FROM cortest_a"), {}, {});
}

// A child may itself be a join, which is how the nested case below is made.
RefCntPtr<SQLRelation> Join(std::vector<RefCntPtr<SQLRelation>> children)
{
    return new SQLJoinRelation(TString(u"inner"), std::move(children), {});
}

// One row of the SetRelation table: how the connection is prepared, which relation it is given and
// what must come of it. The relation is a function, so it is built when the test runs.
struct RelationCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    // Without a value the connection has no test data set.
    std::optional<TestSetRewriting> rewriting;
    bool registerRewriter;
    std::function<RefCntPtr<SQLRelation>()> relation;
    // Also the number of calls the rewriter must see: one when true, none when false.
    bool rewritten;
    // The line logged, when one is.
    const char *logged;
};

// GoogleTest finds this function by its argument and prints the row's name instead of the bytes of
// the struct.
void PrintTo(const RelationCase &relationCase, std::ostream *out)
{
    *out << relationCase.name;
}

// The class name given here opens the logged line, as in "TableFormConnection::SetRelation:
// SQLMetadataRewriter not found."
TestSetRewriting Rewriting(TableTest test, NotFoundLog log = NotFoundLog::None)
{
    return TestSetRewriting{test, log, u"TableFormConnection"};
}

class ConnectorFrameRelationSetters : public ::testing::TestWithParam<RelationCase>
{
protected:
    void SetUp() override
    {
        // The pool is keyed by class, and m_connection is of the same class, so this is the
        // rewriter it will find.
        if (GetParam().registerRewriter)
            SQLMetadataRewriterPool::Register(kTableClass, m_rewriter);
        // Without a value the connection keeps the state its constructor gave it.
        if (GetParam().rewriting)
            m_connection.UseTestSetRewriting(*GetParam().rewriting);
    }
    // The pool outlives the test. Registering null takes the rewriter out again, so a later case
    // that expects none does not find this one.
    void TearDown() override { SQLMetadataRewriterPool::Register(kTableClass, nullptr); }

    // Declared first, so it is built before the connection and destroyed after it.
    PlatformLog m_log;
    RefCntPtr<MarkingRewriter> m_rewriter{new MarkingRewriter};
    TableFormConnection m_connection{TableAttributes()};
};

TEST_P(ConnectorFrameRelationSetters, SetRelationRewritesOnlyTheTestDataSet)
{
    const RelationCase &relationCase = GetParam();
    const RefCntPtr<SQLRelation> relation = relationCase.relation();
    // Either the rewriter's result or the given relation ends up in the connection; the branches
    // below tell which.
    m_connection.SetRelation(relation);
    if (!relation) {
        EXPECT_FALSE(m_connection.GetRelation());
    } else if (relationCase.rewritten) {
        ASSERT_TRUE(m_connection.GetRelation());
        EXPECT_EQ(m_connection.GetRelation()->GetName(), TString(u"rewritten"));
    } else {
        // The same object and not a copy: a relation outside the test data set passes through
        // untouched.
        EXPECT_EQ(m_connection.GetRelation().get(), relation.get());
    }
    // A relation that does not qualify must not reach the rewriter at all.
    EXPECT_EQ(m_rewriter->relations, relationCase.rewritten ? 1 : 0);
    const std::string logged = relationCase.logged ? relationCase.logged : "";
    // This part is common to both forms of the line, so it catches a line in the wrong form as
    // well. The full text checked below then tells the space from the colon.
    EXPECT_EQ(m_log.LinesWith("SQLMetadataRewriter not found."), logged.empty() ? 0 : 1) << m_log.Text();
    if (!logged.empty()) {
        EXPECT_EQ(m_log.LinesWith(logged), 1) << m_log.Text();
    }
}

// The rows fit a connector without a test schema of its own and with the prefix cortest_. A table
// without a schema then passes InSchema, one in "other" does not, and where the prefix counts,
// "orders" is refused. The rows without a rewriter differ only in the form of the log line, or in
// having none; a relation that does not qualify logs nothing even then, since no rewriter is
// looked for.
INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRelationSetters,
    ::testing::Values(RelationCase{"NullRelation", Rewriting(TableTest::EveryTable), true,
                          [] { return RefCntPtr<SQLRelation>(); }, false, nullptr},
        RelationCase{"CustomSqlAlone", Rewriting(TableTest::EveryTable), true, CustomSql, false, nullptr},
        RelationCase{"CustomSqlInsideAJoin", Rewriting(TableTest::EveryTable), true,
            [] {
                // One child that is not a table is enough to refuse the whole join, even when
                // every table would pass.
                return Join({Table({u"cortest_a"}), CustomSql()});
            },
            false, nullptr},
        RelationCase{"EveryTableTakesAnyTable", Rewriting(TableTest::EveryTable), true,
            [] { return Table({u"orders"}); }, true, nullptr},
        RelationCase{"PrefixedInSchemaReadsThePrefixWithoutCase", Rewriting(TableTest::PrefixedInSchema), true,
            [] { return Table({u"CORTEST_orders"}); }, true, nullptr},
        RelationCase{"PrefixedInSchemaRefusesAnotherTable", Rewriting(TableTest::PrefixedInSchema), true,
            [] { return Table({u"orders"}); }, false, nullptr},
        RelationCase{"PrefixedInSchemaRefusesAnotherSchema", Rewriting(TableTest::PrefixedInSchema), true,
            [] {
                // The prefix fits, so it is the schema that refuses this table.
                return Table({u"other", u"cortest_orders"});
            },
            false, nullptr},
        RelationCase{"PrefixedAsWrittenRefusesAnotherCase", Rewriting(TableTest::PrefixedAsWrittenInSchema), true,
            [] { return Table({u"CORTEST_orders"}); }, false, nullptr},
        RelationCase{"PrefixedAsWrittenTakesThePrefix", Rewriting(TableTest::PrefixedAsWrittenInSchema), true,
            [] { return Table({u"cortest_orders"}); }, true, nullptr},
        RelationCase{"InSchemaTakesTheSchemaOnly", Rewriting(TableTest::InSchema), true,
            [] { return Table({u"orders"}); }, true, nullptr},
        RelationCase{"InSchemaRefusesAnotherSchema", Rewriting(TableTest::InSchema), true,
            [] {
                // The same table without a schema passes in the row above.
                return Table({u"other", u"orders"});
            },
            false, nullptr},
        RelationCase{"JoinOfTestTables", Rewriting(TableTest::PrefixedInSchema), true,
            [] {
                // The test goes down into the inner join, and all three tables pass. The join is
                // then rewritten as one relation: the rewriter is called once, not three times.
                return Join({Table({u"cortest_a"}), Join({Table({u"cortest_b"}), Table({u"cortest_c"})})});
            },
            true, nullptr},
        RelationCase{"JoinWithOneOtherTable", Rewriting(TableTest::PrefixedInSchema), true,
            [] {
                // A join is rewritten as a whole or not at all; cortest_a is not replaced on its
                // own.
                return Join({Table({u"cortest_a"}), Table({u"orders"})});
            },
            false, nullptr},
        RelationCase{"NoRewriterLogsAfterASpace", Rewriting(TableTest::EveryTable, NotFoundLog::AfterSpace), false,
            [] { return Table({u"orders"}); }, false,
            "TableFormConnection::SetRelation SQLMetadataRewriter not found."},
        RelationCase{"NoRewriterLogsAfterAColon", Rewriting(TableTest::EveryTable, NotFoundLog::AfterColon), false,
            [] { return Table({u"orders"}); }, false,
            "TableFormConnection::SetRelation: SQLMetadataRewriter not found."},
        RelationCase{"NoRewriterLogsNothing", Rewriting(TableTest::EveryTable), false,
            [] { return Table({u"orders"}); }, false, nullptr},
        RelationCase{"NoRewriterNoLineForCustomSql", Rewriting(TableTest::EveryTable, NotFoundLog::AfterColon), false,
            CustomSql, false, nullptr},
        RelationCase{"WithoutATestDataSetNothingIsRewritten", std::nullopt, true, [] { return Table({u"cortest_a"}); },
            false, nullptr}),
    [](const ::testing::TestParamInfo<RelationCase> &info) { return info.param.name; });

// One row of the SetRelationNames table. Whether names are rewritten depends on the connection's
// current relation, not on the names themselves.
struct NamesCase
{
    const char *name;
    std::optional<TestSetRewriting> rewriting;
    bool registerRewriter;
    // The current relation; none when null.
    std::function<RefCntPtr<SQLRelation>()> current;
    bool rewritten;
    // Null when no line about a missing rewriter may appear.
    const char *logged;
};

void PrintTo(const NamesCase &namesCase, std::ostream *out)
{
    *out << namesCase.name;
}

// Only carries the parameter. The test prepares everything itself, because the order of the steps
// matters.
class ConnectorFrameRelationNames : public ::testing::TestWithParam<NamesCase>
{ };

TEST_P(ConnectorFrameRelationNames, SetRelationNamesRewritesTheNamesOfTheTestDataSet)
{
    const NamesCase &namesCase = GetParam();
    TableFormConnection connection(TableAttributes());
    // The relation is set before the rewriting is switched on and before a rewriter is registered.
    // It is therefore stored as given, and this call neither counts nor logs.
    if (namesCase.current)
        connection.SetRelation(namesCase.current());
    if (namesCase.rewriting)
        connection.UseTestSetRewriting(*namesCase.rewriting);
    // Made even when it is not registered, so its counter can be checked in every case.
    const RefCntPtr<MarkingRewriter> rewriter(new MarkingRewriter);
    if (namesCase.registerRewriter)
        SQLMetadataRewriterPool::Register(kTableClass, rewriter);
    // Opened after the preparation, just ahead of the call under test.
    PlatformLog log;

    // Neither name carries the prefix: if "b" becomes "rw_b", it is because of the current
    // relation.
    connection.SetRelationNames({{QualifiedName({u"a"}), QualifiedName({u"b"})}});
    // Taken out before the first ASSERT, which could leave the test early and keep the rewriter in
    // the pool for the tests that follow.
    SQLMetadataRewriterPool::Register(kTableClass, nullptr);

    ASSERT_EQ(connection.GetRelationNames().size(), 1u);
    EXPECT_EQ(
        connection.GetRelationNames().begin()->second.GetLeafValue(), TString(namesCase.rewritten ? u"rw_b" : u"b"));
    // One call for the whole set of names, not one for each name.
    EXPECT_EQ(rewriter->nameSets, namesCase.rewritten ? 1 : 0);
    if (namesCase.logged) {
        EXPECT_EQ(log.LinesWith(namesCase.logged), 1) << log.Text();
    } else {
        EXPECT_EQ(log.LinesWith("SQLMetadataRewriter not found."), 0) << log.Text();
    }
}

// Without a current relation nothing is rewritten, even when every table would pass. The row
// OtherTable registers a rewriter and still keeps "b", because "orders" is outside the test data
// set.
INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRelationNames,
    ::testing::Values(NamesCase{"NoCurrentRelation", Rewriting(TableTest::EveryTable), true, nullptr, false, nullptr},
        NamesCase{"TestDataSetRelation", Rewriting(TableTest::PrefixedInSchema), true,
            [] { return Table({u"cortest_a"}); }, true, nullptr},
        NamesCase{"CustomSqlRelation", Rewriting(TableTest::EveryTable), true, CustomSql, false, nullptr},
        NamesCase{"OtherTable", Rewriting(TableTest::PrefixedInSchema), true, [] { return Table({u"orders"}); }, false,
            nullptr},
        NamesCase{"NoRewriterAfterAColon", Rewriting(TableTest::EveryTable, NotFoundLog::AfterColon), false,
            [] { return Table({u"orders"}); }, false,
            "TableFormConnection::SetRelationNames: SQLMetadataRewriter not found."},
        NamesCase{"NoRewriterAfterASpace", Rewriting(TableTest::EveryTable, NotFoundLog::AfterSpace), false,
            [] { return Table({u"orders"}); }, false,
            "TableFormConnection::SetRelationNames SQLMetadataRewriter not found."},
        NamesCase{"WithoutATestDataSet", std::nullopt, true, [] { return Table({u"cortest_a"}); }, false, nullptr}),
    [](const ::testing::TestParamInfo<NamesCase> &info) { return info.param.name; });

// The name under test, split into first and leaf, against the schema and prefix that define a test
// data set.
struct TableTestCase
{
    TableTest test;
    // The schema part of the table's name, empty when the name has none.
    const char16_t *first;
    const char16_t *leaf;
    const char16_t *schema;
    const char16_t *prefix;
    bool passes;
};

TEST(ConnectorFrameTestSetFilter, EachTableTestReadsTheSchemaAndThePrefix)
{
    // Two rows show the order of the rules. With schema "s", the table t.p_thing fails although
    // its prefix fits, because a schema name leaves the prefix unread. Without a schema name,
    // x.p_thing fails as well: a table that has a schema does not match an empty one. Where the
    // prefix decides, P_Thing is lower-cased to p_thing and starts with p_, but read as written it
    // does not.
    const TableTestCase cases[] = {
        {TableTest::EveryTable, u"any", u"thing", u"s", u"p_", true},
        {TableTest::InSchema, u"s", u"thing", u"s", u"p_", true},
        {TableTest::InSchema, u"t", u"p_thing", u"s", u"p_", false},
        {TableTest::InSchema, u"", u"thing", u"", u"p_", true},
        // With a schema name, the schema alone decides.
        {TableTest::PrefixedInSchema, u"s", u"thing", u"s", u"p_", true},
        {TableTest::PrefixedInSchema, u"t", u"p_thing", u"s", u"p_", false},
        // Without one, the leaf's prefix: lower-cased, or as written.
        {TableTest::PrefixedInSchema, u"", u"P_Thing", u"", u"p_", true},
        {TableTest::PrefixedInSchema, u"", u"thing", u"", u"p_", false},
        {TableTest::PrefixedInSchema, u"x", u"p_thing", u"", u"p_", false},
        {TableTest::PrefixedAsWrittenInSchema, u"", u"P_Thing", u"", u"p_", false},
        {TableTest::PrefixedAsWrittenInSchema, u"", u"p_Thing", u"", u"p_", true},
    };
    for (const TableTestCase &testCase : cases) {
        // The rows share one source line, so the trace is what tells which of them failed.
        SCOPED_TRACE(TString(testCase.first).toUtf8() + "." + TString(testCase.leaf).toUtf8() + " schema " +
            TString(testCase.schema).toUtf8() + " test " + std::to_string(static_cast<int>(testCase.test)));
        EXPECT_EQ(SQLRelationTestV1Filter::PassesTableTest(
                      testCase.test, testCase.first, testCase.leaf, testCase.schema, testCase.prefix),
            testCase.passes);
    }
}

// A locator that answers one name, whatever is asked, and records the request.
class FixedLocator : public ::DriverLocator
{
public:
    explicit FixedLocator(TString name) : m_name(std::move(name)) { }
    TString LocateDriver(const TString &requested) const override
    {
        // Kept so the test can check how often the builder asked, and for which driver.
        asked.push_back(requested);
        return m_name;
    }
    // Mutable because LocateDriver is const and still has to record.
    mutable std::vector<TString> asked;

private:
    TString m_name;
};

// One row of the builder table: what the locator answers, which attributes are set and the string
// that must result.
struct BuilderCase
{
    const char *name;
    TString located;
    // Added to a map that holds only the class.
    std::vector<std::pair<const char16_t *, TString>> attributes;
    // Compared as a whole, so the order of the pairs counts too.
    TString expected;
    // A key the log names as replaced by the extras.
    const char *replacedKey;
};

void PrintTo(const BuilderCase &builderCase, std::ostream *out)
{
    *out << builderCase.name;
}

class ConnectorFrameBuilder : public ::testing::TestWithParam<BuilderCase>
{ };

const TString kPsql = u"PostgreSQL Unicode";
// What follows DRIVER when no attribute is set: the keys are written with empty values, not left
// out.
const TString kEmptyPairs = u"SERVER=;PORT=;DATABASE=;UID=;PWD=;BoolsAsChar=0";

TEST_P(ConnectorFrameBuilder, WritesTheConnectorsString)
{
    const BuilderCase &builderCase = GetParam();
    AttributeMap attributes{{DataConnectionAttrs::attrClass, kTableClass}};
    for (const auto &[key, value] : builderCase.attributes)
        attributes[key] = value;
    // The driver comes from the row and not from the machine, so the result does not depend on
    // what is installed.
    const FixedLocator locator(builderCase.located);
    PlatformLog log;
    std::vector<TString> parts;
    TableFormProtocol::TableDSBuilder(attributes, parts, locator);

    // Compared as UTF-8, so a failure prints readable text.
    EXPECT_EQ(Joined(parts).toUtf8(), builderCase.expected.toUtf8());
    ASSERT_EQ(locator.asked.size(), 1u);
    // The request is the expected driver from the attributes, or an empty string without one. The
    // located name goes into the string even when it differs from the request.
    EXPECT_EQ(locator.asked.front(), LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion));
    // The string reads back with one DRIVER key, whatever a value holds.
    int drivers = 0;
    // Parsing the result again shows what a reader of the string sees. A value that could end
    // early and start a DRIVER pair of its own would make the count 2. Keys are compared in upper
    // case because their case does not matter.
    for (const ConnectStringPair &pair : ODBCConnectString::Parse(Joined(parts)))
        drivers += pair.key.toUpper() == u"DRIVER" ? 1 : 0;
    EXPECT_EQ(drivers, 1);
    if (builderCase.replacedKey) {
        // One line, ending with the key: the value the extras gave never reaches the log.
        const std::string text = log.Text();
        // The line break directly after the key is the point of the check: with a value behind the
        // key, the text would not be found.
        const std::string line =
            std::string("ODBCProtocol::ProcessConnectionExtras: the extras replace ") + builderCase.replacedKey + "\n";
        EXPECT_EQ(log.LinesWith("the extras replace"), 1) << text;
        EXPECT_NE(text.find(line), std::string::npos) << text;
    } else {
        EXPECT_EQ(log.LinesWith("the extras replace"), 0) << log.Text();
    }
}

// Braced values double each closing brace: the password {abc} is written as {{abc}}}, and
// x};DRIVER={y as {x}};DRIVER={y}. There the doubled brace is a literal one, so the value runs on
// to the single brace at the end. Extras replace a pair where it stands and keep the connector's
// spelling of the key, so boolsaschar=1 gives BoolsAsChar=1; extras with new keys go to the end. A
// DRIVER taken from the extras is written without its braces, since this name needs none.
INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameBuilder,
    ::testing::Values(BuilderCase{"MissingAttributesWriteEmptyPairs", kPsql, {},
                          u"DRIVER={PostgreSQL Unicode};" + kEmptyPairs, nullptr},
        BuilderCase{"AllServerKeys", kPsql,
            {{DataConnectionAttrs::attrServer, u"db"}, {DataConnectionAttrs::attrPort, u"5432"},
                {DataConnectionAttrs::attrDatabase, u"d"}, {DataConnectionAttrs::attrUsername, u"me"},
                {DataConnectionAttrs::attrPassword, u"pw"}},
            u"DRIVER={PostgreSQL Unicode};SERVER=db;PORT=5432;DATABASE=d;UID=me;PWD=pw;BoolsAsChar=0", nullptr},
        BuilderCase{"TheExpectedDriverIsAskedFor", kPsql,
            {{DataConnectionAttrs::attrExpectedDriverVersion, u"PostgreSQL ANSI"}},
            u"DRIVER={PostgreSQL Unicode};" + kEmptyPairs, nullptr},
        BuilderCase{"EmptyExtrasAddNoPart", kPsql, {{ODBCConstants::attrODBCConnectStringExtras, u""}},
            u"DRIVER={PostgreSQL Unicode};" + kEmptyPairs, nullptr},
        BuilderCase{"ExtrasComeLast", kPsql, {{ODBCConstants::attrODBCConnectStringExtras, u"Timeout=5;Debug=0"}},
            u"DRIVER={PostgreSQL Unicode};" + kEmptyPairs + u";Timeout=5;Debug=0", nullptr},
        BuilderCase{"ExtrasReplaceAConnectorKeyLoggedByKey", kPsql,
            {{ODBCConstants::attrODBCConnectStringExtras, u"boolsaschar=1"}},
            u"DRIVER={PostgreSQL Unicode};SERVER=;PORT=;DATABASE=;UID=;PWD=;BoolsAsChar=1", "BoolsAsChar"},
        BuilderCase{"ExtrasReplaceTheDriverLoggedByKey", kPsql,
            {{ODBCConstants::attrODBCConnectStringExtras, u"DRIVER={PostgreSQL ANSI}"}},
            u"DRIVER=PostgreSQL ANSI;" + kEmptyPairs, "DRIVER"},
        BuilderCase{"BracedPasswordStaysWhatItIs", kPsql, {{DataConnectionAttrs::attrPassword, u"{abc}"}},
            u"DRIVER={PostgreSQL Unicode};SERVER=;PORT=;DATABASE=;UID=;PWD={{abc}}};BoolsAsChar=0", nullptr},
        BuilderCase{"InjectedDriverInAPasswordStaysInTheValue", kPsql,
            {{DataConnectionAttrs::attrPassword, u"x};DRIVER={y"}},
            u"DRIVER={PostgreSQL Unicode};SERVER=;PORT=;DATABASE=;UID=;PWD={x}};DRIVER={y};BoolsAsChar=0", nullptr},
        BuilderCase{"DriverNameWithABraceIsDoubled", u"odd}name", {}, u"DRIVER={odd}}name};" + kEmptyPairs, nullptr},
        BuilderCase{"DriverNameWithASemicolonIsBraced", u"a;b", {}, u"DRIVER={a;b};" + kEmptyPairs, nullptr},
        BuilderCase{"NoDriverLocatedWritesAnEmptyDriver", u"", {}, u"DRIVER=;" + kEmptyPairs, nullptr}),
    [](const ::testing::TestParamInfo<BuilderCase> &info) { return info.param.name; });

TEST(ConnectorFrameBuilderBadInput, MalformedExtrasAndNulsAreRefusedBeforeAnyPart)
{
    // An unclosed brace, a stray closing one, a NUL in the extras, a FILEDSN key and a NUL in the
    // password. The NULs are added as separate strings, because one inside a literal would end the
    // text there.
    const std::vector<std::pair<const char16_t *, TString>> refused{
        {ODBCConstants::attrODBCConnectStringExtras, u"Timeout={5"},
        {ODBCConstants::attrODBCConnectStringExtras, u"Timeout=5}"},
        {ODBCConstants::attrODBCConnectStringExtras, TString(u"Timeout=5") + TString(1, u'\0') + u";Debug=1"},
        {ODBCConstants::attrODBCConnectStringExtras, u"FILEDSN=/tmp/x.dsn"},
        {DataConnectionAttrs::attrPassword, TString(u"pw") + TString(1, u'\0') + u"x"},
    };
    for (const auto &[key, value] : refused) {
        // Gives the length and not the value, which holds a NUL in two of the rows.
        SCOPED_TRACE(TString(key).toUtf8() + " = " + std::to_string(value.size()) + " units");
        AttributeMap attributes{{DataConnectionAttrs::attrClass, kTableClass}, {key, value}};
        // The list already holds a part, so a refusal that cleared the list or left a half-built
        // string in it would show.
        std::vector<TString> parts{TString(u"earlier part")};
        const FixedLocator locator(kPsql);
        try {
            TableFormProtocol::TableDSBuilder(attributes, parts, locator);
            ADD_FAILURE() << "built " << Joined(parts).toUtf8();
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
        // The builder must check all its input before it appends: on failure the caller's list is
        // as it was.
        EXPECT_EQ(parts, std::vector<TString>{TString(u"earlier part")});
    }
}

TEST(ConnectorFrameBuilder, NormalizingLeavesOnlyTheKnownKeys)
{
    // No locator can be passed to the call below, so the listing stands in for the installed
    // drivers until the end of the scope.
    const ScopedDriverListing listing(Listing64({kPsql}));
    AttributeMap attributes{{DataConnectionAttrs::attrClass, kTableClass}, {DataConnectionAttrs::attrServer, u"db"},
        {DataConnectionAttrs::attrPassword, u"pw"}, {u"custom-option", u"1"}, {u"odbc-driver", u"other"},
        {DataConnectionAttrs::attrInitialSQL, u"SET x"}, {DataConnectionAttrs::attrImpersonateUser, u"u"},
        {ODBCConstants::attrODBCConnectStringExtras, u"Timeout=5"}};
    // The builder is a template argument. Running it shows which keys it reads; the map is changed
    // in place, and keys that nobody knows are dropped.
    ProviderCallbacks::NormalizeConnectionInfo<&TableFormProtocol::Build>(attributes);

    // Neither the builder nor the frame knows these two keys, so they go, although one of them
    // looks like a driver choice.
    EXPECT_EQ(attributes.count(u"custom-option"), 0u);
    EXPECT_EQ(attributes.count(u"odbc-driver"), 0u);
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrClass), TString(kTableClass));
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrServer), TString(u"db"));
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrPassword), TString(u"pw"));
    // The initial SQL and the user below do not appear in the table form's connect string, yet
    // they are kept.
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrInitialSQL), TString(u"SET x"));
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrImpersonateUser), TString(u"u"));
    EXPECT_EQ(attributes.at(ODBCConstants::attrODBCConnectStringExtras), TString(u"Timeout=5"));
    // The keys the builder read are there, empty when they were absent.
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrExpectedDriverVersion), TString());
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrDatabase), TString());
    // The checks above name single keys. This loop looks from the other side and fails on a key
    // that was added or left over without being known.
    for (const auto &[key, value] : attributes) {
        const bool known = key == DataConnectionAttrs::attrClass || key == DataConnectionAttrs::attrServer ||
            key == DataConnectionAttrs::attrPort || key == DataConnectionAttrs::attrDatabase ||
            key == DataConnectionAttrs::attrUsername || key == DataConnectionAttrs::attrPassword ||
            key == DataConnectionAttrs::attrExpectedDriverVersion || key == DataConnectionAttrs::attrInitialSQL ||
            key == DataConnectionAttrs::attrImpersonateUser || key == ODBCConstants::attrODBCConnectStringExtras ||
            key == DataConnectionAttrs::attrProtocolCustomizations || key.contains(u"impersonat");
        EXPECT_TRUE(known) << key.toUtf8();
    }
}

TEST(ConnectorFrameProviderCallbacks, TheDriverTableIsEnumeratedAsItStands)
{
    // No driver listing is set up here: the result is the connector's own table, whatever the
    // machine has installed.
    const std::set<DataConnectionDiagnostics::DriverDetails> drivers =
        ProviderCallbacks::EnumerateSupportedDrivers(TableFormProtocol::SupportedDrivers());
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers.begin()->driverName, kPsql);
    EXPECT_EQ(drivers.begin()->minimumVersion, VersionNumber(9, 0, 0));
    EXPECT_EQ(drivers.begin()->kind, 2);
}

TEST(ConnectorFrameProviderCallbacks, TheBitnessComesFromTheMatchWithoutReadingTheAttributes)
{
    OdbcDrivers::ListingForTesting only32 = Listing64({});
    only32.otherBitnessRuns = true;
    // Listing64 fills the 64-bit side, so the list for the 32-bit side is built there and moved
    // across.
    only32.bitness32 = Listing64({kPsql}).bitness64;
    // With no source on the 64-bit side, the driver can be found only among the 32-bit ones.
    only32.bitness64.source = OdbcDrivers::ListingForTesting::Source::None;
    const ScopedDriverListing listing(only32);
    // An attribute naming a driver is not read.
    const AttributeMap attributes{{DataConnectionAttrs::attrExpectedDriverVersion, u"No Such Driver"}};
    // The attribute names a driver that does not exist, so reading it could not lead to this
    // match. The empty map below gives the same answer.
    EXPECT_EQ(ProviderCallbacks::DetectDriverBitness<TableFormProtocol>(attributes), DriverBitness32);
    EXPECT_EQ(ProviderCallbacks::DetectDriverBitness<TableFormProtocol>(AttributeMap()), DriverBitness32);
}

TEST(ConnectorFrameProviderCallbacks, KeychainExtractionTakesTheSecretsAndDropsTheConnectorsOwn)
{
    AttributeMap attributes{{DataConnectionAttrs::attrServer, u"db"}, {DataConnectionAttrs::attrPassword, u"pw"},
        {u"oauth-token", u"t"}, {u"cortest-session-key", u"k"}};
    // The call also changes the map it is given. The second argument lists the keys that belong to
    // the connector itself.
    const AttributeMap extracted =
        ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes, {u"cortest-session-key"});
    // The password and the token move to the result. The connector's own session key is in neither
    // map afterwards: it is dropped, not handed over.
    EXPECT_EQ(extracted, (AttributeMap{{DataConnectionAttrs::attrPassword, u"pw"}, {u"oauth-token", u"t"}}));
    EXPECT_EQ(attributes, (AttributeMap{{DataConnectionAttrs::attrServer, u"db"}}));
}

class ConnectorFrameProtocolGroups : public ::testing::Test
{
protected:
    // The store is shared by the whole process, so it is emptied before and after each test.
    // Answers then neither come in from other tests nor go out to them.
    void SetUp() override { DataConnection::ForgetProtocolGroupsForTesting(); }
    void TearDown() override { DataConnection::ForgetProtocolGroupsForTesting(); }
};

TEST_F(ConnectorFrameProtocolGroups, OneGroupForAttributesThatDifferOnlyInSecretsOrEmptyValues)
{
    const AttributeMap first{{DataConnectionAttrs::attrClass, kTableClass}, {DataConnectionAttrs::attrServer, u"db"},
        {DataConnectionAttrs::attrPassword, u"one"}};
    AttributeMap second = first;
    // A changed password and an added empty database leave the group the same; the changed server
    // below makes another one.
    second[DataConnectionAttrs::attrPassword] = u"two";
    second[DataConnectionAttrs::attrDatabase] = u"";
    AttributeMap other = first;
    other[DataConnectionAttrs::attrServer] = u"elsewhere";

    EXPECT_FALSE(DataConnection::IsProtocolGroupCapabilityDefined(first, u"probe"));
    // Reading a capability that nobody has set gives a null value and does not throw.
    EXPECT_TRUE(DataConnection::GetProtocolGroupCapability(first, u"probe").IsNull());
    // Written through the first map and read back through the second: the group is found by its
    // attributes, not by the map object.
    DataConnection::SetProtocolGroupCapability(first, u"probe", DataValue(true));
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(second, u"probe"));
    EXPECT_TRUE(DataConnection::HasProtocolGroupCapability(second, u"probe"));
    EXPECT_FALSE(DataConnection::IsProtocolGroupCapabilityDefined(other, u"probe"));
    // The last write stands.
    DataConnection::SetProtocolGroupCapability(second, u"probe", DataValue(static_cast<std::int64_t>(0)));
    EXPECT_FALSE(DataConnection::HasProtocolGroupCapability(first, u"probe"));
    // A capability can hold text as well as a yes or no.
    DataConnection::SetProtocolGroupCapability(first, u"collation", DataValue(GetUnknownCollation(), u"C"));
    EXPECT_EQ(DataConnection::GetProtocolGroupCapability(second, u"collation").GetString(), TString(u"C"));
}

TEST_F(ConnectorFrameProtocolGroups, ConcurrentWritersLeaveOneOfTheirValues)
{
    const AttributeMap attributes{
        {DataConnectionAttrs::attrClass, kTableClass}, {DataConnectionAttrs::attrServer, u"db"}};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 8; ++writer) {
        // The attributes are captured by reference, which holds because the threads are joined
        // before the map goes out of scope. The writer's number is copied, since the loop changes
        // it.
        threads.emplace_back([&attributes, writer] {
            for (int round = 0; round < 200; ++round) {
                // All the threads write the same key, so they meet on one entry.
                DataConnection::SetProtocolGroupCapability(
                    attributes, TString(u"key"), DataValue(static_cast<std::int64_t>(writer)));
                // The value is of no interest here; the call makes reads run alongside the writes
                // of the other threads.
                DataConnection::GetProtocolGroupCapability(attributes, TString(u"key"));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Which writer comes last is open, so only the range can be checked: 0 to 7, the numbers that
    // were written.
    const std::int64_t value = DataConnection::GetProtocolGroupCapability(attributes, u"key").GetInt();
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 8);
}

TEST(ConnectorFrameConnection, AnUnsupportedServerNamesTheClassAndItsOldestVersion)
{
    try {
        // The call throws and does not return a failure, hence the ADD_FAILURE behind it.
        DataConnection::ThrowUnsupported(u"CorTest Table", VersionNumber(9, 2, 0));
        ADD_FAILURE() << "no failure";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"CorTest Table"), TString::npos);
        // The version is written with all three parts: 9.2.0 and not 9.2.
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"9.2.0"), TString::npos);
    }
}

TEST(ConnectorFrameConnection, TheBaseSlotsAnswerTheirDefaults)
{
    // Never connected, so the answers below come without a server.
    TableFormConnection connection(TableAttributes());
    EXPECT_EQ(connection.GetMagicNumber(3), 0);
    EXPECT_EQ(connection.GetMinimumSupportedVersion(), VersionNumber());
    EXPECT_TRUE(connection.GetServerVariable(u"lc_collate", DT_STRING).IsNull());
    // The null still carries the type that was asked for.
    EXPECT_EQ(connection.GetServerVariable(u"lc_collate", DT_STRING).GetDataType(), DT_STRING);
    EXPECT_EQ(connection.JoinFlagAlias(u"f"), TString(u"f"));
    EXPECT_EQ(connection.MangleIdentifier(u"Name"), TString(u"Name"));
    std::vector<QualifiedName> procedures;
    connection.EnumerateStoredProcs({}, procedures, true);
    EXPECT_TRUE(procedures.empty());

    // Names of the session's temporary tables never repeat and carry the prefix.
    const QualifiedName first = connection.GenerateTempTableName(u"Probe", false, nullptr);
    const QualifiedName second = connection.GenerateTempTableName(u"Probe", false, u"");
    // The same request twice gives two names; what follows "Probe_" makes them differ.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.GetLeafValue().startsWith(u"Probe_"));
    EXPECT_EQ(first.GetComponents().size(), 1u);
    const QualifiedName inSchema = connection.GenerateTempTableName(u"Probe", false, u"work");
    ASSERT_EQ(inSchema.GetComponents().size(), 2u);
    // The schema comes first in the name and the generated table name last.
    EXPECT_EQ(inSchema.GetRootValue(), TString(u"work"));

    const TString from = u"src";
    const QualifiedName target({u"t"});
    // The clauses passed as null are left out of the statement, and -1 stands for no row limit.
    // The target turns the query into CREATE TEMPORARY TABLE ... AS, in a single statement.
    const std::vector<TString> statements =
        connection.FormatSelectInto(u"a, b", {u"a", u"b"}, &from, nullptr, nullptr, nullptr, nullptr, -1, 1, &target);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements.front(), TString(u"CREATE TEMPORARY TABLE \"t\" AS\nSELECT a, b\nFROM src"));
    try {
        // The same call with a limit of 10: the base throws, so the limit is not silently left out
        // of the statement.
        connection.FormatSelectInto(u"a", {}, &from, nullptr, nullptr, nullptr, nullptr, 10, 1, nullptr);
        ADD_FAILURE() << "a row limit was written";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 5);
    }
}

} // namespace
