/*
 * Turns a connection's attributes into the settings its query jobs run with. Protocol
 * customisations are unflattened first and laid over a copy of the attributes, and the counts and
 * the SQL dialect are then parsed from that copy. A setting that is absent or empty keeps its
 * default from BigQueryRequestConfig.
 */
#include "connectors/bigquery/BigQueryRequestConfig.h"

#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"

#include <array>

namespace {

constexpr int kForceSpoolCapability = 351;

// Keys whose customisation replaces the attribute of the same name; the dialect is not among them,
// so it comes from the attributes alone.
const std::array<const char16_t *, 4> kCountKeys{DataConnectionAttrs::attrBigQueryParallelFetchTasks,
    DataConnectionAttrs::attrBigQueryFetchRows, DataConnectionAttrs::attrBigQueryLargeFetchRows,
    DataConnectionAttrs::attrBigQueryResponseRows};

uint64_t AtLeastOne(uint64_t count, const char16_t *key)
{
    if (count != 0)
        return count;
    LogMessage(TLog::Warning,
        TString(u"BuildBigQueryRequestConfig: the setting '") + key + u"' of 0 would read no rows; 1 is used.");
    return 1;
}

} // namespace

BigQueryRequestConfig BuildBigQueryRequestConfig(const AttributeMap &attributes)
{
    BigQueryRequestConfig config;
    const DataConnectionCustomization::Customizations customizations =
        DataConnectionCustomization::UnflattenCustomizations(
            LookupString(attributes, TString(DataConnectionAttrs::attrProtocolCustomizations)));
    AttributeMap settings = attributes;
    // Being present is enough to win: an empty customisation also replaces the attribute, and the
    // empty text then leaves the default in place.
    for (const char16_t *key : kCountKeys) {
        const auto customized = customizations.find(TString(key));
        if (customized != customizations.end())
            settings[TString(key)] = customized->second;
    }
    const auto forceSpool = customizations.find(DataSourceCapabilityNames::Singleton()->GetName(kForceSpoolCapability));
    if (forceSpool != customizations.end() && forceSpool->second == DataConnectionAttrs::valueYesAttr)
        config.forceSpool = true;

    const TString parallel = LookupString(settings, TString(DataConnectionAttrs::attrBigQueryParallelFetchTasks));
    if (!parallel.isEmpty()) {
        // The count is cut to its low eight bits before the test for 0, so 300 becomes 44, while
        // 256 becomes 0 and then 1.
        config.numberParallelFetchTasks = static_cast<uint8_t>(DataValueParser::ParseInteger(parallel) & 0xff);
        if (config.numberParallelFetchTasks == 0) {
            LogMessage(TLog::Warning,
                u"BuildBigQueryRequestConfig: the parallel fetch count " + parallel +
                    u" leaves no partition to read; 1 is used.");
            config.numberParallelFetchTasks = 1;
        }
    }
    // Leaves the count at its default for an empty text; the result tells the caller whether the
    // setting was given, even when its value was 0 and became 1.
    const auto readCount = [&settings](const char16_t *key, uint64_t &count) {
        const TString text = LookupString(settings, TString(key));
        if (text.isEmpty())
            return false;
        count = AtLeastOne(static_cast<uint64_t>(DataValueParser::ParseInteger(text)), key);
        return true;
    };
    readCount(DataConnectionAttrs::attrBigQueryFetchRows, config.fetchRowSize);
    if (readCount(DataConnectionAttrs::attrBigQueryLargeFetchRows, config.largeFetchRowSize))
        config.disableDynamicResultSize = true;
    readCount(DataConnectionAttrs::attrBigQueryResponseRows, config.responseRowSize);

    // Another dialect, or none, keeps the default, which is legacy SQL.
    const TString dialect = LookupString(settings, TString(BigQueryConstants::attrConnectionDialect));
    if (dialect == BigQueryConstants::valueDialectGoogleBQL)
        config.useLegacySql = true;
    else if (dialect == BigQueryConstants::valueDialectGoogleSQL)
        config.useLegacySql = false;
    return config;
}
