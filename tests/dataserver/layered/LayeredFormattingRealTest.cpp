// The layered connection's query documents on the real layered protocol and file channel over a
// PostgreSQL definition: the rows equal psql's, rows given inline become a temporary table, the
// session's parameters travel inline, variable values come through the extended query and the
// metadata's data-source record is the file channel's own.
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/server/DataSession.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/MetadataUtils.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryTableSpace.h"
#include "tests/support/DataServerFront.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <optional>

namespace {

// The SQL texts below spell this table name out again, so a new name has to be changed in all of
// them together.
constexpr const char *kFormattingTable = "lfr_orders";

// Takes the bare text of a name, for the outputs a query defines, where RealRef parses the
// bracketed form used to refer to them: RealName of region and RealRef of [region] meet in the
// same field.
FieldName RealName(const char16_t *text)
{
    return FieldName::ParseUnquoted(TString(text));
}

QueryExpressionRef RealRef(const char16_t *text)
{
    return new IdentifierQueryExpression(FieldName::ParseGlobal(TString(text)));
}

QueryExpressionRef RealCall(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

QueryFunctionRef RealTable()
{
    return new TableQueryFunction(QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)));
}

// The two types describe one column from both ends: remoteType is the OLE DB type on the far side,
// type the platform's own. Run hands such records to the protocol along with the document.
MetadataRecord RealColumn(const char16_t *name, int32_t remoteType, DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), remoteType, type);
}

// Table, aggregate, top n and a type-0 restriction (which the formatting puts on a projection):
// the three largest counts of rows by region.
QueryFunctionRef RestrictedTopCounts()
{
    const QueryFunctionRef aggregate =
        new AggregateQueryFunction(RealTable(), QueryBindings{{RealName(u"region"), RealRef(u"[region]")}},
            QueryBindings{{RealName(u"n"), RealCall(u"COUNT", {RealRef(u"[id]")})}});
    // The second key decides the result. Of the 2000 rows, 200 have no region and r0, r1 and r2
    // have 600 each, so the count alone leaves a three-way tie; ordering by region as well fixes
    // the sequence, and the group of 200 falls away.
    const QueryFunctionRef top =
        new TopNQueryFunction(aggregate, 3, QueryOrderBys{{RealRef(u"[n]"), false}, {RealRef(u"[region]"), true}});
    return new RestrictQueryFunction(top, {RealName(u"region"), RealName(u"n")}, 0);
}

// The order follows the restriction's field names, region and then n. The count is declared as a
// 64-bit integer, which is what COUNT returns in PostgreSQL.
std::vector<MetadataRecord> RestrictedTopCountsColumns()
{
    return {
        RealColumn(u"region", OLEDBType::DBTYPE_WSTR, DT_STRING), RealColumn(u"n", OLEDBType::DBTYPE_I8, DT_INTEGER)};
}

// Mirrors RestrictedTopCounts, including the tie-break on the region; a change to one needs the
// same change in the other.
constexpr const char *kRestrictedTopCountsSql =
    "SELECT region, COUNT(id) FROM lfr_orders GROUP BY region ORDER BY 2 DESC, 1 ASC LIMIT 3";

void CreateFormattingTable()
{
    CorTest::RegisterDesktopDataSourcesOnce();
    // Dropping the table first lets both test suites, and repeated runs, start from the same rows.
    // Everything is computed from the id: 3 gives region r0 and kind k3, 10 gives a null region
    // and kind k2, and 17 gives r2 and k1. Tests that pick single ids rely on this.
    CorTest::PsqlRows("DROP TABLE IF EXISTS lfr_orders; CREATE TABLE lfr_orders (id integer, amount double "
                      "precision, region text, kind text); INSERT INTO lfr_orders SELECT g, (g % 97) * 1.5, CASE "
                      "WHEN g % 10 = 0 THEN NULL ELSE 'r' || (g % 3) END, 'k' || (g % 4) FROM "
                      "generate_series(1, 2000) AS g");
}

// The table's definition with its fields named as queries name them.
std::string FormattingDefinition()
{
    std::string definition = CorTest::PostgresTableDefinition(kFormattingTable);
    // The columns go in just before the last closing tag, so they end up as children of the
    // outermost data source. If the tag were absent, rfind would return npos and insert would
    // throw instead of yielding a broken definition.
    definition.insert(definition.rfind("</datasource>"),
        "<column name='[id]' datatype='integer' role='dimension'/><column name='[amount]' datatype='real' "
        "role='measure'/><column name='[region]' datatype='string' role='dimension'/><column name='[kind]' "
        "datatype='string' role='dimension'/>");
    return definition;
}

// Inline rows become a temporary table only with capability 14 on and the flag that switches the
// rewrite off not set.
struct MaterialisationCase
{
    const char *name;
    bool capability;
    bool flagOn;
    bool materialised;

