// The four cube dialogs: their texts, sign-in and catalog and cube steps from their rows, the ways
// of reaching the server each lists from the attributes given, and what a chosen way writes.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/PowerPivotConnectionHelpers.h"
#include "platform/cormixins/SapBWConnectionHelpers.h"
#include "tests/support/ScopedFeature.h"

#include <gtest/gtest.h>

#include <optional>

namespace cube_config_test {

using Option = HierarchicalDSConnectionConfig::ConnectionSpecificationOption;
using Options = std::vector<Option>;
using ConfigFactory = RefCntPtr<DSConnectionConfig> (*)(
    RefCntPtr<const DataSource>, std::shared_ptr<const DataSourceInfoProvider>, const TString &);

// One function pointer per dialog class, so tables and loops can hold a class as a plain value.
// The type ConfigFactory fixes which signature of the factory template is meant.
template<typename Config>
constexpr ConfigFactory Make = &Connect::factories::CreateConnectionConfig<Config>;

// Makes the dialog without a data source or info provider, named leaf. The cast yields null when
// the made object is not a hierarchical dialog. The first test checks for that, while the later
// ones dereference the result at once. The local keeps the object alive until the returned pointer
// has been built on it.
RefCntPtr<HierarchicalDSConnectionConfig> MakeCube(ConfigFactory make)
{
    const RefCntPtr<DSConnectionConfig> made = make(nullptr, nullptr, TString(u"leaf"));
    return RefCntPtr<HierarchicalDSConnectionConfig>(dynamic_cast<HierarchicalDSConnectionConfig *>(made.get()));
}

// Builds the text of a numbered step: the format string takes the number first and the looked-up
// text second, so Step(1, id) is step 1 with the text of id.
TString Step(int step, uint32_t stringId)
{
    return LookupTFmtStr(203249634).arg(step).arg(LookupTStr(stringId));
}

// Turns the enumerators into plain numbers so that they compare with the rows' integer lists. This
// compiles only while the enumeration converts to int implicitly, which a scoped one would not.
std::vector<int> Numbers(const std::vector<AuthenticationEnums::AuthOption> &options)
{
    return std::vector<int>(options.begin(), options.end());
}

using CorTest::ScopedFeature;

// Expected answers of one dialog class. Texts that every class has are given directly or by string
// number, while a missing terminology is given as 0.
struct CubeRow
{
    const char *name;
    ConfigFactory make;
    const char16_t *connectionClass;
    uint32_t label;
    int mode;
    std::vector<int> options;
    int defaultOption;
    int reconnect;
    bool userMeasures;
    // Holds finished text and not a string number, because two of the rows wrap the looked-up
    // string in a numbered step and the other two take it bare.
    TString catalogPrompt;
    // 0 means that the class has no terminology: the test then expects an empty string and does
    // not look the number up.
    uint32_t catalogTerminology;
    TString cubePrompt;
    uint32_t cubeTerminology;
    std::vector<int> categories;
    // When true, the initial attributes must hold the "no" value for the extract prompt; when
    // false, the lookup must give empty text.
    bool promptsForExtract;
};

// Runs one set of questions over a table, so a new cube class needs a row here and no code.
// Answers that a class takes from its base are compared with the base's answer, not with a copied
// number.
TEST(CubeConfig, EachCubeClassAnswersItsRow)
{
    // The SAP BW row's single option 12, also its default, holds only with this feature off; with
    // it on the list is 10 and 12 and the default 10. The object has a name so that it lasts for
    // the whole test.
    const ScopedFeature integrated(FeatureIds::kSapBWIntegratedAuth, false);
    // The cube base's own answers where a class states none.
    const int baseReconnect = DSConnectionConfig(nullptr, nullptr, TString()).GetReconnectAuthMode();
    // The prompts are looked up while this table is built. PowerPivot is the one row that states
    // its own reconnect mode, 0, and the one that expects no extract prompt.
    const CubeRow rows[] = {
        {"Essbase", Make<EssbaseConnectionConfig>, EssbaseConstants::valueClassAttr, 1142652071, 1, {0}, 0,
            baseReconnect, true, Step(1, 1154612936), 2079126151, Step(2, 464090363), 1586096253, {}, true},
        {"PowerPivot", Make<PowerPivotConnectionConfig>, GeminiConstants::valueClassAttr, 585361861, 0, {8}, 8, 0,
            false, LookupTStr(797181914), 0, LookupTStr(226565115), 0, {}, false},
        {"SapBW", Make<SapBWConnectionConfig>, SapBWConstants::valueClassAttr, 1192308400, 11, {12}, 12, baseReconnect,
            false, Step(1, 709498563), 1656292587, Step(2, 1128550287), 526337863, {0, 1}, true},
        {"TeradataOLAP", Make<TeradataOLAPConnectionConfig>, TBIOConstants::valueClassAttr, 279446995, 1, {0}, 0,
            baseReconnect, false, LookupTStr(1642648601), 0, LookupTStr(631130194), 0, {0, 1}, true},
    };
    for (const CubeRow &row : rows) {
        SCOPED_TRACE(row.name);
        const RefCntPtr<HierarchicalDSConnectionConfig> config = MakeCube(row.make);
        // A failure here leaves the whole test, so rows after the failing one are not examined.
        // Going on would dereference null.
        ASSERT_TRUE(config);
        EXPECT_EQ(config->GetConnectionClass(), TString(row.connectionClass));
        EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypeServer);
        EXPECT_FALSE(config->IsRelationalConfig());
        EXPECT_EQ(config->ConnectionTypeLabel(), LookupTStr(row.label));
        // The comparison above looks up the same number on both sides, so it would also hold if
        // both gave a placeholder. This line rejects a label that begins with two square brackets.
        EXPECT_FALSE(config->ConnectionTypeLabel().startsWith(u"[["));
        EXPECT_EQ(config->GetAuthenticationMode(), row.mode);
        EXPECT_EQ(Numbers(config->GetAuthenticationOptions()), row.options);
        EXPECT_EQ(config->GetDefaultAuthenticationOption(), row.defaultOption);
        EXPECT_EQ(config->GetReconnectAuthMode(), row.reconnect);
        EXPECT_EQ(config->UserSpecifiedMeasuresDimension(), row.userMeasures);
        EXPECT_EQ(config->CatalogPrompt(), row.catalogPrompt);
        EXPECT_EQ(
            config->CatalogTerminology(), row.catalogTerminology ? LookupTStr(row.catalogTerminology) : TString());
        EXPECT_EQ(config->CubePrompt(), row.cubePrompt);
        EXPECT_EQ(config->CubeTerminology(), row.cubeTerminology ? LookupTStr(row.cubeTerminology) : TString());
        const std::vector<HierarchicalDSConnectionConfig::CubeMetadataCategory> categories =
            config->CubeMetadataCategories();
        // Converts the categories to numbers as Numbers does for the sign-in options. The list
        // sits in a local so that begin and end come from one vector.
        EXPECT_EQ(std::vector<int>(categories.begin(), categories.end()), row.categories);
        const AttributeMap initial = config->InitialConnectionAttributes();
        EXPECT_EQ(LookupString(initial, CubeDenormConstants::attrConvertToExtractPrompted),
            TString(row.promptsForExtract ? DataConnectionAttrs::valueNoAttr : u""));
    }
}

