/*
 * Checks how a failed request or job becomes an error type, a list of messages and a decision
 * whether to retry. One table feeds the summary an HTTP status with a JSON body; another feeds it
 * a job's message and error list, with no status. The status, the reason, the location and the
 * wording can each decide the type, and so can the client name, since a custom OAuth server turns
 * some authorization failures into another type. The last tests cover the wording that allows a
 * retry and how the messages are joined in the exception.
 */
#include "connectors/bigquery/BigQueryErrorSummary.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

namespace {

// Each triple is a reason, a location and a message. The strings go into the JSON unescaped, so
// they must hold no quotes or backslashes. The code member is 1 in every body, so the status under
// test comes from HTTPException alone.
std::string ErrorBody(const std::string &message, const std::vector<std::array<std::string, 3>> &errors)
{
    std::string list;
    for (const auto &[reason, location, text] : errors)
        list += std::string(list.empty() ? "" : ",") + R"({"reason":")" + reason + R"(","location":")" + location +
            R"(","message":")" + text + R"("})";
    return R"({"error":{"code":1,"message":")" + message + R"(","errors":[)" + list + "]}}";
}

// Some expected messages have a placeholder, which is filled here with another looked-up text; the
// messages without one are compared directly.
TString Named(uint32_t text)
{
    return LookupTFmtStr(text).arg(LookupTStr(14387141)).str();
}

// One refusal with two expected types, because the same refusal may be classified differently when
// the client is a custom OAuth server.
struct ClassifyCase
{
    const char *name;
    long status;
    std::string body;
    int type;
    int customType;
    std::vector<TString> messages; // the first messages, before the platform's own
};

TEST(BigQueryErrorSummary, ClassifiesEachRefusalByStatusReasonLocationAndText)
{
    // In "rate then access" both entries give a message, in their order, but the access refusal
    // decides the type: 20 and not 11. "INVALIDQUERY" shows that a reason is matched without
    // regard to case. The empty bodies and the HTML one must still be classified, by their status.
    const ClassifyCase cases[] = {
        {"too large", 403, ErrorBody("Response too large", {{"responseTooLarge", "", "Response too large"}}), 12, 12,
            {LookupTStr(1349970721)}},
        {"invalid credentials", 401,
            ErrorBody("Invalid Credentials", {{"authError", "Authorization", "Invalid Credentials"}}), 22, 31,
            {Named(1411512454)}},
        {"other auth error", 401, ErrorBody("No", {{"authError", "", "Login Required"}}), 22, 31, {Named(534199036)}},
        {"rate then access", 403,
            ErrorBody("x", {{"rateLimitExceeded", "", "slow down"}, {"accessDenied", "", "no access"}}), 20, 31,
            {LookupTStr(792874619), Named(975830507)}},
        {"rate limit alone", 403, ErrorBody("x", {{"rateLimitExceeded", "", "slow down"}}), 11, 11,
            {LookupTStr(792874619)}},
        {"billing", 403, ErrorBody("x", {{"billingNotEnabled", "", "b"}}), 20, 20, {Named(534199036)}},
        {"terms", 403, ErrorBody("x", {{"termsOfServiceNotAccepted", "", "t"}}), 3, 3, {LookupTStr(1631980417)}},
        {"not configured", 403, ErrorBody("x", {{"accessNotConfigured", "", "a"}}), 33, 33, {LookupTStr(168723710)}},
        {"unmatched 403", 403, ErrorBody("Something", {{"unknownReason", "", "m"}}), 4, 4, {Named(1828397193)}},
        {"query location", 400, ErrorBody("bad", {{"invalid", "query", "Syntax error"}}), 14, 14,
            {LookupTStr(1796963040)}},
        {"invalid query reason", 400, ErrorBody("bad", {{"INVALIDQUERY", "", "Syntax error"}}), 14, 14,
            {LookupTStr(1796963040)}},
        {"other 400", 400, ErrorBody("bad", {{"invalid", "body", "bad field"}}), 4, 4, {Named(858318075)}},
        {"missing", 404, ErrorBody("Not found", {{"notFound", "", "Not found: Table"}}), 17, 17, {Named(2065085804)}},
        {"expectation", 417, "", 11, 11, {LookupTStr(792874619)}},
        {"internal", 500, ErrorBody("oops", {}), 4, 4, {Named(1244104735)}},
        {"unavailable", 503, "", 4, 4, {Named(1244104735)}},
        {"bad gateway", 502, "<html>bad gateway</html>", 4, 4, {Named(1828397193)}},
        {"access denied text", 418, ErrorBody("Access Denied: Table x", {}), 22, 31, {Named(1828397193)}},
    };
    for (const ClassifyCase &row : cases) {
        // Each row runs once as a desktop client and once as a custom server. The types differ
        // only for authorization failures, such as 22 against 31 for invalid credentials.
        for (const bool custom : {false, true}) {
            const TString client(
                custom ? OAuthConstants::STR_OAUTH_SERVER_CUSTOM : OAuthConstants::valueOAuthEntityDesktop);
            const BigQueryErrorSummary summary(client, HTTPException(row.status, row.body));
            std::vector<TString> messages;
            EXPECT_EQ(summary.ClassifyErrors(messages), custom ? row.customType : row.type) << row.name;
            EXPECT_EQ(messages, row.messages) << row.name;
            EXPECT_FALSE(summary.IsRetryable()) << row.name;
        }
    }
}

