/*
 * Exercises SecureStorage on a credential folder that belongs to the test: record names and blob
 * layout, the separation of clients and connections, deletion, and the errors for failing calls
 * and damaged data. Tests write through SecureStorage and then look from another side, by listing
 * the records through the credential manager or by reading the store's files and the log. Data
 * source records are named after the client of the stored login, so tests that use them save a
 * login first. FailureText turns the outcome of a call into text, "ok" when nothing is thrown, so
 * that one comparison covers the whole error.
 */
#include "sync/storage/SecureStorage.h"

#include "sync/config/DataConnectionID.h"
#include "sync/core/DataSyncException.h"
#include "sync/hosted/UserCredentials.h"

#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/sync/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace {

using namespace VizoRuze;
using CorTest::FailureText;
using CorTest::MakeLogin;

// The URL has capitals and a scheme while the key below has neither, so each expected record name
// built from that key also checks the normalization.
const TString kStoredServiceUrl(u"https://Online.Example.com/");
const std::string kServerKey = "online.example.com/";

SecureString::Ptr Secret(const char16_t *text)
{
    return SecureString::MakeFromCopy(TString(text));
}

std::unique_ptr<UserCredentials> Credentials(const char16_t *user, const char16_t *password)
{
    return UserCredentials::MakeUnique(Secret(user), Secret(password));
}

// Holds copies of a credential's fields, so that a record stays valid after AllRecords has freed
// the list it came from.
struct StoredRecord
{
    std::string userName;
    std::string comment;
    std::vector<uint8_t> blob;
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t persist = 0;
};

// Every record of the store by target name, read through the credential manager itself.
std::map<std::string, StoredRecord> AllRecords()
{
    std::map<std::string, StoredRecord> records;
    uint32_t count = 0;
    Os::CREDENTIALW **credentials = nullptr;
    // A failed enumeration gives an empty map, so callers cannot tell it from a store without
    // records.
    if (!Os::CredEnumerateW(nullptr, Os::CRED_ENUMERATE_ALL_CREDENTIALS, &count, &credentials))
        return records;
    for (uint32_t index = 0; index < count; ++index) {
        const Os::CREDENTIALW &credential = *credentials[index];
        // The target name alone is the key: two credentials of the same name but different type
        // would end up in one entry, the later one winning.
        StoredRecord &record = records[TString(credential.TargetName).toUtf8()];
        // The user name and the comment may be null in a credential; both then become empty
        // strings.
        record.userName = credential.UserName ? TString(credential.UserName).toUtf8() : std::string();
        record.comment = credential.Comment ? TString(credential.Comment).toUtf8() : std::string();
        record.blob.assign(credential.CredentialBlob, credential.CredentialBlob + credential.CredentialBlobSize);
        record.flags = credential.Flags;
        record.type = credential.Type;
        record.persist = credential.Persist;
    }
    // The credentials point into memory owned by the list, so it is released after the last copy
    // has been made.
    Os::CredFree(credentials);
    return records;
}

// Gives the bytes expected in a blob, low byte first whatever the machine's own order and without
// a terminator. U+00E4 becomes E4 00, and U+1F600, a surrogate pair, becomes 3D D8 00 DE.
std::vector<uint8_t> Utf16LittleEndian(const TString &text)
{
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xff));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// Writes a record with any blob, as another program could.
void WriteRaw(const TString &target, const TString &userName, const std::vector<uint8_t> &blob)
{
    Os::CREDENTIALW credential;
    credential.Type = Os::CRED_TYPE_GENERIC;
    // The structure takes pointers to non-const data, hence the casts. It borrows the strings and
    // the blob, which the caller's arguments keep alive until the write returns.
    credential.TargetName = const_cast<char16_t *>(target.c_str());
    credential.UserName = const_cast<char16_t *>(userName.c_str());
    credential.CredentialBlobSize = static_cast<uint32_t>(blob.size());
    credential.CredentialBlob = const_cast<uint8_t *>(blob.data());
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    // A failure here ends WriteRaw but not the test that called it.
    ASSERT_TRUE(Os::CredWriteW(&credential, 0));
}