// The dialog is made before either feature setting and asked under both, so its answers must be
// worked out at the call. A list or default stored at construction would fail one half.
TEST(CubeConfig, SapBWOffersIntegratedSignInFirstOnlyWithItsFeature)
{
    const RefCntPtr<HierarchicalDSConnectionConfig> config = MakeCube(Make<SapBWConnectionConfig>);
    {
        // The inner block ends this setting before the opposite one is made, so the two never
        // overlap.
        const ScopedFeature on(FeatureIds::kSapBWIntegratedAuth, true);
        EXPECT_EQ(Numbers(config->GetAuthenticationOptions()), (std::vector<int>{10, 12}));
        EXPECT_EQ(config->GetDefaultAuthenticationOption(), 10);
    }
    const ScopedFeature off(FeatureIds::kSapBWIntegratedAuth, false);
    EXPECT_EQ(Numbers(config->GetAuthenticationOptions()), std::vector<int>{12});
    EXPECT_EQ(config->GetDefaultAuthenticationOption(), 12);
}

// Covers three lists: Essbase with a server given, SAP BW with connections defined, and SAP BW
// with none defined. The SAP BW parts depend on their order, since they set and then reset a
// shared source of connection names.
TEST(CubeConfig, EssbaseAndSapBWListTheServerAppendedToTheOptionsGiven)
{
    Option kept;
    kept.label = u"kept";
    // An entry already in the list must come out first and unchanged, which shows that the call
    // appends and does not replace.
    Options options{kept};
    MakeCube(Make<EssbaseConnectionConfig>)
        ->GetConnectionOptions(options, {{DataConnectionAttrs::attrServer, u"olap1"}});
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].label, TString(u"kept"));
    // Essbase's entry has kind 1 and no choices; SAP BW's entry further down has kind 0 and
    // carries the defined connections.
    EXPECT_EQ(options[1].kind, 1);
    EXPECT_TRUE(options[1].selected);
    EXPECT_EQ(options[1].label, LookupTStr(1928253658));
    EXPECT_EQ(options[1].value, TString(u"olap1"));
    EXPECT_TRUE(options[1].choices.empty());

    // The SAP GUI's connections are the choices; their details are not the dialog's.
    SapBWConnectionHelpers::SetDefinedConnectionsSource(
        [](std::vector<TString> &names, SapBWConnectionHelpers::DefinedConnections &details) {
            // Both names must come back as choices in this order. Only one has details, and its
            // server, bwprod, must not turn up in the option's value.
            names = {TString(u"BW Production"), TString(u"BW Test")};
            details[TString(u"BW Production")] = {{DataConnectionAttrs::attrServer, u"bwprod"}};
        });
    Options sap;
    MakeCube(Make<SapBWConnectionConfig>)->GetConnectionOptions(sap, {});
    // The source is shared beyond this test, so it is set back to null before the checks: a
    // failing ASSERT returns at once and would otherwise leave this lambda in place for later
    // tests.
    SapBWConnectionHelpers::SetDefinedConnectionsSource(nullptr);
    ASSERT_EQ(sap.size(), 1u);
    EXPECT_EQ(sap[0].kind, 0);
    EXPECT_TRUE(sap[0].selected);
    EXPECT_EQ(sap[0].label, LookupTStr(1123080132));
    // The value comes from the attributes passed in, which were empty, and not from the details of
    // a defined connection.
    EXPECT_EQ(sap[0].value, TString());
    EXPECT_EQ(sap[0].choices, (std::vector<TString>{TString(u"BW Production"), TString(u"BW Test")}));

    // Without the SAP GUI there is nothing to choose from.
    Options none;
    // Runs with the source already null. The option must still be listed, with the given server as
    // its value, so that a server can be shown without any choices.
    MakeCube(Make<SapBWConnectionConfig>)->GetConnectionOptions(none, {{DataConnectionAttrs::attrServer, u"bw1"}});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].choices.empty());
    EXPECT_EQ(none[0].value, TString(u"bw1"));
}

