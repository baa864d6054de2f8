// The connection parsers: the Hive migration table (exact values, the element's transport type
// and the feature deciding), the variables of SAP HANA, SAP BW and the cube denormaliser over SAP
// BW, and the refusals of elements that are no connection, of another class or connection; the
// definition reader ends on the first of them.
#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "tests/support/LogicExpression.h"

#include <gtest/gtest.h>

namespace connection_parser_test {

using CorTest::LogicExpressionOf;
namespace Attrs = DataConnectionAttrs;

// Scoped switch for the Hive transport feature, so a case cannot leave it on for the next one,
// even when a fatal assertion returns early. The destructor ends with the feature off and does not
// restore an earlier state, so two guards must not overlap: the inner one would switch it off for
// the outer.
class HiveTransportFeature
{
public:
    explicit HiveTransportFeature(bool on)
    {
        // With false nothing is touched, so such a case relies on the feature being off when it
        // starts.
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
    }
    ~HiveTransportFeature() { FeatureFlags::GetMutable().Disable(FeatureIds::kHiveTransportAndSSL); }
    // A copy's destructor would switch the feature off while the first guard is still in scope.
    HiveTransportFeature(const HiveTransportFeature &) = delete;
    HiveTransportFeature &operator=(const HiveTransportFeature &) = delete;
};

// Builds the element under root and hands it back by reference, so root has to outlive the parse.
// The attributes go onto the element because the parser is given both an element and a connection,
// and the tests start the two from the same map.
DOMElement &ConnectionElement(DOMElement &root, const AttributeMap &attributes)
{
    DOMElement &element = *root.AddNewChild(TString(XMLTokens::tagConnection));
    element.SetAttributes(attributes);
    return element;
}

// Each row is one old sign-in value and what the connection must hold after the parse. For
// valueAuthSSL the sign-in becomes valueAuthUsernameAndPassword, the SSL mode changes from "allow"
// to valueSSLRequire and a transport type of valueTransportSASL appears.
TEST(ConnectionParserHive, AnOldSignInValueIsSplitAsTheTableSays)
{
    const HiveTransportFeature feature(true);
    struct Case
    {
        const char16_t *authentication;
        const char16_t *migrated;
        // Null means the mode the element came with has to survive.
        const char16_t *sslMode;
        // Null means no transport type may be added.
        const char16_t *transport;
    };
    const Case cases[] = {
        {HiveConstants::valueAuthNone, HiveConstants::valueAuthNone, nullptr, HiveConstants::valueTransportBinary},
        {HiveConstants::valueAuthKerberos, HiveConstants::valueAuthKerberos, nullptr,
            HiveConstants::valueTransportSASL},
        {HiveConstants::valueAuthUserName, HiveConstants::valueAuthUserName, nullptr,
            HiveConstants::valueTransportSASL},
        {HiveConstants::valueAuthUsernameAndPassword, HiveConstants::valueAuthUsernameAndPassword, nullptr,
            HiveConstants::valueTransportSASL},
        {HiveConstants::valueAuthSSL, HiveConstants::valueAuthUsernameAndPassword, Attrs::valueSSLRequire,
            HiveConstants::valueTransportSASL},
        {HiveConstants::valueAuthHDIEmulator, HiveConstants::valueAuthUsernameAndPassword, nullptr,
            HiveConstants::valueTransportHTTP},
        {HiveConstants::valueAuthHDIService, HiveConstants::valueAuthUsernameAndPassword, nullptr,
            HiveConstants::valueTransportHTTP},
        {HiveConstants::valueAuthHTTP, HiveConstants::valueAuthUsernameAndPassword, nullptr,
            HiveConstants::valueTransportHTTP},
        {HiveConstants::valueAuthHTTPS, HiveConstants::valueAuthUsernameAndPassword, Attrs::valueSSLRequire,
            HiveConstants::valueTransportHTTP},
        // Compared exactly: another case, or a value the table does not know, stays as it is.
        {u"SSL", u"SSL", nullptr, nullptr},
        {u"ldap", u"ldap", nullptr, nullptr},
        {u"", u"", nullptr, nullptr},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(TString(row.authentication).toUtf8());
        // The starting mode "allow" differs from valueSSLRequire, so a row with an SSL mode proves
        // that it is overwritten, and a row without one proves that it is left alone.
        const AttributeMap attributes{{Attrs::attrClass, HiveConstants::valueClassAttr},
            {Attrs::attrAuthType, row.authentication}, {Attrs::attrSSLMode, u"allow"}};
        DOMElement root{TString()};
        DataConnection connection(attributes);
        HiveParser::ParseConnection(ConnectionElement(root, attributes), connection);
        // The whole map is compared, not just the migrated keys, so an attribute added or lost by
        // mistake fails the row too.
        AttributeMap expected = attributes;
        expected[Attrs::attrAuthType] = row.migrated;
        if (row.sslMode)
            expected[Attrs::attrSSLMode] = row.sslMode;
        if (row.transport)
            expected[Attrs::attrTransportType] = row.transport;
        EXPECT_EQ(connection.GetConnectionAttributes(), expected);
    }
}

// Covers the two conditions that hold the migration back, one at a time. The old value is
// valueAuthSSL in both halves, which the table above would split, so an unwanted migration cannot
// go unnoticed.
TEST(ConnectionParserHive, AnElementWithATransportTypeOrTheFeatureOffMigratesNothing)
{
    const AttributeMap old{
        {Attrs::attrClass, HiveConstants::valueClassAttr}, {Attrs::attrAuthType, HiveConstants::valueAuthSSL}};
    AttributeMap stated = old;
    // Binary is not what the table gives for valueAuthSSL (that is SASL), so replacing the stated
    // type would show as a difference.
    stated[Attrs::attrTransportType] = HiveConstants::valueTransportBinary;
    {
        // The guard lives in its own block, so the feature is off again before the second half
        // runs.
        const HiveTransportFeature feature(true);
        DOMElement root{TString()};
        DataConnection connection(stated);
        HiveParser::ParseConnection(ConnectionElement(root, stated), connection);
        EXPECT_EQ(connection.GetConnectionAttributes(), stated);
    }
    const HiveTransportFeature off(false);
    DOMElement root{TString()};
    DataConnection connection(old);
    HiveParser::ParseConnection(ConnectionElement(root, old), connection);
    EXPECT_EQ(connection.GetConnectionAttributes(), old);
}

// LogicExpressionOf gives the text of the condition that failed, which pins down the check that
// refused and not merely that something threw. Rewording the condition in a parser therefore
// breaks this test.
TEST(ConnectionParserHive, AnElementThatIsNoConnectionIsALogicError)
{
    const HiveTransportFeature feature(true);
    DOMElement relation{TString(XMLTokens::tagRelation)};
    DataConnection connection(AttributeMap{});
    const TString expression(u"connElem.GetName() == XMLTokens::tagConnection");
    EXPECT_EQ(LogicExpressionOf([&] { HiveParser::ParseConnection(relation, connection); }), expression);
    EXPECT_EQ(LogicExpressionOf([&] { SapBWParser::ParseConnection(relation, connection); }), expression);
    // The right connection type is passed, leaving only the element at fault. The element also
    // lacks a class attribute, so getting this text shows that the name is checked before the
    // class.
    HanaConnection hana(AttributeMap{});
    EXPECT_EQ(LogicExpressionOf([&] { HanaParser::ParseConnection(relation, hana); }), expression);
}

// One complete variable with a current value. The tests below depend on its guid g1 and on there
// being exactly one.
const char *const kVariablesChild = "<variables><variable guid='g1' name='[Region]' connection='leaf' data-type='2' "
                                    "multiple-values='false' prompt='true' responded='true'>"
                                    "<current-value value='North' alias='North'/></variable></variables>";

// Both arguments are pasted into the XML unescaped, so the class must not contain a quote. The
// caller has to keep the returned document while it uses the element taken from it. A parse
// failure is recorded without ending the test, since a function with a return value cannot use
// ASSERT.
std::unique_ptr<DOM> ConnectionDocument(const std::string &classAttribute, const std::string &inside)
{
    auto document = std::make_unique<DOM>();
    EXPECT_TRUE(document->SetFromXMLBytes("<connection class='" + classAttribute + "'>" + inside + "</connection>"));
    return document;
}

TEST(ConnectionParserVariables, AVariablesChildBecomesTheConnectionsVariables)
{
    const auto hanaDocument = ConnectionDocument("hana", kVariablesChild);
    // The connection starts without a variables attribute, so what is found afterwards came from
    // the parse.
    HanaConnection hana(AttributeMap{{Attrs::attrClass, HanaConstants::valueClassAttr}});
    HanaParser::ParseConnection(*hanaDocument->GetDocumentElement(), hana);
    ASSERT_TRUE(hana.GetVariables());
    EXPECT_EQ(hana.GetVariables()->GetVariable(0)->GetVariableGUID(), u"g1");
    // HANA keeps its attribute in step with them.
    EXPECT_EQ(hana.GetConnectionAttribute(Attrs::attrDatabaseVariables),
        DBVariablesDataModelBuilder::ToXMLString(*hana.GetVariables(), false));

    const auto sapbwDocument = ConnectionDocument("sapbw", kVariablesChild);
    DataConnection sapbw(AttributeMap{{Attrs::attrClass, SapBWConstants::valueClassAttr}});
    SapBWParser::ParseConnection(*sapbwDocument->GetDocumentElement(), sapbw);
    ASSERT_TRUE(sapbw.GetVariables());
    EXPECT_EQ(sapbw.GetVariables()->GetVariableCount(), 1u);

    // The cube denormaliser reads them over SAP BW only.
    const auto cubeDocument = ConnectionDocument("cubedenorm", kVariablesChild);
    // The connection's cube class attribute decides here. The document is the same for both
    // connections, so the differing results can only come from that attribute.
    DataConnection overSapBW(AttributeMap{{CubeDenormConstants::attrCubeConnClass, SapBWConstants::valueClassAttr}});
    CubeDenormParser::ParseConnection(*cubeDocument->GetDocumentElement(), overSapBW);
    EXPECT_TRUE(overSapBW.GetVariables());
    DataConnection overTBIO(AttributeMap{{CubeDenormConstants::attrCubeConnClass, TBIOConstants::valueClassAttr}});
    CubeDenormParser::ParseConnection(*cubeDocument->GetDocumentElement(), overTBIO);
    EXPECT_FALSE(overTBIO.GetVariables());
    // Over another cube even an element of another name is not looked at.
    DOMElement relation{TString(XMLTokens::tagRelation)};
    EXPECT_NO_THROW(CubeDenormParser::ParseConnection(relation, overTBIO));
}

// The collections are compared as references, so even an equal or empty replacement would fail.
// The held one is not empty, which makes a parser that clears it visible as well.
TEST(ConnectionParserVariables, WithoutAChildOrWithABrokenOneTheVariablesStayAsTheyWere)
{
    DBVariablesRef held(new Database_VariablesCollection_DataModel);
    held->AddVariable(new Database_Variable_DataModel(
        TString(u"kept"), QualifiedName({TString(u"Kept")}), TString(u"leaf"), DT_INTEGER));
    const auto bare = ConnectionDocument("hana", "");
    // The variable has a guid and nothing else, which is too little to be read.
    const auto broken = ConnectionDocument("hana", "<variables><variable guid='g1'/></variables>");
    HanaConnection hana(AttributeMap{{Attrs::attrClass, HanaConstants::valueClassAttr}});
    hana.SetVariables(held);
    HanaParser::ParseConnection(*bare->GetDocumentElement(), hana);
    EXPECT_EQ(hana.GetVariables(), held);
    // Caught by hand, not with EXPECT_THROW, because the error's type number is checked too.
    try {
        HanaParser::ParseConnection(*broken->GetDocumentElement(), hana);
        ADD_FAILURE() << "a broken variables child was read";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 4);
    }
    // The failed read left the held collection in place, so a new one may be set only after the
    // child has been read whole.
    EXPECT_EQ(hana.GetVariables(), held);
    DataConnection sapbw(AttributeMap{});
    sapbw.SetVariables(held);
    // The bare element has the class hana, and the SAP BW parser is still expected to take it
    // without an error.
    SapBWParser::ParseConnection(*bare->GetDocumentElement(), sapbw);
    EXPECT_EQ(sapbw.GetVariables(), held);
}