// The members are built in this order and destroyed in reverse, so the credential folder is in
// place before the storage object exists and until after it is gone.
class SecureStorageFixture : public ::testing::Test
{
protected:
    CorTest::LogCapture log;
    CorTest::CredentialFolder folder;
    SecureStorage storage{kStoredServiceUrl};
};

TEST(SecureStorageNames, ServerKeyIgnoresSchemeAndCaseButKeepsThePath)
{
    struct Case
    {
        const char16_t *url;
        const char16_t *key;
    };
    // Text up to the first "://" is dropped and the rest is lowered, path included; a later "://"
    // stays. No slash is added, so online.example.com with and without its final slash are two
    // different keys.
    const Case cases[] = {
        {u"https://Online.Example.COM/", u"online.example.com/"},
        {u"HTTP://online.example.com/", u"online.example.com/"},
        {u"https://online.example.com", u"online.example.com"},
        {u"https://online.example.com/Pod/", u"online.example.com/pod/"},
        {u"online.example.com", u"online.example.com"},
        {u"wss://a.example.com/x://y", u"a.example.com/x://y"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(SecureStorage::NormalizeServerKey(TString(testCase.url)), TString(testCase.key));
}

TEST_F(SecureStorageFixture, WritesTheTargetNamesAndBlobLayout)
{
    const auto login = MakeLogin(u"c", u"auth-main", u"refresh-main");
    storage.SaveClientLoginInformation(login);
    storage.SaveConnectionTokens(
        TString(u"c"), {MakeLogin(u"c", u"auth-1", u"refresh-1"), MakeLogin(u"c", u"auth-2", u"refresh-2")});
    // A secret outside the basic plane takes two code units per character.
    storage.SaveDataSourceCredentials(TString(u"ds1"), Credentials(u"db-user", u"p\u00e4\U0001F600"));
    // The record name takes the first part of the connection ID, "orders", and not "Orders".
    storage.SaveDataConnectionCredentials(
        TString(u"ds1"), DataConnectionID(TString(u"orders"), TString(u"Orders")), Credentials(u"u2", u"pw2"));
    storage.SaveProxyPassword(CorTest::TestProxy(u"proxy-user"), *Secret(u"proxy-pw"));

    const auto records = AllRecords();
    std::vector<std::string> targets;
    for (const auto &entry : records)
        targets.push_back(entry.first);
    // The map is sorted by target name, so the list can be compared as a whole, and a record too
    // many fails the test just as a missing one does.
    EXPECT_EQ(targets,
        (std::vector<std::string>{
            "CORVANE_CONNECTIONS_" + kServerKey + "_c_auth-1",
            "CORVANE_CONNECTIONS_" + kServerKey + "_c_auth-2",
            "CORVANE_DATA_SOURCE_" + kServerKey + "_c_ds1",
            "CORVANE_DATA_SOURCE_" + kServerKey + "_c_ds1_orders",
            "CORVANE_LOGIN_" + kServerKey,
            "CORVANE_PROXY_" + kServerKey,
        }));
    for (const auto &[target, record] : records) {
        EXPECT_EQ(record.flags, 2u) << target;
        EXPECT_EQ(record.type, 1u) << target;
        EXPECT_EQ(record.persist, 2u) << target;
    }
    const StoredRecord &loginRecord = records.at("CORVANE_LOGIN_" + kServerKey);
    EXPECT_EQ(loginRecord.userName, "ann@example.com");
    EXPECT_EQ(loginRecord.blob, Utf16LittleEndian(login->ToJsonText()));
    const StoredRecord &dataSource = records.at("CORVANE_DATA_SOURCE_" + kServerKey + "_c_ds1");
    EXPECT_EQ(dataSource.userName, "db-user");
    // Four code units of two bytes: one each for "p" and U+00E4, two for U+1F600. A terminator
    // would make it ten.
    EXPECT_EQ(dataSource.blob.size(), 8u);
    EXPECT_EQ(dataSource.blob, Utf16LittleEndian(TString(u"p\u00e4\U0001F600")));
    EXPECT_EQ(records.at("CORVANE_PROXY_" + kServerKey).userName, "proxy-user");

    const auto loaded = storage.LoadDataSourceCredentials(TString(u"ds1"), false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetUserName().Get(), u"db-user");
    EXPECT_EQ(loaded->GetPassword().Get(), u"p\u00e4\U0001F600");
    EXPECT_EQ(storage.LoadProxyPassword(CorTest::TestProxy(u"proxy-user"))->Get(), u"proxy-pw");
    // There is one proxy record per server key, so a lookup for another user finds the record but
    // must not hand out its password.
    EXPECT_FALSE(storage.LoadProxyPassword(CorTest::TestProxy(u"someone-else")));
    // The host and port are kept in the comment of the record, since the target name has no room
    // for them: it ends with the server key.
    EXPECT_EQ(records.at("CORVANE_PROXY_" + kServerKey).comment, "proxy.example.com:3128");
    // Each account differs from the stored one in a single part. The host "proxy.example.co" is a
    // prefix of the stored host, so a comparison of beginnings would wrongly accept it.
    for (const SecureStorage::ProxyAccount &other :
        {SecureStorage::ProxyAccount{u"proxy.example.com", 8080, u"proxy-user"},
            SecureStorage::ProxyAccount{u"proxy.example.co", 3128, u"proxy-user"},
            SecureStorage::ProxyAccount{u"", 3128, u"proxy-user"}})
        EXPECT_FALSE(storage.LoadProxyPassword(other)) << other.host.toUtf8() << ":" << other.port;
}

TEST_F(SecureStorageFixture, LoginIsLoadedSavedAndDeleted)
{
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    EXPECT_NE(log.Text().find("There is no credential found for key CORVANE_LOGIN_" + kServerKey), std::string::npos);
    // Starts with a value other than the one expected below, so the later check proves that the
    // call has set it.
    AuthorizationData::TYPE type = AuthorizationData::USER_CREDENTIALS;
    EXPECT_FALSE(storage.GetStoredAuthorizationType(type));
    // Loading a missing login gives null, but asking for its key throws.
    EXPECT_EQ(FailureText([&] { storage.GetLoginKey(); }),
        "0/Failed to load the login information of the client due to the following error: The login information of "
        "the client was not found in secure storage");

    storage.SaveClientLoginInformation(MakeLogin(u"client-1", u"auth", u"refresh-token-1"));
    const auto loaded = storage.GetClientLoginInformation();
    EXPECT_EQ(loaded->GetClientName(), u"client-1");
    EXPECT_EQ(loaded->GetAuthorization()->GetField(AuthorizationData::REFRESH_TOKEN)->Get(), u"refresh-token-1");
    EXPECT_TRUE(storage.GetStoredAuthorizationType(type));
    EXPECT_EQ(type, AuthorizationData::AUTHORIZATION_TOKENS);
    EXPECT_EQ(storage.GetLoginKey(), u"client-1");

    // Saving again replaces the one record.
    storage.SaveClientLoginInformation(MakeLogin(u"client-2", u"auth", u"refresh-token-2"));
    EXPECT_EQ(storage.GetLoginKey(), u"client-2");
    // The login's target name holds the server key and no client name, so client-2 takes the place
    // of client-1.
    EXPECT_EQ(AllRecords().size(), 1u);
    storage.DeleteLogin();
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    // Deleting a login that is already gone must not throw.
    storage.DeleteLogin();
}

// Before a sign-in nothing is stored, and the monitors ask every few seconds: no error lines.
TEST_F(SecureStorageFixture, ACredentialThatIsNotStoredLogsNoError)
{
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    for (const std::string &line : log.Lines("error"))
        EXPECT_EQ(line.find("Error reading credentials"), std::string::npos) << line;
    const std::vector<std::string> debug = log.Lines("debug");
    // One debug line for each of the two loads above.
    EXPECT_EQ(
        std::count_if(debug.begin(), debug.end(),
            [](const std::string &line) { return line.find("last error message is not found") != std::string::npos; }),
        2);
}

TEST_F(SecureStorageFixture, DataSourceAndConnectionRecordsAreApart)
{
    storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth", u"refresh"));
    const DataConnectionID orders(TString(u"orders"), TString(u"Orders"));
    const DataConnectionID unnamed;
    storage.SaveDataConnectionCredentials(TString(u"ds1"), orders, Credentials(u"u", u"p"));
    // The record of a connection does not count as one of its data source, although its name
    // begins with the data source's name.
    EXPECT_FALSE(storage.HasDataSourceCredentials(TString(u"ds1")));
    EXPECT_FALSE(storage.LoadDataSourceCredentials(TString(u"ds1"), false));
    // With true a missing record gives empty credentials instead of null.
    const auto created = storage.LoadDataSourceCredentials(TString(u"ds1"), true);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->GetUserName().isEmpty());
    EXPECT_NE(log.Text().find(
                  "Try loading data connection credentials for key CORVANE_DATA_SOURCE_" + kServerKey + "_c_ds1."),
        std::string::npos);

    // A connection without a name is the data source itself.
    storage.SaveDataConnectionCredentials(TString(u"ds1"), unnamed, Credentials(u"own", u"own-pw"));
    EXPECT_TRUE(storage.HasDataSourceCredentials(TString(u"ds1")));
    EXPECT_EQ(storage.LoadDataSourceCredentials(TString(u"ds1"), false)->GetPassword().Get(), u"own-pw");
    EXPECT_EQ(
        storage.LoadDataConnectionCredentialsForConnection(TString(u"ds1"), orders, false)->GetPassword().Get(), u"p");
    // An unnamed connection shares the data source's record, so this deletes that record and
    // leaves the one of "orders".
    storage.DeleteDataConnectionCredentials(TString(u"ds1"), unnamed);
    EXPECT_FALSE(storage.HasDataSourceCredentials(TString(u"ds1")));
    EXPECT_TRUE(storage.LoadDataConnectionCredentialsForConnection(TString(u"ds1"), orders, false));
    storage.DeleteDataConnectionCredentials(TString(u"ds1"), orders);
    // The record went with the unnamed connection above, so this also shows that deleting a
    // missing one is accepted. The login is what remains.
    storage.DeleteDataSourceCredentials(TString(u"ds1"));
    EXPECT_EQ(AllRecords().size(), 1u);
}

// Client "c_x" shares every name prefix of client "c".
class SecureStorageClients : public SecureStorageFixture
{
protected:
    void SetUp() override
    {
        // This login makes "c" the client of the storage object: the data source saves below go
        // under its name. SetUp leaves 11 records in all, 7 of them belonging to "c", 3 to "c_x"
        // and one for the proxy.
        storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth-main", u"refresh-main"));
        storage.SaveConnectionTokens(
            TString(u"c"), {MakeLogin(u"c", u"auth-1", u"refresh-c1"), MakeLogin(u"c", u"auth-2", u"refresh-c2")});
        // "c_x"'s pooled records: under its own name they match the filter of "c".
        storage.SaveConnectionTokens(TString(u"c_x"), {MakeLogin(u"c_x", u"auth-9", u"refresh-x9")});
        storage.SaveDataSourceCredentials(TString(u"ds1"), Credentials(u"u", u"p1"));
        storage.SaveDataConnectionCredentials(
            TString(u"ds1"), DataConnectionID(TString(u"conn"), TString()), Credentials(u"u", u"p2"));
        // The underscore in this name is also the separator within target names, which makes
        // c_my_ds look like a client "c_my" with a data source "ds".
        storage.SaveDataSourceCredentials(TString(u"my_ds"), Credentials(u"u", u"p3"));
        storage.SaveDataConnectionCredentials(
            TString(u"my_ds"), DataConnectionID(TString(u"orders"), TString()), Credentials(u"u", u"p4"));
        // "c_x"'s data source records, as that client's storage writes them.
        storage.WriteCredential(
            storage.DataSourceTarget(TString(u"c_x"), TString(u"ds9")), TString(u"u"), TString(u"x1"));
        // "ds9_conn" gives the same target name as the connection "conn" of the data source "ds9".
        storage.WriteCredential(
            storage.DataSourceTarget(TString(u"c_x"), TString(u"ds9_conn")), TString(u"u"), TString(u"x2"));
        storage.SaveProxyPassword(CorTest::TestProxy(u"proxy-user"), *Secret(u"proxy-pw"));
    }

    // "<what follows the server key> (<kind>)" of each record; the proxy record as it is named.
    std::set<std::string> Targets() const
    {
        std::set<std::string> targets;
        for (const auto &entry : AllRecords()) {
            const std::string &target = entry.first;
            // Searches for the server key with an underscore on both sides. In
            // CORVANE_DATA_SOURCE_online.example.com/_c_ds1 it is found at 19; the key has 19
            // characters and the underscores add 2, so the rest starts at 40 and the result is
            // "c_ds1 (CORVANE_DATA_SOURCE)".
            const size_t key = target.find("_" + kServerKey + "_");
            // The login and proxy names end with the server key, so they have no second underscore
            // and are kept whole.
            if (key == std::string::npos) {
                targets.insert(target);
                continue;
            }
            targets.insert(target.substr(key + kServerKey.size() + 2) + " (" + target.substr(0, key) + ")");
        }
        return targets;
    }
};

TEST_F(SecureStorageClients, LoadingTakesOnlyThisClientsPooledLogins)
{
    std::vector<ClientLoginInformation::Ptr> logins;
    ASSERT_TRUE(storage.LoadConnectionTokens(TString(u"c"), logins));
    std::set<TString> identities;
    for (const auto &login : logins) {
        EXPECT_EQ(login->GetClientName(), u"c");
        identities.insert(login->GetAuthorization()->GetIdentity());
    }
    EXPECT_EQ(identities, (std::set<TString>{TString(u"auth-1"), TString(u"auth-2")}));
    // The vector still holds the two logins of "c", so a size of 1 also shows that the call
    // replaces the old content instead of adding to it.
    ASSERT_TRUE(storage.LoadConnectionTokens(TString(u"c_x"), logins));
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]->GetAuthorization()->GetIdentity(), u"auth-9");
    // Finding no records is reported as false with an emptied vector, not as an exception.
    EXPECT_FALSE(storage.LoadConnectionTokens(TString(u"nobody"), logins));
    EXPECT_TRUE(logins.empty());

    // A broken record of "c_x" fails that client's load, never the one of "c".
    storage.WriteCredential(
        storage.ConnectionTarget(TString(u"c_x"), TString(u"auth-8")), TString(u"ann@example.com"), TString(u"{"));
    EXPECT_TRUE(storage.LoadConnectionTokens(TString(u"c"), logins));
    EXPECT_EQ(logins.size(), 2u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // checks that the text begins with "0/".
    EXPECT_EQ(FailureText([&] { storage.LoadConnectionTokens(TString(u"c_x"), logins); }).rfind("0/", 0), 0u);
}