    // Both switches are set in either direction, so a case does not inherit the state of the one
    // before. The capability belongs to the connection, but the flag is shared by the whole
    // process, which is why the fixtures switch it off again in TearDown.
    void Apply(SQLLayeredConnection &connection) const
    {
        connection.SetCapability(14, capability);
        if (flagOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredNoTempTableRewrite);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredNoTempTableRewrite);
    }
};

// The flag case keeps the capability on, so the flag alone accounts for the rows staying inline.
// The last case differs from it in nothing but the flag.
const MaterialisationCase kMaterialisationCases[] = {
    {"capability off", false, false, false}, {"flag on", true, true, false}, {"capability on", true, false, true}};

// Runs each test on the file channel in a session of its own, with the definition written to a
// temporary folder. Tests obtain a connection from Connected, turn a query function into a
// document with Format and execute it with Run on that same connection.
class LayeredFormattingReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CreateFormattingTable(); }

    void SetUp() override
    {
        TestLayeredProtocol::RegisterRealProtocol();
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        m_session = new SessionContext();
        // The id is the name of the running test, so different tests of this suite work under
        // different session ids.
        m_session->SetSessionId(
            TString::fromUtf8(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        m_restorer.emplace(m_session);
        // The stream is a temporary and is closed at the end of the statement, so the definition
        // is completely written before a connection opens it.
        std::ofstream(m_folder / "orders.cds", std::ios::binary) << FormattingDefinition();
    }

    // The connection goes first, while the session and the default context it worked under are
    // still in place; those follow in the reverse order of SetUp. Switching the flag off here also
    // covers a test that stopped early at a failed assertion.
    void TearDown() override
    {
        m_connection.reset();
        m_restorer.reset();
        DataSession::ReleaseDefaultContext();
        FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredNoTempTableRewrite);
    }

    AttributeMap Attributes() const
    {
        return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
            {TString(DataConnectionAttrs::attrDatabase), TPath(m_folder / "orders.cds").String()}};
    }

    // m_connection owns the connection behind the returned reference, and a further call replaces
    // it.
    SQLLayeredConnection &Connected()
    {
        m_connection = new SQLLayeredConnection(Attributes());
        m_connection->Connect(false);
        return *m_connection;
    }

    // Formatting can do more than produce text: when inline rows are materialised, the temporary
    // table is made during this call and the document merely names it. The document therefore has
    // to be run on the connection that formatted it.
    TString Format(const SQLLayeredConnection &connection, const QueryFunctionRef &function, int caching = 0)
    {
        SQLQuery query(TString(), caching);
        connection.FormatQueryFunction(query, function, QueryTableSpace(), new ProtocolState(), QualifiedName());
        return query.GetQueryString();
    }

    // A query that returns no tuple source gives an empty list, which then shows up as a
    // difference from psql's rows rather than as a null access.
    std::vector<std::string> Run(
        SQLLayeredConnection &connection, const TString &document, const std::vector<MetadataRecord> &columns)
    {
        const RefCntPtr<TupleSource> rows =
            connection.GetProtocol()->RunQuery(RawQuery(document, QC_DATA, false, false, false, true), columns);
        if (!rows)
            return {};
        return CorTest::Rows(*rows);
    }

    // Members are destroyed in reverse order, so the folder with the definition outlives
    // everything declared after it.
    CorTest::TempDir m_folder;
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    RefCntPtr<SessionContext> m_session;
    // Optional because the session must exist and have its id before it becomes the current one,
    // and because TearDown has to end that at a chosen moment.
    std::optional<SessionContextRestorer> m_restorer;
    RefCntPtr<SQLLayeredConnection> m_connection;
};

TEST_F(LayeredFormattingReal, ARestrictedTopNOfAnAggregationRunsOnTheFileChannelWithPsqlsRows)
{
    SQLLayeredConnection &connection = Connected();
    const TString document = Format(connection, RestrictedTopCounts(), 3);
    // The function tree contains no projection of its own, so this element can come only from the
    // formatting of the restriction.
    EXPECT_NE(document.toUtf8().find("type=\"project\""), std::string::npos) << "the restriction sits on a projection";

    // The rows are compared without sorting, since the order of the top n is part of what is
    // tested.
    EXPECT_EQ(Run(connection, document, RestrictedTopCountsColumns()), CorTest::PsqlRows(kRestrictedTopCountsSql));
}