// Each case passes a set of attributes and expects all three ways back, with exactly one selected.
// That one alone carries a value.
TEST(CubeConfig, PowerPivotSelectsTheWayTheAttributesTakeWithItsValue)
{
    // The cases show the precedence. A local Excel location wins even though the path type says
    // UNC. A UNC path type shows the display path and not the server. With neither, the address
    // way is selected, with the server as its value or empty text when there is none.
    const struct
    {
        const char *name;
        AttributeMap attributes;
        // Index into the table of ways below, so the order of that table and these numbers must
        // change together.
        std::size_t selected;
        const char16_t *value;
    } cases[] = {
        {"local Excel",
            {{GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueLocalExcelAttr},
                {DataConnectionAttrs::attrFilename, u"/books/sales.xlsx"},
                {GeminiConstants::attrGeminiPathType, GeminiConstants::valueUNCAttr}},
            2, u"/books/sales.xlsx"},
        {"UNC path",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueUNCAttr},
                {GeminiConstants::attrGeminiDisplayPath, u"\\\\sp\\books\\sales.xlsx"},
                {DataConnectionAttrs::attrServer, u"http://sp/books/sales.xlsx"}},
            1, u"\\\\sp\\books\\sales.xlsx"},
        {"address", {{DataConnectionAttrs::attrServer, u"https://sp/books/sales.xlsx"}}, 0,
            u"https://sp/books/sales.xlsx"},
        {"nothing", {}, 0, u""},
    };
    // The three ways in the order the dialog must list them: address, UNC path, local Excel. The
    // address has kind 1 and the other two kind 2.
    const struct
    {
        const char16_t *key;
        int kind;
        uint32_t label;
    } ways[] = {{PowerPivotConnectionConfig::kSharePointURLOption, 1, 1246887499},
        {PowerPivotConnectionConfig::kSharePointUNCOption, 2, 523381837},
        {PowerPivotConnectionConfig::kLocalExcelOption, 2, 316983170}};
    const RefCntPtr<HierarchicalDSConnectionConfig> config = MakeCube(Make<PowerPivotConnectionConfig>);
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new list for each case, so the count of three and the indexes speak of this call
        // alone.
        Options options;
        config->GetConnectionOptions(options, entry.attributes);
        ASSERT_EQ(options.size(), 3u);
        for (std::size_t wayIndex = 0; wayIndex < 3; ++wayIndex) {
            EXPECT_EQ(options[wayIndex].key, TString(ways[wayIndex].key));
            EXPECT_EQ(options[wayIndex].kind, ways[wayIndex].kind);
            EXPECT_EQ(options[wayIndex].label, LookupTStr(ways[wayIndex].label));
            EXPECT_EQ(options[wayIndex].selected, wayIndex == entry.selected);
            // A way that is not selected must have an empty value, so the address of one way does
            // not show up under another.
            EXPECT_EQ(options[wayIndex].value, wayIndex == entry.selected ? TString(entry.value) : TString());
        }
    }
}

