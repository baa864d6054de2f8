#include "platform/cordata/SecretRedaction.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SecretRedaction, KnowsSecretKeysByTheirNames)
{
    for (const char16_t *key : {u"PWD", u"pwd", u"Password", u"DB_PASSWORD", u"client_secret", u"ACCESS_TOKEN",
             u"refreshToken", u"KeychainEntry", u"oauth:keychain"})
        EXPECT_TRUE(SecretRedaction::IsSecretKey(key)) << TString(key).toUtf8();
    for (const char16_t *key : {u"UID", u"SERVER", u"DRIVER", u"PORT", u"pw", u"DATABASE"})
        EXPECT_FALSE(SecretRedaction::IsSecretKey(key)) << TString(key).toUtf8();
}

TEST(SecretRedaction, MasksSecretValuesOfAConnectionString)
{
    const TString redacted = SecretRedaction::RedactConnectString(
        u"DRIVER={PostgreSQL Unicode};UID=scott;PWD={x}};DRIVER={y};Client_Secret=s3cr3t;ApiToken=tok");
    EXPECT_EQ(
        redacted.toUtf8(), "DRIVER=PostgreSQL Unicode;UID=scott;PWD=********;Client_Secret=********;ApiToken=********");
}

TEST(SecretRedaction, ShowsNothingOfAMalformedConnectionString)
{
    const TString redacted = SecretRedaction::RedactConnectString(u"UID=scott;PWD={hunter2");
    EXPECT_EQ(redacted.find(u"hunter2"), TString::npos);
    EXPECT_EQ(redacted.find(u"scott"), TString::npos);
}

TEST(SecretRedaction, MasksSecretAttributes)
{
    const std::map<TString, TString> attributes{
        {u"username", u"scott"}, {u"password", u"tiger"}, {u"oauth-refresh-token", u"rt-1"}};
    const std::map<TString, TString> redacted = SecretRedaction::RedactAttributes(attributes);
    EXPECT_EQ(redacted.at(u"username"), u"scott");
    EXPECT_EQ(redacted.at(u"password"), SecretRedaction::kMask);
    EXPECT_EQ(redacted.at(u"oauth-refresh-token"), SecretRedaction::kMask);
    EXPECT_EQ(SecretRedaction::SecretValuesOfAttributes(attributes), (std::vector<TString>{u"rt-1", u"tiger"}));
}

// Drivers echo the connection string in diagnostics, raw, escaped or percent-encoded.
TEST(SecretRedaction, ScrubsEveryFormOfASecretFromDriverText)
{
    const std::vector<TString> secrets = SecretRedaction::SecretValuesOf(u"UID=u;PWD={x}};y z}");
    ASSERT_EQ(secrets, (std::vector<TString>{u"x};y z"}));
    const TString scrubbed = SecretRedaction::ScrubSecretValues(
        u"raw x};y z, escaped {x}};y z}, upper x%7D%3By%20z, lower x%7d%3by%20z.", secrets);
    EXPECT_EQ(scrubbed.toUtf8(), "raw ********, escaped {********}, upper ********, lower ********.");
}

TEST(SecretRedaction, IgnoresEmptySecrets)
{
    EXPECT_EQ(SecretRedaction::ScrubSecretValues(u"text", {u""}), u"text");
}

} // namespace
