// The formatter sets of the connection classes: what RegisterClassFormatters enters in the six
// registries for each class, the default element writer a set may hold, and the definition parser's use of the
// resolver registry.
#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataClassFormatter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/GenericODBCConnection.h"
#include "platform/cormixins/GenericODBCFormatter.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/infrastructure/ProviderAnswers.h"

#include <gtest/gtest.h>

namespace formatter_sets_test {

using ProviderAnswers::FunctionText;

// The fixture forgets this key around each test, so a test that registers the layered class must
// use this constant for its entries to be cleared.
const TString kLayeredKey(SQLLayeredConstants::valueClassAttr);

// The six entries of a class, in the registries' order; "none" where a registry has none.
std::vector<std::string> FormatterEntries(const TString &key)
{
    // Generic because the registries hold different function types. A missing entry becomes the
    // word "none" instead of being dereferenced, so an absent function shows up as a plain text
    // difference.
    const auto text = [](const auto &found) { return found ? FunctionText(*found) : std::string("none"); };
    return {text(ConnectionPropertyFormatter::sDataFormatters.Find(key)),
        text(ConnectionPropertyFormatter::sTableNameFormatters.Find(key)),
        text(DataConnectionFormatter::sGetConnectionFiles.Find(key)),
        text(DataConnectionFormatter::sFormatters.Find(key)),
        text(DataSourceParserUtils::sResolveConnectionRegistry.Find(key)),
        text(DataSourceDOMCompare::sNormaliseConnectionRegistry.Find(key))};
}

const TString kOpenEdgeKey(ProgressOpenEdgeConstants::valueClassAttr);

// The registries are static and outlive a test, so both classes are forgotten before and after
// each one. A test can then count on starting with neither class registered, whatever order the
// tests run in.
class FormatterSets : public ::testing::Test
{
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Covers only the layered and OpenEdge keys. A test that registers under another key has to
    // remove its own entry.
    static void Forget()
    {
        RegisterDataSources::ForgetClassForTesting(kLayeredKey);
        RegisterDataSources::ForgetClassForTesting(kOpenEdgeKey);
    }
};

// Asks the provider directly, without going through the registries. The order must stay that of
// FormatterEntries, because the two vectors are compared position by position: property rows,
// table name, file list, element writer, resolver, normaliser.
template<typename ProviderClass>
std::vector<std::string> SixAnswersOf()
{
    const ProviderClass provider;
    return {FunctionText(provider.GetDataPropertyFormatter()), FunctionText(provider.GetTableNameFormatter()),
        FunctionText(provider.GetConnectionGetFiles()), FunctionText(provider.GetConnectionFormatter()),
        FunctionText(provider.GetResolveConnectionFunc()), FunctionText(provider.GetNormaliseConnectionFunc())};
}

// A class's set: what RegisterClassFormatters enters for it, its provider's six answers and the
// functions they are.
struct SetCase
{
    const char *name;
    TString key;
    // The RegisterClassFormatters instance for the row's provider, kept as a pointer so that one
    // loop can run different template instances.
    void (*registerSet)(const TString &key);
    // What the provider itself answers, so a mismatch here means the registration entered
    // something else.
    std::vector<std::string> answers;
    // The functions written out by hand. Comparing only with the provider would still pass if the
    // provider began to answer with a different function; this list fails then.
    std::vector<std::string> named;
};

TEST_F(FormatterSets, EachClassSetIsTheSixAnswersOfItsProvider)
{
    // The provider answers are computed while this array is built, before any row is registered,
    // so they cannot come from entries this test makes.
    const SetCase cases[] = {
        // Its own property writer, element writer and resolver; the platform's defaults elsewhere.
        {"layered", kLayeredKey, &RegisterProDataServer::RegisterClassFormatters<Connect::SQLLayeredProvider>,
            SixAnswersOf<Connect::SQLLayeredProvider>(),
            {FunctionText(&SQLLayeredFormatter::FormatProperties), FunctionText(&DataClassFormatter::FormatTableName),
                FunctionText(&DataClassFormatter::GetConnectionFiles),
                FunctionText(&SQLLayeredFormatter::OutputConnection),
                FunctionText(&SQLLayeredFormatter::ResolveConnection),
                FunctionText(&DataClassFormatter::NormaliseConnection)}},
        // Its formatter row's property rows, table name, element and normaliser; the platform's
        // file list and resolver.
        {"Progress OpenEdge", kOpenEdgeKey,
            &RegisterProDataServer::RegisterClassFormatters<Connect::ProgressOpenEdgeProvider>,
            SixAnswersOf<Connect::ProgressOpenEdgeProvider>(),
            {FunctionText(&ProgressOpenEdgeFormatter::FormatProperties),
                FunctionText(&ProgressOpenEdgeFormatter::FormatTableName),
                FunctionText(&DataClassFormatter::GetConnectionFiles),
                FunctionText(&ProgressOpenEdgeFormatter::OutputConnection),
                FunctionText(&DataClassFormatter::ResolveConnection),
                FunctionText(&ProgressOpenEdgeFormatter::NormaliseConnection)}},
    };
    for (const SetCase &row : cases) {
        SCOPED_TRACE(row.name);
        // Must come before registerSet: for a class that is not known, RegisterClassFormatters
        // enters nothing, and all six entries would read "none".
        DataConnection::AddKnownDataConnection(row.key);
        row.registerSet(row.key);
        EXPECT_EQ(FormatterEntries(row.key), row.answers);
        EXPECT_EQ(FormatterEntries(row.key), row.named);
    }
}

TEST_F(FormatterSets, AClassThatIsNotKnownGetsNoEntryInAnyOfTheSix)
{
    // Called without AddKnownDataConnection, on a key that SetUp has just forgotten, so the class
    // is unknown here even if an earlier test had added it.
    RegisterProDataServer::RegisterClassFormatters<Connect::SQLLayeredProvider>(kLayeredKey);
    EXPECT_EQ(FormatterEntries(kLayeredKey), std::vector<std::string>(6, "none"));
}

// The platform's default element writer wrote nothing, so a class whose set holds it tripped the
// definition writer's check that a class writer leaves its element open.
TEST_F(FormatterSets, TheDefaultElementWriterLeavesTheElementOpenWithoutSecrets)
{
    // A key of its own, so the default writer is entered without touching the entries of a real
    // class.
    const TString key(u"formatter-sets-default");
    DataConnectionFormatter::sFormatters.Register(key, &DataClassFormatter::OutputConnection);
    // The server is there to be found in the output and the password to be missing from it, which
    // tells a writer that drops secrets from one that writes no attributes.
    const AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), key},
        {TString(DataConnectionAttrs::attrServer), TString(u"db.example")},
        {TString(DataConnectionAttrs::attrPassword), TString(u"s3cret")}};
    const RefCntPtr<DataConnection> connection(new GenericODBCConnection(attributes));
    // Set again on the built connection, so the class expected below does not depend on what the
    // constructor does with the one in the map.
    connection->SetConnectionAttribute(DataConnectionAttrs::attrClass, key);

    XMLDomFormatter output;
    DataConnectionFormatter formatter(output);
    formatter.OpenConnection(*connection, XMLOutputContext());
    // Exactly one open element means the writer opened the connection element and left it for the
    // caller to close. A writer that wrote nothing, or closed its own element, would give 0.
    EXPECT_EQ(output.GetOpenElementCount(), 1);
    output.CloseElement();
    const DOMElement *element = output.GetDOM().GetRoot().GetChild(TString(XMLTokens::tagConnection));
    // Stops the test here, since the checks below dereference the pointer.
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetAttribute(TString(DataConnectionAttrs::attrServer)), u"db.example");
    EXPECT_EQ(element->GetAttribute(TString(DataConnectionAttrs::attrClass)), key);
    EXPECT_FALSE(element->HasAttribute(TString(DataConnectionAttrs::attrPassword)));
    // Forget does not know this key, so the entry is taken out by hand.
    DataConnectionFormatter::sFormatters.Remove(key);
}

