/*
 * Checks the way of a data source definition from XML text to objects and back. Read parses the
 * text into a DOM and hands its datasource element to DataSourceParser; Write sends the result
 * through DataSourceFormatter, and the tests read that text again to compare definitions. Around
 * this path the tests cover parameters taken from dependencies, fields made from metadata records,
 * and keychains that add passwords to connection attributes. Bad definitions and keychains must
 * end in a DataSourceException whose text names the problem without showing the password. The
 * connection class used here has to be registered before a definition can name it, which SetUp
 * does.
 */
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The definitions write this name out as text, so a change here must be made in them as well. Read
// validates classes by default, and a class nobody registered is refused.
constexpr const char16_t *kDocClass = u"doc-test";
// The same text is typed into kFederatedDocument, because a raw string cannot use the constant.
// The two must stay equal, or the search for the secret in the written text would pass without
// checking anything.
constexpr const char kSecret[] = "s3cr3t-Pw";

RefCntPtr<DataConnection> MakeDocConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

// The class's connection parser marks what it saw, so a test sees it was called.
void MarkingParser(const DOMElement &element, DataConnection &connection)
{
    // The mark depends on the server attribute: sales.1 in the federated definition has one and
    // gets capability 900 set to true, while budget.2 has none and gets false.
    connection.SetCapability(900, element.HasAttribute(TString(u"server")));
}

class DataSourceDocTest : public ::testing::Test
{
protected:
    // Runs before each test, so the same class is registered repeatedly, always with the same
    // functions.
    void SetUp() override
    {
        DataConnectionImpls::Register(kDocClass, &MakeDocConnection, nullptr, nullptr);
        DataConnectionParser::RegisterConnectionParser(kDocClass, &MarkingParser);
    }

    // The DOM is built here because SetFromDOMElement accepts the names, authenticator and mode a
    // test wants to vary, while ParseText is given only the text. The DOM ends with this call, so
    // the returned data source has to stand without it.
    static RefCntPtr<DataSource> Read(const std::string &document, NamespaceEditor &names,
        ValidatingConnector::Authenticator *authenticator = nullptr, int mode = DataSourceParser::kValidateClasses)
    {
        DOM dom;
        // What does not parse is the parser's own refusal.
        if (!dom.SetFromXMLBytes(document))
            return DataSourceParser::ParseText(document);
        return DataSourceParser::SetFromDOMElement(
            *dom.GetElement(TString(XMLTokens::tagDatasource)), names, authenticator, mode);
    }

    // Uses a new formatter and context on every call, so two results are whole documents that can
    // be compared as strings.
    static std::string Write(const DataSource &dataSource, const NamespaceEditor &names)
    {
        XMLDomFormatter output;
        XMLOutputContext context;
        DataSourceFormatter(names, output, context).OutputDataSourceFile(dataSource);
        return output.GetOutput().toUtf8();
    }
};

// Mixes what is easily lost in a round trip: two named connections, one with credentials; a join
// of a table and a query text; an escaped "<", double quotes and characters outside ASCII; a
// hidden field, a bin and a table calculation. The raw string ends at the first closing
// parenthesis followed directly by a double quote, so that pair must not appear in the text.
const char kFederatedDocument[] = R"(<datasource name='combined'>
  <connection class='federated'>
    <named-connections>
      <named-connection caption='Sales' name='sales.1'>
        <connection class='doc-test' server='db.test' username='reporter' password='s3cr3t-Pw' />
      </named-connection>
      <named-connection name='budget.2'><connection class='doc-test' dbname='b' /></named-connection>
    </named-connections>
    <relation join='inner' type='join'>
      <relation connection='sales.1' name='orders' table='[public].[orders]' type='table'><column name='a'/></relation>
      <relation connection='budget.2' name='plan' type='text'>SELECT * FROM "plan" WHERE x &lt; 'é'</relation>
    </relation>
  </connection>
  <column name='[a]' datatype='integer' role='dimension' hidden='true'/>
  <column name='[Sales Group]' datatype='string'><calculation class='categorical-bin' formula='[a]'/></column>
  <column name='[Ratio]' datatype='real' caption='Ratio ½' server-caption='ratio'>
    <calculation class='calculation' formula='[a] / 2' table-calc='true'/></column>
  <filter formula='[a] &gt; 1'/>
  <extract enabled='true'/>
</datasource>)";

