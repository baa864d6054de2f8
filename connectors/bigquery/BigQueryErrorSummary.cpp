/*
 * Sorts a BigQuery failure into a DataSourceException type and the messages shown for it. The
 * constructors hand the status, message and error list to the base class, and ClassifyErrors reads
 * them back through its getters. The HTTP status decides first, helped by the reasons of the
 * individual errors. A failure that the status leaves general and without a message, such as a
 * job's error with status 0, is then judged by searching its text. ClassifyErrors adds at least
 * one message whichever way it goes.
 */
#include "connectors/bigquery/BigQueryErrorSummary.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <array>

namespace {

constexpr uint32_t kDisplayNameText = 14387141;

// Types of DataSourceException this connector raises (their names are the platform's).
enum : int {
    kTermsOfService = 3,
    kGeneral = 4,
    kQuota = 11,
    kResultTooLarge = 12,
    kInvalidQuery = 14,
    kMissing = 17,
    kAccess = 20,
    kAuthentication = 22,
    kCustomServerAuthentication = 31,
    kApiNotEnabled = 33,
};

// Markers of a failure that may pass when the request is sent again.
constexpr std::array<std::u16string_view, 4> kRetryableMarkers{
    u"Retrying may solve the problem", u"Please try again", u"Exceeded quota", u"Backend Error"};

// Reasons of a 403, tried in order for each error: the first that the reason contains decides.
struct ForbiddenReason
{
    std::u16string_view reason;
    int type; // kAccess is kCustomServerAuthentication for a connection's own OAuth client
    uint32_t text;
    bool withName;
};
// Reasons are matched as substrings ignoring case, so userRateLimitExceeded also falls under
// rateLimitExceeded.
const std::array<ForbiddenReason, 8> kForbiddenReasons{{
    {u"accessDenied", kAccess, 975830507, true},
    {u"billingNotEnabled", kAccess, 534199036, true},
    {u"responseTooLarge", kResultTooLarge, 1349970721, false},
    {u"rateLimitExceeded", kQuota, 792874619, false},
    {u"usageLimits", kQuota, 792874619, false},
    {u"quotaExceeded", kQuota, 792874619, false},
    {u"termsOfServiceNotAccepted", kTermsOfService, 1631980417, false},
    {u"accessNotConfigured", kApiNotEnabled, 168723710, false},
}};

// Job texts of a query the legacy dialect can only run with its EACH hints.
constexpr std::array<std::u16string_view, 4> kEachHints{u"consider using GROUP EACH BY instead",
    u"Consider using JOIN EACH", u"must appear as the leftmost table in a join query",
    u"right-side table must be a small table"};
constexpr std::u16string_view kResourcesExceeded = u"Resources exceeded during query execution.";

TString WithName(uint32_t text)
{
    return LookupTFmtStr(text).arg(LookupTStr(kDisplayNameText)).str();
}

bool IsRetryableMessage(const TString &message)
{
    // Matches whole phrases in their word order: "Exceeded quota" makes a message retryable,
    // "quota exceeded" does not.
    for (const std::u16string_view marker : kRetryableMarkers)
        if (message.contains(marker, TString::CaseInsensitive))
            return true;
    return false;
}

} // namespace

BigQueryErrorSummary::BigQueryErrorSummary(const TString &oauthClient, const HTTPException &failure)
    : GoogleErrorSummary(oauthClient, static_cast<uint32_t>(failure.GetStatus()), failure.GetBody())
{
    SetRetryable(IsRetryableMessage(GetMessage()));
}

// Status 0 matches no case in ClassifyErrors, so a job's error is typed from its message and error
// texts alone.
BigQueryErrorSummary::BigQueryErrorSummary(
    const TString &oauthClient, const TString &message, std::vector<NativeError> errors)
    : GoogleErrorSummary(oauthClient, 0, message, std::move(errors), false)
{ }