TEST_F(SecureStorageClients, DeletingKeepsTheOtherClientsRecords)
{
    storage.DeleteConnectionTokens(TString(u"c"));
    std::vector<ClientLoginInformation::Ptr> logins;
    EXPECT_FALSE(storage.LoadConnectionTokens(TString(u"c"), logins));
    ASSERT_TRUE(storage.LoadConnectionTokens(TString(u"c_x"), logins));
    EXPECT_EQ(logins.size(), 1u);
}

TEST_F(SecureStorageClients, DeleteAllRemovesOnlyWhatIsThisClients)
{
    // Without a provider a name with "_" after the client's part cannot be told from another
    // client's record ("c" and "x_ds9" or "c_x" and "ds9"): those records stay.
    storage.DeleteAllCredentials();
    // Four records are gone: the login, the two pooled logins of "c" and c_ds1, whose remainder
    // "ds1" has no underscore.
    EXPECT_EQ(Targets(),
        (std::set<std::string>{
            "CORVANE_PROXY_" + kServerKey,
            "c_x_auth-9 (CORVANE_CONNECTIONS)",
            "c_ds1_conn (CORVANE_DATA_SOURCE)",
            "c_my_ds (CORVANE_DATA_SOURCE)",
            "c_my_ds_orders (CORVANE_DATA_SOURCE)",
            "c_x_ds9 (CORVANE_DATA_SOURCE)",
            "c_x_ds9_conn (CORVANE_DATA_SOURCE)",
        }));
}

