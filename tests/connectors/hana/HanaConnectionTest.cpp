// The SAP HANA connection over the scripted driver manager: the protocol choice, its capabilities
// and default schema, the connect with its driver-version explanation, the analytic-view checks
// and the dialect they choose, the view columns' captions and roles, and the variables in FROM
// clauses and aliases.
#include "connectors/hana/HanaConnection.h"
#include "connectors/hana/HanaDialect.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DatabaseVariableHelpers.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryTableSpace.h"
#include "tests/connectors/hana/HanaScriptedApi.h"

#include <gtest/gtest.h>

#include <list>

namespace HanaConnectionTests {

using namespace HanaTest;
namespace Attrs = DataConnectionAttrs;

// Wraps a literal with a default collation, because variable attributes and current values are
// held as DataValue rather than as plain strings.
DataValue Text(const char16_t *text)
{
    return DataValue(Collation(), TString(text));
}

// Builds a string variable whose GUID also serves as its name, so a test can tell records apart by
// one short text. A null relation leaves the relation-name attribute off altogether, which is
// different from storing an empty name; the tests for invalid and for nameless variables depend on
// that.
DBVariableRef Variable(const char16_t *guid, const char16_t *relation, const char16_t *value)
{
    DBVariableRef variable = CreateDatabaseVariable();
    variable->SetVariableGUID(TString(guid));
    variable->SetVariableName(QualifiedName({TString(guid)}));
    variable->SetConnectionName(TString(u"hana.1"));
    variable->SetDataType(DT_STRING);
    if (relation)
        variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName), Text(relation));
    variable->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), Text(u"$$P$$"));
    // The text goes in twice, as the typed value and as its string form. Together with the
    // placeholder name it is what the FROM clause later shows, as in ('$$P$$', '2024').
    variable->SetCurrentValues({new DBVariableValueDataModel(Text(value), TString(value))});
    return variable;
}

// Takes the vector by value, so the moves empty this function's own copies and the caller's
// references stay usable. The records themselves are shared, not copied, and later tests compare
// their pointers to prove it.
DBVariablesRef Collection(std::vector<DBVariableRef> variables)
{
    DBVariablesRef collection = new Database_VariablesCollection_DataModel();
    for (DBVariableRef &variable : variables)
        collection->AddVariable(std::move(variable));
    return collection;
}

// Runs every option value through the connection, the dispatcher and capability 14, which must
// agree. The first two cases expect different answers, so an answer remembered from the first call
// would fail at the second.
TEST(HanaConnectionChoice, TheJDBCRoadFollowsTheOptionAtEveryCall)
{
    struct Case
    {
        const char16_t *option;
        bool jdbc;
    };
    // An empty option means the ODBC road. A match needs the whole word: "Hana" counts, while
    // "hana2", which merely starts with it, does not.
    const Case cases[] = {
        {u"", false}, {u"1", true}, {u"ALL", true}, {u"Hana", true}, {u"hana2", false}, {u"postgres", false}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(TString(entry.option).toUtf8());
        // Lives for one pass of the loop, so each case sees its own option only. The connection
        // below has to be built while it is in force.
        const FrameTest::ScopedAppOptions options(
            std::map<TString, TString>{{TString(u"UseJDBC"), TString(entry.option)}});
        EXPECT_EQ(HanaConnection::UseJDBC(), entry.jdbc);
        EXPECT_EQ(HanaProtocolDispatcher::UseJDBC({}), entry.jdbc);
        HanaConnection connection(HanaAttributes());
        EXPECT_EQ(connection.HasCapability(14), entry.jdbc);
        EXPECT_EQ(HanaProtocolDispatcher::ListAllowableCustomizations({}),
            entry.jdbc ? HanaJDBCProtocol::ListAllowableCustomizations() : HanaProtocol::ListAllowableCustomizations());
        // The ODBC cases stop here, since only the JDBC road is expected to refuse a new protocol.
        if (!entry.jdbc)
            continue;
        try {
            // On the JDBC road this has to throw. The failure on the next line is reached only if
            // it returns, and the handler then checks both the type and that the message speaks of
            // JDBC.
            HanaProtocolDispatcher::NewProtocol(HanaAttributes());
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 7);
            EXPECT_TRUE(failure.GetMessage().contains(u"JDBC"));
        }
    }
}

