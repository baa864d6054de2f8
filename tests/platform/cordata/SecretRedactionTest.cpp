/*
 * Checks that passwords and tokens are found and hidden wherever connection settings may be
 * printed. One group of calls masks values by their key, in connection strings, attribute maps and
 * option lists nested inside a value. Another collects the secret values first and then scrubs
 * them from free text such as a driver's message, where no key marks them. The tests run from
 * single keys to a connection whose secrets sit two levels deep.
 */
#include "platform/cordata/SecretRedaction.h"

#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/ODBCConstants.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SecretRedaction, KnowsSecretKeysByTheirNames)
{
    // Case does not matter, and the telling word may be just a part of the key, as in DB_PASSWORD
    // or refreshToken.
    for (const char16_t *key : {u"PWD", u"pwd", u"Password", u"DB_PASSWORD", u"client_secret", u"ACCESS_TOKEN",
             u"refreshToken", u"KeychainEntry", u"oauth:keychain"})
        EXPECT_TRUE(SecretRedaction::IsSecretKey(key)) << TString(key).toUtf8();
    // "pw" shows that a mere resemblance to PWD is not enough.
    for (const char16_t *key : {u"UID", u"SERVER", u"DRIVER", u"PORT", u"pw", u"DATABASE"})
        EXPECT_FALSE(SecretRedaction::IsSecretKey(key)) << TString(key).toUtf8();
}

TEST(SecretRedaction, MasksSecretValuesOfAConnectionString)
{
    // Inside braces, }} stands for one }, so the password runs on to the next single brace and is
    // x};DRIVER={y. Splitting at the first semicolon would leak its tail as a second DRIVER entry.
    const TString redacted = SecretRedaction::RedactConnectString(
        u"DRIVER={PostgreSQL Unicode};UID=scott;PWD={x}};DRIVER={y};Client_Secret=s3cr3t;ApiToken=tok");
    EXPECT_EQ(
        redacted.toUtf8(), "DRIVER=PostgreSQL Unicode;UID=scott;PWD=********;Client_Secret=********;ApiToken=********");
}

TEST(SecretRedaction, ShowsNothingOfAMalformedConnectionString)
{
    // The brace is never closed, so where the password ends is unknown; not even the harmless UID
    // may be shown.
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
    // The values follow the key order of std::map: oauth-refresh-token comes before password, and
    // username is left out.
    EXPECT_EQ(SecretRedaction::SecretValuesOfAttributes(attributes), (std::vector<TString>{u"rt-1", u"tiger"}));
}

// Drivers echo the connection string in diagnostics, raw, escaped or percent-encoded.
TEST(SecretRedaction, ScrubsEveryFormOfASecretFromDriverText)
{
    // The collected value is the unescaped one; the scrubbing derives the other spellings from it.
    const std::vector<TString> secrets = SecretRedaction::SecretValuesOf(u"UID=u;PWD={x}};y z}");
    ASSERT_EQ(secrets, (std::vector<TString>{u"x};y z"}));
    const TString scrubbed = SecretRedaction::ScrubSecretValues(
        u"raw x};y z, escaped {x}};y z}, upper x%7D%3By%20z, lower x%7d%3by%20z.", secrets);
    // Percent encoding turns } ; and the blank into %7D %3B %20, with hex digits in either case.
    // In the escaped form the outer braces stay, as they are not part of the secret.
    EXPECT_EQ(scrubbed.toUtf8(), "raw ********, escaped {********}, upper ********, lower ********.");
}