TEST_F(LayeredFormattingReal, InlineRowsJoinedWithTheSourceBecomeATemporaryTableOnlyWithCapabilityFourteen)
{
    SQLLayeredConnection &connection = Connected();
    const QueryColumns keys{RealColumn(u"k", OLEDBType::DBTYPE_I8, DT_INTEGER)};
    // Key 10 is chosen with the others because its region is null: the join should give 3 with r0,
    // 10 with a null and 17 with r2, so a null has to survive both the inline and the
    // temporary-table route.
    const QueryFunctionRef join = new JoinQueryFunction(RealTable(),
        new TuplesQueryFunction(keys,
            {new Tuple({DataValue(int64_t(3))}), new Tuple({DataValue(int64_t(10))}),
                new Tuple({DataValue(int64_t(17))})}),
        QueryJoinType::Inner, {RealCall(u"=", {RealRef(u"[id]"), RealRef(u"[k]")})});
    const QueryFunctionRef function = new RestrictQueryFunction(
        new ProjectQueryFunction(
            join, {{RealName(u"id"), RealRef(u"[id]")}, {RealName(u"region"), RealRef(u"[region]")}}),
        {RealName(u"id"), RealName(u"region")}, 0);
    const std::vector<MetadataRecord> columns{
        RealColumn(u"id", OLEDBType::DBTYPE_I4, DT_INTEGER), RealColumn(u"region", OLEDBType::DBTYPE_WSTR, DT_STRING)};
    // The ids are unique and the keys distinct, so the IN list selects the same rows as the join.
    // Neither query asks for an order, hence the sorting on both sides.
    std::vector<std::string> psql = CorTest::PsqlRows("SELECT id, region FROM lfr_orders WHERE id IN (3, 10, 17)");
    std::sort(psql.begin(), psql.end());

    for (const MaterialisationCase &c : kMaterialisationCases) {
        SCOPED_TRACE(c.name);
        c.Apply(connection);
        const std::string document = Format(connection, function).toUtf8();
        // The two searches are opposites: a document names a generated table or carries the rows
        // in a tuples element, but not both. The rows must equal psql's whichever form was chosen.
        EXPECT_EQ(document.find("#tuples_") != std::string::npos, c.materialised) << document;
        EXPECT_EQ(document.find("<tuples") != std::string::npos, !c.materialised) << document;
        std::vector<std::string> rows = Run(connection, TString::fromUtf8(document), columns);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, psql);
    }
}

TEST_F(LayeredFormattingReal, ASessionParameterIsNotRefusedAsAColumnOutsideTheInputAndChangesTheResult)
{
    SQLLayeredConnection &connection = Connected();
    const QueryFunctionRef function = new RestrictQueryFunction(
        new SelectQueryFunction(RealTable(), RealCall(u"<=", {RealRef(u"[id]"), RealRef(u"[Parameters].[upto]")})),
        {RealName(u"id")}, 0);
    // Two values show that the parameter really reaches the query: the first round expects ids 1
    // to 4, the second ids 1 to 9. A value left over from the first round would fail the second.
    for (int64_t upto : {4, 9}) {
        SCOPED_TRACE(upto);
        RefCntPtr<ParameterDataSource> parameters(new ParameterDataSource(Parameter::GetDataSourceName()));
        RefCntPtr<Parameter> parameter(new Parameter(Parameter::GetDataSourceName(), RealName(u"upto"), DT_INTEGER));
        parameter->SetValue(DataValue(upto));
        parameters->AddParameter(parameter);
        // Format is not given the parameters; they reach the document through the current session,
        // so they must be set there before formatting.
        m_session->SetParameterDS<DataSource>(parameters);
        const TString document = Format(connection, function);
        // The parameters travel as a data source element inside the document. Without it the run
        // would have nothing to take the value from, so the round ends here.
        ASSERT_NE(document.toUtf8().find("<datasource"), std::string::npos) << document.toUtf8();
        std::vector<std::string> rows =
            Run(connection, document, {RealColumn(u"id", OLEDBType::DBTYPE_I4, DT_INTEGER)});
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> psql =
            CorTest::PsqlRows("SELECT id FROM lfr_orders WHERE id <= " + std::to_string(upto));
        std::sort(psql.begin(), psql.end());
        EXPECT_EQ(rows, psql);
    }
    m_session->SetParameterDS<DataSource>(RefCntPtr<DataSource>());
}

