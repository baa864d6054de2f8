/*
 * Tests how the two kinds of authorization data, name with password and token set, check, expose,
 * wipe, store and copy their secrets. Both are mostly driven through the shared AuthorizationData
 * interface, with fields picked by enum value, so one table can hold cases for both kinds. Small
 * helpers build the objects from fixed texts, and the expected values further down repeat those
 * texts. Expected failures are compared as text, which pins the exact wording of the messages.
 */
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"

#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace VizoRuze;
using CorTest::FailureText;
namespace Json = VizoRuze::JsonHelper;

SecureString::Ptr Secret(const char16_t *text)
{
    return SecureString::MakeFromCopy(TString(text));
}

// The literals here come back in the expected JSON, identity and clone results, so changing one
// means changing those too. Without an argument the access token is a null pointer, which the
// tests treat as a different state from an empty string.
std::unique_ptr<AuthorizationData> MakeTokens(const char16_t *accessToken = nullptr)
{
    return AuthorizationTokens::Create(Secret(u"device"), Secret(u"auth-id"), Secret(u"pod-7"), true,
        Secret(u"refresh"), accessToken ? Secret(accessToken) : nullptr);
}

Json::Object Parse(const char *text)
{
    Json::Object object;
    Json::ParseObject(TString(text), object);
    return object;
}

// An empty string and a null pointer must be refused with the same message. A field that belongs
// to the other kind of object is refused on reading as well as on writing.
TEST(AuthorizationFields, SetFieldRefusesEmptyValuesWithTheFieldsCode)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *name;
        bool tokens;
        AuthorizationData::FIELD field;
        const char *failure;
    };
    const Case cases[] = {
        {"user name", false, AuthorizationData::USER_NAME, "0/The user name is not defined."},
        {"password", false, AuthorizationData::USER_PASSWORD, "0/The user password is not defined."},
        {"authorization id", true, AuthorizationData::AUTHORIZATION_ID, "0/The authorization id is not defined."},
        {"device id", true, AuthorizationData::DEVICE_ID, "0/The device id is not defined."},
        {"refresh token", true, AuthorizationData::REFRESH_TOKEN, "0/The refresh token is not defined."},
        {"access token", true, AuthorizationData::ACCESS_TOKEN, "0/The access token is not defined."},
        {"server pod", true, AuthorizationData::SERVER_POD, "0/The site URI is not defined."},
        {"password on tokens", true, AuthorizationData::USER_PASSWORD,
            "0/The authorization data type is not supported."},
        {"authorization id on credentials", false, AuthorizationData::AUTHORIZATION_ID,
            "0/The authorization data type is not supported."},
    };
    for (const Case &testCase : cases) {
        // Built anew for each case, so a value set by one case can't reach the next. The token set
        // gets an access token because GetField would otherwise return null for it, and the
        // isEmpty check below dereferences that result.
        std::unique_ptr<AuthorizationData> authorization =
            testCase.tokens ? MakeTokens(u"access") : UserCredentials::Create(Secret(u"user"), Secret(u"pw"));
        EXPECT_EQ(
            FailureText([&] { authorization->SetField(testCase.field, SecureString::MakeEmpty()); }), testCase.failure)
            << testCase.name;
        EXPECT_EQ(FailureText([&] { authorization->SetField(testCase.field, nullptr); }), testCase.failure)
            << testCase.name;
        // A failed set leaves the field as it was; a good one replaces it.
        const bool supported = std::string(testCase.failure).find("not supported") == std::string::npos;
        // The branch is chosen by the wording of the expected message: a password asked of a token
        // set ends here, since there is no value to read or replace.
        if (!supported) {
            EXPECT_EQ(FailureText([&] { authorization->GetField(testCase.field); }), testCase.failure) << testCase.name;
            continue;
        }
        // The starting values differ from case to case, so after the two refused sets this looks
        // for a non-empty value, not a certain text.
        EXPECT_FALSE(authorization->GetField(testCase.field)->isEmpty()) << testCase.name;
        authorization->SetField(testCase.field, Secret(u"new value"));
        EXPECT_EQ(authorization->GetField(testCase.field)->Get(), u"new value") << testCase.name;
    }
}

