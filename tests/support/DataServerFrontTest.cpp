// The loopback data-server front over plain HTTP and TLS with a real client (libcurl), in front of
// the data server and the PostgreSQL fixture: its routing, its form limits, its scripts and its
// handling of the secrets and the data source of "create.xml".
#include "tests/support/DataServerFront.h"

#include "dataserver/layered/DataServerVersion.h"
#include "platform/corcore/Base64.h"
#include "platform/corworkgroup/CryptUtil.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

constexpr const char *kFrontTable = "front_rows";
constexpr const char *kFrontRowsSql = "SELECT id, label FROM front_rows ORDER BY id";
constexpr const char *kFrontDefinition = "rows.cds";
constexpr const char *kEncryptedPrefix = "sealed:";

struct FrontHttpAnswer
{
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

std::size_t AppendFrontBody(char *data, std::size_t size, std::size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// One request as a form POST (or a GET with the fields in the query string).
FrontHttpAnswer FrontRequest(CorTest::DataServerFront &front, bool tls, const std::string &path,
    const std::vector<CorTest::MultipartPart> &fields, bool get = false)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    EXPECT_TRUE(initialised);
    CURL *curl = curl_easy_init();
    std::string url = std::string(tls ? "https" : "http") + "://" + CorTest::DataServerFront::kHost + ":" +
        std::to_string(front.Port()) + path;
    const auto [body, contentType] = CorTest::WriteMultipartForm(fields);
    curl_slist *headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    if (get) {
        std::string query;
        for (const CorTest::MultipartPart &field : fields) {
            char *name = curl_easy_escape(curl, field.name.data(), static_cast<int>(field.name.size()));
            char *value = curl_easy_escape(curl, field.data.data(), static_cast<int>(field.data.size()));
            query += (query.empty() ? "?" : "&") + std::string(name) + "=" + value;
            curl_free(name);
            curl_free(value);
        }
        url += query;
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    FrontHttpAnswer answer;
    curl_blob trust{
        const_cast<char *>(front.CaCertificatePem().data()), front.CaCertificatePem().size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trust);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendFrontBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    answer.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

CorTest::MultipartPart FrontField(const std::string &name, const std::string &value)
{
    return CorTest::MultipartPart{name, std::nullopt, {}, value};
}

std::string FrontAttribute(const std::string &answer, const char16_t *name)
{
    return DataSessionReal::AnswerAttribute(TString::fromUtf8(answer), name).toUtf8();
}

class DataServerFrontReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CorTest::PsqlRows("DROP TABLE IF EXISTS front_rows; CREATE TABLE front_rows AS SELECT g AS id, "
                          "'row ' || g AS label FROM generate_series(1, 2000) g");
    }

    static CorTest::DataServerFrontOptions Options()
    {
        CorTest::DataServerFrontOptions options;
        options.directory = "/dataserver";
        options.sessionAttributes = {{"test-backend", "postgres"}};
        options.decrypt = [](const std::string &cipher, const std::string &) -> std::optional<std::string> {
            if (cipher.rfind(kEncryptedPrefix, 0) != 0)
                return std::nullopt;
            return cipher.substr(std::string(kEncryptedPrefix).size());
        };
        return options;
    }

    void SetUp() override { m_front.AddDefinition(kFrontDefinition, CorTest::PostgresTableDefinition(kFrontTable)); }

    std::vector<CorTest::MultipartPart> CreateFields()
    {
        return {FrontField("database", kFrontDefinition),
            FrontField("dataserver-version", GetDataServerVersion().GetAsString().toUtf8()),
            FrontField("wire-format", "3.0.0")};
    }

    std::string Create(bool tls, const std::string &prefix = "/dataserver")
    {
        const FrontHttpAnswer created = FrontRequest(m_front, tls, prefix + "/create.xml", CreateFields());
        EXPECT_EQ(created.status, 200) << created.body;
        return FrontAttribute(created.body, u"session-id");
    }

    CorTest::DataServerFront m_front{Options()};
};

// A whole query over both schemes: rows read from the 202 pieces and the closing 200 equal psql's.
TEST_F(DataServerFrontReal, ServesAQueryIn202PiecesAndALast200OverHttpAndHttps)
{
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        const std::string sessionId = Create(tls);
        ASSERT_FALSE(sessionId.empty());
        const FrontHttpAnswer metadata = FrontRequest(m_front, tls, "/dataserver/metadata.xml",
            {FrontField("session-id", sessionId), FrontField("tablename", kFrontTable)}, true);
        ASSERT_EQ(metadata.status, 200) << metadata.body;
        const std::vector<MetadataRecord> records = DataSessionReal::AnswerRecords(TString::fromUtf8(metadata.body));
        const FrontHttpAnswer prepared = FrontRequest(m_front, tls, "/dataserver/prepare.xml",
            {FrontField("session-id", sessionId), FrontField("query", kFrontRowsSql),
                FrontField("metadata-records", DataSessionReal::MetadataDocument(records).toUtf8())});
        ASSERT_EQ(prepared.status, 200) << prepared.body;
        const std::string queryId = FrontAttribute(prepared.body, XMLTokens::attrId);

        const BinaryTupleReader reader(DataSessionReal::AnswerRecords(TString::fromUtf8(prepared.body)));
        std::vector<std::string> rows;
        std::vector<long> statuses;
        while (statuses.size() < 1000 && (statuses.empty() || statuses.back() == 202)) {
            const FrontHttpAnswer block = FrontRequest(m_front, tls, "/dataserver/results.dat",
                {FrontField("session-id", sessionId), FrontField("id", queryId), FrontField("size", "4096")});
            statuses.push_back(block.status);
            std::vector<RefCntPtr<Tuple>> blockRows;
            reader.ReadTuples(reinterpret_cast<const std::uint8_t *>(block.body.data()), block.body.size(), blockRows);
            for (const RefCntPtr<Tuple> &row : blockRows)
                rows.push_back(CorTest::RowText(*row));
        }
        EXPECT_GT(statuses.size(), 2u);
        EXPECT_EQ(statuses.back(), 200);
        EXPECT_EQ(rows, CorTest::PsqlRows(kFrontRowsSql));

        EXPECT_EQ(FrontRequest(m_front, tls, "/dataserver/release.xml",
                      {FrontField("session-id", sessionId), FrontField("id", queryId)})
                      .status,
            200);
        EXPECT_EQ(
            FrontRequest(m_front, tls, "/dataserver/delete.xml", {FrontField("session-id", sessionId)}).status, 200);
    }
    const auto creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_FALSE(creates[0].tls);
    EXPECT_TRUE(creates[1].tls);
    EXPECT_EQ(creates[0].dispatched.at("datasource"), (m_front.DefinitionFolder() / kFrontDefinition).string());
    EXPECT_EQ(creates[0].dispatched.count("database"), 0u);
}

