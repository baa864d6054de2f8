// The Google Analytics and BigQuery formatters: their rows, their writers with feature 1150861165
// on and off (the OAuth client always named, no secret without secure information, the extras'
// tokens included), the secrets they take out and the defaults they fill in.
#include "connectors/infrastructure/GoogleFormatters.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/BigQueryDialectHelpers.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

#include <gtest/gtest.h>

namespace google_formatter_test {

using CorTest::PropertyRows;
using CorTest::WriteConnection;
namespace Attrs = DataConnectionAttrs;

// These two keys are made into TString once because they are used as map keys and looked up again
// and again below.
const TString kEntity(OAuthConstants::ATTR_OAUTH_ENTITY);
const TString kExtras(ODBCConstants::attrODBCConnectStringExtras);

// Holds the feature on or off for one scope. The off case does nothing and so relies on the
// feature being off already; the destructor turns it off whatever it was before, so that it does
// not reach the next row or test. Copying is ruled out because destroying a copy would turn the
// feature off while the first object is still in use.
class OAuthUtilitiesFeature
{
public:
    explicit OAuthUtilitiesFeature(bool on)
    {
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kOAuthUtilities);
    }
    ~OAuthUtilitiesFeature() { FeatureFlags::GetMutable().Disable(FeatureIds::kOAuthUtilities); }
    OAuthUtilitiesFeature(const OAuthUtilitiesFeature &) = delete;
    OAuthUtilitiesFeature &operator=(const OAuthUtilitiesFeature &) = delete;
};

// The secrets hold distinctive texts ending in "-value", so that they can be searched for in the
// written document. The user name is not treated as a secret and stays in the output.
AttributeMap AnalyticsAttributes()
{
    return {{Attrs::attrClass, GoogleAnalyticsConstants::valueClassAttr}, {Attrs::attrUsername, u"ana@example"},
        {Attrs::attrPassword, u"pw-value"}, {OAuthConstants::ATTR_REFRESH_TOKEN, u"refresh-value"},
        {OAuthConstants::ATTR_ACCESS_TOKEN, u"access-value"}, {GoogleAnalyticsConstants::attrAccountName, u"Shop"},
        {GoogleAnalyticsConstants::attrPropertyName, u"shop.example"},
        {GoogleAnalyticsConstants::attrProfileName, u"All"}, {GoogleAnalyticsConstants::attrDimensions, u"ga:date"},
        {GoogleAnalyticsConstants::attrMetrics, u"ga:users"}, {GoogleAnalyticsConstants::attrSegmentName, u"Mobile"}};
}

// Secrets sit at two levels here: as attributes of their own, and inside the extras, where a
// RefreshToken and a ClientSecret stand beside the harmless Timeout. The inner ones have different
// values, so a leak shows which level it came from.
AttributeMap BigQueryAttributes()
{
    return {{Attrs::attrClass, BigQueryConstants::valueClassAttr}, {GAConstants::ATTR_PROJECT, u"shop-42"},
        {Attrs::attrSchema, u"sales"}, {OAuthConstants::ATTR_REFRESH_TOKEN, u"refresh-value"},
        {GAConstants::STR_MIXEDCASE_CLIENT_SECRET, u"client-secret-value"},
        {kExtras, u"Timeout=30;RefreshToken=extras-refresh-value;ClientSecret=extras-secret-value"}};
}

// Compares the rows in order, label id and text together. The attributes contain a password and
// tokens, and the exact comparison proves that no row shows them.
TEST(GoogleFormatter, EachConnectorListsItsRows)
{
    using Rows = std::vector<std::pair<StringId, std::string>>;
    const DataConnection analytics(AnalyticsAttributes());
    EXPECT_EQ(PropertyRows(&GoogleAnalyticsFormatter::FormatProperties, analytics),
        (Rows{{1151779688, "Google Analytics"}, {1779596667, "ana@example"}, {1322760899, "Shop"},
            {1133268758, "shop.example"}, {1878030592, "All"}, {1892942747, "ga:date"}, {692928310, "ga:users"},
            {1929609123, "Mobile"}}));
    // The table row is taken from the relation, so this connector needs an SQLConnection where the
    // other gets by with a plain DataConnection. The qualified name sales, orders appears as
    // "[sales].[orders]".
    RefCntPtr<SQLConnection> bigquery(new SQLConnection(BigQueryAttributes(), nullptr, false));
    bigquery->SetRelation(new SQLTableRelation(
        TString(), TString(u"orders"), QualifiedName({TString(u"sales"), TString(u"orders")}), {}, {}));
    EXPECT_EQ(PropertyRows(&GoogleBigQueryFormatter::FormatProperties, *bigquery),
        (Rows{{1151779688, "BigQuery"}, {1631196975, "shop-42"}, {889987929, "sales"},
            {2065203919, "[sales].[orders]"}}));
}