TEST_F(LayeredFormattingReal, VariableValuesComeThroughTheExtendedQuery)
{
    SQLLayeredConnection &connection = Connected();
    DBVariablesRef variables = MakeNewVariablesCollection();
    DBVariableRef kind(new Database_Variable_DataModel(
        TString(u"guid-kind"), QualifiedName::ParseUnquoted(TString(u"Kind")), TString(u"pg"), DT_STRING));
    // The relation name and the value attribute together say where the variable's values come
    // from: the kind column of the test table.
    kind->SetAttribute(
        TString(XMLTokens::attrDBVarRelationName), DataValue(GetUnknownCollation(), TString(u"[public].[lfr_orders]")));
    kind->SetAttribute(TString(XMLTokens::attrDBVarValueAttribute), DataValue(GetUnknownCollation(), TString(u"kind")));
    variables->AddVariable(kind);
    connection.SetVariables(variables);

    // The question is asked with a copy, so the checks below can tell the answer in the copy from
    // the values the connection puts into its own variable.
    DBVariableRef asked = DBVariablesDataModelBuilder::CopyVariableDataModel(*kind);
    connection.EnumerateVariableSelectionValues(asked);
    std::vector<std::string> offered;
    // A value that is not text is written as a question mark, so it appears as a mismatch in the
    // comparison.
    for (const auto &value : asked->GetSelectionValues())
        offered.push_back(value->GetValue().GetStringIfText() ? value->GetValue().GetStringIfText()->toUtf8() : "?");
    // Kind is built from the id modulo 4, so four values are expected, k0 to k3, in that order.
    EXPECT_EQ(offered, CorTest::PsqlRows("SELECT DISTINCT kind FROM lfr_orders ORDER BY kind"));
    ASSERT_TRUE(connection.GetVariables());
    EXPECT_EQ(connection.GetVariables()->GetVariable(0)->GetSelectionItemCount(), offered.size())
        << "the connection's variables take the answer";
}

TEST_F(LayeredFormattingReal, TheLayeredTableInFullFormIsNotTakenForATemporaryTableAndItsRecordSetsTheConnection)
{
    SQLLayeredConnection &connection = Connected();
    connection.SetCapability(14, true);
    // Maps the layered table's name to a second name, orders. The mapping has to come back in the
    // published connection element, whose last child is checked for it below.
    connection.SetRelationNames({{QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)),
        QualifiedName::ParseUnquoted(TString(u"orders"))}});
    std::list<MetadataRecord> records;
    connection.LoadMetadata(records);
    const auto source = std::find_if(records.begin(), records.end(),
        [](const MetadataRecord &record) { return record.GetClass() == MetadataRecordClass::DataSource; });
    ASSERT_NE(source, records.end());
    EXPECT_TRUE(connection.GetFastGetServerTime()) << "the file channel answers the server time fast";
    const TString tempTables(u"CAP_CREATE_TEMP_TABLES");
    // The capability was switched on above. A record without the attribute must leave it on, and a
    // record with it must replace it by its own value, so the expectation is worked out from the
    // record itself.
    EXPECT_EQ(connection.HasCapability(14), !source->HasAttribute(tempTables) || source->GetBoolAttribute(tempTables))
        << "the record's capability, or the connection's own when it has none";

    // The published connection element ends with the layered connection's relation and names.
    DOM document;
    const TString published = source->GetStringAttribute(TString(XMLTokens::attrDatasource));
    ASSERT_TRUE(document.SetFromXMLString(published, TString())) << published.toUtf8();
    const DOMElement *element = document.GetElement(TString(XMLTokens::tagConnection));
    ASSERT_TRUE(element);
    // The relation and the names are addressed from the end of the child list, so there must be at
    // least two children before 1 and 2 are subtracted from the count.
    ASSERT_GE(element->GetChildCount(), 2u);
    const DOMElement *relation = element->GetChildAt(element->GetChildCount() - 2);
    EXPECT_EQ(relation->GetName(), TString(XMLTokens::tagRelation));
    EXPECT_EQ(relation->GetAttribute(TString(XMLTokens::attrName)), TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_EQ(element->GetChildAt(element->GetChildCount() - 1)->GetName(), TString(u"relation-names"));
    // The fields came with it.
    std::size_t fields = 0;
    // Relies on the order of the enumerators: classes placed before Dimension count as fields. The
    // expected four match the columns that FormattingDefinition adds.
    for (const MetadataRecord &record : records)
        fields += static_cast<int>(record.GetClass()) < static_cast<int>(MetadataRecordClass::Dimension) ? 1 : 0;
    EXPECT_EQ(fields, 4u);
}

// A collection of one variable, as a data-source record or a connect prompt carries it.
TString RealVariablesText(const char16_t *guid)
{
    // The guid is the one part that varies, so a test can tell from it which of two otherwise
    // equal collections was taken.
    DBVariablesRef variables = MakeNewVariablesCollection();
    variables->AddVariable(new Database_Variable_DataModel(
        TString(guid), QualifiedName::ParseUnquoted(TString(u"Kind")), TString(u"pg"), DT_STRING));
    return DBVariablesDataModelBuilder::ToXMLString(*variables, false);
}