TEST_F(DataServerFrontReal, RoutesOnlyItsDirectoryAndTheRoutingIdItHandedOut)
{
    EXPECT_EQ(FrontRequest(m_front, false, "/elsewhere/create.xml", CreateFields()).status, 404);
    EXPECT_EQ(FrontRequest(m_front, false, "/create.xml", CreateFields()).status, 404);
    EXPECT_EQ(FrontRequest(m_front, false, "/dataserver/r1/create.xml", CreateFields()).status, 404);

    m_front.SetRoutingId("r1");
    const FrontHttpAnswer created = FrontRequest(m_front, false, "/dataserver/create.xml", CreateFields());
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(FrontAttribute(created.body, u"routing-id"), "r1");
    const std::string sessionId = FrontAttribute(created.body, u"session-id");
    const struct
    {
        const char *path;
        long status;
    } cases[] = {{"/dataserver/r1/metadata.xml", 200}, {"/dataserver/r2/metadata.xml", 404},
        {"/dataserver/r1/x/metadata.xml", 404}, {"/dataserver/metadata.xml", 200}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(
            FrontRequest(m_front, false, row.path, {FrontField("session-id", sessionId)}, true).status, row.status);
    }
    EXPECT_EQ(m_front.RequestsFor("metadata.xml").front().routingId, "r1");
}

