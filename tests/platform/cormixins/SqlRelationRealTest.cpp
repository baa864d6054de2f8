// An encoded relation read by SQLRelationParser gives SQLConnection::ReadMetadata the columns of
// its tables and queries on the real servers, through the generic ODBC class.
#include "platform/corcore/DOM.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace OdbcProtocolTesting;

void RegisterClasses()
{
    CorTest::RegisterDesktopDataSourcesOnce();
}

// Looks for the relation element directly under the document's root and ignores the root's own
// name, so the callers below can wrap the relation in different roots, encoded-relation in one
// place and a bare e in the other.
RefCntPtr<SQLRelation> Decode(const std::string &encoded)
{
    DOM dom;
    EXPECT_TRUE(dom.SetFromXMLBytes(encoded));
    const DOMElement *relation = dom.GetDocumentElement()->GetChild(TString(XMLTokens::tagRelation));
    EXPECT_NE(relation, nullptr);
    return SQLRelationParser().BuildRelation(*relation);
}

// Each record as "parent.local:remote:type".
std::vector<std::string> Described(const std::vector<MetadataRecord> &records)
{
    std::vector<std::string> described;
    // Only the leaf of the parent and local names is kept, without brackets or a schema. The type
    // is the number behind the local data type, which is why the expectations append
    // std::to_string of a DT_ value.
    for (const MetadataRecord &record : records)
        described.push_back(record.GetParentName().GetLeafValue().toUtf8() + "." +
            record.GetLocalName().GetLeafValue().toUtf8() + ":" + record.GetRemoteName().toUtf8() + ":" +
            std::to_string(record.GetLocalType()));
    return described;
}

struct ServerCase
{
    const char *name;
    // Takes the case's temporary folder because SQLite keeps its database in a file there; the
    // PostgreSQL entry ignores it.
    std::function<AttributeMap(const CorTest::TempDir &)> attributes;
    const char *createTable;
    // The bracketed form that goes into the relation's table attribute, not the form used in the
    // SQL text.
    const char *tableName;
};

// The column name is cut after \x9F on purpose. A hex escape takes in as many hex digits as
// follow, and the next letter, e, is one, so an unbroken literal would read \x9Fe.
const ServerCase kServers[] = {
    {"PostgreSQL", [](const CorTest::TempDir &) { return GenericOdbcAttributes(PostgresAttributes()); },
        "CREATE TABLE sql_relation_items (id integer, \"Gr\xC3\xB6\xC3\x9F"
        "e\" text, price numeric(10,2))",
        "[public].[sql_relation_items]"},
    {"SQLite", [](const CorTest::TempDir &folder) { return GenericSqliteAttributes(folder / "items.sqlite"); },
        "CREATE TABLE sql_relation_items (id INTEGER, \"Gr\xC3\xB6\xC3\x9F"
        "e\" TEXT, price REAL)",
        "[sql_relation_items]"},
};

TEST(SqlRelation, AnEncodedRelationGivesReadMetadataItsColumnsOnEachServer)
{
    RegisterClasses();
    for (const ServerCase &server : kServers) {
        SCOPED_TRACE(server.name);
        // Declared before the connection and therefore destroyed after it, so the folder outlives
        // the connection to the SQLite file inside it.
        CorTest::TempDir folder;
        RefCntPtr<DataConnection> connection = DataConnectionFactory(server.attributes(folder));
        auto *sql = dynamic_cast<SQLConnection *>(connection.get());
        ASSERT_NE(sql, nullptr);
        connection->Connect(false);
        IProtocol &protocol = sql->GetOpenProtocol();
        // The table is not dropped when the test ends, so a lasting server still has it on the
        // next run and the CREATE TABLE below would fail.
        protocol.RunQuery(RawQuery(TString(u"DROP TABLE IF EXISTS sql_relation_items"), true, false, false, true), {});
        protocol.RunQuery(RawQuery(TString::fromUtf8(server.createTable), true, false, false, true), {});

        sql->SetRelation(Decode(std::string("<encoded-relation><relation type='join' join='inner'>"
                                            "<relation type='table' name='items' table='") +
            server.tableName +
            "'/><relation type='text' name='q'>SELECT id, price AS cost FROM sql_relation_items</relation>"
            "</relation></encoded-relation>"));
        // Starts with one default record to show that ReadMetadata replaces the contents. The size
        // of 5 checked below is three columns of items plus two of q; a kept record would make it
        // 6.
        std::vector<MetadataRecord> records{MetadataRecord()};
        sql->ReadMetadata(records);
        const std::vector<std::string> described = Described(records);
        ASSERT_EQ(described.size(), 5u);
        EXPECT_EQ(described[0], "items.id:id:" + std::to_string(DT_INTEGER));
        EXPECT_EQ(described[1],
            "items.Gr\xC3\xB6\xC3\x9F"
            "e:Gr\xC3\xB6\xC3\x9F"
            "e:" +
                std::to_string(DT_STRING));
        // numeric(10,2) on PostgreSQL and REAL on SQLite must both arrive as DT_REAL.
        EXPECT_EQ(described[2], "items.price:price:" + std::to_string(DT_REAL));
        // The query's id is the second of that name.
        EXPECT_EQ(described[3], "q.id (q):id:" + std::to_string(DT_INTEGER));
        // Compares the 12 characters of "q.cost:cost:" and leaves the type open for this computed
        // alias.
        EXPECT_EQ(described[4].substr(0, 12), "q.cost:cost:");

        // Replaces the relation on the connection that is still open, so the next read has to ask
        // the server again instead of answering from the columns found above.
        sql->SetRelation(Decode("<e><relation type='table' name='gone' table='[no_such_table_here]'/></e>"));
        ExpectDataSourceError([&] { sql->ReadMetadata(records); }, 4, u"no_such_table_here");
        connection->Disconnect();
    }
}

} // namespace