TEST_F(SecureStorageClients, DeleteAllUsesTheKnownUris)
{
    // With the names known, c_my_ds matches exactly, while c_ds1_conn and c_my_ds_orders match as
    // a known name followed by an underscore and a connection. "x_ds9" matches neither name, so
    // the records of "c_x" stay. The provider has to be set before the deletion.
    storage.SetKnownDataSourceUriProvider([] { return std::set<TString>{TString(u"my_ds"), TString(u"ds1")}; });
    storage.DeleteAllCredentials();
    EXPECT_EQ(Targets(),
        (std::set<std::string>{
            "CORVANE_PROXY_" + kServerKey,
            "c_x_auth-9 (CORVANE_CONNECTIONS)",
            "c_x_ds9 (CORVANE_DATA_SOURCE)",
            "c_x_ds9_conn (CORVANE_DATA_SOURCE)",
        }));
    // The proxy password outlives signing out; it matches no filter of the client's records.
    EXPECT_EQ(storage.LoadProxyPassword(CorTest::TestProxy(u"proxy-user"))->Get(), u"proxy-pw");
    EXPECT_FALSE(storage.LoadClientLoginInformation());
}

TEST_F(SecureStorageFixture, WithoutLoginDeleteAllRemovesNothing)
{
    // Both records are written with the client name given by hand, as no login is stored. Without
    // one there is no client whose records could be picked out, so the deletions leave both and do
    // not throw.
    storage.WriteCredential(
        storage.DataSourceTarget(TString(u"earlier"), TString(u"ds1")), TString(u"u"), TString(u"p"));
    storage.SaveConnectionToken(TString(u"earlier"), MakeLogin(u"earlier", u"auth", u"refresh"));
    storage.DeleteAllCredentials();
    storage.DeleteClientLogin();
    EXPECT_EQ(AllRecords().size(), 2u);
}

