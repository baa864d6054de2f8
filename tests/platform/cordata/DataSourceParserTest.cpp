/*
 * Runs DataSourceParser over XML texts held in the tests and checks the connections, relation
 * trees and errors that come out. The fixture first registers the class "parser-test", because a
 * connection element whose class is unknown is refused. The validation tests go one step further:
 * they put a function of their own into the static table ValidatingConnector::sValidationMethods,
 * pass a parsed federated data source to FederatedConnectionValidator and read from s_validated
 * which leaves were reached. That table and s_validated outlive a single test, so these tests
 * clear the list before they use it and remove their function at the end.
 */
#include "platform/cordata/DataSourceParser.h"

#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FederatedConnectionValidator.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Must stay equal to the class attribute written in the XML texts below, since the parser looks
// the factory up by that text.
constexpr const char16_t *kClass = u"parser-test";

RefCntPtr<DataConnection> MakeConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

// SetUp runs again before each test of the fixture, so the same class is registered repeatedly and
// Register has to accept that.
class DataSourceParserTest : public ::testing::Test
{
protected:
    void SetUp() override { DataConnectionImpls::Register(kClass, &MakeConnection, nullptr, nullptr); }
};

// The tables of a relation tree in visit order, "connection:table".
class TableLister : public RelationCloner
{
public:
    // Notes the table first and then hands over to the base visitor, which does the cloning. Only
    // table relations are overridden, so joins and query relations are cloned without leaving an
    // entry.
    void VisitSQLTableRelation(const SQLTableRelation &relation) override
    {
        tables.push_back(relation.GetConnectionName().toUtf8() + ":" + relation.GetTableName().GetLeafValue().toUtf8());
        RelationCloner::VisitSQLTableRelation(relation);
    }
    // Grows with each table visited and is not reset between Clone calls, so a test that wants one
    // tree's tables uses a fresh lister.
    std::vector<std::string> tables;
};

// Two leaves and a join of three relations. Budget.2 is used twice, once by a query and once by a
// table, and the query sits between the two tables, so order and relation kind can both be
// checked. Only the last relation declares a column.
const char kFederated[] = R"(<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='combined' version='18.1'>
  <connection class='federated'>
    <named-connections>
      <named-connection caption='Sales' name='sales.1'>
        <connection class='parser-test' server='db.test' username='reporter' />
      </named-connection>
      <named-connection caption='Budget' name='budget.2'>
        <connection class='parser-test' server='fin.test' />
      </named-connection>
    </named-connections>
    <relation join='inner' type='join'>
      <relation connection='sales.1' name='orders' table='[public].[orders]' type='table' />
      <relation connection='budget.2' name='plan' type='text'>SELECT * FROM plan</relation>
      <relation connection='budget.2' name='lines' table='[lines]' type='table'><column name='a' /></relation>
    </relation>
  </connection>
</datasource>)";

TEST_F(DataSourceParserTest, ReadsAFederatedDefinitionWithItsNamedLeavesAndRelationTree)
{
    const RefCntPtr<DataSource> dataSource = DataSourceParser::ParseText(kFederated);
    EXPECT_EQ(dataSource->GetName(), TString(u"combined"));
    ASSERT_TRUE(dataSource->IsFederated());
    ASSERT_EQ(dataSource->GetLeafConnectionCount(), 2u);
    // Leaves are found by the name attribute of named-connection. The caption "Sales" is a
    // separate attribute, which the parser carries over from the named-connection element to the
    // leaf.
    const RefCntPtr<DataConnection> sales = dataSource->FindLeafConnection(TString(u"sales.1"));
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->GetConnectionAttribute(DataConnectionAttrs::attrLeafConnectionName), TString(u"sales.1"));
    EXPECT_EQ(sales->GetConnectionAttribute(DataSourceAttrs::attrCaption), TString(u"Sales"));
    EXPECT_EQ(sales->GetConnectionAttribute(DataConnectionAttrs::attrServer), TString(u"db.test"));

    TableLister lister;
    const RefCntPtr<SQLRelation> copy = lister.Clone(dataSource->GetEffectiveRelation());
    // The table [public].[orders] is listed as "orders" because the lister takes the leaf part of
    // the name. The query "plan" is absent since it is not a table relation.
    EXPECT_EQ(lister.tables, (std::vector<std::string>{"sales.1:orders", "budget.2:lines"}));
    const auto *join = dynamic_cast<const SQLJoinRelation *>(copy.get());
    ASSERT_NE(join, nullptr);
    // Children keep the document's order: index 0 is orders, 1 the query and 2 lines. The size is
    // asserted first because the lines below index into the vector.
    ASSERT_EQ(join->GetChildren().size(), 3u);
    const auto *query = dynamic_cast<const SQLSubqueryRelation *>(join->GetChildren()[1].get());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetSQL(), TString(u"SELECT * FROM plan"));
    EXPECT_EQ(join->GetChildren()[2]->GetColumns(), (SQLRelation::Columns{TString(u"a")}));
}