int BigQueryErrorSummary::ClassifyErrors(std::vector<TString> &messages) const
{
    const bool customClient = GetOAuthClient() == OAuthConstants::STR_OAUTH_SERVER_CUSTOM;
    const int authenticationType = customClient ? kCustomServerAuthentication : kAuthentication;
    // The caller's vector may already hold messages, so the later tests compare with this count
    // instead of asking whether the vector is empty.
    const std::size_t messagesBefore = messages.size();
    int type = kGeneral;
    switch (GetHttpStatus()) {
    case 400: {
        bool queryError = false;
        // One error that points at the query is enough to make the whole failure an invalid query.
        for (const NativeError &error : GetErrors())
            queryError =
                queryError || error.location.EqualsNoCase(u"query") || error.reason.EqualsNoCase(u"invalidQuery");
        type = queryError ? kInvalidQuery : kGeneral;
        messages.push_back(queryError ? LookupTStr(1796963040) : WithName(858318075));
        break;
    }
    case 401: {
        // The type is the same either way; this flag picks the text. An authError whose message is
        // just "Invalid Credentials" does not count and gets the other one.
        bool authError = false;
        for (const NativeError &error : GetErrors())
            authError = authError ||
                (error.reason.EqualsNoCase(u"authError") && !error.message.EqualsNoCase(u"Invalid Credentials"));
        type = authenticationType;
        messages.push_back(WithName(authError ? 534199036 : 1411512454));
        break;
    }
    case 403:
        // Each error with a known reason adds its own message, while the type is overwritten, so
        // the last matching error decides it. With no match the type stays general and the text
        // search below takes over.
        for (const NativeError &error : GetErrors()) {
            for (const ForbiddenReason &candidate : kForbiddenReasons) {
                if (!error.reason.contains(candidate.reason, TString::CaseInsensitive))
                    continue;
                // A custom client changes the type for accessDenied alone; billingNotEnabled stays
                // kAccess.
                type =
                    candidate.reason == u"accessDenied" && customClient ? kCustomServerAuthentication : candidate.type;
                messages.push_back(candidate.withName ? WithName(candidate.text) : LookupTStr(candidate.text));
                break;
            }
        }
        break;
    case 404:
        type = kMissing;
        messages.push_back(WithName(2065085804));
        break;
    case 417:
        type = kQuota;
        messages.push_back(LookupTStr(792874619));
        break;
    case 500:
    // The type stays general, but the message added here keeps the text search below from running.
    case 503:
        messages.push_back(WithName(1244104735));
        break;
    default:
        break;
    }
    // Reached by statuses without a case, and by a 403 whose reasons are all unknown.
    if (type == kGeneral && messages.size() == messagesBefore) {
        TString joined = GetMessage();
        for (const NativeError &error : GetErrors())
            joined += u"\n" + error.message;
        if (joined.contains(u"Access Denied", TString::CaseInsensitive) ||
            joined.contains(u"Invalid Credentials", TString::CaseInsensitive)) {
            type = authenticationType;
        } else if (joined.contains(kResourcesExceeded, TString::CaseInsensitive) ||
            joined.contains(u"Query execution failed.", TString::CaseInsensitive)) {
            // The hints are tested before the quota because the same text can carry both.
            // "Resources exceeded during query execution." followed by "Consider using JOIN EACH"
            // gives kInvalidQuery; without the hint it gives kQuota. "Query execution failed."
            // without a hint stays general.
            bool eachHint = false;
            for (const std::u16string_view hint : kEachHints)
                eachHint = eachHint || joined.contains(hint, TString::CaseInsensitive);
            if (eachHint)
                type = kInvalidQuery;
            else if (joined.contains(kResourcesExceeded, TString::CaseInsensitive))
                type = kQuota;
        }
    }
    // The text search sets a type but adds no message, so its results get this general one too.
    if (messages.size() == messagesBefore)
        messages.push_back(WithName(1828397193));
    return type;
}
