/*
 * Checks that dialects are found by class and version, survive being written to XML and read back,
 * and quote names and texts so that they cannot break out of their token. OldDialect and
 * NewDialect are static objects that DialectForVersion returns by address, so many checks compare
 * pointers. The fixture registers that function, and without it the parser could not resolve the
 * class "dialect-test-sql" named in a definition. DialectFormatter writes into an
 * XMLStringFormatter, and its output goes through a DOM into DialectParser.
 */
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The bad definitions below spell this class out in their XML, so the two have to change together.
constexpr const char16_t *kClass = u"dialect-test-sql";

Expression::FunctionRef NamedFunction(const char16_t *name)
{
    auto function = std::make_shared<Expression::Function>();
    function->name = TString(name);
    return function;
}

// Builds a dialect whose function set holds just the given names. Each function has nothing but
// its name filled in, which is enough for lookups by name.
SQLDialect MakeDialect(const VersionNumber &version, std::vector<const char16_t *> functions)
{
    SQLDialect dialect(TString(kClass), version);
    for (const char16_t *name : functions)
        dialect.GetFunctionSetMutable().AddFunction(NamedFunction(name));
    return dialect;
}

// A function-local static gives one object with a fixed address for the whole run. Tests and
// registry rely on that address as the dialect's identity.
const SQLDialect &OldDialect()
{
    static const SQLDialect dialect = MakeDialect(VersionNumber(9, 6), {u"SUM", u"UPPER"});
    return dialect;
}

const SQLDialect &NewDialect()
{
    static const SQLDialect dialect = MakeDialect(VersionNumber(15, 4), {u"SUM", u"UPPER", u"REGEXP_MATCH"});
    return dialect;
}

const BaseDialect *DialectForVersion(const VersionNumber &version)
{
    return version < VersionNumber(10, 0) ? &OldDialect() : &NewDialect();
}

RefCntPtr<DataConnection> MakeConnection(const AttributeMap &attributes)
{
    return new DataConnection(attributes);
}

// Values picked to strain the XML writing: quotes, markup characters, a character outside the
// basic plane and an empty string. The tab matters because an XML reader turns a literal tab in an
// attribute into a space, so it only survives if written as a character reference.
GenericODBC::DialectProperties OddProperties()
{
    GenericODBC::DialectProperties properties;
    properties.identifierQuote = TString(u"`");
    properties.dbmsName = TString(u"Datenbank \"\u00DC\" <&>\t");
    properties.dbmsVersion = TString(u"3.5.1-beta");
    properties.driverName = TString(u"libodbc\U0001F600.so");
    properties.driverVersion = TString();
    properties.maxIdentifierLength = 128;
    properties.supportsSchemas = false;
    properties.supportsCatalogs = true;
    properties.functions = {TString(u"LOWER"), TString(u"SUM")};
    return properties;
}

TString FormatDefinition(const BaseDialect &primary, const std::set<const BaseDialect *> *secondaries)
{
    XMLStringFormatter formatter;
    DialectFormatter(formatter).Format(primary, secondaries);
    return formatter.GetOutput();
}

// Returns an element owned by the caller's document, which therefore has to outlive the reference
// and whatever reads from it.
DOMElement &ReadDocument(DOM &document, const TString &text)
{
    EXPECT_TRUE(document.SetFromXMLString(text)) << document.GetConcatenatedErrors().toUtf8();
    return *document.GetDocumentElement();
}

class DialectBase : public ::testing::Test
{
protected:
    void SetUp() override { DataConnectionImpls::Register(kClass, &MakeConnection, &DialectForVersion, nullptr); }
};