TEST_F(DataServerFrontReal, RefusesFormsBeyondItsLimitsWith400AndPassesTheRestOn)
{
    CorTest::DataServerFrontOptions options = Options();
    options.limits.maxParts = 4;
    options.limits.maxPartBytes = 1024;
    CorTest::DataServerFront front(options);
    const CorTest::MultipartPart bigFile{
        "data", std::string("d.bin"), "application/octet-stream", std::string(1025, 'x')};
    const CorTest::MultipartPart smallFile{"data", std::string("d.bin"), "application/octet-stream", "abc"};
    const struct
    {
        const char *name;
        std::vector<CorTest::MultipartPart> fields;
        long status;
    } cases[] = {
        {"five parts", std::vector<CorTest::MultipartPart>(5, FrontField("a", "1")), 400},
        {"a part of 1025 bytes", {FrontField("session-id", "s"), bigFile}, 400},
        {"a file part named outside the plain names",
            {CorTest::MultipartPart{"../x", std::string("f"), "application/octet-stream", "1"}}, 400},
        // Within the limits the data server answers: an unknown session is its exception (500).
        {"four parts",
            {FrontField("session-id", "s"), FrontField("tablename", "t"), FrontField("data-inserter-id", "i"),
                smallFile},
            500},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const FrontHttpAnswer answer = FrontRequest(front, false, "/dataserver/insertData.xml", row.fields);
        EXPECT_EQ(answer.status, row.status) << answer.body;
    }
    const auto inserts = front.RequestsFor("insertData.xml");
    ASSERT_EQ(inserts.size(), 4u);
    EXPECT_NE(inserts.back().dispatched.at("data-file").find(std::string("data") + "-file"), std::string::npos);
    EXPECT_EQ(inserts.back().filePartSizes, std::vector<std::size_t>{3});
    ASSERT_EQ(inserts.back().fileParts.size(), 1u);
    EXPECT_EQ(inserts.back().fileParts[0].data, "abc");

    // An empty form reaches the server, which misses its session id.
    const FrontHttpAnswer broken = FrontRequest(front, false, "/dataserver/insertData.xml", {});
    EXPECT_EQ(broken.status, 500) << broken.body;
}

TEST_F(DataServerFrontReal, AnswersItsScriptsInOrderAndCutsABodyWhereTold)
{
    const std::string sessionId = Create(false);
    CorTest::DataServerFrontScript scripted;
    scripted.body = "<?xml version='1.0'?><result current='7'/>";
    scripted.status = 200;
    m_front.Script("progress.xml", scripted);
    CorTest::DataServerFrontScript failing;
    failing.status = 503;
    m_front.Script("progress.xml", failing);
    CorTest::DataServerFrontScript cut;
    cut.dropAfterBodyBytes = 5;
    m_front.Script("progress.xml", cut);

    const auto progress = [&] {
        return FrontRequest(m_front, false, "/dataserver/progress.xml", {FrontField("session-id", sessionId)}, true);
    };
    const FrontHttpAnswer first = progress();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, *scripted.body);
    const FrontHttpAnswer second = progress();
    EXPECT_EQ(second.status, 503);
    EXPECT_NE(second.body.find("<result"), std::string::npos) << "a status script keeps the server's answer";
    const FrontHttpAnswer third = progress();
    EXPECT_EQ(third.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(third.body.size(), 5u);
    const FrontHttpAnswer fourth = progress();
    EXPECT_EQ(fourth.status, 200);
    EXPECT_EQ(FrontAttribute(fourth.body, u"current"), "-1");
    EXPECT_EQ(m_front.CountOf("progress.xml"), 4u);
}

TEST_F(DataServerFrontReal, DecryptsThePasswordBeforeTheServerSignsInWithIt)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const struct
    {
        const char *name;
        std::string password;
        long status;
    } cases[] = {
        {"sealed fixture password", kEncryptedPrefix + postgres.password, 200},
        {"sealed wrong password", std::string(kEncryptedPrefix) + "wrong", 500},
        {"a password in the clear does not decrypt", postgres.password, 400},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<CorTest::MultipartPart> fields = CreateFields();
        fields.push_back(FrontField("username", postgres.user));
        fields.push_back(FrontField("password", row.password));
        const FrontHttpAnswer created = FrontRequest(m_front, false, "/dataserver/create.xml", fields);
        EXPECT_EQ(created.status, row.status) << created.body;
    }
    const auto creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].dispatched.at("password"), "<decrypted>");
    EXPECT_EQ(creates[0].Parameter("password"), kEncryptedPrefix + postgres.password);

    std::vector<CorTest::MultipartPart> hostile = CreateFields();
    hostile[0].data = "../rows.cds";
    EXPECT_EQ(FrontRequest(m_front, false, "/dataserver/create.xml", hostile).status, 400);
}