// Writes records that cannot be turned into a login and checks that neither the exception nor the
// log repeats their content. Two of the texts break off right after the marker, where a parser's
// message would be likely to quote its input; the other is valid JSON that lacks a needed part.
TEST_F(SecureStorageFixture, CorruptRecordsFailWithoutTheirText)
{
    const std::string marker = "MARKER-SECRET-7f31";
    struct Case
    {
        const char *name;
        std::function<void()> write;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"login that is no JSON",
            [&] {
                storage.WriteCredential(storage.LoginTarget(), TString(u"ann@example.com"),
                    TString::fromUtf8("{\"clientName\": \"c\", \"refreshToken\": \"" + marker));
            },
            [&] { storage.LoadClientLoginInformation(); }},
        {"login without its authorization",
            [&] {
                storage.WriteCredential(storage.LoginTarget(), TString(u"ann@example.com"),
                    TString::fromUtf8(R"({"clientName": "c", "siteUri": "s", "password": ")" + marker + "\"}"));
            },
            [&] { storage.LoadClientLoginInformation(); }},
        {"pooled record that is no JSON",
            [&] {
                storage.WriteCredential(storage.ConnectionTarget(TString(u"c"), TString(u"auth-1")),
                    TString(u"ann@example.com"), TString::fromUtf8("[\"" + marker));
            },
            [&] {
                std::vector<ClientLoginInformation::Ptr> logins;
                storage.LoadConnectionTokens(TString(u"c"), logins);
            }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.write();
        const std::string outcome = FailureText(testCase.read);
        EXPECT_EQ(outcome.rfind("0/", 0), 0u) << outcome;
        EXPECT_EQ(outcome.find(marker), std::string::npos) << outcome;
        // The log is shared by the cases, so this covers the lines of the earlier ones too.
        EXPECT_EQ(log.Text().find(marker), std::string::npos);
        // Both targets are deleted whichever one the case wrote, so the next case starts from an
        // empty store.
        storage.DeleteCredential(storage.LoginTarget());
        storage.DeleteCredential(storage.ConnectionTarget(TString(u"c"), TString(u"auth-1")));
    }
}