TEST_F(DataSourceParserTest, RefusesEveryBrokenDefinitionWithATypedError)
{
    // The message is a part of the expected error text, so a row still passes when the wording
    // around it changes.
    struct Case
    {
        const char *name;
        std::string document;
        const char *message;
    };
    // Left open on purpose: each row appends its own closing tag, which lets some rows place a
    // relation inside the connection.
    const std::string connection = "<connection class='parser-test' server='s'>";
    // Each row breaks one rule. In "relation of another connection", for example, the only leaf is
    // "a" while the relation names "b", and the error has to quote that "b".
    const Case cases[] = {
        {"not XML", "<datasource><connection", "cannot be read"},
        {"no data source", "<workbook/>", "holds no data source"},
        {"no connection", "<datasource name='x'/>", "has no connection"},
        {"unknown class", "<datasource><connection class='nobody-has-it'/></datasource>", "nobody-has-it"},
        {"federated without leaves", "<datasource><connection class='federated'/></datasource>",
            "no named connections"},
        {"unnamed leaf",
            "<datasource><connection class='federated'><named-connections><named-connection>" + connection +
                "</connection></named-connection></named-connections></connection></datasource>",
            "no name"},
        {"leaf named twice",
            "<datasource><connection class='federated'><named-connections><named-connection name='a'>" + connection +
                "</connection></named-connection><named-connection name='a'>" + connection +
                "</connection></named-connection></named-connections></connection></datasource>",
            "appears twice"},
        {"relation of another connection",
            "<datasource><connection class='federated'><named-connections><named-connection name='a'>" + connection +
                "</connection></named-connection></named-connections><relation connection='b' table='[t]' "
                "type='table'/></connection></datasource>",
            "\"b\""},
        {"relation type", "<datasource>" + connection + "<relation type='pivot'/></connection></datasource>", "pivot"},
        {"table without a name",
            "<datasource>" + connection + "<relation type='table' table=''/></connection></datasource>",
            "names no table"},
        {"query without text", "<datasource>" + connection + "<relation type='text'/></connection></datasource>",
            "holds no query"},
    };
    for (const Case &row : cases) {
        // The failure sits inside the try block and is not fatal, so a document that is wrongly
        // accepted is reported by its row name and the remaining rows still run. An exception of
        // another type is not caught here and fails the test.
        try {
            DataSourceParser::ParseText(row.document);
            ADD_FAILURE() << row.name << " was read";
        } catch (const DataSourceException &exception) {
            const std::string message = exception.GetConcatenatedMessages().toUtf8();
            EXPECT_NE(message.find(row.message), std::string::npos) << row.name << ": " << message;
        }
    }
}