TEST_F(DataSourceDocTest, AFederatedDefinitionWithFieldsWritesBackEqualWithoutItsSecrets)
{
    MinTempNamespaceEditor names;
    const RefCntPtr<DataSource> dataSource = Read(kFederatedDocument, names);
    ASSERT_EQ(dataSource->GetColumns().size(), 3u);
    EXPECT_TRUE(dataSource->HasActiveExtract());
    // The capability is set only by MarkingParser, so finding it on a connection nested inside the
    // federated one shows that the class's own parser was called for it.
    EXPECT_TRUE(dataSource->FindLeafConnection(TString(u"sales.1"))->HasCapability(900));
    EXPECT_TRUE(dataSource->GetColumn(FieldName::ParseLocal(TString(u"[Sales Group]")))->IsCategoricalBin());

    const std::string written = Write(*dataSource, names);
    EXPECT_EQ(written.find(kSecret), std::string::npos) << written;
    const RefCntPtr<DataSource> reread = Read(written, names);
    // The written text has no password, so the reread definition has none either; the comparison
    // has to hold despite that difference.
    EXPECT_TRUE(reread->HasSameDefinition(*dataSource)) << written;
    // Writing the reread definition must give the same text again, which shows that a second pass
    // neither adds nor loses anything.
    EXPECT_EQ(Write(*reread, names), written);
}

TEST_F(DataSourceDocTest, ParametersComeFromTheDependenciesAndStandForTheirValuesInQueries)
{
    // The dependency on "Other" is a decoy: its column [x] looks like a parameter as well, but
    // must not be taken for one of this data source. [who] has no value attribute, which gives a
    // parameter without a value.
    const char document[] = "<datasource name='d'><connection class='doc-test'/>"
                            "<datasource-dependencies datasource='Other'><column name='[x]' datatype='integer' "
                            "param-domain-type='any' value='9'/></datasource-dependencies>"
                            "<datasource-dependencies datasource='Parameters'>"
                            "<column name='[rate]' datatype='real' param-domain-type='any' value='0.5'/>"
                            "<column name='[who]' datatype='string' param-domain-type='any'/>"
                            "</datasource-dependencies></datasource>";
    DOM dom;
    ASSERT_TRUE(dom.SetFromXMLBytes(document));
    MinTempNamespaceEditor names;
    const RefCntPtr<DataSource> parameters = DataSourceParser::CreateParametersFromDependencies(
        names, *dom.GetElement(TString(XMLTokens::tagDatasource)), nullptr);
    const auto *typed = dynamic_cast<const ParameterDataSource *>(parameters.get());
    // The pointer form of dynamic_cast gives null for another type, and the assertion ends the
    // test before typed is used.
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetName(), Parameter::GetDataSourceName());
    // The two are [rate] and [who]; a count of 3 would mean that [x] had been taken over from the
    // other dependency.
    ASSERT_EQ(typed->GetColumns().size(), 2u);
    EXPECT_EQ(typed->GetParameter(FieldName::ParseLocal(TString(u"[rate]")))->GetOwnerName(), TString(u"Parameters"));
    const Expression::ParameterContext context = typed->MakeParameterContext();
    EXPECT_EQ(context.Lookup(QualifiedName::ParseLocal(TString(u"[Parameters].[rate]"))), DataValue(0.5));
    // Two kinds of absence are kept apart: [who] is found and its value is null, whereas [x] is
    // not found at all and the lookup result itself is empty.
    EXPECT_TRUE(context.Lookup(QualifiedName::ParseLocal(TString(u"[Parameters].[who]")))->IsNull());
    EXPECT_FALSE(context.Lookup(QualifiedName::ParseLocal(TString(u"[Parameters].[x]"))));

    // The parameters data source on its own is a definition without a connection.
    names.AddDataSource(parameters);
    const std::string written = Write(*parameters, names);
    const RefCntPtr<DataSource> reread = Read(written, names);
    // The reading path is the general one, so the type has to be recovered from the definition
    // itself and not from how it was called.
    ASSERT_TRUE(dynamic_cast<const ParameterDataSource *>(reread.get())) << written;
    EXPECT_TRUE(reread->HasSameDefinition(*parameters));
    // The reserved name alone is enough here: no class is given, and the factory still builds a
    // ParameterDataSource.
    EXPECT_TRUE(dynamic_cast<const ParameterDataSource *>(
        DataSourceFactory({{DataConnectionAttrs::attrName, Parameter::GetDataSourceName()}}).get()));
    // Without a relation of its own, the data source gets one from the schema and table name
    // attributes, with the two-part name [s].[orders].
    const RefCntPtr<DataSource> byAttributes = DataSourceFactory({{DataConnectionAttrs::attrName, TString(u"t")},
        {DataConnectionAttrs::attrClass, TString(kDocClass)}, {DataConnectionAttrs::attrSchema, TString(u"s")},
        {DataConnectionAttrs::attrTablename, TString(u"orders")}});
    // The reference form of dynamic_cast throws std::bad_cast when the relation is not a table,
    // which also fails the test.
    const auto &table = dynamic_cast<const SQLTableRelation &>(*byAttributes->GetEffectiveRelation());
    EXPECT_EQ(table.GetTableName(), QualifiedName({TString(u"s"), TString(u"orders")}));
}