// Covers what a connection has before any connect: filled-in defaults, given values that win over
// them, and the capabilities that a customization may change.
TEST(HanaConnectionChoice, TheConnectionStartsWithItsCapabilitiesAndSchema)
{
    // Starts from an empty map instead of the shared test attributes, so the class and schema read
    // back can only have been put there by the connection itself.
    HanaConnection bare(AttributeMap{});
    EXPECT_EQ(bare.GetConnectionAttribute(Attrs::attrClass), HanaConstants::valueClassAttr);
    EXPECT_EQ(bare.GetConnectionAttribute(Attrs::attrSchema), HanaConstants::valueDefaultSchema);
    EXPECT_EQ(bare.GetDialect(), HanaDialect::Singleton());
    for (int capability : {11, 26, 27, 28, 34, 45, 52, 63, 64, 66, 67, 73, 20, 19, 58, 21, 135, 299, 51, 6})
        EXPECT_TRUE(bare.HasCapability(capability)) << capability;
    // Capability 70 is off here and comes on only when a connect finds an OLAP view, as a later
    // test shows. It is also left out of the customizable ones below.
    for (int capability : {60, 54, 53, 77, 78, 79, 17, 301, 70})
        EXPECT_FALSE(bare.HasCapability(capability)) << capability;
    EXPECT_TRUE(bare.RequiresRelationSettingBeforeReading());
    EXPECT_EQ(HanaConnection::GetDialectForVersion(VersionNumber(2, 0, 0)), HanaDialect::Singleton());

    AttributeMap given = HanaAttributes();
    given[Attrs::attrSchema] = u"SALES";
    EXPECT_EQ(HanaConnection(given).GetConnectionAttribute(Attrs::attrSchema), u"SALES");

    AttributeMap keychain = HanaAttributes();
    keychain[Attrs::attrWorkgroupAuthMode] = DataConnectionAuthentication::valueAuthModeDBImpersonate;
    // Works on the map in place. The authentication mode must still be there afterwards, which
    // means it counts as a known attribute.
    HanaConnection::ExtractUnknownKeychainAttributes(keychain);
    EXPECT_EQ(
        LookupString(keychain, Attrs::attrWorkgroupAuthMode), DataConnectionAuthentication::valueAuthModeDBImpersonate);

    HanaConnection customizable(HanaAttributes());
    customizable.SetAllowableCustomizations();
    for (int capability : {14, 149, 240, 45, 135, 76, 21, 299, 301, 305})
        EXPECT_EQ(customizable.GetCustomizableCapabilities().count(capability), 1u) << capability;
    EXPECT_EQ(customizable.GetCustomizableCapabilities().count(70), 0u);
}

// Follows one variable from the stored XML through the FROM clause, a clone and a renamed alias,
// with a connection without variables and one with an empty collection as the borders.
TEST(HanaConnectionVariables, VariablesAreReadOnceCopiedDeepAndCarriedIntoFromClauses)
{
    // Without variables GetVariables is null, renaming an alias reports false, and the FROM clause
    // is exactly the one the dialect builds.
    HanaConnection none(HanaAttributes());
    EXPECT_FALSE(none.GetVariables());
    EXPECT_FALSE(none.UpdateTableAlias(TString(u"sales"), TString(u"orders")));
    EXPECT_EQ(none.FormatFromClause(TString(u"\"S\".\"T\""), TString(u"\"sales\"")),
        HanaDialect::Singleton()->FormatFromClause(TString(u"\"S\".\"T\""), TString(u"\"sales\"")));

    AttributeMap attributes = HanaAttributes();
    // The variables enter as XML text in the attributes, so the first GetVariables has to parse
    // them. The pointer comparison below shows that the second call returns the same collection
    // and does not parse again.
    attributes[Attrs::attrDatabaseVariables] =
        DBVariablesDataModelBuilder::ToXMLString(*Collection({Variable(u"g1", u"sales", u"2024")}), false);
    HanaConnection held(attributes);
    const DBVariablesRef first = held.GetVariables();
    ASSERT_TRUE(first);
    EXPECT_EQ(held.GetVariables().get(), first.get());
    // The alias arrives quoted while the variable holds its relation name unquoted, and the two
    // still match. The placeholder clause lands between the table and its alias.
    EXPECT_EQ(held.FormatFromClause(TString(u"\"S\".\"T\""), TString(u"\"sales\"")),
        u"\"S\".\"T\" ( 'PLACEHOLDER' = ('$$P$$', '2024') ) \"sales\"");
    // A relation other than the variable's: no clause, two blanks.
    EXPECT_EQ(held.FormatFromClause(TString(u"\"S\".\"T\""), TString(u"\"costs\"")), u"\"S\".\"T\"  \"costs\"");

    // The clone must own separate records, or renaming an alias on one connection would alter the
    // other. Different pointers with equal XML show a deep copy that lost nothing.
    const RefCntPtr<DataConnection> copy = held.Clone();
    const auto *hanaCopy = dynamic_cast<const HanaConnection *>(copy.get());
    ASSERT_TRUE(hanaCopy && hanaCopy->GetVariables());
    EXPECT_NE(hanaCopy->GetVariables().get(), first.get());
    EXPECT_EQ(DBVariablesDataModelBuilder::ToXMLString(*hanaCopy->GetVariables(), true),
        DBVariablesDataModelBuilder::ToXMLString(*first, true));

    // A rename has to reach both the record and the stored attribute text. If only the record
    // changed, a connection made from the attributes would still look for "sales".
    EXPECT_TRUE(held.UpdateTableAlias(TString(u"sales"), TString(u"orders")));
    EXPECT_EQ(
        *held.GetVariables()->GetVariable(0)->GetAttribute(TString(XMLTokens::attrDBVarRelationName)).GetStringIfText(),
        u"orders");
    EXPECT_TRUE(held.GetConnectionAttribute(Attrs::attrDatabaseVariables).contains(u"orders"));

    HanaConnection empty(HanaAttributes());
    // An empty collection is not the same as none: the rename now returns true though there is
    // nothing to rename, while the FROM clause stays the dialect's own.
    empty.SetVariables(Collection({}));
    EXPECT_TRUE(empty.UpdateTableAlias(TString(u"a"), TString(u"b")));
    EXPECT_EQ(empty.FormatFromClause(TString(u"T"), TString(u"A")),
        HanaDialect::Singleton()->FormatFromClause(TString(u"T"), TString(u"A")));
}