// The user name starts as "old" in the text and becomes "stored" on the parsed object. Finding
// "stored" after Refresh shows that the new connection is built from the current attributes and
// not from the original XML.
TEST_F(DataSourceParserTest, RefreshRemakesTheConnectionsFromTheirChangedAttributesInTheNamespace)
{
    const RefCntPtr<DataSource> parsed = DataSourceParser::ParseText(
        "<datasource name='single'><connection class='parser-test' server='s' username='old'>"
        "<relation name='t' table='[t]' type='table'/></connection></datasource>");
    MinTempNamespaceEditor names;
    // Added before Refresh so that the namespace has an entry named "single" to replace; the
    // lookup further down must return the refreshed object.
    names.AddDataSource(parsed);
    parsed->GetMutableRootConnection()->SetConnectionAttribute(DataConnectionAttrs::attrUsername, TString(u"stored"));
    // Set so that the later check can tell whether Refresh carries the modified flag over to the
    // new object.
    parsed->SetModified(true);
    // Refresh works through this editor, while the result is looked up in names, so the
    // replacement has to reach the wrapped namespace.
    SimpleNamespaceEditor editor(names);
    const RefCntPtr<DataSource> refreshed = DataSourceParser::Refresh(
        editor, parsed, nullptr, false, TString(), DataSourceParser::kValidateClasses, nullptr);
    EXPECT_NE(refreshed, parsed);
    EXPECT_EQ(names.FindDataSource(TString(u"single")), refreshed);
    EXPECT_TRUE(refreshed->IsModified());
    EXPECT_EQ(
        refreshed->GetRootConnection()->GetConnectionAttribute(DataConnectionAttrs::attrUsername), TString(u"stored"));
    // The relation must survive Refresh but as a separate object, so that the old and new data
    // source do not share one tree.
    ASSERT_TRUE(refreshed->GetEffectiveRelation());
    EXPECT_NE(refreshed->GetEffectiveRelation(), parsed->GetEffectiveRelation());
}

// The methods registered for the test class record which connection they saw.
std::vector<std::string> s_validated;

// Accepts the leaf by returning the data source it was given. The name is read from the attributes
// passed in, which shows that the validator hands over the leaf's attributes and not those of the
// root.
RefCntPtr<DataSource> RecordingValidation(NamespaceEditor &, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection>, ValidatingConnector::Authenticator &)
{
    s_validated.push_back(LookupString(attributes, DataConnectionAttrs::attrName).toUtf8());
    return dataSource;
}

// First checks that an unknown class falls back to the default method, then that both leaves of
// kFederated go through the method registered for their class.
TEST_F(DataSourceParserTest, FederatedValidationRunsEachLeafsMethodInOrderAndUnknownClassesGetTheDefault)
{
    const auto platformDefault = ValidatingConnector::sValidationMethods.GetDefault();
    ASSERT_TRUE(platformDefault);
    EXPECT_EQ(*platformDefault, &ValidatingConnector::ValidateConnectionDefault);
    EXPECT_EQ(ValidatingConnector::sValidationMethods.FindOrDefault(TString(u"no-such-class")), platformDefault);

    ValidatingConnector::sValidationMethods.Register(kClass, &RecordingValidation);
    // The list is shared with the refusing test below, so names left there would spoil the
    // comparison.
    s_validated.clear();
    const RefCntPtr<DataSource> dataSource = DataSourceParser::ParseText(kFederated);
    MinTempNamespaceEditor names;
    ValidatingConnector::Authenticator authenticator;
    AttributeMap rootAttributes = dataSource->GetMutableRootConnection()->GetConnectionInfo();
    EXPECT_EQ(FederatedConnectionValidator::ValidateConnectionImpl(
                  names, rootAttributes, dataSource, dataSource->GetMutableRootConnection(), authenticator),
        dataSource);
    // Document order, with one entry per leaf. The root adds none, since the recording method is
    // registered for the leaf class.
    EXPECT_EQ(s_validated, (std::vector<std::string>{"sales.1", "budget.2"}));
    // The table is static, so a method left in it would still be there for whatever runs later in
    // the process.
    ValidatingConnector::sValidationMethods.Remove(kClass);
}