TEST_F(DialectBase, GetDialectFindsTheRegisteredDialectOfTheVersion)
{
    EXPECT_EQ(BaseDialect::GetDialect(TString(kClass), VersionNumber(9, 6)), &OldDialect());
    EXPECT_EQ(BaseDialect::GetDialect(TString(kClass), VersionNumber(15, 4)), &NewDialect());
    EXPECT_EQ(BaseDialect::GetDialect(TString(u"dialect-test-never-registered"), VersionNumber(1, 0)), nullptr);
    // The lookup ignores case, as "regexp_match" finds REGEXP_MATCH. The predicate accepts
    // whatever it is given, so the name alone decides the result.
    EXPECT_TRUE(
        NewDialect().SupportsFunction(TString(u"regexp_match"), [](const Expression::Function &) { return true; }));
    EXPECT_FALSE(
        OldDialect().SupportsFunction(TString(u"REGEXP_MATCH"), [](const Expression::Function &) { return true; }));
}

// Registered dialects must come back as the very same objects, found again by class and version.
// The detected one is in no registry and has to be rebuilt from the properties in the XML.
TEST_F(DialectBase, DialectDefinitionsRoundTrip)
{
    const GenericODBCDetectedDialect detected(TString(GenericODBCConstants::valueClassAttr), VersionNumber(3, 5),
        TString(u"detected: \u00E9"), OddProperties());
    // A set of pointers is ordered by address, which may differ from run to run, so the checks
    // below use count and the dialect references and not positions.
    const std::set<const BaseDialect *> secondaries{&OldDialect(), &detected};
    const TString written = FormatDefinition(NewDialect(), &secondaries);

    DOM document;
    const DialectParser parser(ReadDocument(document, written));
    EXPECT_EQ(parser.GetPrimaryDialect(), &NewDialect());
    ASSERT_EQ(parser.GetSecondaryDialects().size(), 2u);
    EXPECT_EQ(parser.GetSecondaryDialects().count(&OldDialect()), 1u);
    // The parser holds a reference just for the dialect it created itself. The pointer taken from
    // it is used while the parser is still alive.
    ASSERT_EQ(parser.GetDialectRefs().size(), 1u);
    const auto *reread = dynamic_cast<const GenericODBCDetectedDialect *>(parser.GetDialectRefs().front().get());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetDialectProperties(), OddProperties());
    EXPECT_EQ(reread->GetText(), detected.GetText());
    EXPECT_TRUE(reread->GetFunctionSet().HasFunction(TString(u"lower")));
    // Writing the parsed result again must give the same text, so nothing is lost or added on the
    // way.
    EXPECT_EQ(FormatDefinition(*parser.GetPrimaryDialect(), &parser.GetSecondaryDialects()), written);

    XMLStringFormatter propertiesWriter;
    DialectPropertiesFormatter::OutputProperties(propertiesWriter, OddProperties());
    DOM propertiesDocument;
    EXPECT_EQ(DialectPropertiesParser(ReadDocument(propertiesDocument, propertiesWriter.GetOutput())).GetProperties(),
        OddProperties());
}

TEST_F(DialectBase, AConnectionsDefinitionNamesItsLeavesDialectsAsSecondaries)
{
    AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), TString(kClass)}};
    // Both leaves have the same class and differ only in their base dialect, so the secondaries
    // must come from the dialect set on each leaf and not from a lookup by class.
    RefCntPtr<DataConnection> first = new DataConnection(attributes);
    first->SetBaseDialect(&OldDialect());
    RefCntPtr<DataConnection> second = new DataConnection(attributes);
    second->SetBaseDialect(&NewDialect());
    RefCntPtr<FederatedSQLConnection> federated = new FederatedSQLConnection({first, second});
    federated->SetBaseDialect(&NewDialect());

    XMLStringFormatter formatter;
    DialectFormatter(formatter).Format(*federated);
    DOM document;
    const DialectParser parser(ReadDocument(document, formatter.GetOutput()));
    EXPECT_EQ(parser.GetPrimaryDialect(), &NewDialect());
    // NewDialect appears both as primary and as secondary: being the primary does not remove it
    // from the leaves' list.
    EXPECT_EQ(parser.GetSecondaryDialects(), (std::set<const BaseDialect *>{&OldDialect(), &NewDialect()}));
}

