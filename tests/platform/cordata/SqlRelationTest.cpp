// The relation element: what the parser reads, what it refuses, and that the formatter writes
// what the parser reads back.
#include "platform/cordata/SQLRelationFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The document must be well formed: EXPECT does not stop the function, and the root element is
// dereferenced regardless. The DOM ends with this call, so the relation must not depend on it
// afterwards.
RefCntPtr<SQLRelation> Build(const std::string &document)
{
    DOM dom;
    EXPECT_TRUE(dom.SetFromXMLBytes(document)) << document;
    EXPECT_NE(dom.GetDocumentElement(), nullptr);
    return SQLRelationParser().BuildRelation(*dom.GetDocumentElement());
}

std::string Write(const SQLRelation &relation)
{
    XMLStringFormatter formatter{TString(), TString()};
    SQLRelationFormatter(formatter).OutputRelation(relation);
    return formatter.GetOutput().toUtf8();
}

// The tree as text: each table, query and join with what it holds.
std::string Shape(const SQLRelation &relation)
{
    // Accept calls the Visit method for the node's kind, and each appends to the same text, so the
    // result lists the tree depth first. Two trees with equal text agree in everything printed
    // here.
    class Describer : public SQLRelationVisitor
    {
    public:
        void VisitSQLJoinRelation(const SQLJoinRelation &join) override
        {
            text += "join:" + join.GetJoinType().toUtf8() + "(";
            for (const RefCntPtr<SQLRelation> &child : join.GetChildren())
                child->Accept(*this);
            text += ")";
        }
        void VisitSQLSubqueryRelation(const SQLSubqueryRelation &query) override
        {
            // A subquery relation comes in two forms. One wraps a relation tree and is described
            // through it; the other holds plain SQL and falls through to the line below.
            if (const RefCntPtr<SQLSubquery> &subquery = query.GetSubquery()) {
                text += "subquery:" + subquery->GetName().GetFullValue().toUtf8() + "@" +
                    query.GetConnectionName().toUtf8() + "," + std::to_string(subquery->m_costWeight) + "," +
                    std::to_string(subquery->m_optimizationLevel) + "(";
                subquery->GetFrom()->Accept(*this);
                text += ")";
                return;
            }
            text += "query:" + query.GetName().toUtf8() + "@" + query.GetConnectionName().toUtf8() + "=" +
                query.GetSQL().toUtf8() + Columns(query) + ";";
        }
        void VisitSQLTableRelation(const SQLTableRelation &table) override
        {
            text += "table:" + table.GetName().toUtf8() + "@" + table.GetConnectionName().toUtf8() + "=" +
                table.GetTableName().GetFullValue().toUtf8() + Columns(table) + ";";
        }
        static std::string Columns(const SQLRelation &relation)
        {
            // Each column brings its own leading comma, so a relation without columns adds
            // nothing.
            std::string columns;
            for (const TString &column : relation.GetColumns())
                columns += "," + column.toUtf8();
            return columns;
        }
        std::string text;
    } describer;
    relation.Accept(describer);
    return describer.text;
}

TEST(SqlRelation, TablesQueriesAndJoinsReadAndWriteBackAlike)
{
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" of the column name would become part of it.
    const std::string document =
        "<relation type='join' join='left'><relation type='table' name='orders' connection='pg' "
        "table='[public].[ord&quot;ers]'><column name='id'/><column name='Gr\xC3\xB6\xC3\x9F"
        "e'/></relation>"
        "<relation type='text' name='q' connection='lite'>SELECT 1 AS &quot;one&quot; WHERE 2 &lt; 3</relation>"
        "</relation>";
    const RefCntPtr<SQLRelation> relation = Build(document);
    const std::string shape = Shape(*relation);
    // The XML entities are resolved by now: &quot; has become a plain quote and &lt; a less-than
    // sign, in the table name as in the SQL.
    EXPECT_EQ(shape,
        "join:left(table:orders@pg=[public].[ord\"ers],id,Gr\xC3\xB6\xC3\x9F"
        "e;"
        "query:q@lite=SELECT 1 AS \"one\" WHERE 2 < 3;)");
    // The output need not match the input letter for letter, for example in its quotes. So the
    // shape is compared after one round trip, and the text itself between the first and second
    // writing.
    const std::string written = Write(*relation);
    EXPECT_EQ(Shape(*Build(written)), shape) << written;
    EXPECT_EQ(Write(*Build(written)), written);
}

