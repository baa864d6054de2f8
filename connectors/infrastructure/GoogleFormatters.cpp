/*
 * Lists the properties of Google Analytics and BigQuery connections, writes the connections out
 * and fills in their default attributes. Both OutputConnection methods run through one shared
 * writer and hand it their own ExtractSecretAttrs, so the two connectors differ there only in
 * which secrets are taken out. The property lists read the connection directly, while the defaults
 * change the caller's map in place.
 */
#include "connectors/infrastructure/GoogleFormatters.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/BigQueryDialectHelpers.h"
#include "platform/cormixins/GoogleFormatterHelpers.h"
#include "platform/cormixins/OAuthUtils.h"

namespace {

constexpr StringId kProjectLabel = 1631196975;

// Pairs a label with the attribute whose value is shown beside it. The order of the table's rows
// is the order in which the properties are added.
struct AttributeRow
{
    StringId label;
    const char16_t *attribute;
};

// Google Analytics's rows after the connection type, each an attribute of the connection.
constexpr AttributeRow kGoogleAnalyticsRows[] = {
    {PropertyLabels::kUserName, DataConnectionAttrs::attrUsername},
    {1322760899, GoogleAnalyticsConstants::attrAccountName},
    {1133268758, GoogleAnalyticsConstants::attrPropertyName},
    {1878030592, GoogleAnalyticsConstants::attrProfileName},
    {1892942747, GoogleAnalyticsConstants::attrDimensions},
    {692928310, GoogleAnalyticsConstants::attrMetrics},
    {1929609123, GoogleAnalyticsConstants::attrSegmentName},
};

bool UsesOAuthUtilities()
{
    return FeatureFlags::Get().IsOn(FeatureIds::kOAuthUtilities);
}

// The writer of both connectors; only the extraction of the connector's own secrets differs.
void OutputGoogleConnection(DataConnectionFormatter &formatter, const IDataConnectionModel &connection,
    AttributeMap (*extractSecrets)(AttributeMap &attributes))
{
    // A local copy, so naming the OAuth client and taking out secrets below never change the
    // connection model itself.
    AttributeMap attributes = connection.GetConnectionInfo();
    // Read once, so that the client's name and the extraction of secrets come from the same
    // implementation within one write.
    const bool utilities = UsesOAuthUtilities();
    attributes[TString(OAuthConstants::ATTR_OAUTH_ENTITY)] = utilities
        ? OAuthUtils::ReconcileOAuthFlavor(attributes, false)
        : OAuthValidator::ReconcileOAuthFlavor(attributes, false);
    // The extraction functions are called for what they remove from the map; the secrets they
    // return are dropped. The connector's own extractSecrets runs only while the feature is off.
    if (!formatter.GetIncludeSecureInfo()) {
        if (utilities)
            OAuthUtils::ExtractSecretAttrs(attributes);
        else
            extractSecrets(attributes);
        // Runs after either branch, so the extras are treated alike whichever implementation is
        // chosen. It has to come before the output below, which writes whatever is still in the
        // map.
        ConnectionSecrets::RemoveFromExtras(attributes);
    }
    formatter.OutputSQLConnection(attributes, true);
}

} // namespace

void GoogleAnalyticsFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
    // No row is skipped for an empty value here; each attribute is passed on as the connection
    // gives it.
    for (const AttributeRow &row : kGoogleAnalyticsRows)
        properties.AddProperty(row.label, connection.GetConnectionAttribute(row.attribute));
}

void GoogleAnalyticsFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    OutputGoogleConnection(formatter, connection, &ExtractSecretAttrs);
}

AttributeMap GoogleAnalyticsFormatter::ExtractSecretAttrs(AttributeMap &attributes)
{
    return OAuthHelpers::ExtractSecretAttrs(attributes, GoogleAnalyticsFormatterHelpers::GetSecretKeys());
}

void GoogleAnalyticsFormatter::ApplyConnectionDefaults(AttributeMap &attributes)
{
    // The segment's id and name are separate attributes, each with its own default, so the two
    // constants have to describe the same segment. FormatProperties shows only the name.
    OAuthUtils::ApplyDefault(attributes, TString(GoogleAnalyticsConstants::attrSegmentId),
        TString(GoogleAnalyticsConstants::valueDefaultSegmentId));
    OAuthUtils::ApplyDefault(attributes, TString(GoogleAnalyticsConstants::attrSegmentName),
        TString(GoogleAnalyticsConstants::valueDefaultSegmentName));
    OAuthUtils::AddOAuthDefaults(attributes, TString(GAConstants::DEFAULT_USER_NAME));
}

void GoogleBigQueryFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
    properties.AddProperty(kProjectLabel, connection.GetConnectionAttribute(GAConstants::ATTR_PROJECT));
    // The database label is filled from the schema attribute.
    properties.AddProperty(
        PropertyLabels::kDatabase, connection.GetConnectionAttribute(DataConnectionAttrs::attrSchema));
    // The table is taken from the connection's relation, not from a single attribute as the rows
    // above are.
    properties.AddProperty(PropertyLabels::kTable, ConnectionPropertyFormatter::FormatRelationProperty(connection));
}

void GoogleBigQueryFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    OutputGoogleConnection(formatter, connection, &ExtractSecretAttrs);
}

AttributeMap GoogleBigQueryFormatter::ExtractSecretAttrs(AttributeMap &attributes)
{
    return OAuthHelpers::ExtractSecretAttrs(attributes, GoogleBigQueryFormatterHelpers::GetSecretKeys());
}

void GoogleBigQueryFormatter::ApplyConnectionDefaults(AttributeMap &attributes)
{
    // The check and the default use different keys. A map that holds ATTR_CATALOG, even with an
    // empty value, gets no STR_CATALOG default, because count asks only whether the key is there.
    if (attributes.count(TString(GAConstants::ATTR_CATALOG)) == 0)
        OAuthUtils::ApplyDefault(
            attributes, TString(GAConstants::STR_CATALOG), TString(GAConstants::STR_DEFAULT_CATALOG));
    // This method sets no protocol itself, so the protocol must already be in the map for the
    // driver to be added; with any other value the driver is left alone.
    if (LookupString(attributes, BigQueryConstants::attrConnectionProtocol) == BigQueryConstants::valueProtocolODBC)
        OAuthUtils::ApplyDefault(
            attributes, TString(ODBCConstants::attrDriver), TString(BigQueryConstants::sDriverName));
    OAuthUtils::ApplyDefault(
        attributes, TString(DataConnectionAttrs::attrAuthentication), TString(DataConnectionAttrs::valueYesAttr));
    OAuthUtils::ApplyDefault(attributes, TString(BigQueryConstants::attrConnectionDialect),
        BigQueryDialectHelpers::GetDefaultConnectionDialect());
    OAuthUtils::AddOAuthDefaults(attributes, TString());
}
