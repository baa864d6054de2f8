// The connection element of the layered class: what its writer leaves out or rewrites, how it is
// listed for display, what its parser reads back, and the round trip through a definition.
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/SQLLayeredFormatter.h"
#include "dataserver/layered/SQLLayeredParser.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathTransform.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

namespace LayeredElementTests {

// Every attribute that only a document asking for secure information carries.
const char16_t *const kSecureNames[] = {DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrServerUserId,
    DataConnectionAttrs::attrServerViewerId, DataConnectionAttrs::attrFederatedKeychain,
    DataConnectionAttrs::attrKeychain, DataConnectionAttrs::attrFederatedKeychainKey};

// Gives each of the six kSecureNames a value of its own, so a test can tell a dropped attribute
// from one that was never set. There are 13 entries, which leaves 7 once the secure ones are taken
// out. The map is built anew at each call, so a test may change its copy freely.
AttributeMap WebConnection()
{
    return {{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(DataConnectionAttrs::attrName), TString(u"sqllayered.1")},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTPS)},
        {TString(DataConnectionAttrs::attrServer), TString(u"ds.example.com")},
        {TString(DataConnectionAttrs::attrPort), TString(u"443")},
        {TString(DataConnectionAttrs::attrDatabase), TString(u"Sales")},
        {TString(DataConnectionAttrs::attrUsername), TString(u"ann")},
        {TString(DataConnectionAttrs::attrPassword), TString(u"pw-secret")},
        {TString(DataConnectionAttrs::attrServerUserId), TString(u"user-17")},
        {TString(DataConnectionAttrs::attrServerViewerId), TString(u"viewer-4")},
        {TString(DataConnectionAttrs::attrFederatedKeychain), TString(u"sealed-federated")},
        {TString(DataConnectionAttrs::attrKeychain), TString(u"sealed-keychain")},
        {TString(DataConnectionAttrs::attrFederatedKeychainKey), TString(u"sealed-key")}};
}

// The element the writer leaves open, closed; its attributes.
AttributeMap WrittenAttributes(const IDataConnectionModel &connection, bool includeSecureInfo,
    const PathTransform *transform = nullptr, const VersionNumber &version = VersionNumber(10, 0, 0))
{
    // The formatter builds a DOM in memory, so the tests compare attribute maps and not text, and
    // the order in which attributes are written plays no part.
    XMLDomFormatter output;
    DataConnectionFormatter formatter(output, includeSecureInfo, transform);
    XMLOutputContext context;
    // The target version has to be set before the writer runs, because the writer decides by it
    // whether the variables go into the element.
    context.SetTargetDocumentVersion(version);
    SQLLayeredFormatter::OutputConnection(formatter, connection, context);
    EXPECT_EQ(output.GetOpenElementCount(), 1) << "the element is left open for the relation";
    // The writer's caller has to close the element. Closing it here stands for what the platform
    // does once the relation has been nested inside.
    output.CloseElement();
    const DOMElement *element = output.GetDOM().GetDocumentElement();
    EXPECT_TRUE(element && element->GetName() == XMLTokens::tagConnection);
    // A missing root element has already failed the expectation above. The empty map then keeps
    // the helper from dereferencing null and lets the caller's own comparison fail as well.
    return element ? element->GetAttributes() : AttributeMap();
}

// Checks the writer twice over: first by the presence of each secure name, then by the whole map,
// so an attribute that is added, renamed or altered fails as surely as a leaked one.
TEST(LayeredElement, WithoutSecureInformationNoSecretOrIdentityIsWrittenAndWithItEveryOne)
{
    const DataConnection connection(WebConnection());
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        const AttributeMap written = WrittenAttributes(connection, secure);
        // A map holds a name at most once, so the count is either 0 or 1 and states presence
        // exactly.
        for (const char16_t *name : kSecureNames)
            EXPECT_EQ(written.count(TString(name)), secure ? 1u : 0u) << TString(name).toUtf8();
        AttributeMap rest = WebConnection();
        if (!secure) {
            for (const char16_t *name : kSecureNames)
                rest.erase(TString(name));
        }
        // With secure information all 13 attributes are expected back, and without it the 7 that
        // remain, each with the value it had in the connection.
        EXPECT_EQ(written, rest);
    }
    EXPECT_EQ(connection.GetConnectionAttributes(), WebConnection()) << "writing changed the connection";
}