TEST_F(SecureStorageFixture, OddBlobByteCountIsACorruptRecord)
{
    storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth", u"refresh"));
    const TString target = storage.DataSourceTarget(TString(u"c"), TString(u"ds1"));
    // Five bytes are two whole code units and half of a third, which no UTF-16 text can have.
    WriteRaw(target, TString(u"u"), {'p', 0, 'w', 0, 'x'});
    // Passing true asks for empty credentials when nothing is stored; a corrupt record must still
    // throw, or it would pass for a missing one.
    EXPECT_EQ(FailureText([&] { storage.LoadDataSourceCredentials(TString(u"ds1"), true); }),
        "0/Failed to read the client credentials because: Bad message");

    // A login of an odd byte count reads as no login (the failure is logged).
    WriteRaw(storage.LoginTarget(), TString(u"ann@example.com"), {'{', 0, '}'});
    // Unlike a login that is no JSON, which throws, an unreadable blob gives null here, so callers
    // have to look at the log to tell it from a missing login.
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    EXPECT_NE(
        log.Text().find("Secure storage exception thrown while loading client login information"), std::string::npos);
}

TEST_F(SecureStorageFixture, FailuresOfTheStoreGiveTheirCodes)
{
    // DeleteAllCredentials removes nothing without a login, so the "delete all" case needs one to
    // get as far as the enumeration.
    storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth", u"refresh"));
    // Pairs a call of the store that is made to fail with the operation that depends on it and the
    // exact text expected.
    struct Case
    {
        const char *name;
        Os::CredentialCall call;
        std::function<void()> operation;
        std::string expected;
    };
    const std::string io = "Input/output error";
    const Case cases[] = {
        {"read", Os::CredentialCall::kRead, [&] { storage.LoadProxyPassword(CorTest::TestProxy(u"u")); },
            "0/Failed to read the client credentials because: " + io},
        {"write", Os::CredentialCall::kWrite,
            [&] { storage.SaveProxyPassword(CorTest::TestProxy(u"u"), *Secret(u"p")); },
            "0/Failed to write the client credentials because: " + io},
        {"delete", Os::CredentialCall::kDelete, [&] { storage.DeleteProxyPassword(); },
            "0/Failed to delete the client credentials because: " + io},
        {"load pooled", Os::CredentialCall::kEnumerate,
            [&] {
                std::vector<ClientLoginInformation::Ptr> logins;
                storage.LoadConnectionTokens(TString(u"c"), logins);
            },
            "0/Failed to load the login information of the connections due to the following error: " + io},
        {"delete pooled", Os::CredentialCall::kEnumerate, [&] { storage.DeleteConnectionTokens(TString(u"c")); },
            "0/Failed to read the login information of the connections."},
        {"delete all", Os::CredentialCall::kEnumerate, [&] { storage.DeleteAllCredentials(); },
            "0/Failed to read the client credentials because: " + io},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Os::SetCredentialFailureForTesting(testCase.call, EIO);
        EXPECT_EQ(FailureText(testCase.operation), testCase.expected);
        // The injected failure is set outside the fixture and lasts until cleared, so it must be
        // reset before the next case. The check above is an EXPECT, which lets a mismatch still
        // reach this line.
        Os::SetCredentialFailureForTesting(testCase.call, 0);
    }
    // A failing read while loading the login is logged and reads as no login.
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kRead, EIO);
    EXPECT_FALSE(storage.LoadClientLoginInformation());
    Os::SetCredentialFailureForTesting(Os::CredentialCall::kRead, 0);
    // The record itself was not touched: once reads work again the login is back.
    EXPECT_TRUE(storage.LoadClientLoginInformation());
}