// The file channel's own records, with the case's change to its data-source record, restored by a
// fresh connection.
TEST_F(LayeredFormattingReal, TheFileChannelsDataSourceRecordEditedAsTheEdgeCasesSaySetsTheConnection)
{
    std::vector<MetadataRecord> published;
    // The records are read once, and every case edits its own copy of them, so the cases do not
    // depend on each other.
    Connected().ReadMetadata(published);
    const auto isSourceRecord = [](const MetadataRecord &record) {
        return record.GetClass() == MetadataRecordClass::DataSource;
    };
    ASSERT_EQ(std::count_if(published.begin(), published.end(), isSourceRecord), 1);
    const TString datasource(XMLTokens::attrDatasource);
    const TString variables(DataConnectionAttrs::attrDatabaseVariables);
    const TString promptResponse(SQLLayeredConstants::attrConnectPromptResponse);
    const TString publishedText =
        std::find_if(published.begin(), published.end(), isSourceRecord)->GetStringAttribute(datasource);
    // Half of the text ends before the outer element is closed, so it can't be parsed as XML.
    const TString cutShort = publishedText.left(publishedText.size() / 2);
    const QueryFunctionRef inlineJoin = new JoinQueryFunction(RealTable(),
        new TuplesQueryFunction(
            {RealColumn(u"k", OLEDBType::DBTYPE_I8, DT_INTEGER)}, {new Tuple({DataValue(int64_t(3))})}),
        QueryJoinType::Inner, {RealCall(u"=", {RealRef(u"[id]"), RealRef(u"[k]")})});
    // For each case, before runs on the connected but not yet restored connection, edit changes
    // the copied record, and check sees the connection after the restore together with the record
    // it has kept.
    struct Case
    {
        const char *name;
        std::function<void(SQLLayeredConnection &)> before;
        std::function<void(MetadataRecord &)> edit;
        std::function<void(SQLLayeredConnection &, const MetadataRecord &)> check;
    };
    const Case cases[] = {
        {"CAP_CREATE_TEMP_TABLES false turns capability 14 off and rows given inline stay inline",
            [](SQLLayeredConnection &c) { c.SetCapability(14, true); },
            [](MetadataRecord &r) { r.SetAttribute(TString(u"CAP_CREATE_TEMP_TABLES"), DataValue(false)); },
            [&](SQLLayeredConnection &c, const MetadataRecord &) {
                EXPECT_FALSE(c.HasCapability(14));
                const std::string document = Format(c, inlineJoin).toUtf8();
                EXPECT_NE(document.find("<tuples"), std::string::npos) << document;
                EXPECT_EQ(document.find("#tuples_"), std::string::npos) << document;
            }},
        {"a pending prompt response stands for the published variables once",
            [&](SQLLayeredConnection &c) { c.SetConnectionAttribute(promptResponse, RealVariablesText(u"answer")); },
            [&](MetadataRecord &r) {
                r.SetAttribute(variables, DataValue(GetUnknownCollation(), RealVariablesText(u"published")));
            },
            [&](SQLLayeredConnection &c, const MetadataRecord &) {
                // Both collections are present at this point, and the guid shows that the response
                // won. The response is then removed from the attributes, which is why the second
                // restore below falls back to the published variables.
                ASSERT_TRUE(c.GetVariables());
                EXPECT_EQ(c.GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"answer"));
                EXPECT_FALSE(c.GetConnectionAttributes().count(promptResponse));
                // Without variables of its own again, the next restore takes the published ones.
                c.SetVariables(DBVariablesRef());
                c.LoadPersistedMetadata();
                ASSERT_TRUE(c.GetVariables());
                EXPECT_EQ(c.GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"published"));
            }},
        {"a data update time that does not parse is ignored", [](SQLLayeredConnection &) {},
            [](MetadataRecord &r) {
                r.SetAttribute(TString(DataConnectionAttrs::attrDataUpdateTime),
                    DataValue(GetUnknownCollation(), TString(u"not a time")));
            },
            [](SQLLayeredConnection &c, const MetadataRecord &) { EXPECT_FALSE(c.HasDataUpdateTime()); }},
        {"a published data source cut short is kept as it came, after the record was applied",
            [](SQLLayeredConnection &) {},
            [&](MetadataRecord &r) { r.SetAttribute(datasource, DataValue(GetUnknownCollation(), cutShort)); },
            [&](SQLLayeredConnection &c, const MetadataRecord &kept) {
                EXPECT_TRUE(c.GetFastGetServerTime());
                EXPECT_EQ(kept.GetStringAttribute(datasource), cutShort);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RefCntPtr<SQLLayeredConnection> connection = new SQLLayeredConnection(Attributes());
        connection->Connect(false);
        c.before(*connection);
        std::list<MetadataRecord> records(published.begin(), published.end());
        c.edit(*std::find_if(records.begin(), records.end(), isSourceRecord));
        // The edited records are handed over first and applied by the next call, so the two can't
        // change places.
        connection->SetConnectionMetadata(MakeMetadataConst(records), false);
        connection->LoadPersistedMetadata();
        const std::vector<MetadataRecord> &kept = *connection->GetConnectionMetadata();
        // The restore neither adds nor drops records, so the search below finds the data-source
        // record again.
        ASSERT_EQ(kept.size(), published.size());
        c.check(*connection, *std::find_if(kept.begin(), kept.end(), isSourceRecord));
    }
}

