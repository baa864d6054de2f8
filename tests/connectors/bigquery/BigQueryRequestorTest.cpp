#include "connectors/bigquery/BigQueryRequestor.h"
#include "connectors/bigquery/BigQueryFieldTypeNames.h"
#include "connectors/bigquery/BigQueryRequestConfig.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <gtest/gtest.h>

namespace {

struct SettingsCase
{
    const char *name;
    AttributeMap attributes;
    DataConnectionCustomization::Customizations customizations;
    BigQueryRequestConfig expected;
};

BigQueryRequestConfig With(void (*change)(BigQueryRequestConfig &))
{
    BigQueryRequestConfig config;
    change(config);
    return config;
}

TEST(BigQueryRequestor, BuildsItsSettingsFromAttributesAndCustomizations)
{
    const TString parallel(DataConnectionAttrs::attrBigQueryParallelFetchTasks);
    const TString fetch(DataConnectionAttrs::attrBigQueryFetchRows);
    const TString large(DataConnectionAttrs::attrBigQueryLargeFetchRows);
    const TString response(DataConnectionAttrs::attrBigQueryResponseRows);
    const TString dialect(BigQueryConstants::attrConnectionDialect);
    const SettingsCase cases[] = {
        {"empty", {}, {}, BigQueryRequestConfig{}},
        {"all four counts",
            {{parallel, TString(u"4")}, {fetch, TString(u"50")}, {large, TString(u"60")}, {response, TString(u"70")}},
            {}, With([](BigQueryRequestConfig &c) {
                c.numberParallelFetchTasks = 4;
                c.fetchRowSize = 50;
                c.largeFetchRowSize = 60;
                c.responseRowSize = 70;
            })},
        {"customization wins", {{fetch, TString(u"50")}}, {{fetch, TString(u"500")}},
            With([](BigQueryRequestConfig &c) { c.fetchRowSize = 500; })},
        {"other customization ignored", {}, {{dialect, TString(BigQueryConstants::valueDialectGoogleSQL)}},
            BigQueryRequestConfig{}},
        {"capability 351", {}, {{TString(u"CAP_BIGQUERY_FORCE_SPOOL_JOB"), TString(u"yes")}},
            With([](BigQueryRequestConfig &c) { c.forceSpool = true; })},
        {"capability 351 not yes", {}, {{TString(u"CAP_BIGQUERY_FORCE_SPOOL_JOB"), TString(u"no")}},
            BigQueryRequestConfig{}},
        {"standard sql", {{dialect, TString(BigQueryConstants::valueDialectGoogleSQL)}}, {},
            With([](BigQueryRequestConfig &c) { c.useLegacySql = false; })},
        {"legacy sql", {{dialect, TString(BigQueryConstants::valueDialectGoogleBQL)}}, {}, BigQueryRequestConfig{}},
        {"other dialect", {{dialect, TString(u"something")}}, {}, BigQueryRequestConfig{}},
        {"parallel 0", {{parallel, TString(u"0")}}, {},
            With([](BigQueryRequestConfig &c) { c.numberParallelFetchTasks = 1; })},
        {"parallel 255", {{parallel, TString(u"255")}}, {},
            With([](BigQueryRequestConfig &c) { c.numberParallelFetchTasks = 255; })},
        {"parallel 256", {{parallel, TString(u"256")}}, {},
            With([](BigQueryRequestConfig &c) { c.numberParallelFetchTasks = 1; })},
        {"parallel 300", {{parallel, TString(u"300")}}, {},
            With([](BigQueryRequestConfig &c) { c.numberParallelFetchTasks = 44; })},
        {"fetch rows 0", {{fetch, TString(u"0")}}, {}, With([](BigQueryRequestConfig &c) { c.fetchRowSize = 1; })},
    };
    for (const SettingsCase &row : cases) {
        AttributeMap attributes = row.attributes;
        if (!row.customizations.empty())
            attributes[DataConnectionAttrs::attrProtocolCustomizations] =
                DataConnectionCustomization::FlattenCustomizations(row.customizations);
        const BigQueryRequestConfig config = BuildBigQueryRequestConfig(attributes);
        EXPECT_EQ(config.forceSpool, row.expected.forceSpool) << row.name;
        EXPECT_EQ(config.disableDynamicResultSize, row.expected.disableDynamicResultSize) << row.name;
        EXPECT_EQ(config.useLegacySql, row.expected.useLegacySql) << row.name;
        EXPECT_EQ(config.dryRun, row.expected.dryRun) << row.name;
        EXPECT_EQ(config.numberParallelFetchTasks, row.expected.numberParallelFetchTasks) << row.name;
        EXPECT_EQ(config.fetchRowSize, row.expected.fetchRowSize) << row.name;
        EXPECT_EQ(config.largeFetchRowSize, row.expected.largeFetchRowSize) << row.name;
        EXPECT_EQ(config.responseRowSize, row.expected.responseRowSize) << row.name;
    }
    EXPECT_THROW(BuildBigQueryRequestConfig({{fetch, TString(u"many")}}), CorvaneException);
}

TEST(BigQueryRequestor, SanitizesIdentifiersCharacterForCharacter)
{
    BigQueryRequestor requestor({}, nullptr);
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"anon-tbl.x y_Z9", u"anon_tbl_x_y_Z9"},
        {u"", u""},
        {u"\u00e9/", u"__"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(requestor.SanitizeIdentifier(TString(text)), TString(expected));
}

TEST(BigQueryRequestor, MapsFieldTypeNamesExactlyAndUnknownNamesToUnknown)
{
    const std::tuple<const char16_t *, DataType, int32_t> cases[] = {
        {u"INTEGER", DT_INTEGER, 20},
        {u"FLOAT", DT_REAL, 5},
        {u"STRING", DT_STRING, 130},
        {u"TIMESTAMP", DT_DATETIME, 7},
        {u"BOOLEAN", DT_BOOLEAN, 11},
        {u"DATE", DT_DATE, 7},
        {u"RECORD", static_cast<DataType>(6), 1},
        {u"NUMERIC", DT_UNKNOWN, 1},
        {u"integer", DT_UNKNOWN, 1},
    };
    for (const auto &[name, type, remote] : cases) {
        EXPECT_EQ(BigQueryFieldType(TString(name)), type) << TString(name).toUtf8();
        EXPECT_EQ(BigQueryDataTypeToRemoteType(type), remote) << TString(name).toUtf8();
    }
    EXPECT_EQ(BigQueryFieldTypeNames.count(7), 0u);
}

} // namespace