// The text is turned into UTF-8 before Base64: "jürgen:päss" has 11 characters but 13 octets,
// which gives 20 Base64 characters including two padding signs. The colon stays when the password
// is empty, so "user:" is encoded, not "user".
TEST(AuthorizationValue, CredentialsGiveBase64OfNameColonPassword)
{
    struct Case
    {
        const char16_t *userName;
        const char16_t *password;
        const char16_t *value;
    };
    const Case cases[] = {
        {u"Aladdin", u"open sesame", u"QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {u"user", u"", u"dXNlcjo="},
        {u"j\u00fcrgen", u"p\u00e4ss", u"asO8cmdlbjpww6Rzcw=="},
    };
    for (const Case &testCase : cases) {
        // The constructor takes an empty password, although SetField refuses one.
        UserCredentials credentials(Secret(testCase.userName), Secret(testCase.password));
        EXPECT_EQ(credentials.GetAuthorizationValue(), TString(testCase.value));
        EXPECT_EQ(credentials.GetIdentity(), TString(testCase.userName));
    }
}

// With no access token the value is an empty string while the field itself is null. The refresh
// token never stands in for it, and the identity is the authorization id.
TEST(AuthorizationValue, TokensGiveTheAccessTokenOnly)
{
    EXPECT_EQ(MakeTokens()->GetAuthorizationValue(), u"");
    EXPECT_EQ(MakeTokens()->GetField(AuthorizationData::ACCESS_TOKEN), nullptr);
    EXPECT_EQ(MakeTokens(u"access-1")->GetAuthorizationValue(), u"access-1");
    EXPECT_EQ(MakeTokens()->GetIdentity(), u"auth-id");
}

// A cleared secret used to keep its length filled with zeros, and a later "is it set" test then sent
// "Bearer \0\0...". It is wiped and then empty.
TEST(AuthorizationClearSecret, WipesAndEmptiesTheAccessTokenAndThePassword)
{
    struct Case
    {
        const char *name;
        std::unique_ptr<AuthorizationData> authorization;
        AuthorizationData::FIELD field;
    };
    Case cases[] = {
        {"tokens", MakeTokens(u"access-token-text"), AuthorizationData::ACCESS_TOKEN},
        {"credentials", UserCredentials::Create(Secret(u"user"), Secret(u"password-text")),
            AuthorizationData::USER_PASSWORD},
    };
    // By reference, because a case owns its object through a unique_ptr and can't be copied.
    for (Case &testCase : cases) {
        // Pointer and length are taken before the wipe: held refers to the live string, whose size
        // is zero afterwards, so a loop bounded by held.size() would check nothing.
        const TString &held = testCase.authorization->GetField(testCase.field)->Get();
        const char16_t *buffer = held.data();
        const size_t length = held.size();
        testCase.authorization->ClearSecret();
        const SecureString *cleared = testCase.authorization->GetField(testCase.field);
        // After clearing, the field is present but empty, unlike a token that was never given,
        // which stays null.
        ASSERT_NE(cleared, nullptr) << testCase.name;
        EXPECT_TRUE(cleared->isEmpty()) << testCase.name;
        // An unchanged address shows that the old characters were overwritten. Swapping in a new
        // empty string would also pass the isEmpty check, yet leave the secret behind in released
        // memory.
        EXPECT_EQ(cleared->Get().data(), buffer) << testCase.name << ": the buffer was not wiped in place";
        for (size_t index = 0; index < length; ++index)
            EXPECT_EQ(buffer[index], u'\0') << testCase.name << " at " << index;
    }
    auto tokens = MakeTokens(u"access");
    tokens->ClearSecret();
    EXPECT_EQ(tokens->GetAuthorizationValue(), u"");
    // Here the access token is null, so clearing must cope with having nothing to wipe.
    EXPECT_NO_THROW(MakeTokens()->ClearSecret());
}

TEST(AuthorizationJson, TokensRoundTripWithoutTheAccessToken)
{
    auto tokens = MakeTokens(u"never-stored");
    const Json::Object object = tokens->ToJson();
    // Compares the whole text, so member order and the four-space indent are fixed along with the
    // values, and an access token slipping into the output would fail here.
    EXPECT_EQ(Json::ToString(object),
        TString(u"{\n    \"deviceId\": \"device\",\n    \"authorizationId\": \"auth-id\",\n    \"serverPod\": "
                u"\"pod-7\",\n    \"refreshToken\": \"refresh\",\n    \"useSSL\": true\n}"));

    std::unique_ptr<AuthorizationTokens> read = AuthorizationTokens::FromJson(object);
    // Null, not empty: a set read from JSON is in the same state as one made without an access
    // token.
    EXPECT_EQ(read->GetField(AuthorizationData::ACCESS_TOKEN), nullptr);
    EXPECT_EQ(read->GetField(AuthorizationData::DEVICE_ID)->Get(), u"device");
    EXPECT_EQ(read->GetField(AuthorizationData::SERVER_POD)->Get(), u"pod-7");
    EXPECT_EQ(read->GetField(AuthorizationData::REFRESH_TOKEN)->Get(), u"refresh");
    EXPECT_TRUE(read->GetUseSsl());
}

// All five members must exist with the right type, but just the authorization id and the refresh
// token must be non-empty; the first case passes with an empty device id and server pod. A number
// in place of a string is reported as a missing field.
TEST(AuthorizationJson, TokensReadChecksRequiredMembers)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *text;
        // "ok" is the text expected when the read throws nothing.
        const char *failure;
    };
    const Case cases[] = {
        {R"({"deviceId": "", "authorizationId": "a", "serverPod": "", "refreshToken": "r", "useSSL": false})", "ok"},
        {R"({"deviceId": "d", "authorizationId": "a", "serverPod": "p", "refreshToken": "", "useSSL": false})",
            "0/The refresh token is not defined."},
        {R"({"deviceId": "d", "authorizationId": "", "serverPod": "p", "refreshToken": "r", "useSSL": false})",
            "0/The authorization id is not defined."},
        {R"({"deviceId": "d", "authorizationId": "a", "serverPod": "p", "refreshToken": "r"})",
            "0/Failed to read the JSON field: useSSL because it does not exist."},
        {R"({"deviceId": "d", "authorizationId": "a", "refreshToken": "r", "useSSL": true})",
            "0/Failed to read the JSON field: serverPod because it does not exist."},
        {R"({"deviceId": 7, "authorizationId": "a", "serverPod": "p", "refreshToken": "r", "useSSL": true})",
            "0/Failed to read the JSON field: deviceId because it does not exist."},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(FailureText([&] { AuthorizationTokens::FromJson(Parse(testCase.text)); }), testCase.failure)
            << testCase.text;
}