// The parser reads each connection element as its class's resolver leaves it, in a copy.
TEST_F(FormatterSets, TheDefinitionParserResolvesEachElementByItsClassOnly)
{
    RegisterDesktopDataSources().Execute();
    // Has to precede RegisterClassFormatters below. Otherwise no resolver would be entered, and
    // the first case would keep "published.cds" instead of the absolute path.
    DataConnection::AddKnownDataConnection(kLayeredKey);
    DataConnectionImpls::Register(
        kLayeredKey, &Connect::factories::CreateConnection<SQLLayeredConnection>, nullptr, nullptr);
    RegisterProDataServer::RegisterClassFormatters<Connect::SQLLayeredProvider>(kLayeredKey);
    // Built from the current directory by text alone, so the file need not exist: from /work it
    // gives /work/published.cds.
    const std::string resolvedPath = TPath((CurrentPath().StdPath() / "published.cds").lexically_normal()).Utf8();

    struct Case
    {
        const char *name;
        std::string connection;
        std::string database;
    };
    // All three rows write the same database. The first two share a class and differ in channel,
    // and the third changes the class, so only the layered file channel may alter the path.
    const Case cases[] = {
        {"a layered file channel's relative path is made absolute",
            "<connection class='sqllayered' channel='file' database='published.cds'/>", resolvedPath},
        {"a layered web channel's database stays as written",
            "<connection class='sqllayered' channel='https' server='h.example' database='published.cds'/>",
            "published.cds"},
        {"a class without a resolver keeps its path",
            "<connection class='genericodbc' odbc-driver='any' database='published.cds'/>", "published.cds"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string document = "<datasource name='resolve'>" + row.connection + "</datasource>";
        // Declared inside the loop, so each row parses a fresh document; it must outlive
        // dataSource, which points into it.
        DOM dom;
        ASSERT_TRUE(dom.SetFromXMLBytes(document));
        const DOMElement *dataSource = dom.GetElement(TString(XMLTokens::tagDatasource));
        ASSERT_NE(dataSource, nullptr);
        const RefCntPtr<DataSource> parsed = DataSourceParser::ParseElement(*dataSource);
        ASSERT_TRUE(parsed);
        const AttributeMap attributes = parsed->GetRootConnection()->GetConnectionInfo();
        // Reads the parsed connection, where the resolver's result shows up.
        EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrDatabase).toUtf8(), row.database);
        // The caller's document is not changed.
        EXPECT_EQ(dataSource->GetChild(TString(XMLTokens::tagConnection))
                      ->GetAttribute(TString(DataConnectionAttrs::attrDatabase)),
            u"published.cds");
    }
}

} // namespace formatter_sets_test
