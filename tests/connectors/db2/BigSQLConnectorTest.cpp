// The BigSQL connector without a server: its class and dialect, which relations the registered
// test-data-set rewriter rewrites, and how its builder and driver match differ from DB2's.
#include "connectors/db2/BigSQLConnection.h"
#include "connectors/db2/BigSQLDialect.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <functional>

namespace bigsqlconnector {

using namespace FrameTest;

// Relations it rewrote become the table "rewritten"; names gain "rw_".
class CountingRewriter : public SQLMetadataRewriter
{
public:
    // Ignores the relation it is given and returns a fixed table, so that a rewrite shows both in
    // the counter and in the relation's name.
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &) override
    {
        ++relations;
        return new SQLTableRelation(TString(), TString(u"rewritten"), QualifiedName({u"testv1_rewritten"}), {}, {});
    }
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override
    {
        // Changes the target names and leaves the keys alone. Only the last part of a target is
        // used: b becomes rw_b, and a schema in front would be lost.
        for (const auto &[from, to] : names)
            rewritten[from] = QualifiedName({TString(u"rw_") + to.GetLeafValue()});
    }
    void RewriteMetadata(const TString &, std::vector<MetadataRecord> &) override { }

    int relations = 0;
};

RefCntPtr<SQLRelation> TableOf(std::vector<TString> name)
{
    // Copied in a statement of its own because name is moved from below; within one call the order
    // in which the arguments are evaluated is not fixed.
    const TString leaf = name.back();
    return new SQLTableRelation(TString(), leaf, QualifiedName(std::move(name)), {}, {});
}

RefCntPtr<SQLRelation> JoinOf(std::vector<RefCntPtr<SQLRelation>> children)
{
    return new SQLJoinRelation(TString(u"inner"), std::move(children), {});
}

class BigSQLConnectorRelations : public ::testing::Test
{
protected:
    // The pool is process-wide and keyed by connection class, so TearDown puts null in this place
    // to keep the rewriter from reaching other tests. The fixture's connection is constructed
    // before this runs, which works because the rewriter is looked up when a relation or names are
    // set.
    void SetUp() override { SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, m_rewriter); }
    void TearDown() override { SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, nullptr); }

    RefCntPtr<CountingRewriter> m_rewriter{new CountingRewriter};
    BigSQLConnection m_connection{AttributeMap()};
};

TEST_F(BigSQLConnectorRelations, OnlyRelationsOfTheTestDataSetAreRewritten)
{
    struct Case
    {
        const char *name;
        std::function<RefCntPtr<SQLRelation>()> relation;
        bool rewritten;
    };
    // A relation counts as the test data set's only if each of its tables does: a one-part name
    // that starts with the prefix in either case, so TESTV1_B passes. One other table, a schema in
    // front or custom SQL leaves the whole relation as it was.
    const Case cases[] = {
        {"two test tables",
            [] {
                return JoinOf({TableOf({u"testv1_a"}), TableOf({u"TESTV1_B"})});
            },
            true},
        {"a test table and another",
            [] {
                return JoinOf({TableOf({u"testv1_a"}), TableOf({u"orders"})});
            },
            false},
        {"custom SQL",
            [] { return RefCntPtr<SQLRelation>(new SQLSubqueryRelation(TString(), TString(u"SELECT 1"), {}, {})); },
            false},
        {"a one-part name with the prefix", [] { return TableOf({u"testv1_calcs"}); }, true},
        {"the same name in a schema",
            [] {
                return TableOf({u"tpch", u"testv1_calcs"});
            },
            false},
        {"the prefix not at the start", [] { return TableOf({u"my_testv1_calcs"}); }, false},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        const int before = m_rewriter->relations;
        m_connection.SetRelation(entry.relation());
        // The counter runs on over the cases, hence the difference. The join of two test tables
        // also adds just 1, since the rewriter gets the relation as a whole and not table by
        // table.
        EXPECT_EQ(m_rewriter->relations - before, entry.rewritten ? 1 : 0);
        // Null for a join or custom SQL left as it was, which the next check takes as not
        // rewritten.
        const auto *table = dynamic_cast<const SQLTableRelation *>(m_connection.GetRelation().get());
        EXPECT_EQ(table && table->GetName() == u"rewritten", entry.rewritten);
    }
}