// The platform's clock stands behind the far side's NOW only as a fallback; here it counts.
class ServerTimeCountingConnection : public SQLLayeredConnection
{
public:
    using SQLLayeredConnection::SQLLayeredConnection;
    // Counts the call and then leaves the answer to the base class. The counter is mutable because
    // the function is const.
    DataValue GetServerTime() const override
    {
        ++fallbacks;
        return SQLLayeredConnection::GetServerTime();
    }
    mutable int fallbacks = 0;
};

// A restored data-source record that asks the server time of the remote table, as a far side
// without a fast answer publishes.
void AskServerTimeOfTheTable(SQLLayeredConnection &connection)
{
    MetadataRecord slow(MetadataRecordClass::DataSource, TString(u"slow"), 0, DT_UNKNOWN);
    slow.SetAttribute(TString(SQLLayeredConstants::attrFastGetServerTime), DataValue(false));
    connection.SetConnectionMetadata(MakeMetadataConst({slow}), false);
    connection.LoadPersistedMetadata();
    // A failed assertion returns from this helper but does not stop the test that called it.
    ASSERT_FALSE(connection.GetFastGetServerTime());
}

// The far side evaluates NOW on this machine's clock: its answer, decoded, lies between the two
// readings taken around the call (the earlier one cut to its second, as the answer may be).
void ExpectTheFarSidesNow(const DataValue &now, const DateTime &before, const DateTime &after)
{
    ASSERT_EQ(now.GetDataType(), DT_DATETIME);
    ASSERT_FALSE(now.IsSpecial());
    const int64_t micros = before.GetMicrosecondsSinceEpoch();
    // An answer given in whole seconds can lie before the first reading. With a reading of
    // 12,345,678 microseconds, the remainder 345,678 is taken off, so an answer of 12,000,000
    // still passes.
    EXPECT_LE(DateTime::FromMicroseconds(micros - micros % 1000000), now.GetDatetime());
    EXPECT_LE(now.GetDatetime(), after);
}

TEST_F(LayeredFormattingReal, TheServerTimeIsTheFarSidesNowAskedWithAQueryDocument)
{
    // The file channel publishes a fast answer, so the first round uses its record as it is, and
    // the second replaces it by one that says otherwise.
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        RefCntPtr<ServerTimeCountingConnection> connection = new ServerTimeCountingConnection(Attributes());
        connection->Connect(false);
        std::list<MetadataRecord> records;
        connection->LoadMetadata(records);
        ASSERT_TRUE(connection->GetFastGetServerTime());
        if (!fast)
            AskServerTimeOfTheTable(*connection);
        // Inline rows would otherwise become a temporary table.
        connection->SetCapability(14, false);
        const DateTime before = DateTime::GetLocalTime();
        const DataValue now = connection->ComputeServerTime(nullptr);
        // The closing reading is taken as the argument is evaluated, after the answer has arrived,
        // so the answer has to lie between the two.
        ExpectTheFarSidesNow(now, before, DateTime::GetLocalTime());
        // The interval alone would not prove the route, because the platform's clock runs on the
        // same machine and would pass it too. The counter shows that the answer did not come from
        // there.
        EXPECT_EQ(connection->fallbacks, 0) << "the platform's clock was asked";
    }
}