// Starts each case from the same attributes, applies one key and value, and compares the complete
// map. An attribute that is added, lost or left stale fails the case just as a wrong value does.
TEST(CubeConfig, PowerPivotWritesTheChosenWayAndAnUnknownKeyOnlyTheSharePointLocation)
{
    // Authentication starts as x so that each case can show it replaced by SSPI. The path type and
    // the server are there to show which ways leave them alone: local Excel keeps the path type,
    // and the unknown key keeps both.
    const AttributeMap before{{GeminiConstants::attrGeminiPathType, GeminiConstants::valueURLAttr},
        {DataConnectionAttrs::attrServer, u"https://old/book.xlsx"}, {DataConnectionAttrs::attrAuthentication, u"x"}};
    const struct
    {
        const char *name;
        const char16_t *key;
        const char16_t *value;
        AttributeMap after;
    } cases[] = {
        {"local Excel", PowerPivotConnectionConfig::kLocalExcelOption, u"/books/a.xlsx",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueURLAttr},
                {DataConnectionAttrs::attrAuthentication, AnalysisServicesConstants::valueSSPIAttr},
                {GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueLocalExcelAttr},
                {DataConnectionAttrs::attrServer, u"/books/a.xlsx"},
                {DataConnectionAttrs::attrFilename, u"/books/a.xlsx"}}},
        {"UNC path", PowerPivotConnectionConfig::kSharePointUNCOption, u"\\\\sp@SSL\\books\\a b.xlsx",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueUNCAttr},
                {DataConnectionAttrs::attrAuthentication, AnalysisServicesConstants::valueSSPIAttr},
                {GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueSharePointAttr},
                {GeminiConstants::attrGeminiDisplayPath, u"\\\\sp@SSL\\books\\a b.xlsx"},
                {DataConnectionAttrs::attrServer, u"https://sp/books/a b.xlsx"}}},
        {"not a UNC path", PowerPivotConnectionConfig::kSharePointUNCOption, u"books\\a.xlsx",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueUNCAttr},
                {DataConnectionAttrs::attrAuthentication, AnalysisServicesConstants::valueSSPIAttr},
                {GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueSharePointAttr},
                {GeminiConstants::attrGeminiDisplayPath, u"books\\a.xlsx"}, {DataConnectionAttrs::attrServer, u""}}},
        {"address", PowerPivotConnectionConfig::kSharePointURLOption, u"https://sp/a.xlsx",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueURLAttr},
                {DataConnectionAttrs::attrAuthentication, AnalysisServicesConstants::valueSSPIAttr},
                {GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueSharePointAttr},
                {GeminiConstants::attrGeminiDisplayPath, u"https://sp/a.xlsx"},
                {DataConnectionAttrs::attrServer, u"https://sp/a.xlsx"}}},
        {"unknown key", u"sharepointWebDAV", u"dav://sp/a.xlsx",
            {{GeminiConstants::attrGeminiPathType, GeminiConstants::valueURLAttr},
                {DataConnectionAttrs::attrAuthentication, AnalysisServicesConstants::valueSSPIAttr},
                {GeminiConstants::attrGeminiExcelLocation, GeminiConstants::valueSharePointAttr},
                {GeminiConstants::attrGeminiDisplayPath, u"dav://sp/a.xlsx"},
                {DataConnectionAttrs::attrServer, u"https://old/book.xlsx"}}},
    };
    const RefCntPtr<HierarchicalDSConnectionConfig> config = MakeCube(Make<PowerPivotConnectionConfig>);
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A copy, because the call changes the map it is given and the next case needs the
        // starting attributes again.
        AttributeMap attributes = before;
        config->ApplyConnectionOption(attributes, TString(entry.key), TString(entry.value));
        EXPECT_EQ(attributes, entry.after);
    }
}