// Follows the database path of a file channel out through the writer and back through
// ResolveConnection, then shows with a web channel that neither step touches a database that is no
// path.
TEST(LayeredElement, AFileChannelNamesNoServerAndItsPathGoesThroughTheTransformAndBack)
{
    // The path is built from the current folder, which is also the base of the transform below.
    // Removing that base must therefore leave exactly "published/sales.cds".
    const TString absolute = (CurrentPath() / TPath(u"published/sales.cds")).String();
    AttributeMap attributes = WebConnection();
    // Only the channel and the database are replaced. The model still holds server
    // "ds.example.com", so its absence from the written element is the writer's doing.
    attributes[TString(SQLLayeredConstants::attrChannel)] = TString(SQLLayeredConstants::channelFile);
    attributes[TString(DataConnectionAttrs::attrDatabase)] = absolute;
    const DataConnection fileConnection(attributes);
    const RelativePathTransform relative(CurrentPath());

    AttributeMap written = WrittenAttributes(fileConnection, false, &relative);
    EXPECT_EQ(written.count(TString(DataConnectionAttrs::attrServer)), 0u);
    EXPECT_EQ(LookupString(written, DataConnectionAttrs::attrDatabase), TString(u"published/sales.cds"));

    DOMElement element{TString(XMLTokens::tagConnection)};
    element.SetAttributes(written);
    // ResolveConnection is given the element alone and no base folder. The relative path comes
    // back as the absolute one because both are taken against the current folder.
    SQLLayeredFormatter::ResolveConnection(element);
    EXPECT_EQ(element.GetAttribute(TString(DataConnectionAttrs::attrDatabase)), absolute);

    written = WrittenAttributes(fileConnection, false);
    EXPECT_EQ(LookupString(written, DataConnectionAttrs::attrDatabase), absolute) << "no transform, no change";

    // Another channel keeps its server, and its database is no path.
    const DataConnection web(WebConnection());
    written = WrittenAttributes(web, false, &relative);
    EXPECT_EQ(LookupString(written, DataConnectionAttrs::attrServer), TString(u"ds.example.com"));
    EXPECT_EQ(LookupString(written, DataConnectionAttrs::attrDatabase), TString(u"Sales"));
    element.SetAttributes(written);
    // The value is made to look like a relative path on purpose. Only the channel attribute now
    // tells ResolveConnection to leave it alone, so a resolver that looked at the text alone would
    // fail here.
    element.SetAttribute(TString(DataConnectionAttrs::attrDatabase), TString(u"relative/sales.cds"));
    SQLLayeredFormatter::ResolveConnection(element);
    EXPECT_EQ(element.GetAttribute(TString(DataConnectionAttrs::attrDatabase)), TString(u"relative/sales.cds"));
}

// The address replaces the connection's own channel, server and port only when its colons divide
// it into exactly three parts. With any other number of parts the written attributes equal those
// of the connection.
TEST(LayeredElement, APublicAddressOfThreePartsStatesChannelServerAndPortAndOthersChangeNothing)
{
    struct Case
    {
        const char16_t *address;
        bool applies;
    };
    // The first address turns https, ds.example.com and 443 into http, front.example.com and 8080.
    // The second has two parts and the third has four, so both leave the three attributes as they
    // were.
    const Case cases[] = {{u"http:front.example.com:8080", true}, {u"front.example.com:8080", false},
        {u"http:front.example.com:8080:extra", false}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(TString(testCase.address).toUtf8());
        AttributeMap attributes = WebConnection();
        attributes[TString(SQLLayeredConstants::attrPublicAddress)] = TString(testCase.address);
        // Set in each case, so that the test sees the attribute removed when the address applies
        // and kept when it does not.
        attributes[TString(SQLLayeredConstants::attrLocalDataServer)] = TString(XMLTokens::valueTrue);
        // Secure information is asked for so that nothing is left out for that reason, and the
        // expected map can start as a plain copy of the input. The public address itself stays in
        // the written element.
        const AttributeMap written = WrittenAttributes(DataConnection(attributes), true);
        AttributeMap expected = attributes;
        if (testCase.applies) {
            expected[TString(SQLLayeredConstants::attrChannel)] = TString(u"http");
            expected[TString(DataConnectionAttrs::attrServer)] = TString(u"front.example.com");
            expected[TString(DataConnectionAttrs::attrPort)] = TString(u"8080");
            expected.erase(TString(SQLLayeredConstants::attrLocalDataServer));
        }
        EXPECT_EQ(written, expected);
    }
}

