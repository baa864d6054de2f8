#include "connectors/bigquery/BigQueryPayloadSource.h"
#include "connectors/bigquery/BigQueryRequestor.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/GoogleStandinFixture.h"

#include <gtest/gtest.h>

namespace {

using CorStandin::BigQueryTable;
using CorStandin::RecordedRequest;

class BigQueryRequestorStandin : public CorTest::GoogleStandinFixture
{
protected:
    void SetUp() override
    {
        GoogleStandinFixture::SetUp();
        requestor = RefCntPtr<BigQueryRequestor>(new BigQueryRequestor(attributes, nullptr));
    }

    RefCntPtr<BigQueryRequestor> requestor;
};

TEST_F(BigQueryRequestorStandin, ListsProjectsAlwaysWithThePublicProject)
{
    EXPECT_EQ(
        requestor->EnumerateProjects(), (std::map<TString, TString>{{TString(u"publicdata"), TString(u"publicdata")}}));
    google.AddProject("example.com:proj", "Zeta");
    google.AddProject("p2", "Alpha");
    google.SetPageLimits(1, 100);
    EXPECT_EQ(requestor->EnumerateProjects(),
        (std::map<TString, TString>{{TString(u"Alpha"), TString(u"p2")},
            {TString(u"Zeta"), TString(u"example.com:proj")}, {TString(u"publicdata"), TString(u"publicdata")}}));
}

TEST_F(BigQueryRequestorStandin, ListsTablesUpToTheMaximumOrFollowingEveryToken)
{
    google.AddProject("example.com:proj", "P");
    for (int index = 10; index < 22; ++index)
        google.AddTable("example.com:proj", "d", "t" + std::to_string(index), BigQueryTable{});
    google.SetPageLimits(5, 100);
    const std::set<TString> five = requestor->EnumerateTables(TString(u"example.com:proj"), TString(u"d"), 5);
    EXPECT_EQ(five.size(), 5u);
    ASSERT_EQ(ApiRequests().size(), 1u);
    EXPECT_EQ(ApiRequests()[0].QueryValue("maxResults"), "5");
    EXPECT_EQ(ApiRequests()[0].path, "/bigquery/v2/projects/example.com:proj/datasets/d/tables");

    google.Server().ClearRequests();
    const std::set<TString> all = requestor->EnumerateTables(TString(u"example.com:proj"), TString(u"d"), 0);
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(ApiRequests().size(), 3u);
    EXPECT_FALSE(ApiRequests()[0].QueryValue("maxResults"));

    EXPECT_EQ(requestor->EnumerateDatasets(TString(u"example.com:proj")), std::set<TString>{TString(u"d")});
}

TEST_F(BigQueryRequestorStandin, IdsWithPathCharactersStayInTheirSegment)
{
    google.AddProject("p", "P");
    try {
        requestor->EnumerateTables(TString(u"p"), TString(u"d/../../x?y#z"), 0);
        FAIL();
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 17);
    }
    ASSERT_EQ(ApiRequests().size(), 1u);
    const RecordedRequest request = ApiRequests()[0];
    ASSERT_EQ(request.pathSegments.size(), 7u);
    EXPECT_EQ(request.pathSegments[6], "tables");
    EXPECT_EQ(request.pathSegments[5], "d/../../x?y#z");
    EXPECT_TRUE(request.query.empty());
}