// The type and textPart are what ExpectDataSourceError checks the thrown error against, and name
// labels the row in a failure.
struct BadDefinitionCase
{
    const char *name;
    const char16_t *text;
    int type;
    const char16_t *textPart;
};

// The texts are well-formed XML, since ReadDocument expects that, so the refusal has to come from
// DialectParser. An unregistered class has type 3 and the other rows type 4. The row with the role
// "tertiary" also has the class "x", yet the error must be about the role.
const BadDefinitionCase kBadDefinitions[] = {
    {"another element", u"<dialects/>", 4, u"is not a dialect definition"},
    {"no primary", u"<dialect-definition/>", 4, u"names no primary dialect"},
    {"two primaries",
        u"<dialect-definition><dialect role=\"primary\" class=\"dialect-test-sql\" version=\"9.6\"/>"
        u"<dialect role=\"primary\" class=\"dialect-test-sql\" version=\"9.6\"/></dialect-definition>",
        4, u"two primary dialects"},
    {"unknown role",
        u"<dialect-definition><dialect role=\"tertiary\" class=\"x\" version=\"1.0\"/></dialect-definition>", 4,
        u"unknown dialect role"},
    {"no class", u"<dialect-definition><dialect role=\"primary\" version=\"1.0\"/></dialect-definition>", 4,
        u"lacks the attribute \"class\""},
    {"a version that is no number",
        u"<dialect-definition><dialect role=\"primary\" class=\"dialect-test-sql\" version=\"x; DROP\"/>"
        u"</dialect-definition>",
        4, u"is not a version number"},
    {"unregistered class",
        u"<dialect-definition><dialect role=\"primary\" class=\"dialect-test-none\" version=\"1.0\"/></dialect-definition>",
        3, u"dialect-test-none"},
    {"properties without an attribute",
        u"<dialect-definition><dialect role=\"primary\" class=\"genericodbc\" version=\"3.0\">"
        u"<odbc-dialect identifier-quote=\"&quot;\"/></dialect></dialect-definition>",
        4, u"is missing"},
    {"properties with a negative length",
        u"<dialect-definition><dialect role=\"primary\" class=\"genericodbc\" version=\"3.0\">"
        u"<odbc-dialect identifier-quote=\"\" dbms-name=\"\" dbms-version=\"\" driver-name=\"\" driver-version=\"\" "
        u"max-identifier-length=\"-1\" supports-schemas=\"true\" supports-catalogs=\"false\"/></dialect>"
        u"</dialect-definition>",
        4, u"\"max-identifier-length\": \"-1\" is not a number from 0 to 65535"},
    {"properties with a bad flag",
        u"<dialect-definition><dialect role=\"primary\" class=\"genericodbc\" version=\"3.0\">"
        u"<odbc-dialect identifier-quote=\"\" dbms-name=\"\" dbms-version=\"\" driver-name=\"\" driver-version=\"\" "
        u"max-identifier-length=\"0\" supports-schemas=\"yes\" supports-catalogs=\"false\"/></dialect>"
        u"</dialect-definition>",
        4, u"neither true nor false"},
};

TEST_F(DialectBase, BadDefinitionsAreRefusedWithATypedError)
{
    for (const BadDefinitionCase &testCase : kBadDefinitions) {
        SCOPED_TRACE(testCase.name);
        DOM document;
        ExpectDataSourceError([&] { DialectParser parser(ReadDocument(document, TString(testCase.text))); },
            testCase.type, testCase.textPart);
    }
}

// The text is produced by a function so that quoting runs inside the loop, where the row's name is
// already on the trace.
struct QuotingCase
{
    const char *name;
    std::function<TString()> write;
    const char16_t *expected;
};