// Job errors bring no status and no client name, so the wording decides. "Resources exceeded"
// alone gives 11, but advice to use JOIN EACH among the errors makes it 14. GROUP EACH is found in
// the middle of a text, too.
TEST(BigQueryErrorSummary, ClassifiesJobErrorsByTheirText)
{
    using Error = GoogleErrorSummary::NativeError;
    struct Case
    {
        const char *name;
        TString message;
        std::vector<Error> errors;
        int type;
    } cases[] = {
        {"resources", TString(u"Resources exceeded during query execution."), {}, 11},
        {"join each", TString(u"Resources exceeded during query execution."),
            {Error{TString(u"resourcesExceeded"), TString(), TString(u"Consider using JOIN EACH")}}, 14},
        {"failed, group each", TString(u"Query execution failed."),
            {Error{TString(), TString(), TString(u"... consider using GROUP EACH BY instead")}}, 14},
        {"failed alone", TString(u"Query execution failed."), {}, 4},
        {"credentials in an error", TString(u"x"), {Error{TString(), TString(), TString(u"invalid credentials")}}, 22},
        {"nothing known", TString(u"Some job error"), {}, 4},
    };
    for (const Case &row : cases) {
        const BigQueryErrorSummary summary(TString(), row.message, row.errors);
        std::vector<TString> messages;
        EXPECT_EQ(summary.ClassifyErrors(messages), row.type) << row.name;
        // The message is the same for every row; only the type varies with the wording.
        EXPECT_EQ(messages, std::vector<TString>{Named(1828397193)}) << row.name;
        // Zero stands for "no HTTP answer", as this summary was built from a job's errors.
        EXPECT_EQ(summary.GetHttpStatus(), 0u);
        EXPECT_FALSE(summary.IsRetryable());
    }
}

TEST(BigQueryErrorSummary, RetriesWhatTheMessageCallsPassingInAnyCase)
{
    for (const char *message : {"backend error", "BACKEND ERROR", "Exceeded quota: too many", "Please try again.",
             "Retrying may solve the problem."})
        EXPECT_TRUE(BigQueryErrorSummary(TString(), HTTPException(500, ErrorBody(message, {}))).IsRetryable())
            << message;
    // The same status without one of the phrases is not retried, so the decision rests on the
    // message and not on the 500.
    EXPECT_FALSE(BigQueryErrorSummary(TString(), HTTPException(500, ErrorBody("Internal", {}))).IsRetryable());
}

TEST(BigQueryErrorSummary, ThrowsItsTypeWithEveryMessageOnce)
{
    // "Quota exceeded" is both the main message and the first error's message but is listed once,
    // so the exception has three lines: the looked-up text, "Quota exceeded" and "second".
    const BigQueryErrorSummary summary(TString(),
        HTTPException(
            403, ErrorBody("Quota exceeded", {{"quotaExceeded", "", "Quota exceeded"}, {"x", "", "second"}})));
    try {
        summary.ThrowDataSourceException();
        FAIL();
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 11);
        EXPECT_EQ(error.GetMessage(), LookupTStr(792874619) + u"\nQuota exceeded\nsecond");
    }
}

} // namespace