TEST_F(BigQueryRequestorStandin, ReadsRecordLeavesAfterTheTopLevelBreadthFirst)
{
    BigQueryTable table;
    table.schemaFields = R"([
        {"name": "a", "type": "RECORD", "fields": [
            {"name": "b", "type": "STRING"},
            {"name": "deep", "type": "RECORD", "fields": [{"name": "z", "type": "INTEGER"}]},
            {"name": "c", "type": "BOOLEAN"}]},
        {"name": "n", "type": "NUMERIC"},
        {"name": "it's", "type": "RECORD", "fields": [{"name": "q", "type": "DATE"}]},
        {"name": "t", "type": "TIMESTAMP", "mode": "REQUIRED"}])";
    google.AddTable("p", "d", "t", table);
    const std::vector<MetadataRecord> columns = requestor->ReadTableSchema(TString(u"p"), TString(u"d"), TString(u"t"));
    std::vector<std::tuple<std::string, int32_t, int>> got;
    for (const MetadataRecord &column : columns) {
        EXPECT_EQ(column.GetClass(), MetadataRecordClass::Column);
        got.emplace_back(column.GetRemoteName().toUtf8(), column.GetRemoteType(), column.GetLocalType());
    }
    EXPECT_EQ(got,
        (std::vector<std::tuple<std::string, int32_t, int>>{
            {"n", 1, 8}, {"t", 7, 3}, {"a.b", 130, 2}, {"a.c", 11, 4}, {"it's.q", 7, 5}, {"a.deep.z", 20, 0}}));
    // One request, however many levels are read.
    EXPECT_EQ(ApiRequests().size(), 1u);

    BigQueryTable noSchema;
    noSchema.schemaFields.reset();
    google.AddTable("p", "d", "view", noSchema);
    EXPECT_TRUE(requestor->ReadTableSchema(TString(u"p"), TString(u"d"), TString(u"view")).empty());
}

TEST_F(BigQueryRequestorStandin, TheOAuthGenerationChoosesTheClientARefreshTradesThrough)
{
    AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
    options.SetOptionValue(GoogleApiOptions::kClientId, TString(u"app-client-id"));
    options.SetOptionValue(GoogleApiOptions::kClientSecret, TString(u"app-client-secret"));
    AppConfig::GetInstance().SetAppOptions(options);
    struct Case
    {
        const char *name;
        bool secondGeneration;
        bool ownClientId;
        const char *clientId;
        const char *clientSecret;
    } cases[] = {
        {"earlier routines: the application's client", false, true, "app-client-id", "app-client-secret"},
        {"second generation: the connection's own", true, true, "client-id-standin", kClientSecret},
        {"second generation without an own client", true, false, "app-client-id", "app-client-secret"},
    };
    for (const Case &row : cases) {
        google.Server().ClearRequests();
        if (row.secondGeneration)
            FeatureFlags::GetMutable().Enable(FeatureIds::kOAuthUtilities);
        AttributeMap connection = attributes;
        if (!row.ownClientId)
            connection.erase(OAuthConstants::ATTR_CLIENT_ID);
        RefCntPtr<BigQueryRequestor>(new BigQueryRequestor(connection, nullptr))->EnumerateProjects();
        FeatureFlags::GetMutable().Disable(FeatureIds::kOAuthUtilities);
        const std::vector<RecordedRequest> requests = google.Server().Requests();
        ASSERT_FALSE(requests.empty()) << row.name;
        ASSERT_EQ(requests[0].path, "/token") << row.name;
        const std::string &body = requests[0].body;
        EXPECT_NE(body.find(std::string("&client_id=") + row.clientId + "&"), std::string::npos) << row.name;
        EXPECT_NE(body.find(std::string("&client_secret=") + row.clientSecret), std::string::npos) << row.name;
    }
}

// Keeps the sources that BigQuery's token made for its own requests.
class WatchedBigQueryToken : public BigQueryAccessToken
{
public:
    using BigQueryAccessToken::BigQueryAccessToken;