TEST(AuthorizationJson, CredentialsRoundTripAndNeedBothMembers)
{
    CorTest::LogCapture log;
    UserCredentials credentials(Secret(u"user"), Secret(u"p\"w"));
    const Json::Object object = credentials.ToJson();
    std::unique_ptr<UserCredentials> read = UserCredentials::FromJson(object);
    EXPECT_EQ(read->GetUserName().Get(), u"user");
    EXPECT_EQ(read->GetPassword().Get(), u"p\"w");
    // Credentials report false here, whereas the token sets above are made with true.
    EXPECT_FALSE(read->GetUseSsl());

    EXPECT_EQ(FailureText([] { UserCredentials::FromJson(Parse(R"({"userName": "u"})")); }),
        "0/Failed to read the JSON field: userPassword because it does not exist.");
    // Read, not validated: the validation is the caller's.
    std::unique_ptr<UserCredentials> empty =
        UserCredentials::FromJson(Parse(R"({"userName": "", "userPassword": ""})"));
    // Both members are empty, and the user name is the one reported, so it is checked first.
    EXPECT_EQ(FailureText([&] { empty->Validate(); }), "0/The user name is not defined.");
    EXPECT_EQ(
        FailureText([] { UserCredentials(Secret(u"u"), nullptr).Validate(); }), "0/The user password is not defined.");
}

TEST(AuthorizationClone, CopiesDeeply)
{
    auto tokens = MakeTokens(u"access");
    AuthorizationData::Ptr copy = tokens->Clone();
    // Clearing wipes the buffer in place, so a copy that shared it would now give an empty value
    // instead of "access".
    tokens->ClearSecret();
    tokens->SetField(AuthorizationData::REFRESH_TOKEN, Secret(u"rotated"));
    EXPECT_EQ(copy->GetAuthorizationValue(), u"access");
    EXPECT_EQ(copy->GetField(AuthorizationData::REFRESH_TOKEN)->Get(), u"refresh");
    EXPECT_TRUE(copy->GetUseSsl());
    EXPECT_EQ(MakeTokens()->Clone()->GetField(AuthorizationData::ACCESS_TOKEN), nullptr);

    UserCredentials credentials(Secret(u"user"), Secret(u"pw"));
    AuthorizationData::Ptr credentialsCopy = credentials.Clone();
    credentials.ClearSecret();
    EXPECT_EQ(credentialsCopy->GetField(AuthorizationData::USER_PASSWORD)->Get(), u"pw");
    // The clone is held through the base pointer and must still be recognised as its own kind; a
    // null pointer counts as no credentials.
    EXPECT_TRUE(AuthorizationData::IsUserCredentials(credentialsCopy.get()));
    EXPECT_FALSE(AuthorizationData::IsAuthorizationTokens(credentialsCopy.get()));
    EXPECT_FALSE(AuthorizationData::IsUserCredentials(nullptr));
}

TEST(AuthorizationDeviceId, GivesDistinctVersionFourIds)
{
    std::set<TString> seen;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const TString id = AuthorizationTokens::GenerateDeviceId();
        // 32 hex digits and four hyphens. Stops the test on a wrong length, since the lines below
        // index into the text.
        ASSERT_EQ(id.size(), 36u) << id.toUtf8();
        // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version digit.
        EXPECT_EQ(id[14], u'4') << id.toUtf8();
        // Index 19 opens the fourth group, whose first digit carries the variant: 8, 9, a or b, in
        // lower case here.
        EXPECT_NE(TString(u"89ab").find(id[19]), TString::npos) << id.toUtf8();
        EXPECT_TRUE(seen.insert(id).second) << id.toUtf8();
    }
}

} // namespace