// Without a decryptor of its own the front opens what the signed-in connection seals: the password
// under the service key, the keychain under its fresh key that travels sealed the same way.
TEST_F(DataServerFrontReal, OpensTheSignedInConnectionsSealedPasswordAndKeychain)
{
    CorTest::DataServerFrontOptions options = Options();
    options.decrypt = nullptr;
    options.serviceKey = CryptUtil::MakeSymmetricKey();
    CorTest::DataServerFront front(options);
    front.AddDefinition(kFrontDefinition, CorTest::PostgresTableDefinition(kFrontTable));
    const auto postgres = CorTest::PostgresFixture::Load();
    const auto seal = [](const std::vector<std::uint8_t> &key, const std::string &text) {
        std::string sealed;
        EXPECT_TRUE(CryptUtil::SealWithKey(key, text, sealed));
        return sealed;
    };
    const std::vector<std::uint8_t> keychainKey = CryptUtil::MakeSymmetricKey();
    const std::string keyText = Base64Encode(keychainKey).front().toUtf8();
    const std::string keychain = "<keychain><credential class='genericodbc' password='x'/></keychain>";
    const struct
    {
        const char *name;
        std::string password;
        std::string keychain;
        std::string keychainKey;
        long status;
    } cases[] = {
        {"password and keychain", seal(options.serviceKey, postgres.password), seal(keychainKey, keychain),
            seal(options.serviceKey, keyText), 200},
        {"a password sealed under another key", seal(CryptUtil::MakeSymmetricKey(), postgres.password), "", "", 400},
        {"a keychain key sealed under another key", seal(options.serviceKey, postgres.password),
            seal(keychainKey, keychain), seal(CryptUtil::MakeSymmetricKey(), keyText), 400},
        {"a keychain under a key that is no key", seal(options.serviceKey, postgres.password),
            seal(keychainKey, keychain), seal(options.serviceKey, "not base64"), 400},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<CorTest::MultipartPart> fields = CreateFields();
        fields.push_back(FrontField("username", postgres.user));
        fields.push_back(FrontField("password", row.password));
        if (!row.keychain.empty()) {
            fields.push_back(FrontField("federated-keychain", row.keychain));
            fields.push_back(FrontField("federated-keychain-key", row.keychainKey));
        }
        const FrontHttpAnswer created = FrontRequest(front, false, "/dataserver/create.xml", fields);
        EXPECT_EQ(created.status, row.status) << created.body;
    }
    const auto first = front.RequestsFor("create.xml").front();
    EXPECT_EQ(first.dispatched.at("federated-keychain"), "<decrypted>");
    EXPECT_EQ(first.dispatched.count("federated-keychain-key"), 0u);
}

} // namespace

namespace {

// The form reader on its own: what a client may send, and what is refused with which kind.
TEST(DataServerFrontForm, ReadsWhatClientsSendAndRefusesTheRestByKind)
{
    using Kind = CorTest::MultipartFormError::Kind;
    const std::string field = "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
    const struct
    {
        const char *name;
        std::string contentType;
        std::string body;
        std::optional<Kind> refused;
        std::size_t partCount;
    } cases[] = {
        {"one field", "multipart/form-data; boundary=b", "--b\r\n" + field + "--b--\r\n", std::nullopt, 1},
        {"a quoted boundary and a preamble", "Multipart/Form-Data; boundary=\"x y\"",
            "ignored\r\n--x y\r\n" + field + "--x y--", std::nullopt, 1},
        {"no parts", "multipart/form-data; boundary=b", "--b--", std::nullopt, 0},
        {"another content type", "text/plain; boundary=b", "--b--", Kind::Malformed, 0},
        {"no boundary", "multipart/form-data", "--b--", Kind::Malformed, 0},
        {"a part without a name", "multipart/form-data; boundary=b",
            "--b\r\nContent-Disposition: form-data\r\n\r\n1\r\n--b--", Kind::Malformed, 0},
        {"a part that never ends", "multipart/form-data; boundary=b", "--b\r\n" + field, Kind::Malformed, 0},
        {"three parts", "multipart/form-data; boundary=b",
            "--b\r\n" + field + "--b\r\n" + field + "--b\r\n" + field + "--b--", Kind::TooManyParts, 0},
        {"a part of 9 bytes", "multipart/form-data; boundary=b",
            "--b\r\nContent-Disposition: form-data; name=a\r\n\r\n123456789\r\n--b--", Kind::PartTooLarge, 0},
    };
    CorTest::MultipartLimits limits;
    limits.maxParts = 2;
    limits.maxPartBytes = 8;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        try {
            const auto parts = CorTest::ParseMultipartForm(row.contentType, row.body, limits);
            EXPECT_FALSE(row.refused);
            EXPECT_EQ(parts.size(), row.partCount);
            if (!parts.empty()) {
                EXPECT_EQ(parts.front().name, "a");
                EXPECT_EQ(parts.front().data, "1");
            }
        } catch (const CorTest::MultipartFormError &failure) {
            ASSERT_TRUE(row.refused) << failure.what();
            EXPECT_EQ(failure.GetKind(), *row.refused);
        }
    }
}

} // namespace
