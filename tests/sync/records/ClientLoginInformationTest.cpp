/*
 * Checks the stored login record of a client: reading it from JSON, writing it back, its setters
 * and validation, and the builder that assembles it. A record carries one of two authorization
 * kinds, user credentials or authorization tokens, and the tests pin which kind results from which
 * input. They also pin where secrets may appear: the access token stays out of the written text,
 * and a text that fails to parse is reported by its length. Failures are compared as one string
 * from FailureText, a number, a slash and the message, or "ok" when nothing was thrown.
 */
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/ClientLoginInformationBuilder.h"

#include "sync/core/DataSyncException.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"

#include "tests/support/FreedSecretProbe.h"
#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VizoRuze;
using CorTest::FailureText;

SecureString::Ptr Secret(const char16_t *text)
{
    return SecureString::MakeFromCopy(TString(text));
}

// Exceptions from the reader pass through, so the refusal tests can wrap this call in FailureText.
ClientLoginInformation::Ptr Read(const std::string &json)
{
    return ClientLoginInformation::FromJsonText(TString::fromUtf8(json));
}

// This fragment and the next have no outer braces: tests splice them after other members and add
// the closing brace themselves.
const char *kCredentials = R"("userCredentials": {"userName": "ann@example.com", "userPassword": "pw"})";
const char *kTokens = R"("authorization": {"deviceId": "dev", "authorizationId": "auth", "serverPod": "pod",
    "refreshToken": "refresh", "useSSL": true})";

TEST(LoginInfoRead, FillsTheSiteAndTheEmailAsThePartSays)
{
    // No "siteDispName" is given, so the display name is taken from the site URI.
    const auto noDisplayName =
        Read(std::string(R"({"clientName": "c", "siteUri": "marketing", )") + kCredentials + "}");
    EXPECT_EQ(noDisplayName->GetSiteDisplayName(), u"marketing");
    // Without "userEmail" the identity of the authorization is the e-mail.
    EXPECT_EQ(noDisplayName->GetUserEmail(), u"ann@example.com");

    // An empty "siteUri" stands for the default site, and the display name follows it. A missing
    // "siteUri" is refused, as RefusesIncompleteRecords shows.
    const auto emptySite = Read(std::string(R"({"clientName": "c", "siteUri": "", )") + kCredentials + "}");
    EXPECT_EQ(emptySite->GetSiteUri(), u"default");
    EXPECT_EQ(emptySite->GetSiteDisplayName(), u"default");
    EXPECT_TRUE(emptySite->IsDefaultSite());

    const auto both = Read(std::string(R"({"clientName": "c", "siteUri": "s", "siteDispName": "Site",
        "userEmail": "bob@example.com", )") +
        kCredentials + ", " + kTokens + "}");
    EXPECT_TRUE(AuthorizationData::IsAuthorizationTokens(both->GetAuthorization()));
    EXPECT_EQ(both->GetUserEmail(), u"bob@example.com");
    EXPECT_EQ(both->GetSiteDisplayName(), u"Site");
}