// Checks the state of a fresh record, the setters' limits, and which records
// RemoveInvalidVariables drops from a connection.
TEST(HanaConnectionVariables, RecordsAreFilledBySettersAndInvalidOnesRemoved)
{
    const DBVariableRef made = CreateDatabaseVariable();
    // A count of 1 means the returned reference is the sole owner, so the record is neither leaked
    // by an extra count nor freed too early.
    EXPECT_EQ(made->GetRefCount(), 1);
    EXPECT_TRUE(made->GetVariableGUID().empty());
    EXPECT_EQ(made->GetDataType(), DT_UNKNOWN);
    const DBVariableRef filled = Variable(u"g1", u"sales", u"x");
    // The helper has already set the type to string. Changing it to another type throws, and the
    // old type must survive the failed call.
    EXPECT_THROW(filled->SetDataType(DT_INTEGER), DataSourceException);
    EXPECT_EQ(filled->GetDataType(), DT_STRING);

    // Returns a marked collection and leaves its input alone, hence the check below that the
    // original record has no such attribute.
    const DBVariablesRef marked = DBVariablesDataModelBuilder::SetOverrideDescription(*Collection({filled}), true);
    EXPECT_TRUE(
        marked->GetVariable(0)->GetAttribute(TString(DatabaseVariableHelpers::attrOverrideDescription)).GetBool());
    EXPECT_FALSE(filled->HasAttribute(TString(DatabaseVariableHelpers::attrOverrideDescription)));

    HanaConnection connection(HanaAttributes());
    // One sound record and two invalid ones: g2 has no relation name and the last is a blank
    // record. Of the three only g1 may remain.
    connection.SetVariables(Collection({Variable(u"g1", u"sales", u"x"), Variable(u"g2", nullptr, u"y"), made}));
    bool removed = false;
    DatabaseVariableHelpers::RemoveInvalidVariables(connection, removed, true, false);
    EXPECT_TRUE(removed);
    ASSERT_EQ(connection.GetVariables()->GetVariableCount(), 1u);
    EXPECT_EQ(connection.GetVariables()->GetVariable(0)->GetVariableGUID(), u"g1");
    // Nothing is left to remove, and the flag still holds true from the first call. It must come
    // back false, so the call writes it in both outcomes and does not just raise it.
    DatabaseVariableHelpers::RemoveInvalidVariables(connection, removed, true, false);
    EXPECT_FALSE(removed);
}

// Fixture for the tests that connect through the scripted driver manager. Each test scripts m_api
// first and then calls Connected, since the connect itself already sends queries.
class HanaConnectionScripted : public HanaConnectedTest
{
protected:
    // The server flag belongs to a process-wide singleton and some tests below turn it on. Without
    // the reset it would carry over into whichever test runs next.
    void TearDown() override
    {
        AppConfig::GetInstance().SetIsServer(false);
        HanaConnectedTest::TearDown();
    }

    static RefCntPtr<SQLRelation> Table(const char16_t *alias, std::vector<TString> name)
    {
        return new SQLTableRelation(TString(), TString(alias), QualifiedName(std::move(name)), AttributeMap(), {});
    }
    // Pairs a piece of query text with the one-column result the scripted driver gives for it. The
    // view name is part of the key, so different views can have different types in one test.
    static std::pair<TString, Result> ViewType(const char16_t *view, std::vector<std::vector<Cell>> rows)
    {
        return {TString(u"VIEW_NAME = '") + view + u"'", HanaScriptedApi::Texts(1, std::move(rows))};
    }
};