TEST(GoogleFormatter, WithoutSecureInformationNoSecretIsWrittenWhicheverPathTheFeatureChooses)
{
    const char *const secrets[] = {"pw-value", "refresh-value", "access-value", "client-secret-value",
        "extras-refresh-value", "extras-secret-value"};
    // Runs both writers with the feature off and on, four combinations in all, against the same
    // expectations. The secrets do not depend on which path is taken.
    for (const bool utilities : {false, true}) {
        const OAuthUtilitiesFeature feature(utilities);
        for (const auto &[writer, attributes] :
            {std::pair<DataConnectionFormatter::Formatter, AttributeMap>{
                 &GoogleAnalyticsFormatter::OutputConnection, AnalyticsAttributes()},
                {&GoogleBigQueryFormatter::OutputConnection, BigQueryAttributes()}}) {
            SCOPED_TRACE(LookupString(attributes, Attrs::attrClass).toUtf8() + (utilities ? ", utilities" : ""));
            const DataConnection connection(attributes);
            const auto without = WriteConnection(writer, connection, false);
            ASSERT_TRUE(without.written);
            // Searches the whole text and not just the attributes, so a secret in a nested element
            // or inside the extras would be found too.
            for (const char *secret : secrets)
                EXPECT_EQ(without.text.toUtf8().find(secret), std::string::npos) << secret;
            // The expected result is the input without its secrets. Erasing a key the connector
            // does not have changes nothing, so one list of keys serves both.
            AttributeMap expected = attributes;
            for (const char16_t *key : {Attrs::attrPassword, OAuthConstants::ATTR_REFRESH_TOKEN,
                     OAuthConstants::ATTR_ACCESS_TOKEN, GAConstants::STR_MIXEDCASE_CLIENT_SECRET})
                expected.erase(key);
            // Only the two secret entries leave the extras:
            // "Timeout=30;RefreshToken=...;ClientSecret=..." becomes "Timeout=30".
            if (expected.count(kExtras))
                expected[kExtras] = u"Timeout=30";
            // Neither input names an OAuth client, so the writer adds the desktop one, with or
            // without secure information.
            expected[kEntity] = OAuthConstants::valueOAuthEntityDesktop;
            EXPECT_EQ(without.Attributes(), expected);

            // With secure information each attribute is written unchanged, the extras with their
            // tokens included, and the client is the single addition.
            AttributeMap all = attributes;
            all[kEntity] = OAuthConstants::valueOAuthEntityDesktop;
            EXPECT_EQ(WriteConnection(writer, connection, true).Attributes(), all);
            // The writer must work on a copy: adding the client and removing secrets may not alter
            // the connection being written.
            EXPECT_EQ(connection.GetConnectionAttributes(), attributes);
        }
    }
}

// Lays changes over the BigQuery attributes and checks which OAuth client the writer names.
TEST(GoogleFormatter, TheOAuthClientIsReconciledByTheFeature)
{
    struct Case
    {
        const char *name;
        bool utilities;
        AttributeMap changes;
        const char16_t *entity;
    };
    // An own client is accepted only with the feature on; with it off, the same value becomes the
    // desktop's. With it on, a client id alone is enough to name an own client, while an unknown
    // value still falls back to the desktop's.
    const Case cases[] = {
        {"none named", false, {}, OAuthConstants::valueOAuthEntityDesktop},
        {"the server's kept", false, {{kEntity, OAuthConstants::valueOAuthEntityServer}},
            OAuthConstants::valueOAuthEntityServer},
        {"no own clients without the feature", false, {{kEntity, OAuthConstants::valueOAuthEntityCustom}},
            OAuthConstants::valueOAuthEntityDesktop},
        {"an own client with the feature", true, {{kEntity, OAuthConstants::valueOAuthEntityCustom}},
            OAuthConstants::valueOAuthEntityCustom},
        {"a client id names an own client", true, {{OAuthConstants::ATTR_CLIENT_ID, u"client-7"}},
            OAuthConstants::valueOAuthEntityCustom},
        {"an unknown one becomes the desktop's", true, {{kEntity, u"elsewhere"}},
            OAuthConstants::valueOAuthEntityDesktop},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Must be alive while WriteConnection runs below, and ends with each row so that the next
        // one starts with the feature off.
        const OAuthUtilitiesFeature feature(row.utilities);
        AttributeMap attributes = BigQueryAttributes();
        for (const auto &[name, value] : row.changes)
            attributes[name] = value;
        const DataConnection connection(attributes);
        // Attributes() returns a copy, so operator[] can be used on it directly; a missing client
        // would read as an empty text and fail the comparison.
        EXPECT_EQ(WriteConnection(&GoogleBigQueryFormatter::OutputConnection, connection, true).Attributes()[kEntity],
            row.entity);
    }
}