// Compares the whole list of label and value pairs, so the order of the properties is part of what
// is checked, as is the absence of any further one.
TEST(LayeredElement, PropertiesListCaptionOrNameKindServerAndUser)
{
    struct Case
    {
        const char *name;
        const char16_t *caption;
        bool withUser;
        TString expectedCaption;
    };
    // An empty caption counts as none: both the second and the third case fall back to the
    // connection's name, "sqllayered.1". The second case also drops the user name.
    const Case cases[] = {{"caption", u"Sales (published)", true, TString(u"Sales (published)")},
        {"empty caption", u"", false, TString(u"sqllayered.1")},
        {"no caption", nullptr, true, TString(u"sqllayered.1")}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AttributeMap attributes = WebConnection();
        // A null caption leaves the attribute out altogether, whereas the empty string sets it to
        // an empty value. The two reach the formatter as different inputs.
        if (testCase.caption)
            attributes[TString(DataSourceAttrs::attrCaption)] = TString(testCase.caption);
        if (!testCase.withUser)
            attributes.erase(TString(DataConnectionAttrs::attrUsername));
        ConnectionPropertyFormatter properties;
        SQLLayeredFormatter::FormatProperties(properties, DataConnection(attributes));
        // The value of the second property is looked up in the string table and not spelled out,
        // so the expectation follows the table if its text changes.
        std::vector<std::pair<StringId, TString>> expected{{638007072, testCase.expectedCaption},
            {1151779688, LookupTStr(44951403)}, {219202865, TString(u"ds.example.com")}};
        // The user comes last, and without a user name the property is missing from the list
        // instead of being shown empty.
        if (testCase.withUser)
            expected.emplace_back(1779596667, TString(u"ann"));
        std::vector<std::pair<StringId, TString>> listed;
        for (const ConnectionPropertyFormatter::Property &property : properties.GetProperties())
            listed.emplace_back(property.label, property.value);
        EXPECT_EQ(listed, expected);
    }
}

// Gives one variable of either kind: "g-region" is a prompt that was answered with North, and
// "g-year" is no prompt and holds 2024. The text is parsed again at each call, so a second call
// serves as an untouched reference for the first.
DBVariablesRef PromptAndSetting()
{
    return DBVariablesDataModelBuilder::FromXMLString(TString(
        u"<variables>"
        "<variable guid='g-region' name='[Region]' connection='sqllayered.1' data-type='2' multiple-values='false'"
        " prompt='true' responded='true'><current-value value='North' alias='North'/></variable>"
        "<variable guid='g-year' name='[Year]' connection='sqllayered.1' data-type='0' multiple-values='false'"
        " prompt='false' responded='false'><current-value value='2024' alias='2024'/></variable>"
        "</variables>"));
}