// psqlodbc hands pqopt={...} to libpq: a password there reached the warning log and the exception
// text whole.
TEST(SecretRedaction, MasksSecretsInsideNestedOptionValues)
{
    struct Case
    {
        const char *name;
        const char16_t *value;
        const char16_t *redacted;
        std::vector<TString> secrets;
    };
    // Blanks separate the options, not semicolons, so PWD=hunter2;UID=u is one secret to its end:
    // too much is masked, never too little. A backslash keeps a quote from closing the value, and
    // a quoted secret is listed both without and with its quotes, because a driver may echo
    // either.
    const Case cases[] = {
        {"libpq options", u"password=hunter2 sslmode=require", u"password=******** sslmode=require", {u"hunter2"}},
        {"blanks around the sign", u"sslmode=require  password = hunter2", u"sslmode=require  password = ********",
            {u"hunter2"}},
        {"quoted with a blank", u"password='hun ter\\'2' application_name=x", u"password=******** application_name=x",
            {u"hun ter\\'2", u"'hun ter\\'2'"}},
        {"never closed", u"sslmode=a password='hunter2", u"sslmode=a password=********", {u"hunter2", u"'hunter2"}},
        {"other separators masked too far", u"PWD=hunter2;UID=u", u"PWD=********", {u"hunter2;UID=u"}},
        {"two secrets", u"sslpassword=a1 x=1 token=b2", u"sslpassword=******** x=1 token=********", {u"a1", u"b2"}},
        {"no secret", u"sslmode=require keepalives=1", u"sslmode=require keepalives=1", {}},
        {"no options", u"PostgreSQL Unicode", u"PostgreSQL Unicode", {}},
        {"a blank after the sign, as libpq skips it", u"password= x y=1", u"password= ******** y=1", {u"x"}},
        {"empty at the end", u"sslmode=x password=", u"sslmode=x password=", {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SecretRedaction::RedactNestedSecrets(testCase.value), TString(testCase.redacted));
        EXPECT_EQ(SecretRedaction::NestedSecretValues(testCase.value), testCase.secrets);
    }

    // Every way a connection reaches a log or an exception.
    const TString connectString(u"DRIVER={PostgreSQL Unicode};UID=u;pqopt={password=hunter2 sslmode=require}");
    const TString redacted = SecretRedaction::RedactConnectString(connectString);
    EXPECT_EQ(redacted.find(u"hunter2"), TString::npos) << redacted.toUtf8();
    EXPECT_NE(redacted.find(u"sslmode=require"), TString::npos) << redacted.toUtf8();
    // The key pqopt is not itself secret, so SecretValuesOf has to look inside its value to find
    // the password.
    const TString scrubbed = SecretRedaction::ScrubSecretValues(
        u"connection to server failed: hunter2", SecretRedaction::SecretValuesOf(connectString));
    EXPECT_EQ(scrubbed.find(u"hunter2"), TString::npos) << scrubbed.toUtf8();

    // The extras attribute is a connection string whose pqopt value holds options in turn, so its
    // password lies two levels down.
    const AttributeMap attributes{{u"server", u"db.example.com"}, {u"pqopt", u"password=hunter2 sslmode=require"},
        {ODBCConstants::attrODBCConnectStringExtras, u"pqopt={password=extra-secret};Fetch=100"}};
    for (const auto &[key, value] : ConnectionSecrets::Redact(attributes)) {
        EXPECT_EQ(value.find(u"hunter2"), TString::npos) << value.toUtf8();
        EXPECT_EQ(value.find(u"extra-secret"), TString::npos) << value.toUtf8();
    }
    // Only the secret part may go; harmless extras must stay readable.
    EXPECT_NE(ConnectionSecrets::Redact(attributes).at(ODBCConstants::attrODBCConnectStringExtras).find(u"Fetch=100"),
        TString::npos);
    const std::vector<TString> secrets = ConnectionSecrets::Values(attributes);
    const TString driverText = SecretRedaction::ScrubSecretValues(u"hunter2 extra-secret", secrets);
    EXPECT_EQ(driverText, u"******** ********");
}

TEST(SecretRedaction, IgnoresEmptySecrets)
{
    // An empty string matches at every position, so scrubbing it would fill the text with masks.
    EXPECT_EQ(SecretRedaction::ScrubSecretValues(u"text", {u""}), u"text");
}

} // namespace