    std::vector<RefCntPtr<GooglePayloadSource>> sources;
    std::vector<RefCntPtr<JSONRequestInfo>> requests;

protected:
    RefCntPtr<GooglePayloadSource> MakePayloadSource(
        const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const override
    {
        auto *self = const_cast<WatchedBigQueryToken *>(this);
        self->requests.push_back(request);
        self->sources.push_back(BigQueryAccessToken::MakePayloadSource(request, oauthClient));
        return self->sources.back();
    }
};

TEST_F(BigQueryRequestorStandin, TheTokenTradeGoesThroughBigQuerysOwnPayloadSource)
{
    google.AddProject("p", "P");
    // A page token in the endpoint's answer shows the source's page keys; the trade reads one answer.
    // The service does not know the scripted token: its refusal makes the second trade.
    google.Fail("POST", "/token",
        CorStandin::ScriptedReply::Json(200, R"({"access_token":"ya29.scripted-secret","nextPageToken":"n2"})"));
    const RefCntPtr<WatchedBigQueryToken> watched(new WatchedBigQueryToken(attributes));
    const RefCntPtr<BigQueryRequestor> own(new BigQueryRequestor(attributes, watched));
    EXPECT_EQ(own->EnumerateProjects().size(), 2u);
    ASSERT_EQ(watched->sources.size(), 2u);
    for (const RefCntPtr<GooglePayloadSource> &source : watched->sources)
        EXPECT_TRUE(dynamic_cast<BigQueryPayloadSource *>(source.get()));
    EXPECT_TRUE(watched->sources[0]->HasMorePayloads());
    EXPECT_EQ(watched->requests[0]->QueryParameters().at(TString(u"pageToken")).toUtf8(), "n2");
    EXPECT_FALSE(watched->sources[1]->HasMorePayloads());
    const std::vector<RecordedRequest> all = google.Server().Requests();
    ASSERT_EQ(all.size(), 4u);
    for (const std::size_t trade : {0u, 2u}) {
        EXPECT_EQ(all[trade].path, "/token");
        EXPECT_FALSE(all[trade].HasHeader("Authorization"));
        EXPECT_EQ(all[trade].Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_NE(all[trade].body.find("refresh_token=1%2F%2Frefresh-standin-secret&"), std::string::npos);
    }
    EXPECT_EQ(all[1].Header("Authorization"), "Bearer ya29.scripted-secret");
    ASSERT_EQ(google.IssuedAccessTokens().size(), 1u);
    EXPECT_EQ(all[3].Header("Authorization"), "Bearer " + google.IssuedAccessTokens().front());

    // A refusal is read by BigQuery's error summary, then reported as the sign-in's failure.
    google.RevokeRefreshToken(kRefreshToken);
    AttributeMap custom = attributes;
    custom[OAuthConstants::ATTR_OAUTH_ENTITY] = TString(OAuthConstants::STR_OAUTH_SERVER_CUSTOM);
    const RefCntPtr<WatchedBigQueryToken> refused(new WatchedBigQueryToken(custom));
    try {
        refused->GetToken();
        FAIL() << "a revoked refresh token must fail";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 31);
        EXPECT_NE(error.GetMessage().toUtf8().find("expired or revoked"), std::string::npos);
    }
    EXPECT_EQ(refused->sources.size(), 1u);
    for (const std::string &secret : {std::string(kRefreshToken), std::string(kClientSecret),
             std::string("ya29.scripted-secret"), google.IssuedAccessTokens().front()})
        EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

TEST_F(BigQueryRequestorStandin, CancellingOnlyLogsAndReachesNoService)
{
    requestor->CancelQuery(TString(u"job_42"));
    EXPECT_TRUE(google.Server().Requests().empty());
    EXPECT_NE(
        Log().find("BigQueryRequestor::CancelQuery: Request to cancel job id 'job_42' ignored"), std::string::npos);
}

TEST_F(BigQueryRequestorStandin, ClassifiesRefusalsServedByTheService)
{
    struct Case
    {
        const char *name;
        unsigned status;
        std::string body;
        int type;
    } cases[] = {
        {"rate limit", 403,
            R"({"error":{"code":403,"message":"Exceeded rate limits","errors":[{"reason":"rateLimitExceeded","message":"slow"}]}})",
            11},
        {"non-JSON body", 502, "<html>Bad Gateway</html>", 4},
        {"not found", 404,
            R"({"error":{"code":404,"message":"Not found: Dataset p:d","errors":[{"reason":"notFound"}]}})", 17},
    };
    for (const Case &row : cases) {
        google.Fail("GET", "/bigquery/v2/projects/*/datasets", CorStandin::ScriptedReply::Json(row.status, row.body));
        try {
            requestor->EnumerateDatasets(TString(u"p"));
            ADD_FAILURE() << row.name;
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), row.type) << row.name;
        }
    }
    // A backend error is tried again, whatever its case.
    google.AddProject("p", "P");
    google.AddDataset("p", "d");
    google.Fail("GET", "/bigquery/v2/projects/*/datasets",
        CorStandin::ScriptedReply::Json(500, R"({"error":{"code":500,"message":"backend error"}})"));
    TSystem::SetSleepForTesting([](std::uint32_t) {});
    EXPECT_EQ(requestor->EnumerateDatasets(TString(u"p")), std::set<TString>{TString(u"d")});
    TSystem::SetSleepForTesting(nullptr);
}

} // namespace