TEST(SqlRelation, ASubqueryIsClonedOverACopyOfItsQueryAndRehomedWithIt)
{
    RefCntPtr<SQLSubquery> subquery(new SQLSubquery(QualifiedName::ParseUnquoted(TString(u"q")),
        Build("<relation type='text' name='q' connection='lite'>SELECT 1</relation>")));
    // Both values are printed by Shape, the weight with the six decimals of std::to_string, so a
    // clone that dropped either would show unless its default were the same.
    subquery->m_costWeight = 0.0;
    subquery->m_optimizationLevel = 4;
    const RefCntPtr<SQLRelation> relation(new SQLSubqueryRelation(subquery, {}, {}));
    // Nothing passed to the wrapper names a connection; "lite" comes from the query inside it.
    EXPECT_EQ(relation->GetConnectionName(), TString(u"lite"));
    EXPECT_EQ(Shape(*relation), "subquery:[q]@lite,0.000000,4(query:q@lite=SELECT 1;)");

    const RefCntPtr<SQLRelation> copy = RelationCloner().Clone(relation);
    EXPECT_EQ(Shape(*copy), Shape(*relation));
    const auto &copied = dynamic_cast<const SQLSubqueryRelation &>(*copy);
    // Equal shapes alone would also hold for a shared object. The pointers must differ at both
    // levels, or a change to the copy's query would reach the original.
    EXPECT_NE(copied.GetSubquery().get(), subquery.get());
    EXPECT_NE(copied.GetSubquery()->GetFrom().get(), subquery->GetFrom().get());

    // The new connection has to arrive in the inner query too, not just in the wrapper; the weight
    // and level are kept.
    EXPECT_EQ(Shape(*ConnectionRelationCloner::Clone(TString(u"pg"), relation)),
        "subquery:[q]@pg,0.000000,4(query:q@pg=SELECT 1;)");
}

TEST(SqlRelation, TheTableNameGivenReplacesTheAttributesName)
{
    // The attributes still carry the name "old", as when a relation is rebuilt from another one's
    // attributes; the second argument has to win.
    const SQLTableRelation table(TString(u"leaf"), TString(u"layered"),
        QualifiedName::ParseUnquoted(TString(u"layered")), AttributeMap{{TString(u"name"), TString(u"old")}}, {});
    EXPECT_EQ(table.GetName(), TString(u"layered"));
    EXPECT_EQ(table.GetConnectionName(), TString(u"leaf"));
    EXPECT_TRUE(table.GetColumns().empty());
}

TEST(SqlRelation, MalformedAndUnsupportedRelationsAreRefusedWithTheirType)
{
    // One refused document, with the error type and a piece of the error text to expect.
    struct Case
    {
        const char *name;
        std::string document;
        int type;
        const char16_t *text;
    };
    // Kinds that are not supported give 14, and so does a missing type, which is reported as an
    // empty kind. A supported kind that lacks its content, or an element that is no relation,
    // gives 4. The pivot case shows that a bad child refuses the whole join.
    const Case cases[] = {
        {"stored procedure", "<relation type='stored-proc' name='p'/>", 14, u"\"stored-proc\""},
        {"pivot inside a join", "<relation type='join'><relation type='pivot' name='v'/></relation>", 14, u"pivot"},
        {"no kind", "<relation name='x' table='[t]'/>", 14, u"\"\""},
        {"table without a name", "<relation type='table' name='t' table=''/>", 4, u"names no table"},
        {"query without text", "<relation type='text' name='q'/>", 4, u"holds no query"},
        {"not a relation", "<connection class='x'/>", 4, u"\"connection\""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The relation is built inside the lambda so that the exception is raised where the helper
        // can catch it.
        ExpectDataSourceError([&] { Build(row.document); }, row.type, row.text);
    }
}

TEST(SqlRelation, ReadMetadataWithoutARelationOrProtocolIsRefused)
{
    // The null second argument leaves the connection without a protocol, so no call here can reach
    // a server.
    SQLConnection connection(AttributeMap{{TString(u"name"), TString(u"c")}}, nullptr, false);
    std::vector<MetadataRecord> records;
    ExpectDataSourceError([&] { connection.ReadMetadata(records); }, 4, u"reads no relation");
    connection.SetRelation(Build("<relation type='table' name='t' table='[t]'/>"));
    // The missing relation was reported first; now that one is set, the same call gets as far as
    // the missing protocol.
    ExpectDataSourceError([&] { connection.ReadMetadata(records); }, 4, u"is not open");
    // Only custom SQL is read as a derived table.
    connection.SetRelation(new SQLSubqueryRelation(new SQLSubquery(QualifiedName::ParseUnquoted(TString(u"t")),
                                                       Build("<relation type='table' name='t' table='[t]'/>")),
        {}, {}));
    // The connection is still not open, yet the error is about the subquery, so the kind of
    // relation is checked before the protocol.
    ExpectDataSourceError([&] { connection.ReadMetadata(records); }, 4, u"is read as a subquery");
}

TEST(SqlRelation, AFederatedRelationNamingNoLeafIsRefusedNamingTheConnection)
{
    // The only leaf is named "a" while the relation below asks for "b".
    RefCntPtr<DataConnection> leaf(new SQLConnection(AttributeMap{{TString(u"name"), TString(u"a")}}, nullptr, false));
    FederatedSQLConnection federated({leaf});
    federated.SetRelation(Build("<relation type='table' name='t' connection='b' table='[t]'/>"));
    std::vector<MetadataRecord> records;
    // The message has to quote the name that was asked for, since that is what the user must
    // correct.
    ExpectDataSourceError([&] { federated.ReadMetadata(records); }, 4, u"\"b\"");
    // Unlike ReadMetadata, these two calls do not throw here; they answer with null values.
    EXPECT_EQ(federated.GetDialectForFunctionChecks(), nullptr);
    EXPECT_TRUE(federated.GetLastModifiedDateTime().IsNull());
}

} // namespace