// Refuses leaves whose server is "fail", as a type of its own.
class LeafRefusal : public DataSourceException
{
public:
    explicit LeafRefusal(const TString &message) : DataSourceException(message, 20) { }
    // Clone and Throw are both overridden to keep the type: when the exception is held through a
    // base pointer, a copy or throw made in the base class would slice it to DataSourceException,
    // and the catch of LeafRefusal below would not match.
    CorvaneException *Clone() const override { return new LeafRefusal(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};

// Records the name before it decides, so refused leaves show up in s_validated as well as accepted
// ones.
RefCntPtr<DataSource> RefusingValidation(NamespaceEditor &, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection>, ValidatingConnector::Authenticator &)
{
    s_validated.push_back(LookupString(attributes, DataConnectionAttrs::attrName).toUtf8());
    if (LookupString(attributes, DataConnectionAttrs::attrServer) == u"fail")
        throw LeafRefusal(TString(u"refused ") + LookupString(attributes, DataConnectionAttrs::attrName));
    return dataSource;
}

// Covers three outcomes: several refusals are gathered in one FederatedDataSourceException, a
// single refusal comes out as its own type, and no refusal throws nothing.
TEST_F(DataSourceParserTest, FederatedValidationTriesEveryLeafAndRaisesTheirFailuresTogetherInOrder)
{
    ValidatingConnector::sValidationMethods.Register(kClass, &RefusingValidation);
    // Builds leaves named a, b and c whose servers are the three arguments, so document("fail",
    // "ok", "fail") makes a and c refuse and b pass.
    const auto document = [](const char *first, const char *second, const char *third) {
        return std::string("<datasource name='f'><connection class='federated'><named-connections>") +
            "<named-connection name='a'><connection class='parser-test' server='" + first +
            "'/></named-connection><named-connection name='b'><connection class='parser-test' server='" + second +
            "'/></named-connection><named-connection name='c'><connection class='parser-test' server='" + third +
            "'/></named-connection></named-connections></connection></datasource>";
    };
    MinTempNamespaceEditor names;
    ValidatingConnector::Authenticator authenticator;
    // Parses the text anew on each call, so no run sees connections an earlier one has touched.
    // Exceptions pass straight through to the caller.
    const auto validate = [&](const std::string &text) {
        const RefCntPtr<DataSource> dataSource = DataSourceParser::ParseText(text);
        AttributeMap rootAttributes = dataSource->GetMutableRootConnection()->GetConnectionInfo();
        FederatedConnectionValidator::ValidateConnectionImpl(
            names, rootAttributes, dataSource, dataSource->GetMutableRootConnection(), authenticator);
    };

    s_validated.clear();
    try {
        validate(document("fail", "ok", "fail"));
        ADD_FAILURE() << "two refused leaves passed";
    } catch (const FederatedDataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), 48);
        ASSERT_EQ(exception.GetFailedConnectionsException().size(), 2u);
        // Failures are listed in leaf order without gaps: b passed, so c follows a at index 1.
        EXPECT_EQ(exception.GetFailedConnectionsException()[0]->GetConnectionName(), TString(u"a"));
        EXPECT_EQ(exception.GetFailedConnectionsException()[1]->GetConnectionName(), TString(u"c"));
    }
    EXPECT_EQ(s_validated, (std::vector<std::string>{"a", "b", "c"})) << "a failed leaf stopped the others";

    try {
        validate(document("ok", "fail", "ok"));
        ADD_FAILURE() << "a refused leaf passed";
    } catch (const LeafRefusal &exception) {
        // RefusingValidation throws with a message only, so the connection name "b" has to be
        // attached while the exception is on its way through the validator.
        EXPECT_EQ(exception.GetConnectionName(), TString(u"b"));
        EXPECT_EQ(exception.GetConcatenatedMessages(), TString(u"refused b"));
    }
    EXPECT_NO_THROW(validate(document("ok", "ok", "ok")));
    ValidatingConnector::sValidationMethods.Remove(kClass);
}

// Needs no registered class, as the connection is constructed directly. The inner quote is
// doubled, so the text a"; DROP TABLE t; -- stays inside one quoted name and cannot end it early.
TEST(SQLConnectionNames, QuoteWithTheServersQuoteDoubledInside)
{
    SQLConnection connection(AttributeMap(), nullptr, false);
    EXPECT_EQ(connection.QuoteIdentifier(TString(u"plain")), TString(u"\"plain\""));
    EXPECT_EQ(connection.QuoteIdentifier(TString(u"a\"; DROP TABLE t; --")), TString(u"\"a\"\"; DROP TABLE t; --\""));
}

} // namespace