// Runs the parser on three elements in turn against one connection: no variables child, a valid
// one, and a broken one. Only the valid one may replace the collection that the connection holds.
TEST(LayeredElement, ParserReadsTheVariablesChildAndLeavesTheVariablesWithoutOne)
{
    DataConnection connection(WebConnection());
    const DBVariablesRef before = PromptAndSetting();
    connection.SetVariables(before);

    DOMElement plain{TString(XMLTokens::tagConnection)};
    SQLLayeredParser::ParseConnection(plain, connection);
    EXPECT_EQ(connection.GetVariables(), before);

    DOMElement withVariables{TString(XMLTokens::tagConnection)};
    DBVariablesDataModelBuilder::SerializeVariablesDataModel(withVariables, *PromptAndSetting(), false);
    // Renaming the guid marks the element's collection. A variable found later as "g-other" can
    // only have come from the element and not from the collection set before.
    withVariables.GetChild(TString(XMLTokens::tagVariables))
        ->GetChildAt(0)
        ->SetAttribute(TString(u"guid"), TString(u"g-other"));
    SQLLayeredParser::ParseConnection(withVariables, connection);
    ASSERT_TRUE(connection.GetVariables());
    EXPECT_NE(connection.GetVariables(), before);
    EXPECT_TRUE(DBVariablesDataModelBuilder::FindVariable(TString(u"g-other"), *connection.GetVariables()));

    // A broken collection is refused and the variables stay.
    const DBVariablesRef kept = connection.GetVariables();
    // The element that was just read successfully is used again with one attribute spoiled, so the
    // refusal can be due to nothing but the data type.
    withVariables.GetChild(TString(XMLTokens::tagVariables))
        ->GetChildAt(0)
        ->SetAttribute(TString(u"data-type"), TString(u"not a type"));
    try {
        SQLLayeredParser::ParseConnection(withVariables, connection);
        // FAIL records the failure and returns from the test. It does not throw, so the handler
        // below sees only what the parser raised, and an exception of another type ends the test
        // as a failure.
        FAIL() << "a broken variables child was read";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    // The parser must have built the new collection completely before handing it to the
    // connection, otherwise a failure halfway would have lost the old one.
    EXPECT_EQ(connection.GetVariables(), kept);
}

TEST(LayeredElement, ParserRefusesAnElementThatIsNoConnection)
{
    DataConnection connection(WebConnection());
    DOMElement relation{TString(XMLTokens::tagRelation)};
    try {
        SQLLayeredParser::ParseConnection(relation, connection);
        FAIL() << "a relation element was read as a connection";
    } catch (const LogicException &failure) {
        // The exception carries the text of the checked condition as it stands in the parser, so
        // rewording that condition means changing this string too.
        EXPECT_EQ(failure.GetExpression(), TString(u"connElem.GetName() == XMLTokens::tagConnection"));
    }
}

// The copy keeps a prompt as a prompt but takes away its answer and its current values, while a
// variable that is no prompt keeps its value.
TEST(LayeredElement, APersistedCopyLeavesEveryPromptUnansweredAndKeepsTheSettings)
{
    const DBVariablesRef original = PromptAndSetting();
    const DBVariablesRef persisted = DBVariablesDataModelBuilder::CopyVariableCollectionForPersistence(*original);
    const DBVariableRef prompt = DBVariablesDataModelBuilder::FindVariable(TString(u"g-region"), *persisted);
    const DBVariableRef setting = DBVariablesDataModelBuilder::FindVariable(TString(u"g-year"), *persisted);
    ASSERT_TRUE(prompt && setting);
    EXPECT_TRUE(prompt->IsPrompt());
    EXPECT_FALSE(prompt->IsPromptResponded());
    EXPECT_TRUE(prompt->GetCurrentValues().empty());
    ASSERT_EQ(setting->GetCurrentValues().size(), 1u);
    EXPECT_EQ(setting->GetCurrentValues().front()->GetAlias(), TString(u"2024"));
    // Both collections are compared as serialised text, which would show a change made to the
    // original through variables shared with the copy.
    EXPECT_EQ(DBVariablesDataModelBuilder::ToXMLString(*original, true),
        DBVariablesDataModelBuilder::ToXMLString(*PromptAndSetting(), true))
        << "the connection's own collection changed";
}

// Variables inside the element: only a layered connection's, only from document version 9.1.0,
// and without secure information with every prompt unanswered.
TEST(LayeredElement, VariablesAreWrittenInsideTheElementFromNineOneOnAndPromptAnswersOnlyWithSecureInformation)
{
    struct Case
    {
        const char *name;
        VersionNumber version;
        bool secure;
        bool variablesWritten;
    };
    // The 9.0.0 case asks for secure information, so the missing variables can be put down to the
    // document version and to nothing else.
    const Case cases[] = {{"9.0.0", VersionNumber(9, 0, 0), true, false},
        {"9.1.0 without secure information", VersionNumber(9, 1, 0), false, true},
        {"9.1.0 with secure information", VersionNumber(9, 1, 0), true, true}};
    // The object's class matters here and not just its attributes: the plain DataConnection at the
    // end has the same attributes and variables, yet none of its variables are written.
    RefCntPtr<SQLLayeredConnection> layered(new SQLLayeredConnection(WebConnection()));
    layered->SetVariables(PromptAndSetting());
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        XMLDomFormatter output;
        DataConnectionFormatter formatter(output, testCase.secure);
        XMLOutputContext context;
        context.SetTargetDocumentVersion(testCase.version);
        SQLLayeredFormatter::OutputConnection(formatter, *layered, context);
        ASSERT_EQ(output.GetOpenElementCount(), 1);
        output.CloseElement();
        const DOMElement &element = *output.GetDOM().GetDocumentElement();
        EXPECT_EQ(element.GetAttributes(), WrittenAttributes(*layered, testCase.secure, nullptr, testCase.version));
        ASSERT_EQ(element.GetChild(TString(XMLTokens::tagVariables)) != nullptr, testCase.variablesWritten);
        if (!testCase.variablesWritten)
            continue;
        // This connection is made from the written attributes alone, so the variables it holds
        // after parsing come from the child element.
        DataConnection read(element.GetAttributes());
        SQLLayeredParser::ParseConnection(element, read);
        ASSERT_TRUE(read.GetVariables());
        const DBVariableRef prompt =
            DBVariablesDataModelBuilder::FindVariable(TString(u"g-region"), *read.GetVariables());
        ASSERT_TRUE(prompt);
        // With secure information "g-region" comes back answered with its one value. Without it
        // the prompt is still there, but unanswered and with no value.
        EXPECT_EQ(prompt->IsPromptResponded(), testCase.secure);
        EXPECT_EQ(prompt->GetCurrentValues().size(), testCase.secure ? 1u : 0u);
    }
    // Variables of another class's connection are never written.
    DataConnection other(WebConnection());
    // Attributes and variables are the same as before and secure information is on, so the class
    // of the object is what keeps the variables out.
    other.SetVariables(PromptAndSetting());
    XMLDomFormatter output;
    DataConnectionFormatter formatter(output, true);
    SQLLayeredFormatter::OutputConnection(formatter, other, XMLOutputContext());
    output.CloseElement();
    EXPECT_EQ(output.GetDOM().GetDocumentElement()->GetChildCount(), 0u);
}