TEST_F(BigSQLConnectorRelations, NamesAreRewrittenOnlyForATestDataSetRelation)
{
    const SQLConnection::RelationNames names{{QualifiedName({u"a"}), QualifiedName({u"b"})}};
    // The relation has to be set before the names, because the one in place at that moment decides
    // whether they are rewritten. Under orders the names come back unchanged; under testv1_calcs
    // the target b becomes rw_b and the key a stays.
    m_connection.SetRelation(TableOf({u"orders"}));
    m_connection.SetRelationNames(names);
    EXPECT_EQ(m_connection.GetRelationNames(), names);
    m_connection.SetRelation(TableOf({u"testv1_calcs"}));
    m_connection.SetRelationNames(names);
    EXPECT_EQ(m_connection.GetRelationNames().at(QualifiedName({u"a"})), QualifiedName({u"rw_b"}));
}

TEST(BigSQLConnector, ItsClassAndDialectWhateverTheVersion)
{
    const BigSQLConnection connection{AttributeMap()};
    EXPECT_EQ(
        connection.GetConnectionAttribute(DataConnectionAttrs::attrClass), TString(BigSQLConstants::valueClassAttr));
    EXPECT_EQ(connection.GetDialect(), BigSQLDialect::Singleton());
    // An empty, an ordinary and a very high version give the same single dialect object, so the
    // version plays no part.
    for (const VersionNumber &version : {VersionNumber(), VersionNumber(3, 0), VersionNumber(99, 1)})
        EXPECT_EQ(BigSQLConnection::GetDialectForVersion(version), BigSQLDialect::Singleton());
    EXPECT_EQ(connection.GetTestV1TablePrefix(), TString(BigSQLConstants::sTestV1TablePrefix));
    // No schema name, which fits the rule above that a test table's name has one part.
    EXPECT_EQ(connection.GetTestV1SchemaName(), TString());
}

TEST(BigSQLConnector, ItsBuilderKnowsNoSourceCharsetAndTakesOnlyDB2sDriver)
{
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, BigSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"bigsql.test"}, {DataConnectionAttrs::attrSourceCharset, u"UTF-8"}};
    {
        // Replaces the driver listing until the end of this block, so that the second listing
        // below starts from a clean state.
        const ScopedDriverListing listing(Listing64({u"IBM DB2 ODBC DRIVER - DB2COPY1"}));
        // The builder changes the map it is given, so each call gets its own copy of the common
        // attributes.
        AttributeMap bigSql = attributes;
        std::vector<TString> parts;
        BigSQLProtocol::BigSQLDSBuilder(bigSql, parts);
        EXPECT_EQ(parts.front(), TString(u"DRIVER=IBM DB2 ODBC DRIVER - DB2COPY1"));
        // BigSQL removes the source charset as a key it does not know, whereas DB2 keeps the same
        // attribute.
        EXPECT_EQ(bigSql.count(DataConnectionAttrs::attrSourceCharset), 0u);
        AttributeMap db2 = attributes;
        DB2ODBCProtocol::NormalizeConnectionInfo(db2);
        EXPECT_EQ(db2.count(DataConnectionAttrs::attrSourceCharset), 1u);
    }
    // Only the data server driver: DB2's matcher takes it, BigSQL's finds none (64-bit answered).
    const ScopedDriverListing listing(Listing64({u"IBM DATA SERVER DRIVER for ODBC - C"}));
    AttributeMap db2 = attributes;
    std::vector<TString> parts;
    DB2ODBCProtocol::DB2DSBuilder(db2, parts);
    EXPECT_EQ(parts.front(), TString(u"DRIVER=IBM DATA SERVER DRIVER for ODBC - C"));
    // Asking for the bitness does not report the missing driver; it still answers, and it is
    // normalising that throws.
    EXPECT_EQ(BigSQLProtocol::DetectDriverBitness(attributes), DriverBitness(1));
    AttributeMap bigSql = attributes;
    EXPECT_THROW(BigSQLProtocol::NormalizeConnectionInfo(bigSql), DataSourceException);
}

} // namespace bigsqlconnector