// The dialect is chosen during the connect from the relation passed in. The same OLAP view is
// tried twice, joined once with a table and once with custom SQL.
TEST_F(HanaConnectionScripted, AnOlapViewJoinedWithATableSwitchesToTheAnalyticDialect)
{
    m_api.answers = {ViewType(u"p/V", {{T(u"OLAP")}})};
    const RefCntPtr<SQLRelation> join = new SQLJoinRelation(TString(u"inner"),
        {Table(u"Sales", {TString(u"_SYS_BIC"), TString(u"p/V")}), Table(u"Orders", {TString(u"S"), TString(u"O")})},
        AttributeMap());
    const RefCntPtr<HanaConnection> connection = Connected(HanaAttributes(), join);
    // The OLAP view brings the analytic dialect and a changed set of capabilities: 70 and 50 come
    // on and 135 goes off. The second connect below shows 70 and 135 the other way round.
    EXPECT_EQ(connection->GetDialect(), HanaAnalyticDialect::Singleton());
    EXPECT_TRUE(connection->HasCapability(70));
    EXPECT_TRUE(connection->HasCapability(50));
    EXPECT_FALSE(connection->HasCapability(135));
    // The view is remembered under its full name, schema included, not under its alias "Sales".
    EXPECT_EQ(connection->GetAnalyticViewTables().count(QualifiedName({TString(u"_SYS_BIC"), TString(u"p/V")})), 1u);
    EXPECT_EQ(m_log.LinesWith("Connected to Hana version \"2.00.040.00.1553674765\", recognized as \""), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("HanaConnection::CheckAnalyticView: Detected an analytic view of type OLAP"), 1);

    // Custom SQL read after the view hides it: the plain dialect.
    const RefCntPtr<SQLRelation> withQuery = new SQLJoinRelation(TString(u"inner"),
        {Table(u"Sales", {TString(u"_SYS_BIC"), TString(u"p/V")}),
            new SQLSubqueryRelation(TString(), TString(u"SELECT 1 FROM DUMMY"), AttributeMap(), {})},
        AttributeMap());
    // The scripted answer for the view is still OLAP, so the plain dialect here comes from the
    // custom SQL in the join and not from a different view type.
    const RefCntPtr<HanaConnection> hidden = Connected(HanaAttributes(), withQuery);
    EXPECT_EQ(hidden->GetDialect(), HanaDialect::Singleton());
    EXPECT_FALSE(hidden->HasCapability(70));
    EXPECT_TRUE(hidden->HasCapability(135));
}

// Runs CheckAnalyticView on one open connection with a new script for each case, and checks both
// the answer and whether a view-type query was sent at all.
TEST_F(HanaConnectionScripted, AnalyticViewsAreToldByTheirTypeAndSynonyms)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    const Result noSynonym = HanaScriptedApi::Texts(2, {});
    struct Case
    {
        const char *name;
        QualifiedName table;
        std::vector<std::pair<TString, Result>> answers;
        // 1 stands for an OLAP view, 2 for a view of another type, and 0 for no analytic view or
        // one that could not be determined.
        int answer;
        // Whether a VIEW_TYPE query is expected. It separates a 0 found by asking from a 0 given
        // for a name that is turned down beforehand.
        bool asked;
    };
    // The type is compared with exact case, so "olap" gives 2 like any other type. Names of three
    // parts or with an empty last part give 0 without a query. S.SYN has a null type, so its
    // synonym _SYS_BIC.p/V is looked up, found to be OLAP, and the answer is 1. A synonym that
    // points to itself must end with 0 and not loop.
    const std::vector<Case> cases = {
        {"OLAP", QualifiedName({TString(u"_SYS_BIC"), TString(u"V")}), {ViewType(u"V", {{T(u"OLAP")}})}, 1, true},
        {"CALC", QualifiedName({TString(u"_SYS_BIC"), TString(u"V")}), {ViewType(u"V", {{T(u"CALC")}})}, 2, true},
        {"olap in lower case", QualifiedName({TString(u"_SYS_BIC"), TString(u"V")}), {ViewType(u"V", {{T(u"olap")}})},
            2, true},
        {"one part: looked for in _SYS_BIC", QualifiedName({TString(u"V")}),
            {{TString(u"VIEW_NAME = 'V' AND SCHEMA_NAME = '_SYS_BIC'"), HanaScriptedApi::Texts(1, {{T(u"OLAP")}})}}, 1,
            true},
        {"three parts", QualifiedName({TString(u"D"), TString(u"_SYS_BIC"), TString(u"V")}), {}, 0, false},
        {"an empty last part", QualifiedName({TString(u"_SYS_BIC"), TString()}), {}, 0, false},
        {"a null type goes on to a synonym into an OLAP view", QualifiedName({TString(u"S"), TString(u"SYN")}),
            {ViewType(u"SYN", {{kNull}}), ViewType(u"p/V", {{T(u"OLAP")}}),
                {u"SYS.SYNONYMS", HanaScriptedApi::Texts(2, {{T(u"_SYS_BIC"), T(u"p/V")}})}},
            1, true},
        {"a synonym into another schema", QualifiedName({TString(u"S"), TString(u"SYN")}),
            {ViewType(u"SYN", {}), {u"SYS.SYNONYMS", HanaScriptedApi::Texts(2, {{T(u"SALES"), T(u"V")}})}}, 0, true},
        {"a synonym leading back to itself", QualifiedName({TString(u"SYN")}),
            {ViewType(u"SYN", {}), {u"SYS.SYNONYMS", HanaScriptedApi::Texts(2, {{T(u"_SYS_BIC"), T(u"SYN")}})}}, 0,
            true},
        {"a failing view-type query", QualifiedName({TString(u"_SYS_BIC"), TString(u"V")}), {}, 0, true},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Several cases ask about the same table, _SYS_BIC.V, and expect different answers. A
        // result kept from an earlier case would hide the new script.
        ClearCache();
        m_api.answers = entry.answers;
        m_api.failures.clear();
        // The failure is not part of the case table, so it is scripted here by the case's name.
        // Renaming that case without changing this text would leave the query unanswered instead
        // of failing.
        if (std::string(entry.name) == "a failing view-type query")
            m_api.failures = {{u"VIEW_TYPE", {u"42000", 258, u"[CorTest] insufficient privilege"}}};
        // The counter runs on across all cases, so only its growth during this one check tells
        // whether a query was sent.
        const int before = m_api.Executed(u"VIEW_TYPE");
        EXPECT_EQ(connection->CheckAnalyticView(entry.table), entry.answer);
        EXPECT_EQ(m_api.Executed(u"VIEW_TYPE") > before, entry.asked);
    }
    // The synonym into another schema; the one leading back to itself ends in the inner check.
    EXPECT_EQ(m_log.LinesWith("HanaConnection::CheckAnalyticView: Did not detect an analytic view."), 1);
    // Just the failing query leads to this warning among the cases. The line is counted before the
    // unconnected check below.
    EXPECT_EQ(m_log.LinesWith("HanaConnection::CheckAnalyticView: Warning: Unable to determine if the table is an "
                              "analytic view."),
        1);

    // Without a protocol: a warning and 0.
    HanaConnection unconnected(HanaAttributes());
    EXPECT_EQ(unconnected.CheckAnalyticView(QualifiedName({TString(u"_SYS_BIC"), TString(u"V")})), 0);
}