// The same documents over HTTPS to the loopback data-server front: front, our data server, its
// file channel, PostgreSQL. The front records every document it is sent.
class LayeredFormattingOverHttps : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        CreateFormattingTable();
    }

    void SetUp() override
    {
        TestLayeredProtocol::RegisterRealProtocol();
        // The definition is served under the name that Attributes gives as the database.
        m_front.AddDefinition("lfr_orders.cds", FormattingDefinition());
        const std::filesystem::path stores = m_folder.StdPath() / "stores";
        std::filesystem::create_directories(stores / "Root");
        // The front presents a certificate of its own authority, so that authority is written to
        // the Root store of a private folder, and the certificate code is pointed there before a
        // connection is made.
        std::ofstream(stores / "Root" / "certificates.pem") << m_front.CaCertificatePem();
        TCertificate::SetStoresFolderForTesting(TPath(stores));
        // Answers with an empty proxy whatever is asked, so the requests go straight to the
        // loopback front regardless of this machine's settings.
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
        m_session->SetSessionId(TString(u"https-client"));
        m_restorer.emplace(m_session);
    }
    // The certificate folder and the proxy source are settings of the whole process, so they are
    // put back, after the connection that used them is gone.
    void TearDown() override
    {
        m_connection.reset();
        m_restorer.reset();
        FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredNoTempTableRewrite);
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        TCertificate::SetStoresFolderForTesting(TPath());
    }

    // The directory has to equal the one the front is created with, and the port is whatever the
    // front reports.
    AttributeMap Attributes() const
    {
        return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTPS)},
            {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
            {TString(DataConnectionAttrs::attrPort), TString::number(static_cast<unsigned>(m_front.Port()))},
            {TString(DataConnectionAttrs::attrDirectory), TString(u"/ds")},
            {TString(DataConnectionAttrs::attrDatabase), TString(u"lfr_orders.cds")}};
    }

    // A test can ask for a derived connection and gets it back with its own type, which keeps
    // members such as fallbacks reachable, while m_connection holds it through the base class.
    template<typename Connection = SQLLayeredConnection>
    Connection &Connected()
    {
        RefCntPtr<Connection> connection = new Connection(Attributes());
        connection->Connect(false);
        m_connection = connection;
        return *connection;
    }

    std::vector<std::string> Run(const TString &document, const std::vector<MetadataRecord> &columns)
    {
        const RefCntPtr<TupleSource> rows =
            m_connection->GetProtocol()->RunQuery(RawQuery(document, QC_DATA, false, false, false, true), columns);
        return rows ? CorTest::Rows(*rows) : std::vector<std::string>();
    }

    CorTest::TempDir m_folder;
    CorTest::DataServerFront m_front{CorTest::RealLayeredFrontOptions("/ds")};
    RefCntPtr<SessionContext> m_session = new SessionContext();
    std::optional<SessionContextRestorer> m_restorer;
    RefCntPtr<SQLLayeredConnection> m_connection;
};

TEST_F(LayeredFormattingOverHttps, TheRestrictedTopNOfAnAggregationComesBackWithPsqlsRows)
{
    SQLLayeredConnection &connection = Connected();
    const QueryFunctionRef function = RestrictedTopCounts();
    SQLQuery query;
    connection.FormatQueryFunction(query, function, QueryTableSpace(), new ProtocolState(), QualifiedName());
    EXPECT_EQ(Run(query.GetQueryString(), RestrictedTopCountsColumns()), CorTest::PsqlRows(kRestrictedTopCountsSql));
    const std::vector<CorTest::DataServerFrontRequest> prepares = m_front.RequestsFor("prepare.xml");
    // The query must be prepared exactly once. The requests were not cleared beforehand, so this
    // also shows that connecting prepares nothing.
    ASSERT_EQ(prepares.size(), 1u);
    EXPECT_TRUE(prepares.front().tls);
    EXPECT_NE(prepares.front().XmlFilePart("query").find("<sqllayered"), std::string::npos) << "the query document";
}

TEST_F(LayeredFormattingOverHttps, InlineRowsBecomeATemporaryTableOnTheDataServerAndJoinAsSqlDoes)
{
    SQLLayeredConnection &connection = Connected();
    const QueryColumns keys{RealColumn(u"k", OLEDBType::DBTYPE_I8, DT_INTEGER)};
    // By the table's formulas the keys 5, 11 and 40 match rows of kind k1, k3 and k0.
    const QueryFunctionRef join = new JoinQueryFunction(RealTable(),
        new TuplesQueryFunction(keys,
            {new Tuple({DataValue(int64_t(5))}), new Tuple({DataValue(int64_t(11))}),
                new Tuple({DataValue(int64_t(40))})}),
        QueryJoinType::Inner, {RealCall(u"=", {RealRef(u"[id]"), RealRef(u"[k]")})});
    const QueryFunctionRef function = new RestrictQueryFunction(
        new ProjectQueryFunction(join, {{RealName(u"id"), RealRef(u"[id]")}, {RealName(u"kind"), RealRef(u"[kind]")}}),
        {RealName(u"id"), RealName(u"kind")}, 0);
    std::vector<std::string> psql =
        CorTest::PsqlRows("SELECT o.id, o.kind FROM lfr_orders o JOIN (VALUES (5), (11), (40)) AS k(k) ON o.id = k.k");
    std::sort(psql.begin(), psql.end());

    for (const MaterialisationCase &c : kMaterialisationCases) {
        SCOPED_TRACE(c.name);
        c.Apply(connection);
        // Drops the previous case's requests, so the counts below belong to this case alone.
        m_front.ClearRequests();
        SQLQuery query;
        connection.FormatQueryFunction(query, function, QueryTableSpace(), new ProtocolState(), QualifiedName());
        // The counts are taken before the query runs, so they show that creating, filling and
        // committing the table is part of formatting. Each step is expected once when the rows are
        // materialised and not at all otherwise.
        for (const char *document :
            {"createTable.xml", "makeDataInserter.xml", "insertData.xml", "commitInsertData.xml"})
            EXPECT_EQ(m_front.CountOf(document), c.materialised ? 1u : 0u) << document;
        std::vector<std::string> rows = Run(query.GetQueryString(),
            {RealColumn(u"id", OLEDBType::DBTYPE_I4, DT_INTEGER),
                RealColumn(u"kind", OLEDBType::DBTYPE_WSTR, DT_STRING)});
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, psql);
    }
}