TEST(GoogleFormatter, EachConnectorTakesOutItsSecretsAndReturnsThem)
{
    AttributeMap analytics = AnalyticsAttributes();
    // Moves the secrets from the map it is given into the map it returns, so the argument is
    // changed by the call.
    const AttributeMap analyticsSecrets = GoogleAnalyticsFormatter::ExtractSecretAttrs(analytics);
    EXPECT_EQ(analyticsSecrets,
        (AttributeMap{{Attrs::attrPassword, u"pw-value"}, {OAuthConstants::ATTR_REFRESH_TOKEN, u"refresh-value"},
            {OAuthConstants::ATTR_ACCESS_TOKEN, u"access-value"}}));
    EXPECT_EQ(analytics.count(OAuthConstants::ATTR_REFRESH_TOKEN), 0u);
    AttributeMap bigquery = BigQueryAttributes();
    const AttributeMap bigquerySecrets = GoogleBigQueryFormatter::ExtractSecretAttrs(bigquery);
    EXPECT_EQ(bigquerySecrets,
        (AttributeMap{{OAuthConstants::ATTR_REFRESH_TOKEN, u"refresh-value"},
            {GAConstants::STR_MIXEDCASE_CLIENT_SECRET, u"client-secret-value"}}));
    // Of the six attributes four remain: class, project, schema and the extras. The extras are not
    // returned as a secret, and their key stays in the map.
    EXPECT_EQ(bigquery.size(), BigQueryAttributes().size() - 2);
}

TEST(GoogleFormatter, TheDefaultsFillWhatIsMissingAndKeepWhatIsSet)
{
    AttributeMap analytics;
    GoogleAnalyticsFormatter::ApplyConnectionDefaults(analytics);
    // Compares the whole map, so an additional default would fail the test just as a missing one
    // would.
    EXPECT_EQ(analytics,
        (AttributeMap{{GoogleAnalyticsConstants::attrSegmentId, GoogleAnalyticsConstants::valueDefaultSegmentId},
            {GoogleAnalyticsConstants::attrSegmentName, GoogleAnalyticsConstants::valueDefaultSegmentName},
            {kEntity, OAuthConstants::valueOAuthEntityDesktop},
            {Attrs::attrUsername, GAConstants::DEFAULT_USER_NAME}}));
    // A stored segment id and user name must survive; the defaults go only where a key is missing.
    AttributeMap chosen{{GoogleAnalyticsConstants::attrSegmentId, u"7"}, {Attrs::attrUsername, u"ana"}};
    GoogleAnalyticsFormatter::ApplyConnectionDefaults(chosen);
    EXPECT_EQ(chosen[GoogleAnalyticsConstants::attrSegmentId], u"7");
    EXPECT_EQ(chosen[Attrs::attrUsername], u"ana");

    AttributeMap odbc{{BigQueryConstants::attrConnectionProtocol, BigQueryConstants::valueProtocolODBC}};
    GoogleBigQueryFormatter::ApplyConnectionDefaults(odbc);
    // The stated protocol stays and five defaults join it. The driver is among them because the
    // protocol is ODBC; the block below, which states no protocol, gets none.
    EXPECT_EQ(odbc,
        (AttributeMap{{BigQueryConstants::attrConnectionProtocol, BigQueryConstants::valueProtocolODBC},
            {GAConstants::STR_CATALOG, GAConstants::STR_DEFAULT_CATALOG},
            {ODBCConstants::attrDriver, BigQueryConstants::sDriverName},
            {Attrs::attrAuthentication, Attrs::valueYesAttr},
            {BigQueryConstants::attrConnectionDialect, BigQueryConstants::valueDialectLegacySQL},
            {kEntity, OAuthConstants::valueOAuthEntityDesktop}}));
    // Another interface names no driver; a catalog and a dialect stated stay; no user name is made up.
    AttributeMap native{{GAConstants::ATTR_CATALOG, u"shop"},
        {BigQueryConstants::attrConnectionDialect, BigQueryConstants::valueDialectGoogleSQL}};
    GoogleBigQueryFormatter::ApplyConnectionDefaults(native);
    EXPECT_EQ(native.count(ODBCConstants::attrDriver), 0u);
    EXPECT_EQ(native.count(Attrs::attrUsername), 0u);
    EXPECT_EQ(native[GAConstants::ATTR_CATALOG], u"shop");
    EXPECT_EQ(native[BigQueryConstants::attrConnectionDialect], BigQueryConstants::valueDialectGoogleSQL);
}

} // namespace google_formatter_test