// Captions depend on the view's metadata and on capability 301, while measures, roles and field
// types depend on the view being OLAP. The three cases vary these two conditions separately.
TEST_F(HanaConnectionScripted, ViewColumnsGetCaptionsAndOnOlapViewsMeasuresAndRoles)
{
    // Each row tests one rule. AMOUNT has its own caption and a nonzero aggregator, QTY has a
    // caption equal to its name, DAY has a null caption, and CITY has a caption but nothing else
    // that stands out.
    const Result dimensions = {
        {TextColumn(u"COLUMN_NAME"), TextColumn(u"COLUMN_CAPTION"), TextColumn(u"DIMENSION_UNIQUE_NAME"),
            IntColumn(u"MEASURE_AGGREGATOR"), TextColumn(u"DESC_NAME")},
        {{T(u"AMOUNT"), T(u"Amount"), T(u"[Measures]"), SQLBIGINT(1), kNull},
            {T(u"QTY"), T(u"QTY"), T(u"[D]"), SQLBIGINT(0), kNull}, {T(u"DAY"), kNull, T(u"[T]"), SQLBIGINT(0), kNull},
            {T(u"CITY"), T(u"City"), T(u"[C]"), SQLBIGINT(0), kNull}}};
    struct Case
    {
        const char *name;
        const char16_t *viewType;
        bool noCaptions;
        bool olap;
    };
    const Case cases[] = {
        {"OLAP", u"OLAP", false, true}, {"CALC", u"CALC", false, false}, {"OLAP, no captions", u"OLAP", true, true}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        ClearCache();
        m_api.answers = {ViewType(u"p/V", {{T(entry.viewType)}}), {u"BIMC", dimensions}};
        const RefCntPtr<HanaConnection> connection =
            Connected(HanaAttributes(), Table(u"Sales", {TString(u"_SYS_BIC"), TString(u"p/V")}));
        // Has to be set after the connect and before the annotation, which reads it. It suppresses
        // captions only; the OLAP roles are still expected.
        connection->SetCapability(301, entry.noCaptions);
        std::list<MetadataRecord> records;
        for (const auto &[name, type] : std::vector<std::pair<const char16_t *, DataType>>{
                 {u"AMOUNT", DT_REAL}, {u"QTY", DT_INTEGER}, {u"DAY", DT_DATE}, {u"CITY", DT_STRING}}) {
            MetadataRecord record(MetadataRecordClass::Column, TString(name), 5, type);
            // The parent is the relation's alias, not the view's name. The annotation has to get
            // from "Sales" to _SYS_BIC.p/V through the connection's relation.
            record.SetParentName(QualifiedName({TString(u"Sales")}));
            records.push_back(record);
        }
        // Changes the records in place. They are copied to a vector afterwards only so that the
        // checks can index them.
        connection->AnnotateViewMetadata(records);
        std::vector<MetadataRecord> annotated(records.begin(), records.end());
        EXPECT_EQ(annotated[0].GetServerCaption(), entry.noCaptions ? u"" : u"Amount");
        // A caption that merely repeats the column name is not stored, and a null one leaves the
        // caption empty as well, so QTY and DAY have none in any case.
        EXPECT_EQ(annotated[1].GetServerCaption(), u"");
        EXPECT_EQ(annotated[2].GetServerCaption(), u"");
        EXPECT_EQ(annotated[3].GetServerCaption(), entry.noCaptions ? u"" : u"City");
        const TString aggregation(MetadataRecordAttributes::attrMeasureRequiresAggregation);
        // On an OLAP view AMOUNT is marked as needing aggregation, the integer QTY gets a role and
        // the date DAY a field type. On the CALC view none of the three is set, although its
        // captions are.
        EXPECT_EQ(annotated[0].HasAttribute(aggregation), entry.olap);
        EXPECT_EQ(annotated[1].HasAttribute(TString(XMLTokens::attrRole)), entry.olap);
        EXPECT_EQ(annotated[2].HasAttribute(TString(XMLTokens::attrFieldType)), entry.olap);
        // A plain text column keeps its defaults even on an OLAP view.
        EXPECT_FALSE(annotated[3].HasAttribute(TString(XMLTokens::attrRole)));
        EXPECT_FALSE(annotated[3].HasAttribute(TString(XMLTokens::attrFieldType)));
    }
}