// For these three classes the key has no say: whatever it is, the value replaces the server.
TEST(CubeConfig, TheOtherCubesWriteTheValueAsTheServerWhateverTheKey)
{
    for (ConfigFactory make :
        {Make<EssbaseConnectionConfig>, Make<SapBWConnectionConfig>, Make<TeradataOLAPConnectionConfig>}) {
        const RefCntPtr<HierarchicalDSConnectionConfig> config = MakeCube(make);
        // The loop holds bare factories without names, so the connection class tells which dialog
        // failed.
        SCOPED_TRACE(config->GetConnectionClass().toUtf8());
        for (const char16_t *key : {u"", u"server", u"localExcel"}) {
            // The database must survive. As the whole map is compared, no further attribute may be
            // written either.
            AttributeMap attributes{
                {DataConnectionAttrs::attrServer, u"old"}, {DataConnectionAttrs::attrDatabase, u"db"}};
            config->ApplyConnectionOption(attributes, TString(key), TString(u"cube.example"));
            EXPECT_EQ(attributes,
                (AttributeMap{
                    {DataConnectionAttrs::attrServer, u"cube.example"}, {DataConnectionAttrs::attrDatabase, u"db"}}));
        }
    }
}

// The conversion reports success by its return value and hands the address over in its second
// argument, so both are checked for each path.
TEST(CubeConfig, AUNCPathOfAHostBecomesItsWebAddress)
{
    const struct
    {
        const char16_t *path;
        std::optional<const char16_t *> address;
    } cases[] = {
        {u"\\\\sp\\site\\book.xlsx", u"http://sp/site/book.xlsx"},
        {u"\\\\sp@ssl\\book.xlsx", u"https://sp/book.xlsx"},
        {u"\\\\sp", u"http://sp"},
        {u"\\\\\\book.xlsx", std::nullopt},
        {u"\\\\@SSL\\book.xlsx", std::nullopt},
        {u"\\\\a/b\\book.xlsx", std::nullopt},
        {u"\\\\", std::nullopt},
        {u"C:\\books\\book.xlsx", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &entry : cases) {
        // Filled beforehand, so that a failed conversion is seen to empty the result and not
        // merely leave it untouched.
        TString result(u"left over");
        EXPECT_EQ(PowerPivotConnectionHelpers::UNCToHTTP(TString(entry.path), result), entry.address.has_value())
            << TString(entry.path).toUtf8();
        EXPECT_EQ(result, TString(entry.address.value_or(u""))) << TString(entry.path).toUtf8();
    }
}

} // namespace cube_config_test