TEST_F(SecureStorageFixture, FilesHoldNoSecretAndOnlyTheUserReadsThem)
{
    const std::vector<std::string> secrets = {"refresh-TOKEN-5a9c", "db-PASSWORD-77e1", "proxy-PASSWORD-0b2d"};
    storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth", TString::fromUtf8(secrets[0]).c_str()));
    storage.SaveDataSourceCredentials(TString(u"ds1"), Credentials(u"u", TString::fromUtf8(secrets[1]).c_str()));
    storage.SaveProxyPassword(CorTest::TestProxy(u"u"), *SecureString::MakeFromCopy(TString::fromUtf8(secrets[2])));

    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.Folder())) {
        ++files;
        const std::string content = CorTest::ReadFile(entry.path());
        for (const std::string &secret : secrets) {
            EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
            // Blobs are UTF-16, so a secret stored in the open would have a zero byte after each
            // of these characters and the plain search above would miss it.
            const std::vector<uint8_t> wide = Utf16LittleEndian(TString::fromUtf8(secret));
            EXPECT_EQ(content.find(std::string(wide.begin(), wide.end())), std::string::npos) << entry.path();
        }
        struct stat status = {};
        ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
        // The mask drops the file type bits, leaving the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
    }
    // The store file and the key file at least must be there; without this check an empty folder
    // would pass the loop.
    EXPECT_GE(files, 2u);
    struct stat status = {};
    ASSERT_EQ(::stat(folder.Folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::file_size(folder.KeyFile()), 32u);
}