// PopulateCustomizations writes once and then does nothing until the next connect, so later
// changes to a capability are not picked up in between.
TEST_F(HanaConnectionScripted, PopulatedCustomizationsAreWrittenOncePerConnect)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    connection->SetAllowableCustomizations();
    connection->PopulateCustomizations();
    const DataSourceCapabilityNames *names = DataSourceCapabilityNames::Singleton();
    // Of the customisable capabilities only 14 has a name here: off on the ODBC road.
    ASSERT_TRUE(names->HasName(14));
    EXPECT_EQ(connection->GetCustomizations().at(names->GetName(14)), Attrs::valueNoAttr);
    EXPECT_EQ(connection->GetCustomizations().size(), 1u);
    // Clearing the map and changing the capability makes a second write visible if there were one.
    // The map staying empty proves that the call was skipped, not that it wrote the same value
    // again.
    connection->GetCustomizations().clear();
    connection->SetCapability(14, true);
    connection->PopulateCustomizations();
    EXPECT_TRUE(connection->GetCustomizations().empty());

    // The next connect writes them again, as they are then.
    connection->Connect(true);
    connection->SetCapability(14, true);
    connection->PopulateCustomizations();
    // Capability 14 is on by now, so the value is yes where the first connect gave no.
    EXPECT_EQ(connection->GetCustomizations().at(names->GetName(14)), Attrs::valueYesAttr);
}

// When an integrated sign-in fails with an old driver, the error gains a note with the minimum
// version. The test checks when that note is added and that the original failure stays in the
// messages.
TEST_F(HanaConnectionScripted, AFailedIntegratedSignInNamesTheMinimumDriverVersion)
{
    struct Case
    {
        const char *name;
        const char16_t *driverVersion;
        bool server;
        const char16_t *authentication;
        const char16_t *minimum;
    };
    // The minimum is 1.0.85 on a desktop and 1.0.90 on a server, so 1.0.87 passes on the first and
    // falls short on the second. A null minimum means no note is expected, which also holds for
    // 1.0.5, for a version that cannot be read and for a sign-in by user name.
    const Case cases[] = {
        {"1.0.80 on a desktop", u"1.0.80", false, HanaConstants::valueAuthIntegrated, u"1.0.85"},
        {"1.0.80 on a server", u"1.0.80", true, HanaConstants::valueAuthIntegrated, u"1.0.90"},
        {"1.0.87 on a desktop", u"1.0.87", false, HanaConstants::valueAuthIntegrated, nullptr},
        {"1.0.87 on a server", u"1.0.87", true, HanaConstants::valueAuthIntegrated, u"1.0.90"},
        {"1.0.5", u"1.0.5", false, HanaConstants::valueAuthIntegrated, nullptr},
        {"an unreadable version", u"unknown", false, HanaConstants::valueAuthIntegrated, nullptr},
        {"another sign-in", u"1.0.80", false, HanaConstants::valueAuthUsernamePassword, nullptr},
    };
    m_api.connectResult = SQL_ERROR;
    m_api.connectDiagnostics = {{u"08001", 10, u"[CorTest] authentication failed"}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The version is taken from the attributes of the installed driver's listing, because a
        // failed connect leaves no session that could be asked for it.
        OdbcDrivers::ListingForTesting listing = FrameTest::Listing64({kDriver});
        listing.bitness64.drivers.front().attributes.push_back(
            {TString(u"DriverVersion"), TString(entry.driverVersion)});
        const FrameTest::ScopedDriverListing scoped(listing);
        AppConfig::GetInstance().SetIsServer(entry.server);
        AttributeMap attributes = HanaAttributes();
        attributes[Attrs::attrAuthentication] = entry.authentication;
        try {
            Connected(attributes);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            // The outermost message names the server whether or not there is a version note. The
            // driver's own text and the note are looked for in the joined messages.
            EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(kServer))));
            const TString messages = failure.GetConcatenatedMessages();
            EXPECT_TRUE(messages.contains(u"authentication failed")) << messages.toUtf8();
            const bool stacked = messages.contains(LookupTStr(173353000));
            EXPECT_EQ(stacked, entry.minimum != nullptr) << messages.toUtf8();
            if (entry.minimum) {
                EXPECT_TRUE(messages.contains(TString(u"version ") + entry.minimum)) << messages.toUtf8();
            }
        }
    }
}