TEST(LoginInfoRead, RefusesIncompleteRecords)
{
    CorTest::LogCapture log;
    struct Case
    {
        std::string json;
        const char *failure;
    };
    // A missing member and an empty one fail differently: without "clientName" the reader names
    // the JSON field, while an empty "clientName" gets as far as the check of the value. Every row
    // leaves out or empties a single thing, so the expected message does not depend on the order
    // of the checks.
    const Case cases[] = {
        {std::string(R"({"siteUri": "s", )") + kCredentials + "}",
            "0/Failed to read the JSON field: clientName because it does not exist."},
        {std::string(R"({"clientName": "c", )") + kCredentials + "}",
            "0/Failed to read the JSON field: siteUri because it does not exist."},
        {R"({"clientName": "c", "siteUri": "s"})", "0/The authorization data of the client are invalid."},
        {R"({"clientName": "", "siteUri": "s", "userCredentials": {"userName": "u", "userPassword": "p"}})",
            "0/The client name is not defined."},
        {R"({"clientName": "c", "siteUri": "s", "userCredentials": {"userName": "u", "userPassword": ""}})",
            "0/The user password is not defined."},
        {R"({"clientName": "c", "siteUri": "s", "userCredentials": {"userName": "", "userPassword": "p"}})",
            "0/The user email is not defined."},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(FailureText([&] { Read(testCase.json); }), testCase.failure) << testCase.json;
}

// The nested authorization object was copied into the record and freed unwiped.
TEST(LoginInfoJson, WritingLeavesNoUnwipedCopyOfTheTokens)
{
    // Short strings can live inside the string object itself. These 44 characters need a heap
    // block, and freed blocks are what the probe looks at.
    const TString refreshToken(u"a-refresh-token-longer-than-any-short-buffer");
    const auto login = Read(R"({"clientName": "c", "siteUri": "s", "authorization": {"deviceId": "dev",
        "authorizationId": "auth", "serverPod": "pod", "refreshToken": ")" +
        refreshToken.toUtf8() + R"(", "useSSL": true}})");
    // Created after the record was read, so that the count concerns writing. The record itself
    // outlives the count, and its own copy of the token is not among the freed blocks.
    CorTest::FreedSecretProbe probe(refreshToken);
    {
        // The inner scope makes the JSON objects and the extracted string release their memory
        // before the probe is asked.
        JsonHelper::Object object = login->ToJson();
        JsonHelper::Object authorization;
        ASSERT_TRUE(JsonHelper::TryGetObject(object, TString(u"authorization"), authorization));
        TString written = JsonHelper::GetString(authorization, TString(u"refreshToken"));
        EXPECT_EQ(written, refreshToken);
        // The test has to wipe the copies it holds itself, the string and both objects; otherwise
        // the probe would count them and hide whether ToJson left one behind.
        WipeText(written);
        JsonHelper::WipeStrings(authorization);
        JsonHelper::WipeStrings(object);
    }
    EXPECT_EQ(probe.UnwipedBlocks(), 0u);
}

TEST(LoginInfoJson, RoundTripsBothKindsAndNeverHoldsTheAccessToken)
{
    // Each fragment is spliced into the same record, so the loop runs once with credentials and
    // once with tokens.
    const std::string kinds[] = {kCredentials, kTokens};
    for (const std::string &authorization : kinds) {
        const auto read = Read(R"({"clientName": "c", "siteUri": "s", "siteDispName": "Site", "userEmail": "e@x", )" +
            authorization + "}");
        const TString written = read->ToJsonText();
        const auto again = ClientLoginInformation::FromJsonText(written);
        // Writing the reread record must give the identical text, which covers all written members
        // without comparing them one by one.
        EXPECT_EQ(again->ToJsonText(), written);
        // Checked separately, because the kind is a property of the object and not a member of the
        // JSON text.
        EXPECT_EQ(again->GetAuthorization()->GetType(), read->GetAuthorization()->GetType());
    }

    ClientLoginInformationBuilder builder;
    builder.SetClientName(TString(u"client"))
        .SetSiteUri(TString(u"site"))
        .SetUserEmail(TString(u"e@x"))
        .SetDeviceId(Secret(u"dev"))
        .SetAuthorizationId(Secret(u"auth"))
        .SetServerPod(Secret(u"pod"))
        .SetRefreshToken(Secret(u"refresh"))
        .SetAccessToken(Secret(u"ACCESS-TOKEN-VALUE"))
        .SetUseSSL(true);
    const auto built = builder.Build();
    // The access token is available from the built object, so its absence from the text below
    // comes from the writing and not from the builder dropping it.
    EXPECT_EQ(built->GetAuthorization()->GetAuthorizationValue(), u"ACCESS-TOKEN-VALUE");
    const std::string text = built->ToJsonText().toUtf8();
    EXPECT_EQ(text.find("ACCESS-TOKEN-VALUE"), std::string::npos);
    // Fixes the member order and the indent of four spaces. No display name was set, so
    // "siteDispName" repeats the site.
    EXPECT_EQ(text,
        "{\n    \"clientName\": \"client\",\n    \"siteUri\": \"site\",\n    \"siteDispName\": \"site\",\n"
        "    \"userEmail\": \"e@x\",\n    \"authorization\": {\n        \"deviceId\": \"dev\",\n"
        "        \"authorizationId\": \"auth\",\n        \"serverPod\": \"pod\",\n"
        "        \"refreshToken\": \"refresh\",\n        \"useSSL\": true\n    }\n}");
}