// The document read back: COL bound to NOW() in a projection, restricted to COL, over one empty
// row when the far side answers fast, else over the first row of the layered table.
void ExpectServerTimeDocument(const std::string &document, bool fast)
{
    DOM parsed;
    ASSERT_TRUE(parsed.SetFromXMLBytes(document)) << document;
    const DOMElement *element = parsed.GetDocumentElement()->GetChild(TString(XMLTokens::tagQueryFunction));
    ASSERT_TRUE(element) << document;
    const QueryFunctionRef function = QueryFunctionParser::Parse(*element);
    const FieldName column = RealName(u"COL");
    // The tree is taken apart from the outside in. Each cast gives null for another kind of
    // function, so the assertion after it has to hold before the next level is read.
    const auto *restrict = dynamic_cast<const RestrictQueryFunction *>(function.get());
    ASSERT_TRUE(restrict) << document;
    EXPECT_EQ(restrict->GetFieldNames(), std::vector<FieldName>{column});
    const auto *project = dynamic_cast<const ProjectQueryFunction *>(restrict->GetInput().get());
    ASSERT_TRUE(project && project->GetBindings().size() == 1u) << document;
    EXPECT_EQ(project->GetBindings().front().first, column);
    const auto *now = dynamic_cast<const FunctionCallQueryExpression *>(project->GetBindings().front().second.get());
    ASSERT_TRUE(now) << document;
    EXPECT_TRUE(now->GetName().EqualsNoCase(u"NOW"));
    EXPECT_TRUE(now->GetArguments().empty());
    if (fast) {
        const auto *tuples = dynamic_cast<const TuplesQueryFunction *>(project->GetInput().get());
        ASSERT_TRUE(tuples) << document;
        ASSERT_EQ(tuples->GetTuples().size(), 1u);
        // One row without values is enough to have NOW evaluated exactly once, with no table
        // involved.
        EXPECT_EQ(tuples->GetTuples().front()->GetValueCount(), 0u) << "the one row is empty";
        EXPECT_EQ(document.find("type=\"table\""), std::string::npos) << "the remote table is not named";
        return;
    }
    const auto *top = dynamic_cast<const TopNQueryFunction *>(project->GetInput().get());
    ASSERT_TRUE(top) << document;
    // Without this limit the projection would return NOW for every row of the table, 2000 times
    // here.
    EXPECT_EQ(top->GetCount(), 1u);
    const auto *table = dynamic_cast<const TableQueryFunction *>(top->GetInput().get());
    ASSERT_TRUE(table) << document;
    EXPECT_EQ(table->GetTableName(), QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)));
}

TEST_F(LayeredFormattingOverHttps, TheServerTimeGoesOutAsOneQueryDocumentOfNowOverOneEmptyRowOrTheLayeredTable)
{
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast);
        // Each round connects anew, so the slow record restored in one round can't reach the
        // other.
        auto &connection = Connected<ServerTimeCountingConnection>();
        std::list<MetadataRecord> records;
        connection.LoadMetadata(records);
        ASSERT_TRUE(connection.GetFastGetServerTime());
        if (!fast)
            AskServerTimeOfTheTable(connection);
        // Set after the metadata is loaded or restored, since a data-source record may itself
        // change this capability. With it off, the single empty row stays inside the document.
        connection.SetCapability(14, false);
        // Clears what connecting and loading the metadata sent, so the one prepare request counted
        // below is the server-time query itself.
        m_front.ClearRequests();
        const DateTime before = DateTime::GetLocalTime();
        const DataValue now = connection.ComputeServerTime(nullptr);
        ExpectTheFarSidesNow(now, before, DateTime::GetLocalTime());
        EXPECT_EQ(connection.fallbacks, 0) << "the platform's clock was asked";

        const std::vector<CorTest::DataServerFrontRequest> prepares = m_front.RequestsFor("prepare.xml");
        ASSERT_EQ(prepares.size(), 1u);
        ExpectServerTimeDocument(prepares.front().XmlFilePart("query"), fast);
    }
}

} // namespace