// A factory of the shape that DataConnectionImpls registers. It makes an SQLConnection because the
// round trip ends by asking the connection it read for its relation.
RefCntPtr<DataConnection> MakeLayeredElementTestConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

// Through the platform: a definition written with the class's registered writer and read back
// with its registered parser.
TEST(LayeredElement, ADefinitionRoundTripsThroughTheRegisteredWriterAndParser)
{
    const TString layeredClass(SQLLayeredConstants::valueClassAttr);
    // Writer, parser and factory are all found by the value of the class attribute, so the three
    // registrations have to come before the definition is written and read.
    DataConnectionFormatter::sFormatters.Register(layeredClass, &SQLLayeredFormatter::OutputConnection);
    DataConnectionParser::RegisterConnectionParser(layeredClass, &SQLLayeredParser::ParseConnection);
    DataConnectionImpls::Register(layeredClass, &MakeLayeredElementTestConnection, nullptr, nullptr);

    RefCntPtr<SQLConnection> connection(new SQLConnection(WebConnection(), nullptr, false));
    // The relation gives the platform something to write between the opening of the connection
    // element and its closing, which is why the writer leaves the element open.
    connection->SetRelation(new SQLTableRelation(TString(u"sqllayered.1"), TString(u"sqllayered"),
        QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)), AttributeMap(), {}));
    const RefCntPtr<DataSource> dataSource(new DataSource(TString(u"Sales"), connection));
    MinTempNamespaceEditor names;
    XMLDomFormatter output;
    const XMLOutputContext context;
    DataSourceFormatter(names, output, context).OutputDataSourceFile(*dataSource);
    const std::string document = output.GetOutput().toUtf8();
    // Only the writer is finished with at this point. The parser and the factory are still needed
    // by ParseText below.
    DataConnectionFormatter::sFormatters.Remove(layeredClass);

    // These are the values of the six secure attributes. The whole document is searched, so a
    // secret that turned up outside the connection element would be found too.
    for (const char *secret : {"pw-secret", "user-17", "viewer-4", "sealed-federated", "sealed-keychain", "sealed-key"})
        EXPECT_EQ(document.find(secret), std::string::npos) << secret << " in " << document;
    const RefCntPtr<DataSource> read = DataSourceParser::ParseText(document);
    AttributeMap expected = WebConnection();
    for (const char16_t *name : kSecureNames)
        expected.erase(TString(name));
    EXPECT_EQ(read->GetRootConnection()->GetConnectionAttributes(), expected);
    // The cast gives null if the definition was read into some other class of connection, so this
    // checks the factory's choice together with the relation.
    const auto *readConnection = dynamic_cast<const SQLConnection *>(read->GetRootConnection().get());
    ASSERT_TRUE(readConnection && readConnection->GetRelation()) << "the relation went inside the element";
}

} // namespace LayeredElementTests