// On a server, SAML impersonation with an empty password has no assertion to send. The failure is
// then reported as type 10 with its own message, in place of the general connect error of the test
// above.
TEST_F(HanaConnectionScripted, ASamlSignInWithoutAnAssertionIsTheImpersonationError)
{
    m_api.connectResult = SQL_ERROR;
    m_api.connectDiagnostics = {{u"08001", 10, u"[CorTest] authentication failed"}};
    AppConfig::GetInstance().SetIsServer(true);
    AttributeMap attributes = HanaAttributes();
    attributes[Attrs::attrAuthentication] = HanaConstants::valueAuthIntegrated;
    attributes[Attrs::attrWorkgroupAuthMode] = DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient;
    attributes[Attrs::attrPassword] = u"";
    try {
        Connected(attributes);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 10);
        EXPECT_EQ(failure.GetMessage(), LookupTStr(1078721556));
    }
}

// The alias doubles as the view's name in _SYS_BIC, so a single word identifies the relation. An
// empty alias gives the nameless relation used at the end.
RefCntPtr<SQLRelation> Table(const char16_t *alias)
{
    return new SQLTableRelation(
        TString(), TString(alias), QualifiedName({TString(u"_SYS_BIC"), TString(alias)}), {}, {});
}

// Builds an equal value on each call, so a test can set it and later compare against a new one to
// see that the names were kept.
SQLConnection::RelationNames SomeNames()
{
    return {{QualifiedName({TString(u"sales")}), QualifiedName({TString(u"Sales (SYS)")})}};
}

// The refusal must be the same in both rounds, so the extra step taken with variables may not
// change the outcome.
TEST(HanaVariableConnection, QueryFunctionsReachTheBaseWithOrWithoutVariables)
{
    // No SQL connection formats query functions here: with variables the function is first
    // copied with them on its tables, then refused as without.
    HanaConnection connection(HanaAttributes());
    const QueryFunctionRef function = new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sales")));
    QueryTableSpace tables;
    tables.AddTable(QueryTable(QualifiedName::ParseUnquoted(TString(u"sales"))));
    for (const bool withVariables : {false, true}) {
        SCOPED_TRACE(withVariables ? "with variables" : "without");
        if (withVariables)
            connection.SetVariables(Collection({Variable(u"g1", u"sales", u"x")}));
        SQLQuery query;
        try {
            connection.FormatQueryFunction(query, function, tables, nullptr, QualifiedName());
            ADD_FAILURE() << "formatted";
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), DataSourceExceptionTypes::kUnsupportedOperation);
        }
        // The variables go onto a copy. The caller's function must stay without them even in the
        // round where the connection has some.
        EXPECT_FALSE(function->HasUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)));
    }
}

// Setting null drops the attribute and the held collection together, while the relation and its
// names stay untouched.
TEST(HanaVariableConnection, NullRemovesTheStoredTextAndLeavesTheRelation)
{
    AttributeMap attributes = HanaAttributes();
    attributes[Attrs::attrDatabaseVariables] =
        DBVariablesDataModelBuilder::ToXMLString(*Collection({Variable(u"g1", u"sales", u"x")}), false);
    HanaConnection connection(attributes);
    // Reading the variables first makes sure a parsed collection is already held, so the null
    // check below also proves that it is discarded along with the text.
    ASSERT_TRUE(connection.GetVariables());
    const RefCntPtr<SQLRelation> relation = Table(u"sales");
    connection.SetRelation(relation);
    connection.SetRelationNames(SomeNames());

    connection.SetVariables(nullptr);
    EXPECT_EQ(connection.GetConnectionAttributes().count(Attrs::attrDatabaseVariables), 0u);
    // The same pointer, not just an equal relation: null must not trigger the rebuild that real
    // variables do.
    EXPECT_EQ(connection.GetRelation().get(), relation.get());
    EXPECT_EQ(connection.GetRelationNames(), SomeNames());
    EXPECT_FALSE(connection.GetVariables());
    EXPECT_FALSE(connection.GetVariablesForRelation());

    // Null on a connection that never had the attribute writes nothing.
    HanaConnection plain(HanaAttributes());
    const AttributeMap before = plain.GetConnectionAttributes();
    plain.SetVariables(nullptr);
    EXPECT_EQ(plain.GetConnectionAttributes(), before);
}