TEST(LoginInfoRead, ABrokenTextIsNotEchoedIntoTheLog)
{
    CorTest::LogCapture log;
    // The closing braces are missing, so parsing fails after the password has already been read.
    const TString text(uR"({"clientName": "c", "siteUri": "s", "userCredentials": {"userName": "u",
        "userPassword": "Login-Secret-0815")");
    // The message gives a placeholder with the character count instead of the text. The log is
    // searched as well, since a parser message could carry the secret there.
    EXPECT_EQ(FailureText([&] { ClientLoginInformation::FromJsonText(text); }),
        "0/Failed to parse the JSON string: <login information, " + std::to_string(text.size()) + " characters>");
    EXPECT_EQ(log.Text().find("Login-Secret-0815"), std::string::npos);
}

TEST(LoginInfoSetters, SiteAndNames)
{
    CorTest::LogCapture log;
    ClientLoginInformation information;
    EXPECT_EQ(information.GetSiteUri(), u"default");
    // The display name is taken over from this first site and then stays: setting "second" leaves
    // it at "first". Setting an empty display name makes it follow the current site, which gives
    // "second".
    information.SetSiteUri(TString(u"first"));
    EXPECT_EQ(information.GetSiteDisplayName(), u"first");
    information.SetSiteUri(TString(u"second"));
    EXPECT_EQ(information.GetSiteDisplayName(), u"first");
    information.SetSiteDisplayName(TString());
    EXPECT_EQ(information.GetSiteDisplayName(), u"second");

    // The default site is recognized regardless of case, although the setter was given a capital
    // letter.
    information.SetSiteUri(TString(u"Default"));
    EXPECT_TRUE(information.IsDefaultSite());

    // A refused value must leave the record unchanged. The Validate calls below rely on that: they
    // still find the name, the e-mail and the authorization undefined.
    EXPECT_EQ(FailureText([&] { information.SetClientName(TString()); }), "0/The client name is not defined.");
    EXPECT_EQ(FailureText([&] { information.SetUserEmail(TString()); }), "0/The user email is not defined.");
    EXPECT_EQ(FailureText([&] { information.SetAuthorization(nullptr); }),
        "0/The authorization data of the client are invalid.");
    // Validation in its order: client name first.
    EXPECT_EQ(FailureText([&] { information.Validate(); }), "0/The client name is not defined.");
    // Filling one gap at a time moves Validate on to its next check: client name, user e-mail,
    // authorization.
    information.SetClientName(TString(u"c"));
    EXPECT_EQ(FailureText([&] { information.Validate(); }), "0/The user email is not defined.");
    information.SetUserEmail(TString(u"e@x"));
    EXPECT_EQ(FailureText([&] { information.Validate(); }), "0/The authorization data of the client are invalid.");
    // The setter refuses null but accepts an empty credentials object; Validate then looks inside
    // it and reports the user name.
    information.SetAuthorization(UserCredentials::MakeEmpty());
    EXPECT_EQ(FailureText([&] { information.Validate(); }), "0/The user name is not defined.");
}