TEST_F(SecureStorageFixture, BrokenStoreFilesAreReportedAndKept)
{
    storage.SaveClientLoginInformation(MakeLogin(u"c", u"auth", u"refresh"));
    storage.SaveDataSourceCredentials(TString(u"ds1"), Credentials(u"u", u"pw"));
    // Both files are kept as they were, so that each case can start from the same undamaged store.
    const std::string intact = CorTest::ReadFile(folder.StoreFile());
    const std::string key = CorTest::ReadFile(folder.KeyFile());
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        // A store that does not read, or a key that is not the store's, takes no write: a write
        // would lose the records or seal new ones under a key that opens none of the old.
        bool writesRefused;
    };
    const Case cases[] = {
        {"truncated file", [&] { CorTest::WriteFile(folder.StoreFile(), intact.substr(0, intact.size() / 2)); }, true},
        {"changed secret",
            [&] {
                // The last record is the data source's.
                std::string changed = intact;
                // Searches backwards from "keyCheck" for the last sealed value before it, and adds
                // 11, the length of the searched text, to land on the value's first character.
                // This relies on the store file keeping "keyCheck" after the records and on this
                // exact spacing.
                const size_t sealed = changed.rfind("\"sealed\": \"", changed.find("keyCheck")) + 11;
                // Swapping in a different letter guarantees a change while the JSON stays well
                // formed, so the damage shows when that record is opened and not when the file is
                // parsed. Other records are unharmed, which is why writes are still accepted.
                changed[sealed] = changed[sealed] == 'A' ? 'B' : 'A';
                CorTest::WriteFile(folder.StoreFile(), changed);
            },
            false},
        {"another key", [&] { CorTest::WriteFile(folder.KeyFile(), std::string(32, 'k')); }, true},
        {"key missing", [&] { std::filesystem::remove(folder.KeyFile()); }, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.damage();
        const std::string damaged = CorTest::ReadFile(folder.StoreFile());
        EXPECT_EQ(FailureText([&] {
            SecureStorage::CredentialPtr credential;
            // Reads by a target name with the client given by hand, so the result does not depend
            // on loading the login, which the same damage may have made unreadable.
            storage.ReadCredential(storage.DataSourceTarget(TString(u"c"), TString(u"ds1")), credential);
        }),
            "0/Failed to read the client credentials because: Bad message");
        const std::string write =
            FailureText([&] { storage.SaveProxyPassword(CorTest::TestProxy(u"u"), *Secret(u"p")); });
        if (testCase.writesRefused) {
            EXPECT_EQ(write, "0/Failed to write the client credentials because: Bad message");
            // A refused write must leave the store file byte for byte as it was, so that putting
            // the right key back still opens the old records.
            EXPECT_EQ(CorTest::ReadFile(folder.StoreFile()), damaged);
        } else {
            EXPECT_EQ(write, "ok");
        }
        // Restoring both files undoes the damage and also drops the proxy record written in the
        // case that accepts writes.
        CorTest::WriteFile(folder.StoreFile(), intact);
        CorTest::WriteFile(folder.KeyFile(), key);
        // The same storage object reads the restored files, which shows that an earlier failure
        // does not stick to it.
        EXPECT_EQ(storage.LoadDataSourceCredentials(TString(u"ds1"), false)->GetPassword().Get(), u"pw");
    }
}

} // namespace