TEST(HanaVariableConnection, AnEmptyCollectionIsStoredAndTheRelationLeftAlone)
{
    HanaConnection connection(HanaAttributes());
    const RefCntPtr<SQLRelation> relation = Table(u"sales");
    connection.SetRelation(relation);
    const DBVariablesRef empty = MakeNewVariablesCollection();
    connection.SetVariables(empty);
    // Unlike null, an empty collection is written out as XML, so the attribute exists afterwards.
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrDatabaseVariables),
        DBVariablesDataModelBuilder::ToXMLString(*empty, false));
    EXPECT_EQ(connection.GetRelation().get(), relation.get());
    EXPECT_EQ(connection.GetVariables().get(), empty.get());
    // With an empty collection the answer is null even though a relation is set. A collection that
    // has variables, none of them for the relation, gives an empty one instead.
    EXPECT_FALSE(connection.GetVariablesForRelation());
}

// Setting variables replaces the relation with a rebuilt one, so relation names set earlier have
// to be carried across.
TEST(HanaVariableConnection, VariablesRebuildTheRelationAndKeepItsNames)
{
    const DBVariablesRef variables = Collection({Variable(u"g1", u"sales", u"x")});

    // No relation: the cloner is given none and the names survive.
    HanaConnection bare(HanaAttributes());
    bare.SetRelationNames(SomeNames());
    bare.SetVariables(variables);
    EXPECT_FALSE(bare.GetRelation());
    EXPECT_EQ(bare.GetRelationNames(), SomeNames());
    EXPECT_EQ(bare.GetVariables().get(), variables.get());
    EXPECT_EQ(bare.GetConnectionAttribute(Attrs::attrDatabaseVariables),
        DBVariablesDataModelBuilder::ToXMLString(*variables, false));

    HanaConnection connection(HanaAttributes());
    const RefCntPtr<SQLRelation> relation =
        new SQLJoinRelation(TString(u"inner"), {Table(u"sales"), Table(u"costs")}, {});
    connection.SetRelation(relation);
    connection.SetRelationNames(SomeNames());
    connection.SetVariables(variables);
    ASSERT_TRUE(connection.GetRelation());
    // A different pointer shows that the relation was rebuilt. The walk over its leaves then
    // checks that both tables are still there in their old order.
    EXPECT_NE(connection.GetRelation().get(), relation.get());
    std::vector<TString> read;
    ForEachReadRelation(
        *connection.GetRelation(), [&read](const SQLRelation &leaf) { read.push_back(leaf.GetName()); });
    EXPECT_EQ(read, (std::vector<TString>{TString(u"sales"), TString(u"costs")}));
    EXPECT_EQ(connection.GetRelationNames(), SomeNames());
}

// GetVariablesForRelation picks from the held collection by relation name. It needs both variables
// and a relation, and returns null if either is missing.
TEST(HanaVariableConnection, TheRelationHandsOutItsOwnVariablesThemselves)
{
    const DBVariableRef sales = Variable(u"g1", u"sales", u"x");
    const DBVariableRef costs = Variable(u"g2", u"costs", u"x");
    const DBVariableRef returns = Variable(u"g3", u"returns", u"x");
    const DBVariableRef unnamed = Variable(u"g4", nullptr, u"x");

    HanaConnection connection(HanaAttributes());
    EXPECT_FALSE(connection.GetVariablesForRelation());
    connection.SetVariables(Collection({sales, costs, returns, unnamed}));
    // Variables but no relation.
    EXPECT_FALSE(connection.GetVariablesForRelation());

    // The join lists costs before sales, the reverse of the collection, so the result shows which
    // order wins. The variables for returns and the one without a relation name are left out,
    // giving 2 of 4.
    connection.SetRelation(new SQLJoinRelation(TString(u"inner"), {Table(u"costs"), Table(u"sales")}, {}));
    const DBVariablesRef inUse = connection.GetVariablesForRelation();
    ASSERT_TRUE(inUse);
    ASSERT_EQ(inUse->GetVariableCount(), 2u);
    // In the collection's order, the records the connection holds.
    EXPECT_EQ(inUse->GetVariable(0).get(), sales.get());
    EXPECT_EQ(inUse->GetVariable(1).get(), costs.get());
    // The collection is a new one although its records are shared, so adding to it does not alter
    // the connection's own list, but changing a record does.
    EXPECT_NE(inUse.get(), connection.GetVariables().get());

    // A relation without a name takes the variables without a relation name.
    connection.SetRelation(Table(u""));
    const DBVariablesRef nameless = connection.GetVariablesForRelation();
    ASSERT_TRUE(nameless);
    ASSERT_EQ(nameless->GetVariableCount(), 1u);
    EXPECT_EQ(nameless->GetVariable(0).get(), unnamed.get());

    // None of the relation's: empty, not null.
    connection.SetRelation(Table(u"stock"));
    const DBVariablesRef none = connection.GetVariablesForRelation();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetVariableCount(), 0u);
}

} // namespace HanaConnectionTests