// Each half breaks one condition and keeps the other right: first a HANA connection with a
// postgres element, then a hana element with a plain connection. Neither refusal may leave
// variables behind, although both documents carry a readable child.
TEST(ConnectionParserVariables, AHanaElementOfAnotherClassOrConnectionIsALogicError)
{
    const auto other = ConnectionDocument("postgres", kVariablesChild);
    HanaConnection hana(AttributeMap{});
    EXPECT_EQ(LogicExpressionOf([&] { HanaParser::ParseConnection(*other->GetDocumentElement(), hana); }),
        u"connElem.GetAttribute(XMLTokens::attrClass) == HanaConstants::valueClassAttr");
    EXPECT_FALSE(hana.GetVariables());
    const auto hanaDocument = ConnectionDocument("hana", kVariablesChild);
    DataConnection plain(AttributeMap{});
    EXPECT_EQ(LogicExpressionOf([&] { HanaParser::ParseConnection(*hanaDocument->GetDocumentElement(), plain); }),
        u"hanaConn");
    EXPECT_FALSE(plain.GetVariables());
}

// A plain function, because the registry below is given a function pointer.
RefCntPtr<DataConnection> MakePlainConnection(const AttributeMap &attributes)
{
    return new DataConnection(attributes);
}

// A HANA class whose implementation makes plain connections: the HANA parser refuses them and the
// whole document fails with that one error.
TEST(ConnectionParserVariables, ADefinitionWhoseHanaConnectionIsNotOneFailsToLoad)
{
    const TString key(HanaConstants::valueClassAttr);
    DataConnectionImpls::Register(key, &MakePlainConnection, nullptr, nullptr);
    DataConnectionParser::RegisterConnectionParser(key, &HanaParser::ParseConnection);
    const std::string document = std::string("<datasource name='hana'><connection class='hana' server='h'>") +
        kVariablesChild + "</connection></datasource>";
    EXPECT_EQ(LogicExpressionOf([&document] { DataSourceParser::ParseText(document); }), u"hanaConn");
    // Both registrations outlive the test body, so they are undone here. The check above is an
    // EXPECT, so a mismatch there still reaches this cleanup.
    DataConnectionParser::ForgetConnectionParserForTesting(key);
    DataConnectionImpls::Remove(key);
}

} // namespace connection_parser_test