TEST(LoginInfoBuilder, ChoosesTheAuthorizationKind)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *name;
        // Stands for four values set together: device id, authorization id, server pod and refresh
        // token.
        bool tokens;
        bool accessToken;
        bool userName;
        bool password;
        const char *outcome;
    };
    // The kind follows from which values were set. An access token may accompany the four token
    // values but not credentials, and any mix of tokens with a user name or password is refused,
    // as is a user name without a password.
    const Case cases[] = {
        {"four token values", true, false, false, false, "tokens"},
        {"four token values and an access token", true, true, false, false, "tokens"},
        {"user name and password", false, false, true, true, "credentials"},
        {"credentials and an access token", false, true, true, true,
            "20/The authorization data of the client are invalid."},
        {"tokens and a user name", true, false, true, false, "20/The authorization data of the client are invalid."},
        {"tokens and a password", true, false, false, true, "20/The authorization data of the client are invalid."},
        {"a user name only", false, false, true, false, "20/The authorization data of the client are invalid."},
        {"nothing", false, false, false, false, "20/The authorization data of the client are invalid."},
    };
    for (const Case &testCase : cases) {
        ClientLoginInformationBuilder builder;
        // The name and e-mail are set in every row, so a failure can come only from the choice of
        // the authorization kind.
        builder.SetClientName(TString(u"c")).SetUserEmail(TString(u"e@x"));
        if (testCase.tokens) {
            builder.SetDeviceId(Secret(u"d")).SetAuthorizationId(Secret(u"a")).SetServerPod(Secret(u"p"));
            builder.SetRefreshToken(Secret(u"r"));
        }
        if (testCase.accessToken)
            builder.SetAccessToken(Secret(u"t"));
        if (testCase.userName)
            builder.SetUserName(Secret(u"u"));
        if (testCase.password)
            builder.SetUserPassword(Secret(u"pw"));
        // Filled inside the lambda after Build has succeeded; when Build throws it stays empty and
        // the failure text is compared instead.
        std::string outcome;
        const std::string failure = FailureText([&] {
            const auto built = builder.Build();
            outcome = AuthorizationData::IsAuthorizationTokens(built->GetAuthorization()) ? "tokens" : "credentials";
        });
        EXPECT_EQ(failure == "ok" ? outcome : failure, testCase.outcome) << testCase.name;
    }

    ClientLoginInformationBuilder builder;
    // Nothing is set on this builder. The client name is checked before the authorization, so the
    // failure starts with 0 and not with 20 as in the "nothing" row above.
    EXPECT_EQ(FailureText([&] { builder.Build(); }), "0/The client name is not defined.");
    struct Setter
    {
        const char *name;
        std::function<void()> call;
        const char *failure;
    };
    // The setters refuse a null or empty value at once rather than leaving it for Build. The
    // lambdas share the builder above by reference, so they must run before it goes out of scope.
    const Setter setters[] = {
        {"client name", [&] { builder.SetClientName(TString()); }, "0/The client name is not defined."},
        {"display name", [&] { builder.SetSiteDisplayName(TString()); }, "0/The site URI is not defined."},
        {"e-mail", [&] { builder.SetUserEmail(TString()); }, "0/The user email is not defined."},
        {"access token", [&] { builder.SetAccessToken(SecureString::MakeEmpty()); },
            "0/The access token is not defined."},
        {"authorization id", [&] { builder.SetAuthorizationId(nullptr); }, "0/The authorization id is not defined."},
        {"device id", [&] { builder.SetDeviceId(nullptr); }, "0/The device id is not defined."},
        {"refresh token", [&] { builder.SetRefreshToken(nullptr); }, "0/The refresh token is not defined."},
        {"server pod", [&] { builder.SetServerPod(nullptr); }, "0/The site URI is not defined."},
        {"user name", [&] { builder.SetUserName(nullptr); }, "0/The user name is not defined."},
        {"password", [&] { builder.SetUserPassword(nullptr); }, "0/The user password is not defined."},
    };
    for (const Setter &setter : setters)
        EXPECT_EQ(FailureText(setter.call), setter.failure) << setter.name;
}

} // namespace