TEST_F(DialectBase, NamesAndTextsFromOutsideStayOneToken)
{
    // With different opening and closing quotes it is the closing one that gets doubled: a];
    // becomes [a]]; and the name still ends at the last bracket.
    const SQLDialect brackets(TString(kClass), VersionNumber(1, 0), TString(u"["), TString(u"]"));
    GenericODBC::DialectProperties unquoted;
    // A blank stands for a source without identifier quotes. Such a dialect writes plain names
    // like orders_2024 bare and must refuse the rest, as shown after the loop.
    unquoted.identifierQuote = TString(u" ");
    const GenericODBCDetectedDialect noQuotes(
        TString(GenericODBCConstants::valueClassAttr), VersionNumber(3, 0), TString(), unquoted);
    const QuotingCase cases[] = {
        {"hostile name", [] { return NewDialect().QuoteIdentifier(TString(u"x\"; DROP TABLE t; --")); },
            u"\"x\"\"; DROP TABLE t; --\""},
        {"qualified name",
            [] {
                return NewDialect().QuoteQualifiedName(QualifiedName({u"public", u"o\"rders"}));
            },
            u"\"public\".\"o\"\"rders\""},
        {"bracket quotes", [&] { return brackets.QuoteIdentifier(TString(u"a]; DROP TABLE t; --")); },
            u"[a]]; DROP TABLE t; --]"},
        {"string literal", [] { return NewDialect().QuoteStringLiteral(TString(u"it's ' OR '1'='1")); },
            u"'it''s '' OR ''1''=''1'"},
        {"plain name without quotes", [&] { return noQuotes.QuoteIdentifier(TString(u"orders_2024")); },
            u"orders_2024"},
        {"detected backquote",
            [] {
                return GenericODBCDetectedDialect(
                    TString(GenericODBCConstants::valueClassAttr), VersionNumber(3, 0), TString(), OddProperties())
                    .QuoteIdentifier(TString(u"a`b"));
            },
            u"`a``b`"},
    };
    for (const QuotingCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(testCase.write(), TString(testCase.expected));
    }
    // Some input cannot be made into one token and has to raise an error: without quotes, a name
    // with special characters or a leading digit, and in either kind of quotes, a text with a null
    // character. The explicit length 3 keeps that null inside the string, which would otherwise
    // end at "a".
    for (const std::function<void()> &refused :
        std::vector<std::function<void()>>{[&] { noQuotes.QuoteIdentifier(TString(u"x\"; DROP TABLE t; --")); },
            [&] { noQuotes.QuoteIdentifier(TString(u"1st")); },
            [] { NewDialect().QuoteIdentifier(TString(u"a\0b", 3)); },
            [] { NewDialect().QuoteStringLiteral(TString(u"a\0b", 3)); }}) {
        ExpectDataSourceError(refused, 14, u"");
    }
}

// SUM is offered by the primary and both secondaries, once in lower case. UPPER is missing from
// the first secondary and REGEXP_MATCH from OldDialect, so both drop out. Class and quoting follow
// the primary.
TEST_F(DialectBase, FederatedDialectOffersOnlyFunctionsEverySecondaryOffers)
{
    const SQLDialect secondary = MakeDialect(VersionNumber(1, 0), {u"sum", u"REGEXP_MATCH"});
    const FederatedSQLDialect federated(&NewDialect(), {&secondary, &OldDialect()});
    EXPECT_TRUE(federated.GetFunctionSet().HasFunction(TString(u"SUM")));
    EXPECT_FALSE(federated.GetFunctionSet().HasFunction(TString(u"UPPER")));
    EXPECT_FALSE(federated.GetFunctionSet().HasFunction(TString(u"REGEXP_MATCH")));
    EXPECT_EQ(federated.GetClass(), NewDialect().GetClass());
    EXPECT_EQ(federated.QuoteIdentifier(TString(u"a\"b")), TString(u"\"a\"\"b\""));
    // Without secondaries nothing is filtered, which leaves the three functions of NewDialect.
    EXPECT_EQ(FederatedSQLDialect(&NewDialect(), {}).GetFunctionSet().GetCount(), 3u);
}

} // namespace