TEST_F(DataSourceDocTest, FieldsReadFromMetadataAndGiveTheirRecordsBack)
{
    MinTempNamespaceEditor names;
    const RefCntPtr<DataSource> dataSource =
        Read("<datasource name='d'><connection class='doc-test' name='c1'/>"
             "<column name='[x]' datatype='date' collation='binary'/></datasource>",
            names);
    MetadataRecord record(MetadataRecordClass::Measure, TString(u"amount"), OLEDBType::DBTYPE_R8, DT_REAL);
    record.SetServerCaption(TString(u"Amount"));
    // The field must be missing first; otherwise the check after InterpretMetadata would not show
    // that the record created it.
    EXPECT_FALSE(dataSource->HasField(FieldName::ParseUnquoted(TString(u"amount"))));
    dataSource->InterpretMetadata(record);
    ASSERT_TRUE(dataSource->HasField(FieldName::ParseUnquoted(TString(u"amount"))));
    const RefCntPtr<Column> amount = dataSource->GetColumn(FieldName::ParseUnquoted(TString(u"amount")));
    // The role follows from the record's class, Measure; nothing in the definition or the record
    // states it as text.
    EXPECT_EQ(amount->GetRole(), TString(u"measure"));
    const MetadataRecord back = dataSource->GetMetadataFromColumn(*dataSource->GetDataConnection(), *amount);
    EXPECT_EQ(back.GetClass(), MetadataRecordClass::Measure);
    EXPECT_EQ(back.GetLocalType(), DT_REAL);
    EXPECT_EQ(back.GetServerCaption(), TString(u"Amount"));
    // The record passed in had no family name set. This one comes from the connection, which the
    // definition names "c1".
    EXPECT_EQ(back.GetFamilyName(), TString(u"c1"));
    const MetadataRecord date = dataSource->GetMetadataFromColumn(
        *dataSource->GetDataConnection(), *dataSource->GetColumn(FieldName::ParseLocal(TString(u"[x]"))));
    // [x] was declared in the definition and never met a metadata record, so its remote type has
    // to be derived from its local type, date.
    EXPECT_EQ(date.GetRemoteType(), OLEDBType::DBTYPE_DBDATE);
    EXPECT_TRUE(date.GetCollation().IsBinary());
    EXPECT_FALSE(dataSource->IsHierarchical());
    EXPECT_EQ(dataSource->GetQueryContext()->GetDataConnection(), dataSource->GetDataConnection());
}

TEST_F(DataSourceDocTest, TheKeychainFillsOnlyTheConnectionsItNames)
{
    // The first credential names a class and a server, the second also a user, so the cases can
    // tell which of the named attributes must match.
    const std::string keychain = std::string("<keychain><credential class='doc-test' server='a.test' password='") +
        kSecret + "'/><credential class='doc-test' server='b.test' username='u' password='other'/></keychain>";
    ValidatingConnector::KeychainAuthenticator authenticator{TString::fromUtf8(keychain)};
    EXPECT_EQ(authenticator.GetCredentialCount(), 2u);
    struct Case
    {
        const char *name;
        AttributeMap connection;
        std::string password;
    };
    // A credential applies only if everything it names agrees with the connection: the one for
    // b.test also names user "u", so a connection with user "v" gets nothing. An empty expected
    // password means that none was supplied, and a password the connection already has is not
    // replaced.
    const Case cases[] = {
        {"named by class and server", {{u"class", u"doc-test"}, {u"server", u"a.test"}}, kSecret},
        {"another server", {{u"class", u"doc-test"}, {u"server", u"c.test"}}, ""},
        {"another class", {{u"class", u"other"}, {u"server", u"a.test"}}, ""},
        {"same user", {{u"class", u"doc-test"}, {u"server", u"b.test"}, {u"username", u"u"}}, "other"},
        {"another user", {{u"class", u"doc-test"}, {u"server", u"b.test"}, {u"username", u"v"}}, ""},
        {"own password kept", {{u"class", u"doc-test"}, {u"server", u"a.test"}, {u"password", u"mine"}}, "mine"},
    };
    for (const Case &row : cases) {
        // SupplyCredentials changes the map it is given, so it works on a copy of the constant
        // row.
        AttributeMap attributes = row.connection;
        authenticator.SupplyCredentials(attributes);
        EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrPassword).toUtf8(), row.password) << row.name;
    }
    // Built from plain attributes, this credential names no class or server and fills whatever the
    // connection lacks. The connection keeps its own user name "own" and still receives the
    // password, although the credential says "layered"; the keychain above would supply nothing
    // for a different user.
    ValidatingConnector::KeychainAuthenticator fromAttributes(
        AttributeMap{{u"username", u"layered"}, {u"password", u"pw"}});
    AttributeMap attributes{{u"class", u"doc-test"}, {u"username", u"own"}};
    fromAttributes.SupplyCredentials(attributes);
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrUsername), TString(u"own"));
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrPassword), TString(u"pw"));
}

TEST_F(DataSourceDocTest, BadDefinitionsAndKeychainsAreTypedErrorsWithClearTexts)
{
    struct Case
    {
        const char *name;
        std::string document;
        std::string keychain;
        const char *message;
        // Most rows leave this out and get the default. The two rows about names that do not
        // resolve ask for kValidateFields, because they concern references inside formulas and not
        // the form of the definition.
        int mode = DataSourceParser::kValidateClasses;
    };
    const std::string connection = "<connection class='doc-test' server='s'/>";
    const std::string full(kFederatedDocument);
    // Rows with an empty keychain text test the definition, while the others pair a valid
    // definition with a bad keychain, so each row has one reason to be refused.
    const Case cases[] = {
        {"no connection", "<datasource name='orders'><column name='[a]' datatype='integer'/></datasource>", "",
            "has no connection"},
        {"truncated", full.substr(0, full.size() / 2), "", "cannot be read"},
        {"truncated in a tag", full.substr(0, 30), "", "cannot be read"},
        {"malformed", "<datasource><connection class='doc-test'></datasource>", "", "cannot be read"},
        {"unregistered class", "<datasource><connection class='nobody'/></datasource>", "", "nobody"},
        {"unknown data type", "<datasource>" + connection + "<column name='[a]' datatype='decimal'/></datasource>", "",
            "data type \"decimal\""},
        {"field twice",
            "<datasource>" + connection +
                "<column name='[a]' datatype='real'/><column name='[a]' datatype='real'/></datasource>",
            "", "listed twice"},
        {"field without a name", "<datasource>" + connection + "<column datatype='real'/></datasource>", "",
            "has no name"},
        {"calculation without a formula",
            "<datasource>" + connection +
                "<column name='[c]' datatype='real'><calculation class='calculation'/></column></datasource>",
            "", "no formula"},
        {"parameter value of another type",
            "<datasource>" + connection +
                "<column name='[p]' datatype='integer' param-domain-type='any' value='ten'/></datasource>",
            "", "not of its data type"},
        {"filter naming no field (mode 3)",
            "<datasource>" + connection + "<column name='[a]' datatype='real'/><filter formula='[b] &gt; 1'/>" +
                "</datasource>",
            "", "[b]", DataSourceParser::kValidateFields},
        {"calculation naming a missing parameter (mode 3)",
            "<datasource>" + connection +
                "<column name='[c]' datatype='real'><calculation class='calculation' formula='[Parameters].[rate]'/>"
                "</column></datasource>",
            "", "[Parameters].[rate]", DataSourceParser::kValidateFields},
        {"keychain not XML", "<datasource>" + connection + "</datasource>",
            std::string("<keychain><credential password='") + kSecret + "'", "not a well-formed"},
        {"keychain of another root", "<datasource>" + connection + "</datasource>", "<passwords/>",
            "document element is not \"keychain\""},
        {"keychain credential naming nothing", "<datasource>" + connection + "</datasource>",
            std::string("<keychain><credential password='") + kSecret + "'/></keychain>", "names no connection"},
        {"keychain with a stray element", "<datasource>" + connection + "</datasource>",
            "<keychain><secret/></keychain>", "other than \"credential\""},
    };
    for (const Case &row : cases) {
        try {
            // The keychain is built inside the try block because its constructor is what refuses a
            // bad keychain text. It stays null when the row has none, and Read then works without
            // an authenticator.
            std::unique_ptr<ValidatingConnector::KeychainAuthenticator> keychain;
            if (!row.keychain.empty())
                keychain =
                    std::make_unique<ValidatingConnector::KeychainAuthenticator>(TString::fromUtf8(row.keychain));
            MinTempNamespaceEditor names;
            Read(row.document, names, keychain.get(), row.mode);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test too, so the type is checked along with the text.
            ADD_FAILURE() << row.name << " was read";
        } catch (const DataSourceException &exception) {
            // The messages are joined so that the phrase is found wherever in the chain of
            // messages it stands.
            const std::string message = exception.GetConcatenatedMessages().toUtf8();
            EXPECT_NE(message.find(row.message), std::string::npos) << row.name << ": " << message;
            // Two of the keychain rows contain the secret in the very text that is refused, so an
            // error that quoted its input would be caught here.
            EXPECT_EQ(message.find(kSecret), std::string::npos) << row.name << ": " << message;
        }
    }
}

} // namespace
