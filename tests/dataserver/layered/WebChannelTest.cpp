// The web channel against the loopback data-server front over HTTP and HTTPS, the data server of
// this process behind it reading the PostgreSQL fixture: endpoint, session, errors, operations and
// where the hosted service's credentials may go.
#include "dataserver/layered/WebChannel.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/layered/VectorTupleSource.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/NetworkException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corworkgroup/CryptUtil.h"
#include "platform/corworkgroup/ReConnectStateController.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "platform/os/CredentialManager.h"
#include "tests/support/DataServerFront.h"
#include "tests/support/FreedSecretProbe.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <QCryptographicHash>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

using LayeredProtocolNs::WebChannel;

namespace {

// SetUpTestSuite creates this table with 10000 rows. The SQL texts in this file spell the name out
// again, so renaming it means changing them too.
constexpr const char *kWebTable = "web_channel_rows";
constexpr const char *kWebRowsSql = "SELECT id, label FROM web_channel_rows ORDER BY id";
constexpr const char *kWebDefinition = "web.cds";
constexpr const char *kWebDirectory = "/dataserver";

// The service's key for these tests: the signed-in connection seals with it, the front opens.
std::vector<uint8_t> WebServiceKey()
{
    // Both ends share this value: SignIn gives it to the process's connection, which seals with
    // it, and OpenWebSecret opens with it.
    return std::vector<uint8_t>(CryptUtil::kSymmetricKeyBytes, 0x5A);
}

// Undoes the two forms in which a secret arrives. Without a key the cipher was sealed directly
// with the service key. With one, the key is itself sealed with the service key and opens to the
// Base64 text of a second key, and that one opens the cipher. Any step that fails gives nullopt,
// so a caller can tell a wrong key from an empty secret.
std::optional<std::string> OpenWebSecret(const std::string &cipher, const std::string &key)
{
    std::string plain;
    if (key.empty())
        return CryptUtil::OpenWithKey(WebServiceKey(), cipher, plain) ? std::optional<std::string>(plain)
                                                                      : std::nullopt;
    std::string keyText;
    // The outer layer has to come off first: keyText is needed to open the cipher, and the service
    // key alone does not open it in this form.
    if (!CryptUtil::OpenWithKey(WebServiceKey(), key, keyText))
        return std::nullopt;
    const std::vector<uint8_t> keychainKey = Base64Decode(TString::fromUtf8(keyText));
    return CryptUtil::OpenWithKey(keychainKey, cipher, plain) ? std::optional<std::string>(plain) : std::nullopt;
}

// What the front opens: the service's sealing, or a viewer's under this user's own key.
std::optional<std::string> OpenFrontSecret(const std::string &cipher, const std::string &key)
{
    // The service's sealing is tried first, and this user's own key is the fallback. The fallback
    // is limited to secrets without an accompanying key, as a viewer's keychain is sealed directly
    // and comes without one.
    if (std::optional<std::string> opened = OpenWebSecret(cipher, key))
        return opened;
    std::string plain;
    if (key.empty() && CryptUtil::decryptSymmetricInternal(cipher, plain))
        return plain;
    return std::nullopt;
}

// Message and type are pasted in without escaping, so they must be free of quotes and markup. The
// nested connection c1 with its own exception is there for the test that expects a federated
// failure with one failed connection.
std::string ExceptionDocument(const std::string &type, const std::string &message)
{
    return "<?xml version='1.0' encoding='utf-8'?><exception name='" + message + "' type='" + type +
        "'><details><detail>remote detail</detail></details><connections><connection name='c1'><exception "
        "name='leaf failed' type='General'/></connection></connections></exception>";
}

// An answer scripted for a document and the failure the channel raises for it.
struct FailingAnswer
{
    const char *name;
    std::optional<unsigned> status;
    std::string body;
    int type;
    // A piece of the expected text; it is searched for in the joined messages, so the surrounding
    // wording may vary.
    const char16_t *text;
};

// Scripts each answer in turn for the document and expects the call to raise its failure.
void ExpectFailures(CorTest::DataServerFront &front, const char *document, const std::vector<FailingAnswer> &answers,
    const std::function<void()> &call)
{
    // Each row is scripted immediately before its call. The call must therefore send one request
    // for that document; an answer the channel had kept from earlier would leave the script
    // waiting and show up as "no exception".
    for (const FailingAnswer &row : answers) {
        SCOPED_TRACE(row.name);
        CorTest::DataServerFrontScript script;
        script.status = row.status;
        script.body = row.body;
        front.Script(document, script);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), row.type);
            EXPECT_NE(failure.GetConcatenatedMessages().find(row.text), TString::npos)
                << failure.GetConcatenatedMessages().toUtf8();
        }
    }
}

// The process's log, written to the file at every severity while this lives.
struct WebChannelLog
{
    explicit WebChannelLog(const std::filesystem::path &file)
    {
        LogImpl::Get().Open(TPath(file));
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        LogImpl::Get().SetDetail(TString(u"all"));
    }
    // Undoes the process-wide log settings in the same scope that made them. As a local of the
    // test body it is destroyed before the fixture's members, so the log file is closed before the
    // folder holding it is deleted.
    ~WebChannelLog()
    {
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
        LogImpl::Get().SetDetail(TString());
    }
};

class WebChannelReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Fixed on first use: the channel and the data server behind the front speak 1.3.0.
        FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        // Guards the line above: had anything read the version before the flag was on, it would be
        // fixed at another value, and the expectations of 1.3.0 throughout this suite would fail
        // for that reason.
        ASSERT_EQ(GetDataServerVersion(), VersionNumber(1, 3, 0));
        // Done once for the suite, before fronts and channels start threads that use libcurl,
        // whose global set-up should come before such use.
        curl_global_init(CURL_GLOBAL_ALL);
        // Ids 1 to 10000 with the labels 'label 1' to 'label 10000', so a row's label can be
        // checked against its id. The DROP comes first because the database outlives the test run.
        CorTest::PsqlRows("DROP TABLE IF EXISTS web_channel_rows; CREATE TABLE web_channel_rows AS SELECT g AS id, "
                          "'label ' || g AS label FROM generate_series(1, 10000) g");
    }

    // Static, as the initialiser of m_front uses it while the fixture is still being built. Tests
    // that need a second front start from the same options and change a field.
    static CorTest::DataServerFrontOptions FrontOptions()
    {
        CorTest::DataServerFrontOptions options;
        options.directory = kWebDirectory;
        options.sessionAttributes = {{"test-backend", "postgres"}};
        options.decrypt = OpenFrontSecret;
        return options;
    }

    void SetUp() override
    {
        m_front.AddDefinition(kWebDefinition, CorTest::PostgresTableDefinition(kWebTable));
        TrustCertificate(m_front.CaCertificatePem());
        // Hands out an empty proxy for every address, so that requests to the loopback front do
        // not depend on the proxy settings of the machine running the test.
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
        Os::SetCredentialStoreFolder(TPath(m_folder.StdPath() / "credentials"));
    }

    // These settings belong to the process and not to the fixture, so they are put back here for
    // whichever test runs next. The folders are reset before m_folder, into which they point, is
    // destroyed.
    void TearDown() override
    {
        WorkgroupConnection::SetSingleton(nullptr);
        HTTPRequestor::SetSettingsForTesting(std::nullopt);
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        TCertificate::SetStoresFolderForTesting(TPath());
        Os::SetCredentialStoreFolder(TPath());
        AsyncTaskSvc::s_optAsyncAllowed = true;
    }

    // Replaces the trusted roots: the file is truncated on each call. A test that needs two
    // authorities at once has to pass both certificates in one text, as the routing test does by
    // joining them.
    void TrustCertificate(const std::string &pem)
    {
        const std::filesystem::path stores = m_folder.StdPath() / "stores";
        std::filesystem::create_directories(stores / "Root");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before the folder is put to use.
        std::ofstream(stores / "Root" / "certificates.pem", std::ios::trunc) << pem;
        TCertificate::SetStoresFolderForTesting(TPath(stores));
    }

    // HTTP and HTTPS use the same port, since the front answers both there; just the channel
    // attribute differs. The values are complete enough to open a session, and tests override
    // single entries.
    AttributeMap Attributes(bool tls) const
    {
        return AttributeMap{{DataConnectionAttrs::attrServer, TString(u"127.0.0.1")},
            {SQLLayeredConstants::attrChannel,
                TString(tls ? SQLLayeredConstants::channelHTTPS : SQLLayeredConstants::channelHTTP)},
            {DataConnectionAttrs::attrPort, TString::number(static_cast<unsigned>(m_front.Port()))},
            {DataConnectionAttrs::attrDirectory, TString::fromUtf8(kWebDirectory)},
            {DataConnectionAttrs::attrDatabase, TString::fromUtf8(kWebDefinition)}};
    }

    // The constructor opens the session unless a session id is given, so the create request is
    // sent, and a refusal thrown, inside this call. Dropping the last reference closes the
    // session.
    static RefCntPtr<WebChannel> Open(const AttributeMap &attributes)
    {
        return RefCntPtr<WebChannel>(new WebChannel(attributes, nullptr));
    }

    // A channel to a server of the version whose next description answer is the given one.
    RefCntPtr<WebChannel> OpenDescribed(const char *version, const std::string &description)
    {
        AttributeMap attributes = Attributes(false);
        attributes[TString(u"dataserver-version")] = TString::fromUtf8(version);
        // Open comes before the script: the session is created with the front's ordinary answer,
        // and the scripted description waits for the first metadata.xml. The channel is returned
        // without being connected, so the caller chooses the call that reads the description.
        RefCntPtr<WebChannel> channel = Open(attributes);
        CorTest::DataServerFrontScript script;
        script.body = description;
        m_front.Script("metadata.xml", script);
        return channel;
    }

    // A signed-in server connection of the process, on the given address and server pod.
    static RefCntPtr<WorkgroupConnection> SignIn(const TString &serverUrl, const TString &serverPod)
    {
        // Replaces the process's connection, which the channel consults when it seals secrets and
        // decides about the token. The connection is filled in completely before SetSingleton
        // publishes it, and TearDown or the next row of a test takes it away again.
        RefCntPtr<WorkgroupConnection> connection(new WorkgroupConnection(serverUrl, nullptr, TString(), false));
        auto user = std::make_shared<WorkgroupUser>();
        user->SetID(TString(u"user-17"));
        connection->SetSignedInForTesting(user, TString(u"access-token-1"));
        connection->SetAccessToken(TString(u"access-token-1"));
        connection->SetDBPassword(TString(u"service-password"));
        connection->SetServerPod(serverPod);
        connection->SetServiceKey(WebServiceKey());
        WorkgroupConnection::SetSingleton(connection);
        return connection;
    }

    // Reads the source to its end, so a second call on the same source would return no rows. Each
    // row becomes the text form that PsqlRows also yields, which lets the two be compared
    // directly.
    std::vector<std::string> ChannelRows(TupleSource &source)
    {
        std::vector<std::string> rows;
        while (source.HasMoreTuples())
            rows.push_back(CorTest::RowText(*source.NextTuple()));
        return rows;
    }

    // Asks for the same table each time. The channel keeps the answer, so a repeated call on one
    // channel need not produce another metadata.xml; tests that want a new request name another
    // table.
    std::vector<MetadataRecord> TableColumns(WebChannel &channel)
    {
        std::vector<MetadataRecord> records;
        channel.ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, TString::fromUtf8(kWebTable)}}, records);
        return records;
    }

    CorTest::TempDir m_folder;
    // Initialised after m_folder. Each test has a front of its own, so recorded requests and
    // unused scripts do not pass from one test to the next.
    CorTest::DataServerFront m_front{FrontOptions()};
};

// The base address and port come from the attributes alone; a given session id sends nothing, and
// destroying the channel against a port nobody serves does not throw.
TEST(WebChannelEndpoint, TakesSchemeAndPortFromTheAttributesWithoutConnecting)
{
    const struct
    {
        const char *name;
        const char16_t *server;
        const char16_t *channel;
        const char16_t *port;
        const char16_t *expectedServer;
        // Without a port attribute the channel kind decides: 443 for HTTPS, and 80 for HTTP or
        // when no channel is named. An explicit port wins in both cases, even an unusual one such
        // as 1 or 9.
        uint32_t expectedPort;
    } cases[] = {
        {"https bare host", u"127.0.0.1", SQLLayeredConstants::channelHTTPS, nullptr, u"https://127.0.0.1", 443},
        {"https given", u"https://127.0.0.1", SQLLayeredConstants::channelHTTPS, nullptr, u"https://127.0.0.1", 443},
        {"http", u"127.0.0.1", SQLLayeredConstants::channelHTTP, nullptr, u"127.0.0.1", 80},
        {"no channel", u"127.0.0.1", nullptr, nullptr, u"127.0.0.1", 80},
        {"explicit port https", u"127.0.0.1", SQLLayeredConstants::channelHTTPS, u"1", u"https://127.0.0.1", 1},
        {"explicit port http", u"127.0.0.1", SQLLayeredConstants::channelHTTP, u"9", u"127.0.0.1", 9},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        AttributeMap attributes{{DataConnectionAttrs::attrServer, TString(row.server)},
            {TString(u"session-id"), TString(u"given-session")}};
        if (row.channel)
            attributes[SQLLayeredConstants::attrChannel] = TString(row.channel);
        if (row.port)
            attributes[DataConnectionAttrs::attrPort] = TString(row.port);
        RefCntPtr<WebChannel> channel(new WebChannel(attributes, nullptr));
        EXPECT_EQ(channel->GetServer(), TString(row.expectedServer));
        EXPECT_EQ(channel->GetPort(), row.expectedPort);
        // The version is learnt from the create answer. With a given session id there is no such
        // answer, and it stays at the default value.
        EXPECT_EQ(channel->GetServerVersion(), VersionNumber());
        // No directory attribute was given, so the document name follows a single slash.
        EXPECT_EQ(channel->MakeOperationPath(TString(u"metadata.xml")), TString(u"/metadata.xml"));
        EXPECT_NO_THROW(channel.reset());
    }
}

TEST(WebChannelEndpoint, RefusesAMissingServerAndAPortThatIsNoNumber)
{
    try {
        // The session id keeps the constructor from opening a session, so the refusal comes from
        // the missing server and not from a failed request.
        WebChannel channel(AttributeMap{{TString(u"session-id"), TString(u"s")}}, nullptr);
        FAIL() << "constructed without a server";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
    }
    // A word, a negative number, 70000, which lies above the largest port 65535, and an empty
    // text. An empty port attribute is therefore refused and does not fall back to the default,
    // unlike one that is absent.
    for (const char16_t *port : {u"x", u"-1", u"70000", u""}) {
        SCOPED_TRACE(TString(port).toUtf8());
        EXPECT_THROW(
            WebChannel(AttributeMap{{DataConnectionAttrs::attrServer, TString(u"127.0.0.1")},
                           {DataConnectionAttrs::attrPort, TString(port)}, {TString(u"session-id"), TString(u"s")}},
                nullptr),
            DataSourceException);
    }
}

// The server attribute names a host, nothing more: a path, a user or a port of its own would send
// the request (and its secrets) elsewhere than the port and path say.
TEST_F(WebChannelReal, RefusesAServerAddressThatIsMoreThanAHostAndSendsNothing)
{
    for (const char16_t *server : {u"127.0.0.1/other", u"user@127.0.0.1", u"127.0.0.1:1", u"127.0.0.1?x=1",
             u"127.0.0.1#x", u"https://127.0.0.1/x", u"127.0.0.1 "}) {
        SCOPED_TRACE(TString(server).toUtf8());
        AttributeMap attributes = Attributes(false);
        attributes[DataConnectionAttrs::attrServer] = TString(server);
        EXPECT_THROW(Open(attributes), CorvaneException);
    }
    // Zero includes the create request: the address is checked before anything is sent, and so
    // before a secret could leave with it.
    EXPECT_EQ(m_front.Requests().size(), 0u);
    AttributeMap loopback = Attributes(false);
    // Has colons but is a plain host, so a check that looked for a colon alone would refuse it.
    // The NetworkException tells that the address passed and the attempt to connect failed.
    loopback[DataConnectionAttrs::attrServer] = TString(u"::1");
    EXPECT_THROW(Open(loopback), NetworkException) << "the IPv6 address is a host; nothing listens there";
}

TEST_F(WebChannelReal, CreatesItsSessionUnderTheDirectoryAndTheRoutingIdOverHttpAndHttps)
{
    CorTest::DataServerFront routed(FrontOptions());
    routed.AddDefinition(kWebDefinition, CorTest::PostgresTableDefinition(kWebTable));
    routed.SetRoutingId("pod-7");
    // Both fronts have their own authority, and TrustCertificate replaces what was trusted, so the
    // two certificates go in together.
    TrustCertificate(m_front.CaCertificatePem() + routed.CaCertificatePem());
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        m_front.ClearRequests();
        routed.ClearRequests();
        {
            // The block ends the channel's life before the requests are compared, which is what
            // puts delete.xml into the list.
            RefCntPtr<WebChannel> channel = Open(Attributes(tls));
            EXPECT_EQ(channel->GetServerVersion(), VersionNumber(1, 3, 0));
            EXPECT_EQ(channel->MakeOperationPath(TString(u"metadata.xml")), TString(u"/dataserver/metadata.xml"));
            EXPECT_EQ(TableColumns(*channel).size(), 2u);
        }
        {
            AttributeMap attributes = Attributes(tls);
            attributes[DataConnectionAttrs::attrPort] = TString::number(static_cast<unsigned>(routed.Port()));
            RefCntPtr<WebChannel> channel = Open(attributes);
            EXPECT_EQ(TableColumns(*channel).size(), 2u);
        }
        for (auto *front : {&m_front, &routed})
            for (const auto &request : front->Requests())
                EXPECT_EQ(request.tls, tls);
        const auto paths = [](const CorTest::DataServerFront &front) {
            std::vector<std::string> found;
            for (const auto &request : front.Requests())
                found.push_back(request.path);
            return found;
        };
        EXPECT_EQ(paths(m_front),
            (std::vector<std::string>{"/dataserver/create.xml", "/dataserver/metadata.xml", "/dataserver/delete.xml"}));
        // The routing id arrives with the answer to create.xml, so that request cannot carry it.
        // From then on the id stands between directory and document: "/dataserver/create.xml" is
        // followed by "/dataserver/pod-7/metadata.xml".
        EXPECT_EQ(paths(routed),
            (std::vector<std::string>{
                "/dataserver/create.xml", "/dataserver/pod-7/metadata.xml", "/dataserver/pod-7/delete.xml"}));
    }
}

TEST_F(WebChannelReal, RetriesAFirstCreateOfType1OnceWithVersion100)
{
    // LinkFailure is the name for type 1, the one type that leads to a second attempt.
    CorTest::DataServerFrontScript refused;
    refused.status = 500;
    refused.body = ExceptionDocument("LinkFailure", "version refused");
    m_front.Script("create.xml", refused);
    // The single script is used up by the first create, offering 1.3.0. The second attempt,
    // offering 1.0.0, gets the front's ordinary answer, so the channel opens and keeps 1.0.0 as
    // its version.
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    const auto creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].Parameter("dataserver-version"), "1.3.0");
    EXPECT_EQ(creates[1].Parameter("dataserver-version"), "1.0.0");
    EXPECT_EQ(channel->GetServerVersion(), VersionNumber(1, 0, 0));

    // A second refusal, or a first of another type, is not retried again.
    m_front.ClearRequests();
    m_front.Script("create.xml", refused);
    m_front.Script("create.xml", refused);
    EXPECT_THROW(Open(Attributes(false)), DataSourceException);
    EXPECT_EQ(m_front.CountOf("create.xml"), 2u);
    m_front.ClearRequests();
    // The status stays 500 and just the type in the document changes, so it is the exception type
    // and not the HTTP status that decides against a retry.
    CorTest::DataServerFrontScript unknown = refused;
    unknown.body = ExceptionDocument("ConnectFailure", "no such source");
    m_front.Script("create.xml", unknown);
    EXPECT_THROW(Open(Attributes(false)), DataSourceException);
    EXPECT_EQ(m_front.CountOf("create.xml"), 1u);
}

TEST_F(WebChannelReal, RefusesANewerServerWithType3AndAcceptsAnAnswerWithoutVersion)
{
    CorTest::DataServerFrontScript newer;
    // One minor version above the 1.3.0 that this build speaks, with the session id present, so
    // the version is the one reason for the refusal.
    newer.body = "<?xml version='1.0'?><result session-id='s-1' dataserver-version='1.4.0' wire-format='3.0.0'/>";
    m_front.Script("create.xml", newer);
    try {
        Open(Attributes(false));
        FAIL() << "a 1.4.0 server was accepted";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kConnectFailure);
    }
    CorTest::DataServerFrontScript plain;
    plain.body = "<?xml version='1.0'?><result session-id='s-2'/>";
    m_front.Script("create.xml", plain);
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    // An answer that names no version counts as 1.0.0, even though the channel had offered 1.3.0.
    EXPECT_EQ(channel->GetServerVersion(), VersionNumber(1, 0, 0));
}

// After the create request nothing secret, nor the user, goes with a request (GET query strings
// included); the front opened what the create request carried. The served definition's keychain
// goes as the caller gave it: its credentials are sealed already.
TEST_F(WebChannelReal, SendsCredentialsAndTheUserOnlyWithTheCreateRequest)
{
    SignIn(TString(u"https://127.0.0.1"), TString());
    // With the signed-in host, HTTPS and this flag together the access token is in use, which
    // makes the later search for it in the parameters meaningful.
    FeatureFlags::GetMutable().Enable(FeatureIds::kOnlineTokenSignIn);
    const std::string keychainSecret = "served-keychain-secret-3d1e";
    const std::string servedKeychain =
        "<keychain><credential class='postgres' password='" + keychainSecret + "'/></keychain>";
    AttributeMap attributes = Attributes(true);
    attributes[DataConnectionAttrs::attrUsername] = TString::fromUtf8(CorTest::PostgresFixture::Load().user);
    attributes[DataConnectionAttrs::attrPassword] = TString::fromUtf8(CorTest::PostgresFixture::Load().password);
    attributes[DataConnectionAttrs::attrFederatedKeychain] = TString(u"keychain-text");
    attributes[DataConnectionAttrs::attrKeychain] = TString::fromUtf8(servedKeychain);
    RefCntPtr<WebChannel> channel = Open(attributes);
    // These two calls exist to produce later requests: the table's metadata, and whatever Connect
    // still has to ask. Their parameters are what the rest of the test inspects.
    TableColumns(*channel);
    channel->Connect();

    const auto creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 1u);
    // Two checks are needed: the parameter must differ from the clear password, and it must open
    // to it. The first alone would pass for garbage, the second alone does not show that the value
    // was sealed.
    EXPECT_NE(creates[0].Parameter("password"), CorTest::PostgresFixture::Load().password);
    EXPECT_EQ(OpenWebSecret(creates[0].Parameter("password"), ""), CorTest::PostgresFixture::Load().password);
    EXPECT_EQ(OpenWebSecret(creates[0].Parameter("federated-keychain"), creates[0].Parameter("federated-keychain-key")),
        "keychain-text");
    EXPECT_EQ(creates[0].Parameter("keychain"), servedKeychain);
    EXPECT_EQ(creates[0].Parameter("server-user-id"), "user-17");
    EXPECT_EQ(ReConnectStateController::GetCorvaneServerUserId(), TString(u"user-17"));
    // Later requests are built from these attributes, so the secrets have to be gone from the map
    // itself and not merely from the requests seen so far.
    const AttributeMap kept = channel->GetRequestAttributes();
    for (const char16_t *name : {DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrKeychain,
             DataConnectionAttrs::attrFederatedKeychain, DataConnectionAttrs::attrFederatedKeychainKey,
             DataConnectionAttrs::attrServerUserId, DataConnectionAttrs::attrUsername}) {
        EXPECT_EQ(kept.count(name), 0u) << TString(name).toUtf8();
    }
    // By value too, so that a secret under another name is caught: clear, sealed, the token.
    const std::vector<std::string> secrets{CorTest::PostgresFixture::Load().password, creates[0].Parameter("password"),
        "keychain-text", creates[0].Parameter("federated-keychain"), creates[0].Parameter("federated-keychain-key"),
        keychainSecret, "user-17", "access-token-1", "service-password"};
    const auto metadata = m_front.RequestsFor("metadata.xml");
    ASSERT_FALSE(metadata.empty());
    EXPECT_EQ(metadata[0].method, "GET") << "a query string is among the later requests";
    const auto all = m_front.Requests();
    // Fatal, because the loop below starts at the second request: with just a create on record it
    // would check nothing and still pass.
    ASSERT_GT(all.size(), 2u);
    for (size_t index = 1; index < all.size(); ++index) {
        SCOPED_TRACE(all[index].path);
        for (const char *name :
            {"password", "keychain", "federated-keychain", "federated-keychain-key", "server-user-id"})
            EXPECT_FALSE(all[index].Has(name)) << name;
        EXPECT_TRUE(all[index].Has("session-id"));
        // Searches within each value and not for equality, so a secret embedded in a longer
        // parameter is found as well.
        for (const auto &[name, value] : all[index].parameters)
            for (const std::string &secret : secrets)
                EXPECT_EQ(value.find(secret), std::string::npos) << name;
    }
    FeatureFlags::GetMutable().Disable(FeatureIds::kOnlineTokenSignIn);
}

// Secrets travel sealed: for a viewer under this user's own key, else for the signed-in service
// under its key (the keychain under a fresh key sealed so); with neither they are left out.
TEST_F(WebChannelReal, SealsThePasswordAndKeychainForTheViewerOrTheServiceOrLeavesThemOut)
{
    // The three outcomes for a secret. The second case of the table shows that a viewer's sealing
    // needs no sign-in, and the first that the viewer takes precedence when both apply.
    enum class Sealed { kForViewer, kForService, kLeftOut };
    const struct
    {
        const char *name;
        bool viewer;
        bool signedIn;
        Sealed sealed;
    } cases[] = {
        {"viewer, signed in", true, true, Sealed::kForViewer},
        {"viewer, signed out", true, false, Sealed::kForViewer},
        {"signed in", false, true, Sealed::kForService},
        {"signed out", false, false, Sealed::kLeftOut},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        m_front.ClearRequests();
        // Cleared first, so a row that is signed out does not inherit the connection of the row
        // before it.
        WorkgroupConnection::SetSingleton(nullptr);
        if (row.signedIn)
            SignIn(TString(u"https://127.0.0.1"), TString());
        AttributeMap attributes = Attributes(false);
        attributes[DataConnectionAttrs::attrPassword] = TString(u"db-secret");
        attributes[DataConnectionAttrs::attrFederatedKeychain] = TString(u"keychain-text");
        if (row.viewer)
            attributes[DataConnectionAttrs::attrServerViewerId] = TString(u"viewer-3");
        // The returned pointer is dropped at once, which closes the session again. The test looks
        // at the create request alone.
        Open(attributes);
        const auto creates = m_front.RequestsFor("create.xml");
        ASSERT_EQ(creates.size(), 1u);
        const CorTest::DataServerFrontRequest &create = creates[0];
        std::string opened;
        switch (row.sealed) {
        case Sealed::kForViewer:
            EXPECT_TRUE(CryptUtil::decryptSymmetricInternal(create.Parameter("password"), opened));
            EXPECT_EQ(opened, "db-secret");
            EXPECT_TRUE(CryptUtil::decryptSymmetricInternal(create.Parameter("federated-keychain"), opened));
            EXPECT_EQ(opened, "keychain-text");
            // A viewer's keychain is sealed directly, so no key travels with it. OpenFrontSecret
            // depends on this when it picks the way to open a secret.
            EXPECT_FALSE(create.Has("federated-keychain-key"));
            break;
        case Sealed::kForService:
            EXPECT_EQ(OpenWebSecret(create.Parameter("password"), ""), "db-secret");
            EXPECT_EQ(OpenWebSecret(create.Parameter("federated-keychain"), create.Parameter("federated-keychain-key")),
                "keychain-text");
            break;
        case Sealed::kLeftOut:
            // Left out means that the parameter is missing altogether; an empty or clear value
            // would count as present and fail here.
            for (const char *name : {"password", "federated-keychain", "federated-keychain-key"})
                EXPECT_FALSE(create.Has(name)) << name;
            break;
        }
    }
}

// The password and keychain arrive in the clear and are kept for cloning: once a connected channel
// and its clone are gone, no freed block holds either, whichever way they were sealed (or left
// out). This front stands for a server on another machine and passes them on still sealed, so that
// a clear copy freed in this process can only be the channel's.
TEST_F(WebChannelReal, FreesNoUnwipedPasswordOrKeychainOnceAConnectedChannelAndItsCloneAreGone)
{
    CorTest::DataServerFrontOptions options = FrontOptions();
    options.decrypt = [](const std::string &cipherText, const std::string &) {
        return std::optional<std::string>(cipherText);
    };
    // A front of its own is needed because the decrypt function is fixed when the front is built,
    // and the fixture's front opens secrets.
    CorTest::DataServerFront front(options);
    front.AddDefinition(kWebDefinition, CorTest::PostgresTableDefinition(kWebTable));
    // Longer than the short-string buffers: every copy is a heap block.
    const TString password(u"db-password-longer-than-a-short-string-buffer-7f3a");
    const TString keychain(u"keychain-text-longer-than-a-short-string-buffer-91c2");
    const struct
    {
        const char *name;
        bool viewer;
        bool signedIn;
    } cases[] = {
        {"sealed for a viewer", true, false},
        {"sealed for the service", false, true},
        {"left out, signed out", false, false},
    };
    for (const auto &row : cases) {
        WorkgroupConnection::SetSingleton(nullptr);
        if (row.signedIn)
            SignIn(TString(u"https://127.0.0.1"), TString());
        AttributeMap attributes = Attributes(false);
        attributes[DataConnectionAttrs::attrPort] = TString::number(static_cast<unsigned>(front.Port()));
        attributes[DataConnectionAttrs::attrPassword] = password;
        attributes[DataConnectionAttrs::attrFederatedKeychain] = keychain;
        if (row.viewer)
            attributes[DataConnectionAttrs::attrServerViewerId] = TString(u"viewer-3");
        // One secret per round, since a probe watches a single text. The whole life of channel and
        // clone is repeated for the other.
        for (const auto &[secretName, secret] : {std::pair("password", &password), std::pair("keychain", &keychain)}) {
            SCOPED_TRACE(std::string(row.name) + ", " + secretName);
            front.ClearRequests();
            // Set up before the channel exists, so that blocks freed during construction are seen
            // too. The copies in the test's own map and strings stay allocated during the check
            // and so are not freed blocks.
            CorTest::FreedSecretProbe probe(*secret);
            {
                // Holds both channels: whatever they kept has been freed once the block is left,
                // and just then can the probe be asked. The clone connects as well, because it
                // needs the kept secrets to open its own session.
                RefCntPtr<WebChannel> channel = Open(attributes);
                channel->Connect();
                EXPECT_EQ(TableColumns(*channel).size(), 2u);
                RefCntPtr<LayeredProtocolNs::Channel> clone(channel->Clone());
                dynamic_cast<WebChannel &>(*clone).Connect();
            }
            EXPECT_EQ(probe.UnwipedBlocks(), 0u);
            // Two of each, one for the channel and one for the clone. This shows that the clone
            // really opened a session with the kept secrets, and that both went through their
            // destructors.
            EXPECT_EQ(front.CountOf("create.xml"), 2u);
            EXPECT_EQ(front.CountOf("delete.xml"), 2u);
        }
    }
}

// A construction that fails never reaches the destructor: the secrets it kept are wiped all the
// same, whether it fails before sealing them (a port that is no number), before sending (a server
// that is more than a host) or at the answer (a refused create, a server too new).
TEST_F(WebChannelReal, FreesNoUnwipedPasswordOrKeychainWhenTheConstructionFails)
{
    // Signed in, so the rows that get as far as sealing hold sealed as well as clear forms of the
    // secrets.
    SignIn(TString(u"https://127.0.0.1"), TString());
    const TString password(u"db-password-longer-than-a-short-string-buffer-5e0b");
    const TString keychain(u"keychain-text-longer-than-a-short-string-buffer-c84d");
    CorTest::DataServerFrontScript refused;
    refused.status = 500;
    refused.body = ExceptionDocument("ConnectFailure", "no such source");
    CorTest::DataServerFrontScript newer;
    newer.body = "<?xml version='1.0'?><result session-id='s-1' dataserver-version='1.4.0' wire-format='3.0.0'/>";
    const struct
    {
        const char *name;
        const char16_t *server;
        const char16_t *port;
        // The scripted answer to the create request; none marks a row that has to fail before
        // anything is sent.
        std::optional<CorTest::DataServerFrontScript> create;
    } cases[] = {
        {"a port that is no number", nullptr, u"x", std::nullopt},
        {"a server that is more than a host", u"127.0.0.1/other", nullptr, std::nullopt},
        {"a refused create", nullptr, nullptr, refused},
        {"a server too new", nullptr, nullptr, newer},
    };
    for (const auto &row : cases) {
        AttributeMap attributes = Attributes(false);
        attributes[DataConnectionAttrs::attrPassword] = password;
        attributes[DataConnectionAttrs::attrFederatedKeychain] = keychain;
        if (row.server)
            attributes[DataConnectionAttrs::attrServer] = TString(row.server);
        if (row.port)
            attributes[DataConnectionAttrs::attrPort] = TString(row.port);
        for (const auto &[secretName, secret] : {std::pair("password", &password), std::pair("keychain", &keychain)}) {
            SCOPED_TRACE(std::string(row.name) + ", " + secretName);
            m_front.ClearRequests();
            if (row.create)
                m_front.Script("create.xml", *row.create);
            CorTest::FreedSecretProbe probe(*secret);
            EXPECT_THROW(Open(attributes), CorvaneException);
            EXPECT_EQ(probe.UnwipedBlocks(), 0u);
            // Confirms where each row failed. The first two send nothing. The other two send a
            // single create: the refusal is a ConnectFailure, which is not retried, and the
            // version 1.4.0 is rejected once its answer is read.
            EXPECT_EQ(m_front.CountOf("create.xml"), row.create ? 1u : 0u);
        }
    }
}

TEST_F(WebChannelReal, RaisesServerExceptionsWithTheirConnectionsAndHttpFailuresAsText)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    CorTest::DataServerFrontScript failing;
    failing.status = 500;
    failing.body = ExceptionDocument("General", "remote failure");
    m_front.Script("metadata.xml", failing);
    try {
        TableColumns(*channel);
        FAIL() << "no exception";
    } catch (const FederatedDataSourceException &failure) {
        // The document says General, which is type 4, but a failure reported by the server is
        // raised as LinkFailure, type 1. A local kGeneral and a remote one can thus be told apart.
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure) << "type 4 arrives as 1";
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"remote failure"), TString::npos);
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"remote detail"), TString::npos);
        // Fatal, because the next line takes the first entry. It comes from the connections
        // element of the document, which names c1.
        ASSERT_EQ(failure.GetFailedConnectionsException().size(), 1u);
        EXPECT_EQ(failure.GetFailedConnectionsException()[0]->GetAttribute(TString(u"name")), TString(u"c1"));
    }

    // The body decides more than the status. A plain 500 is reported with its status and text as
    // type 4; a 200 that cannot be read as a result is a malformed response, type 1; an exception
    // document of unknown type is still raised with its own name, also as type 1.
    const std::vector<FailingAnswer> answers{
        {"500 with a plain body", 500, "broken gateway", DataSourceExceptionTypes::kGeneral,
            u"HTTP 500: broken gateway"},
        {"200 that is no XML", 200, "not xml <", DataSourceExceptionTypes::kLinkFailure,
            u"Malformed response from Corvane Data Server."},
        {"200 without result", 200, "<?xml version='1.0'?><other/>", DataSourceExceptionTypes::kLinkFailure,
            u"Malformed response from Corvane Data Server."},
        {"an odd exception type", 500, "<?xml version='1.0'?><exception name='odd' type='Nonsense'/>",
            DataSourceExceptionTypes::kLinkFailure, u"odd"},
    };
    ExpectFailures(m_front, "metadata.xml", answers, [&channel] {
        // Asks for another table than TableColumns does, and takes an empty list each time, so
        // that each row leads to a request of its own.
        std::vector<MetadataRecord> records;
        channel->ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, TString(u"other")}}, records);
    });
}

// A result piece is 202 while more follow and 200 with the last; under any other status the body
// is no piece but the reason, read as any other answer's failure.
TEST_F(WebChannelReal, RaisesAResultPieceOfAnotherStatusAsTheServersExceptionOrAMalformedAnswer)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    const std::vector<FailingAnswer> answers{
        {"500 that is no XML", 500, "result block lost <", DataSourceExceptionTypes::kLinkFailure,
            u"Malformed response from Corvane Data Server."},
        {"404 without a body", 404, "", DataSourceExceptionTypes::kLinkFailure,
            u"Malformed response from Corvane Data Server."},
        {"500 that is XML but no exception", 500, "<?xml version='1.0'?><result/>",
            DataSourceExceptionTypes::kLinkFailure, u"Malformed response from Corvane Data Server."},
        {"500 with an exception document", 500, ExceptionDocument("General", "results refused"),
            DataSourceExceptionTypes::kLinkFailure, u"results refused"},
        {"503 with an exception document of another type", 503, ExceptionDocument("ConnectFailure", "source gone"),
            DataSourceExceptionTypes::kConnectFailure, u"source gone"},
    };
    // No query named query-1 was ever prepared; that does not matter, as every answer here is
    // scripted and the request does not reach the data server. FetchResults is called directly,
    // without a tuple source in between.
    ExpectFailures(m_front, "results.dat", answers, [&channel] {
        std::vector<uint8_t> bytes;
        channel->FetchResults(TString(u"query-1"), bytes);
    });
    const auto pieces = m_front.RequestsFor("results.dat");
    // One request per row: a failed piece is not asked for again. The loop then makes sure that
    // the front really answered with the scripted statuses.
    ASSERT_EQ(pieces.size(), answers.size());
    for (size_t index = 0; index < pieces.size(); ++index)
        EXPECT_EQ(pieces[index].status, answers[index].status) << answers[index].name;
}

// A channel given a session id joins that session: it sends no create request of its own, and the
// server answers it under that session (it learnt no version, so it names no table).
TEST_F(WebChannelReal, AGivenSessionIdSendsNoCreateAndServesThatSession)
{
    RefCntPtr<WebChannel> first = Open(Attributes(false));
    first->Connect();
    // Read from the first channel's request attributes, where the id is kept after the create
    // answer. The first channel stays open, so the session is still alive when the second one
    // joins.
    const TString sessionId = LookupString(first->GetRequestAttributes(), TString(u"session-id"));
    ASSERT_FALSE(sessionId.isEmpty());
    m_front.ClearRequests();
    AttributeMap attributes = Attributes(false);
    attributes[TString(u"session-id")] = sessionId;
    {
        RefCntPtr<WebChannel> joined = Open(attributes);
        EXPECT_EQ(m_front.CountOf("create.xml"), 0u);
        EXPECT_NO_THROW(TableColumns(*joined));
    }
    EXPECT_EQ(m_front.CountOf("create.xml"), 0u);
    const auto metadata = m_front.RequestsFor("metadata.xml");
    ASSERT_EQ(metadata.size(), 1u);
    // The status is checked in addition to the missing exception: the server itself accepted the
    // id that the joining channel sent.
    EXPECT_EQ(metadata[0].status, 200u);
    for (const auto &request : m_front.Requests())
        EXPECT_EQ(request.Parameter("session-id"), sessionId.toUtf8()) << request.path;

    attributes[TString(u"session-id")] = TString(u"no-such-session");
    // Opening succeeds with an id that nobody issued, as nothing is sent at that point. The first
    // real request brings the refusal.
    RefCntPtr<WebChannel> stranger = Open(attributes);
    EXPECT_THROW(TableColumns(*stranger), DataSourceException) << "the server knows no such session";
    EXPECT_EQ(m_front.CountOf("create.xml"), 0u);
}

TEST_F(WebChannelReal, RefusesAnswersWithoutTheirRequiredAttributesAndAHostileRoutingId)
{
    // A routing id becomes a segment of the request path, so one that would change the path or
    // start a query is refused. With "a/b", for example, metadata.xml would be sought under
    // "/dataserver/a/b/".
    const struct
    {
        const char *name;
        std::string answer;
    } cases[] = {
        {"no session id", "<?xml version='1.0'?><result dataserver-version='1.3.0'/>"},
        {"routing id with a slash", "<?xml version='1.0'?><result session-id='s' routing-id='a/b'/>"},
        {"routing id ..", "<?xml version='1.0'?><result session-id='s' routing-id='..'/>"},
        {"routing id with a query", "<?xml version='1.0'?><result session-id='s' routing-id='a?x=1'/>"},
        {"routing id with a space", "<?xml version='1.0'?><result session-id='s' routing-id='a b'/>"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        CorTest::DataServerFrontScript script;
        script.body = row.answer;
        m_front.Script("create.xml", script);
        try {
            Open(Attributes(false));
            FAIL() << "accepted";
        } catch (const DataSourceException &failure) {
            // The same type 1 that makes the channel retry when the server reports it. Here no
            // retry takes place: the script is used up, so a second create would get an ordinary
            // answer and the line above would report "accepted".
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
        }
    }
}

TEST_F(WebChannelReal, ReadsTenThousandRowsEqualToPsqlFromBothSources)
{
    const std::vector<std::string> expected = CorTest::PsqlRows(kWebRowsSql);
    // Runs the same query through both kinds of result reader, the one working ahead in the
    // background and the one reading on demand; the flag is looked at when the source is made.
    // TearDown sets it back to true.
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "async" : "sync");
        AsyncTaskSvc::s_optAsyncAllowed = async;
        AttributeMap attributes = Attributes(false);
        // A small piece size, so that 10000 rows have to be put together from many pieces,
        // including rows that a piece boundary could split.
        attributes[XMLTokens::attrSize] = TString(u"16384");
        RefCntPtr<WebChannel> channel = Open(attributes);
        channel->Connect();
        const std::vector<MetadataRecord> columns = TableColumns(*channel);
        RefCntPtr<TupleSource> source =
            channel->RunQuery(RawQuery(TString::fromUtf8(kWebRowsSql), false, false, false, true), columns);
        EXPECT_EQ(ChannelRows(*source), expected);
        // Dropping the source is what releases the result on the server. The wait is needed
        // because that request may arrive later. The requests are not cleared between the rounds,
        // so the count to wait for is 1 after the first and 2 after the second.
        source.reset();
        EXPECT_TRUE(m_front.WaitForCount("release.xml", async ? 1 : 2, std::chrono::seconds(30)));
    }
    // Counts the pieces of both rounds. Were the result to fit into a few pieces, the comparison
    // above would say little about joining them.
    EXPECT_GT(m_front.CountOf("results.dat"), 10u);
    for (const auto &request : m_front.RequestsFor("results.dat"))
        EXPECT_EQ(request.Parameter("size"), "16384");
}

// Connect reads the description, and the first TableColumns call reads the table; the second is
// answered from what the channel kept. Dialect and collation come from the description and cost no
// request. That makes two metadata.xml requests, or one for version 1.0.0, where no table is asked
// for.
TEST_F(WebChannelReal, AsksMetadataOncePerTableAndReadsTheDescriptionAtEachVersion)
{
    const struct
    {
        const char *version;
        size_t lastModifiedRequests;
        bool tableNameSent;
    } cases[] = {{"1.3.0", 1, true}, {"1.2.0", 1, true}, {"1.0.0", 0, false}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.version);
        m_front.ClearRequests();
        AttributeMap attributes = Attributes(false);
        attributes[TString(u"dataserver-version")] = TString::fromUtf8(row.version);
        RefCntPtr<WebChannel> channel = Open(attributes);
        EXPECT_EQ(channel->GetServerVersion(), VersionNumber(TString::fromUtf8(row.version)));
        channel->Connect();
        // Fatal, since the following lines use the dialect, and a description that was not
        // understood would show up here first.
        ASSERT_NE(channel->GetBaseDialect(), nullptr);
        if (std::string(row.version) == "1.2.0") {
            EXPECT_NE(dynamic_cast<const GenericODBCDetectedDialect *>(channel->GetBaseDialect()), nullptr);
        }
        channel->GetCollation();
        if (row.tableNameSent) {
            TableColumns(*channel);
            TableColumns(*channel);
        }
        const auto metadata = m_front.RequestsFor("metadata.xml");
        ASSERT_EQ(metadata.size(), row.tableNameSent ? 2u : 1u);
        // Looks at the first request, the one for the description: from 1.2.0 on it carries the
        // tablename parameter as well, and at 1.0.0 it does not.
        EXPECT_EQ(metadata[0].Has("tablename"), row.tableNameSent);

        const DateTime creation = DateTime::GetUniversalTime();
        const DataValue modified = channel->GetLastModifiedDateTime(creation);
        EXPECT_EQ(modified.GetDataType(), DT_DATETIME);
        EXPECT_EQ(m_front.CountOf("lastmodified.xml"), row.lastModifiedRequests);
        // A 1.0.0 server is not asked. The time passed in comes back unchanged, so the caller
        // still receives a usable date and time.
        if (!row.lastModifiedRequests) {
            EXPECT_EQ(modified.GetDatetime(), creation);
        }
    }
}

// A test class whose registered dialect is a cube's (MDX).
constexpr const char16_t *kWebCubeClass = u"web-channel-cube";

// The dialect is a function static, because callers receive a bare pointer and may keep it. The
// requested version is ignored.
const BaseDialect *WebCubeDialect(const VersionNumber &)
{
    static const MDXDialect dialect{TString(kWebCubeClass), VersionNumber()};
    return &dialect;
}

// A plain connection without behaviour of its own. It serves both test classes, as the tests just
// need the dialects registered beside it.
RefCntPtr<DataConnection> MakeWebCubeConnection(const AttributeMap &attributes)
{
    return new DataConnection(attributes);
}

// A test class whose registered dialect is an SQL one.
constexpr const char16_t *kWebSqlClass = u"web-channel-sql";

const BaseDialect *WebSqlDialect(const VersionNumber &)
{
    static const SQLDialect dialect{TString(kWebSqlClass), VersionNumber(1, 0, 0)};
    return &dialect;
}

// A description answer of one data-source record with the given attributes.
std::string DescriptionAnswer(const std::vector<std::pair<const char16_t *, const char16_t *>> &attributes)
{
    // The values go in as strings, the charset too, in the way a description carries them; the
    // reading side turns "7" back into the number 7.
    MetadataRecord record(MetadataRecordClass::DataSource, TString(SQLLayeredConstants::valueClassAttr), 0, DT_UNKNOWN);
    for (const auto &[name, value] : attributes)
        record.SetAttribute(name, DataValue(GetBinaryCollation(), TString(value)));
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    formatter.OpenElement(TString(u"result"));
    MetadataRecordFormatter(formatter, XMLOutputContext(), false).Format(record);
    formatter.CloseElement();
    return formatter.GetOutput().toUtf8();
}

// The description as a server of each version writes it: a dialect definition from 1.3.0 on (the
// only form with secondary dialects), the class and version before; the collation with either. A
// cube, primary or secondary, is refused with type 3 and leaves the channel without a dialect.
TEST_F(WebChannelReal, ReadsTheDescriptionsDialectsAndCollationAndRefusesACubeWithType3)
{
    // The registry belongs to the process and the entries are not taken out again. The class names
    // are made up for these tests, so they do not cover a real class.
    DataConnectionImpls::Register(kWebCubeClass, &MakeWebCubeConnection, &WebCubeDialect, nullptr);
    DataConnectionImpls::Register(kWebSqlClass, &MakeWebCubeConnection, &WebSqlDialect, nullptr);
    const char16_t *definition = DialectFormatter::tagDialectDefinition;
    const std::pair<const char16_t *, const char16_t *> collation{u"collation", u"de_CI"};
    const std::pair<const char16_t *, const char16_t *> charset{XMLTokens::attrCharset, u"7"};
    const struct
    {
        const char *name;
        const char *version;
        std::vector<std::pair<const char16_t *, const char16_t *>> record;
        // When set, secondaries is not looked at, as the loop goes on to the next row before
        // reaching that check.
        bool refused;
        size_t secondaries;
    } cases[] = {
        {"1.3.0, a cube", "1.3.0",
            {{definition,
                u"<dialect-definition><dialect role='primary' class='web-channel-cube' "
                u"version='1.0'/></dialect-definition>"}},
            true, 0},
        {"1.2.0, a cube class", "1.2.0",
            {{DataConnectionAttrs::attrClass, kWebCubeClass}, {XMLTokens::attrVersion, u"1.0"}}, true, 0},
        {"1.3.0, a cube secondary", "1.3.0",
            {{definition,
                u"<dialect-definition><dialect role='primary' class='web-channel-sql' version='1.0'/><dialect "
                u"role='secondary' class='web-channel-cube' version='1.0'/></dialect-definition>"}},
            true, 0},
        {"1.3.0, an SQL secondary", "1.3.0",
            {{definition,
                 u"<dialect-definition><dialect role='primary' class='web-channel-sql' version='1.0'/><dialect "
                 u"role='secondary' class='web-channel-sql' version='2.0'/></dialect-definition>"},
                collation, charset},
            false, 1},
        {"1.3.0, no secondary", "1.3.0",
            {{definition,
                 u"<dialect-definition><dialect role='primary' class='web-channel-sql' "
                 u"version='1.0'/></dialect-definition>"},
                collation, charset},
            false, 0},
        {"1.2.0, an SQL class", "1.2.0",
            {{DataConnectionAttrs::attrClass, kWebSqlClass}, {XMLTokens::attrVersion, u"1.0"}, collation, charset},
            false, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        RefCntPtr<WebChannel> channel = OpenDescribed(row.version, DescriptionAnswer(row.record));
        // A refused row is connected twice: the first attempt checks type and text, the last line
        // that a refusal does not leave the channel looking connected.
        if (row.refused) {
            try {
                channel->Connect();
                ADD_FAILURE() << "a cube source was accepted";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kConnectFailure);
                EXPECT_EQ(failure.GetMessage(), LookupTStr(1035515862));
            }
            // The dialect must not have been stored before the cube was noticed. In the case with
            // a cube as secondary the primary is an ordinary SQL dialect, and even that one is not
            // kept.
            EXPECT_THROW(channel->GetBaseDialect(), LogicException);
            EXPECT_THROW(channel->Connect(), DataSourceException) << "a second connect is refused too";
            continue;
        }
        // Called without Connect before it: asking for the collation loads the description by
        // itself. It has to come ahead of GetBaseDialect, which throws a logic error on a channel
        // that has not read its description yet.
        const Collation read = channel->GetCollation();
        EXPECT_EQ(read.GetName(), TString(u"de_CI"));
        EXPECT_EQ(read.GetCharsetID(), 7);
        EXPECT_EQ(channel->GetBaseDialect()->GetClass(), TString(kWebSqlClass));
        const LayeredProtocolNs::Channel::SecondaryDialects *secondaries = channel->GetSecondaryDialects();
        // A channel without secondary dialects may answer with a null pointer instead of an empty
        // list, and both count as zero.
        EXPECT_EQ(secondaries ? secondaries->size() : 0u, row.secondaries);
    }
}

// The description is the remote server's reply: whatever it lacks used to stop the channel with a
// logic error naming a source file of this build; it is a malformed response (type 1) naming what
// is missing.
TEST_F(WebChannelReal, ADescriptionMissingItsDialectIsAMalformedResponseNotALogicError)
{
    DataConnectionImpls::Register(kWebSqlClass, &MakeWebCubeConnection, &WebSqlDialect, nullptr);
    const char16_t *definition = DialectFormatter::tagDialectDefinition;
    const std::pair<const char16_t *, const char16_t *> collation{u"collation", u"de_CI"};
    const struct
    {
        const char *name;
        const char *version;
        std::optional<std::vector<std::pair<const char16_t *, const char16_t *>>> record; // none: no record
        const char *missing;
    } cases[] = {
        {"no data source record", "1.3.0", std::nullopt, "names no dialect"},
        {"no dialect definition", "1.3.0", std::vector<std::pair<const char16_t *, const char16_t *>>{collation},
            "has no \"dialect-definition\""},
        {"a definition that is no document", "1.3.0", {{{definition, u"<dialect-definition"}}},
            "has no element \"dialect-definition\""},
        {"another element", "1.3.0", {{{definition, u"<dialects/>"}}}, "has no element \"dialect-definition\""},
        {"no dialect", "1.3.0", {{{definition, u"<dialect-definition/>"}}}, "names no primary dialect"},
        {"a dialect without its role", "1.3.0",
            {{{definition,
                u"<dialect-definition><dialect class='web-channel-sql' version='1.0'/></dialect-definition>"}}},
            "lacks the attribute \"role\""},
        {"a dialect without its class", "1.3.0",
            {{{definition, u"<dialect-definition><dialect role='primary' version='1.0'/></dialect-definition>"}}},
            "lacks the attribute \"class\""},
        {"a dialect without its version", "1.3.0",
            {{{definition,
                u"<dialect-definition><dialect role='primary' class='web-channel-sql'/></dialect-definition>"}}},
            "lacks the attribute \"version\""},
        {"1.2.0, no class", "1.2.0", {{{XMLTokens::attrVersion, u"1.0"}}}, "names no dialect"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        RefCntPtr<WebChannel> channel =
            OpenDescribed(row.version, row.record ? DescriptionAnswer(*row.record) : "<?xml version='1.0'?><result/>");
        try {
            channel->Connect();
            ADD_FAILURE() << "the description was accepted";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
            const std::string messages = failure.GetConcatenatedMessages().toUtf8();
            EXPECT_NE(messages.find("Malformed response"), std::string::npos) << messages;
            EXPECT_NE(messages.find(row.missing), std::string::npos) << messages;
            // A source file name or a path in the message would mean that an internal check had
            // raised it. The slash covers paths in either an address or a file name.
            EXPECT_EQ(messages.find(".cpp"), std::string::npos) << messages;
            EXPECT_EQ(messages.find('/'), std::string::npos) << messages;
        } catch (const std::exception &failure) {
            // Caught here so that a wrong exception type fails this row with its text and the
            // remaining rows still run.
            ADD_FAILURE() << "not a data source failure: " << failure.what();
        }
    }
}

TEST_F(WebChannelReal, ReadsProgressAs64BitsAndLeavesAbsentValuesAlone)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    CorTest::DataServerFrontScript onlyCurrent;
    // 6000000000 does not fit into 32 bits; cut down to them it would become 1705032704. The other
    // three values are missing from the answer on purpose.
    onlyCurrent.body = "<?xml version='1.0'?><result current='6000000000'/>";
    m_front.Script("progress.xml", onlyCurrent);
    // Four different starting values, so that a value written to the wrong parameter is noticed,
    // as is one reset to zero.
    int64_t current = -1;
    int64_t estimate = 11;
    int64_t lower = 12;
    int64_t upper = 13;
    channel->GetProgress(current, estimate, lower, upper);
    EXPECT_EQ(current, 6000000000LL);
    EXPECT_EQ(estimate, 11);
    EXPECT_EQ(lower, 12);
    EXPECT_EQ(upper, 13);
}

// The answer names the table that was dropped, and DropTable compares it with the one asked for.
// Another name is a plain false, the same name true, and an answer without a name is a malformed
// response and so an exception, not a false.
TEST_F(WebChannelReal, DropTableAnswersFalseForAnotherName)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    CorTest::DataServerFrontScript other;
    other.body = "<?xml version='1.0'?><result tablename='other'/>";
    m_front.Script("dropTable.xml", other);
    EXPECT_FALSE(channel->DropTable(QualifiedName::ParseUnquoted(TString(u"mine"))));
    CorTest::DataServerFrontScript same;
    same.body = "<?xml version='1.0'?><result tablename='mine'/>";
    m_front.Script("dropTable.xml", same);
    EXPECT_TRUE(channel->DropTable(QualifiedName::ParseUnquoted(TString(u"mine"))));
    CorTest::DataServerFrontScript broken;
    broken.body = "<?xml version='1.0'?><result/>";
    m_front.Script("dropTable.xml", broken);
    try {
        channel->DropTable(QualifiedName::ParseUnquoted(TString(u"mine")));
        FAIL() << "accepted an answer without the table";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
    }
}

// A background request has no operation limit (the session's wait bounds it); an inline one keeps
// the requestor's.
TEST_F(WebChannelReal, LetsASlowPrepareAnswerUnderASmallOperationLimitButNotASlowInlineRequest)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    channel->Connect();
    // Read before the short limit is set, so that just the query and the progress request are
    // subject to it.
    const std::vector<MetadataRecord> columns = TableColumns(*channel);
    HTTPRequestor::Settings settings;
    // The delay of 1200 ms is four times this limit of 300 ms, so the slow answers below arrive
    // clearly after it.
    settings.operationTimeout = std::chrono::milliseconds(300);
    HTTPRequestor::SetSettingsForTesting(settings);
    CorTest::DataServerFrontScript slow;
    slow.delay = std::chrono::milliseconds(1200);
    m_front.Script("prepare.xml", slow);
    // Has to succeed although its prepare.xml takes longer than the limit. The remaining requests
    // for the three rows are answered without a scripted delay.
    RefCntPtr<TupleSource> source =
        channel->RunQuery(RawQuery(TString(u"SELECT id, label FROM web_channel_rows WHERE id <= 3 ORDER BY id"), false,
                              false, false, true),
            columns);
    EXPECT_EQ(ChannelRows(*source).size(), 3u);
    source.reset();
    // The same delay on an inline request runs into the limit and surfaces as an exception.
    m_front.Script("progress.xml", slow);
    int64_t current = 0, estimate = 0, lower = 0, upper = 0;
    EXPECT_THROW(channel->GetProgress(current, estimate, lower, upper), CorvaneException);
}

TEST_F(WebChannelReal, CancelsALongPrepareWithCancelXmlAndEndsTheTransfer)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    channel->Connect();
    const std::vector<MetadataRecord> columns = TableColumns(*channel);
    CorTest::DataServerFrontScript slow;
    slow.neverAnswer = true;
    m_front.Script("prepare.xml", slow);
    RefCntPtr<TCancelEvent> cancel(new TCancelEvent());
    // Signals once the front has received prepare.xml, so the cancel hits a request that is under
    // way and not one still to be sent. It has to be a second thread, as RunQuery blocks this one.
    std::thread canceller([&] {
        if (m_front.WaitForCount("prepare.xml", 1, std::chrono::seconds(30)))
            cancel->Signal();
    });
    {
        // Ties the event to this thread for the length of the block. Without the scope RunQuery
        // would not know of the event and would wait for an answer that does not come.
        CancelEventScope scope(cancel);
        EXPECT_THROW(channel->RunQuery(RawQuery(TString::fromUtf8(kWebRowsSql), false, false, false, true), columns),
            CorvaneCancelException);
    }
    // Needed before the thread object goes out of scope, since destroying a joinable std::thread
    // terminates the process.
    canceller.join();
    EXPECT_EQ(m_front.CountOf("cancel.xml"), 1u);
}

// The access token and the service password go only over HTTPS to the signed-in connection's host
// or server pod; the request authorises itself by nothing else.
TEST_F(WebChannelReal, SendsTheTokenAndServicePasswordOnlyOverHttpsToTheServiceHosts)
{
    // Token and password follow the host and the scheme. The port does not matter: a sign-in
    // address with port 1 still matches the front on its own port. The flag governs the token
    // alone, so with it off the password is still sent. Over plain HTTP neither goes out, even to
    // the right host.
    const struct
    {
        const char *name;
        bool tls;
        bool signedIn;
        const char16_t *signedInUrl;
        const char16_t *serverPod;
        bool tokenFlag;
        bool tokenSent;
        bool passwordSent;
    } cases[] = {
        {"https to the signed-in host", true, true, u"https://127.0.0.1:1", u"", true, true, true},
        {"https to the server pod", true, true, u"https://service.invalid", u"https://127.0.0.1", true, true, true},
        {"https, flag off", true, true, u"https://127.0.0.1", u"", false, false, true},
        {"https to another host", true, true, u"https://service.invalid", u"https://pod.invalid", true, false, false},
        {"http to the signed-in host", false, true, u"https://127.0.0.1", u"", true, false, false},
        {"http to the server pod", false, true, u"https://service.invalid", u"127.0.0.1", true, false, false},
        {"signed out", true, false, u"", u"", true, false, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        m_front.ClearRequests();
        m_front.Standin().ClearRequests();
        WorkgroupConnection::SetSingleton(nullptr);
        if (row.signedIn)
            SignIn(TString(row.signedInUrl), TString(row.serverPod));
        if (row.tokenFlag)
            FeatureFlags::GetMutable().Enable(FeatureIds::kOnlineTokenSignIn);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kOnlineTokenSignIn);
        {
            // The block closes the channel before the check, so delete.xml is among the requests
            // whose headers are examined.
            RefCntPtr<WebChannel> channel = Open(Attributes(row.tls));
            TableColumns(*channel);
        }
        const auto creates = m_front.RequestsFor("create.xml");
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].Has("password"), row.passwordSent);
        if (row.passwordSent) {
            EXPECT_EQ(OpenWebSecret(creates[0].Parameter("password"), ""), "service-password");
        }
        for (const auto &request : m_front.Standin().Requests()) {
            SCOPED_TRACE(request.path);
            EXPECT_EQ(request.Header("Authorization") == "Bearer access-token-1", row.tokenSent);
            // Goes further than the comparison above, which would also hold for some other
            // authorisation: when the token is withheld there must be no such header at all.
            if (!row.tokenSent) {
                EXPECT_FALSE(request.HasHeader("Authorization"));
            }
        }
    }
    FeatureFlags::GetMutable().Disable(FeatureIds::kOnlineTokenSignIn);
}

// "#" and the first 12 hex digits of the id's SHA-256, as the channel logs a session.
std::string WebSessionHash(const std::string &sessionId)
{
    return "#" +
        QCryptographicHash::hash(QByteArray::fromStdString(sessionId), QCryptographicHash::Sha256)
            .toHex()
            .left(12)
            .toStdString();
}

// A session id is a capability and the address with its path tells where to use it: a session run
// through the front over HTTP and HTTPS, with a server failure, an answer that echoes the session id
// and a refused create answer on the way, leaves only the short hash in the log. The front issues
// ids of its own, so the lines of the data server behind it, which name the server's ids, do not
// count.
TEST_F(WebChannelReal, LogsASessionOnlyByItsShortHashAndNeverItsIdOrAddress)
{
    CorTest::DataServerFrontOptions options = FrontOptions();
    options.ownSessionIds = true;
    CorTest::DataServerFront front(options);
    front.AddDefinition(kWebDefinition, CorTest::PostgresTableDefinition(kWebTable));
    front.SetRoutingId("pod-3");
    TrustCertificate(front.CaCertificatePem());
    const std::filesystem::path logFile = m_folder.StdPath() / "web-channel.log";
    // Opened after the front and so closed before it is destroyed. The lines of interest are those
    // written between here and the reading of the file.
    const WebChannelLog openLog(logFile);

    std::vector<std::string> echoedIds;
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        AttributeMap attributes = Attributes(tls);
        attributes[DataConnectionAttrs::attrPort] = TString::number(static_cast<unsigned>(front.Port()));
        RefCntPtr<WebChannel> channel = Open(attributes);
        channel->Connect();
        const std::vector<MetadataRecord> columns = TableColumns(*channel);
        RefCntPtr<TupleSource> source =
            channel->RunQuery(RawQuery(TString(u"SELECT id, label FROM web_channel_rows WHERE id <= 5 ORDER BY id"),
                                  false, false, false, true),
                columns);
        EXPECT_EQ(ChannelRows(*source).size(), 5u);
        source.reset();
        int64_t current = 0, estimate = 0, lower = 0, upper = 0;
        channel->GetProgress(current, estimate, lower, upper);

        const std::string sessionId = LookupString(channel->GetRequestAttributes(), TString(u"session-id")).toUtf8();
        // Confirms that the id is one of the front's own. The data server in this process writes
        // to the same log with its own ids, and a test with those could not tell who wrote a line.
        ASSERT_EQ(sessionId.rfind("front-", 0), 0u) << sessionId;
        echoedIds.push_back(sessionId);
        CorTest::DataServerFrontScript failing;
        failing.status = 500;
        failing.body = ExceptionDocument("General", "remote failure");
        // Two answers are queued for the same document and used up in order: first the exception
        // document, then broken XML that repeats the session id. The second is the one that could
        // carry the id into the log through the report of a malformed answer.
        front.Script("metadata.xml", failing);
        CorTest::DataServerFrontScript echoing;
        echoing.body = "<?xml version='1.0'?><result session-id=\"" + sessionId + "\"><broken";
        front.Script("metadata.xml", echoing);
        // Table names that the channel has not asked for yet, so that both calls lead to a request
        // and meet the two scripts.
        for (const char16_t *table : {u"failing", u"echoing"}) {
            std::vector<MetadataRecord> records;
            EXPECT_THROW(
                channel->ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, TString(table)}}, records),
                DataSourceException);
        }
        // A gateway's plain body naming the session: logged by the drop's failure line and raised.
        CorTest::DataServerFrontScript gateway;
        gateway.status = 502;
        gateway.body = "no route for session " + sessionId + " today";
        front.Script("dropTable.xml", gateway);
        try {
            channel->DropTable(QualifiedName::ParseUnquoted(TString(u"gone")));
            ADD_FAILURE() << "a 502 was taken for a drop";
        } catch (const DataSourceException &failure) {
            const std::string text = failure.GetConcatenatedMessages().toUtf8();
            EXPECT_EQ(text.find(sessionId), std::string::npos) << text;
            // The rest of the body must still be there, with the id replaced by its hash. Dropping
            // the text altogether would hide the id as well, but would also lose the gateway's
            // reason.
            EXPECT_NE(text.find("no route for session " + WebSessionHash(sessionId)), std::string::npos) << text;
        }
    }
    CorTest::DataServerFrontScript refused;
    // The id arrives in an answer that is then refused for its routing id. The channel has learnt
    // it by that time, and whatever it logs about that session must use the hash as well.
    refused.body = "<?xml version='1.0'?><result session-id='refused-session-7' routing-id='a/b'/>";
    front.Script("create.xml", refused);
    AttributeMap attributes = Attributes(false);
    attributes[DataConnectionAttrs::attrPort] = TString::number(static_cast<unsigned>(front.Port()));
    EXPECT_THROW(Open(attributes), DataSourceException);
    EXPECT_TRUE(front.WaitForCount("delete.xml", 2, std::chrono::seconds(30)));

    // Read while the log is still open; openLog is closed at the end of the test, after the
    // checks.
    const std::string log = CorTest::ReadOpenLogFile(logFile);
    ASSERT_FALSE(log.empty());
    for (const std::string &sessionId : echoedIds) {
        // Looks for the hash before looking for the id: an empty or incomplete log would also be
        // free of ids, and this line shows that the session was really logged.
        EXPECT_NE(log.find("ACTION: Created new dataserver session: " + WebSessionHash(sessionId)), std::string::npos)
            << log;
        EXPECT_EQ(log.find(sessionId), std::string::npos) << log;
    }
    EXPECT_NE(log.find(WebSessionHash("refused-session-7")), std::string::npos) << log;
    EXPECT_EQ(log.find("refused-session-7"), std::string::npos) << log;
    // Different pieces of the address, since any of them tells where a session lives: host with
    // port, directory, routing id and both schemes.
    for (const std::string &address : {"127.0.0.1:" + std::to_string(front.Port()), std::string("/dataserver/"),
             std::string("pod-3/"), std::string("http://"), std::string("https://")}) {
        EXPECT_EQ(log.find(address), std::string::npos) << address << "\n" << log;
    }
}

TEST_F(WebChannelReal, VerifiesTheServerAgainstTheTrustedCaOnly)
{
    // Replaces the fixture's trust with an authority that did not sign the front's certificate.
    // Nothing else changes, so trust is the one difference between the two attempts.
    TrustCertificate(m_front.UntrustedCaCertificatePem());
    EXPECT_THROW(Open(Attributes(true)), CorvaneException);
    // The connection fails at the TLS handshake, before the HTTP request with its parameters is
    // sent.
    EXPECT_EQ(m_front.CountOf("create.xml"), 0u);
    TrustCertificate(m_front.CaCertificatePem());
    EXPECT_NO_THROW(Open(Attributes(true)));
}

// Each operation sends its document with its method and file parts; the extended query's
// arguments reach the protocol behind the server, whose rows are psql's.
TEST_F(WebChannelReal, SendsEveryOperationWithItsMethodAndFilePartsAndTheExtendedQueryArguments)
{
    const std::string extendedSql = "SELECT id, label FROM web_channel_rows WHERE id <= 4 ORDER BY id";
    // The leading "#" starts a fragment in an address, so the name also shows that parameters are
    // encoded on their way to the server.
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#web_ops"));
    {
        // Runs each operation once in a session of its own. The block ends before the requests are
        // examined, so the closing delete.xml is included in the table below.
        RefCntPtr<WebChannel> channel = Open(Attributes(false));
        channel->Connect();
        const std::vector<MetadataRecord> columns = TableColumns(*channel);
        RefCntPtr<TupleSource> source =
            channel->RunQuery(RawQuery(TString(u"SELECT id, label FROM web_channel_rows WHERE id <= 2 ORDER BY id"),
                                  false, false, false, true),
                columns);
        EXPECT_EQ(ChannelRows(*source).size(), 2u);
        source = channel->ExtendedQuery(AttributeMap{{TString(u"sql"), TString::fromUtf8(extendedSql)}});
        EXPECT_EQ(ChannelRows(*source), CorTest::PsqlRows(extendedSql));
        source.reset();
        int64_t current = 0, estimate = 0, lower = 0, upper = 0;
        channel->GetProgress(current, estimate, lower, upper);
        channel->GetLastModifiedDateTime(DateTime::GetUniversalTime());
        // A query that has the columns but can return no rows, so the table is created with its
        // shape alone.
        const RawQuery topZero(
            TString(u"SELECT id, label FROM web_channel_rows WHERE 1 = 0"), false, false, false, true);
        ASSERT_TRUE(channel->CreateTable(table, columns, &topZero));
        const std::vector<RefCntPtr<Tuple>> rows{
            new Tuple({DataValue(1), DataValue(GetBinaryCollation(), TString(u"one"))})};
        // The source goes along with the request for the inserter, but the row still has to be
        // added with AddTuple. Finish then sends what is pending and commits it.
        RefCntPtr<TupleSink> inserter = channel->MakeDataInserter(table, columns, new VectorTupleSource(columns, rows));
        inserter->AddTuple(rows[0]);
        inserter->Finish();
        EXPECT_TRUE(channel->DropTable(table));
    }

    using Parts = std::vector<std::pair<std::string, std::string>>;
    const std::string records = TString(MetadataRecordFormatter::tagMetadataRecords).toUtf8();
    // In alphabetical order by part name, as the parts of each request are sorted before they are
    // compared.
    const Parts queryParts{{records, "text/xml"}, {"query", "text/xml"}};
    const struct
    {
        const char *document;
        const char *method;
        Parts parts;
        bool tableName;
    } cases[] = {
        {"create.xml", "POST", {}, false},
        {"metadata.xml", "GET", {}, true},
        {"prepare.xml", "POST", queryParts, false},
        {"prepareExtendedQuery.xml", "POST", {{"query", "text/xml"}}, false},
        {"results.dat", "POST", {}, false},
        {"release.xml", "POST", {}, false},
        {"progress.xml", "GET", {}, false},
        {"lastmodified.xml", "GET", {}, false},
        {"createTable.xml", "POST", queryParts, true},
        {"makeDataInserter.xml", "POST", {}, true},
        {"insertData.xml", "POST", {{"data", "application/octet-stream"}}, true},
        {"commitInsertData.xml", "POST", {}, true},
        {"dropTable.xml", "POST", {}, true},
        {"delete.xml", "POST", {}, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.document);
        const auto requests = m_front.RequestsFor(row.document);
        // Fatal, because an operation that sent nothing would let the inner loop pass without a
        // check.
        ASSERT_FALSE(requests.empty());
        for (const auto &request : requests) {
            EXPECT_EQ(request.method, row.method);
            Parts parts;
            for (const CorTest::MultipartPart &part : request.fileParts)
                parts.emplace_back(part.name, part.contentType);
            std::sort(parts.begin(), parts.end());
            EXPECT_EQ(parts, row.parts);
            // metadata.xml is left out, since it asks about the source table and not about the one
            // created here. Its last request is checked on its own after the loop.
            if (row.tableName && std::string(row.document) != "metadata.xml") {
                EXPECT_EQ(request.Parameter("tablename"), "#web_ops");
            }
        }
    }
    EXPECT_EQ(m_front.RequestsFor("metadata.xml").back().Parameter("tablename"), kWebTable);
    const std::string arguments = m_front.RequestsFor("prepareExtendedQuery.xml")[0].XmlFilePart("query");
    EXPECT_NE(arguments.find("extended-query-args"), std::string::npos) << arguments;
}

// A clone is a channel of its own: a new session, the description read again, its own close.
TEST_F(WebChannelReal, ACloneOpensItsOwnSessionAndReadsTheDescriptionAgain)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    channel->Connect();
    // Cleared before cloning, so the counts that follow belong to the clone and not to the
    // original.
    m_front.ClearRequests();
    RefCntPtr<LayeredProtocolNs::Channel> clone(channel->Clone());
    auto *web = dynamic_cast<WebChannel *>(clone.get());
    ASSERT_NE(web, nullptr);
    const std::string original = LookupString(channel->GetRequestAttributes(), TString(u"session-id")).toUtf8();
    const std::string cloned = LookupString(web->GetRequestAttributes(), TString(u"session-id")).toUtf8();
    EXPECT_FALSE(cloned.empty());
    EXPECT_NE(cloned, original);
    // The session is created by Clone itself, ahead of Connect. The description is another matter:
    // the dialect is not copied from the original, and asking for it fails until the clone has
    // connected.
    EXPECT_EQ(m_front.CountOf("create.xml"), 1u);
    EXPECT_THROW(web->GetBaseDialect(), LogicException);
    web->Connect();
    ASSERT_EQ(m_front.CountOf("metadata.xml"), 1u);
    EXPECT_EQ(m_front.RequestsFor("metadata.xml")[0].Parameter("session-id"), cloned);
    // Releases the last reference. The request it causes has to name the clone's session; naming
    // the original's would end a session that is still in use.
    clone.reset();
    ASSERT_EQ(m_front.CountOf("delete.xml"), 1u);
    EXPECT_EQ(m_front.RequestsFor("delete.xml")[0].Parameter("session-id"), cloned);
    EXPECT_EQ(TableColumns(*channel).size(), 2u) << "the original's session goes on";
}

// The result readers' requests take no lock of the channel: progress is read while a prepare the
// server has not answered holds it.
TEST_F(WebChannelReal, ReadsProgressWhileAnUnansweredPrepareHoldsTheChannel)
{
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    channel->Connect();
    const std::vector<MetadataRecord> columns = TableColumns(*channel);
    CorTest::DataServerFrontScript pending;
    pending.neverAnswer = true;
    m_front.Script("prepare.xml", pending);
    RefCntPtr<TCancelEvent> cancel(new TCancelEvent());
    std::thread preparing([&] {
        // The scope is opened inside the thread because it applies to the thread that runs the
        // query. The event itself is shared, so that the main thread can signal it.
        CancelEventScope scope(cancel);
        EXPECT_THROW(channel->RunQuery(RawQuery(TString::fromUtf8(kWebRowsSql), false, false, false, true), columns),
            CorvaneCancelException);
    });
    // Waits until the prepare is under way. Progress asked for any earlier could be answered
    // before the channel is held, and the test would show nothing.
    EXPECT_TRUE(m_front.WaitForCount("prepare.xml", 1, std::chrono::seconds(30)));
    // On a thread of its own, so that a blocked call ends in a timeout below and does not hang the
    // test.
    std::future<int64_t> progress = std::async(std::launch::async, [&channel] {
        int64_t current = -1, estimate = 0, lower = 0, upper = 0;
        channel->GetProgress(current, estimate, lower, upper);
        return current;
    });
    const bool answered = progress.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Signalled whether or not progress was answered: the prepare is ended by this alone, and the
    // join below would otherwise wait for it. The result is checked afterwards, when both threads
    // are able to finish.
    cancel->Signal();
    preparing.join();
    EXPECT_TRUE(answered) << "progress waited for the prepare";
    // Hands on an exception from the other thread, so a progress request that failed quickly does
    // not pass for one that was answered.
    EXPECT_NO_THROW(progress.get());
}

// An insert the server acknowledges with another count is logged and the insert goes on to its
// commit.
TEST_F(WebChannelReal, LogsAnInsertAcknowledgingAnotherCountAndGoesOn)
{
    const std::filesystem::path logFile = m_folder.StdPath() / "insert.log";
    const WebChannelLog openLog(logFile);
    RefCntPtr<WebChannel> channel = Open(Attributes(false));
    channel->Connect();
    const std::vector<MetadataRecord> columns = TableColumns(*channel);
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#web_counted"));
    const RawQuery topZero(TString(u"SELECT id, label FROM web_channel_rows WHERE 1 = 0"), false, false, false, true);
    ASSERT_TRUE(channel->CreateTable(table, columns, &topZero));
    std::vector<RefCntPtr<Tuple>> rows;
    // Short rows, so that all 1000 fit into one insertData request. The scripted answer covers one
    // request, and the log line names the count of 1000 for that one.
    for (int id = 1; id <= 1000; ++id)
        rows.push_back(new Tuple({DataValue(id), DataValue(GetBinaryCollation(), TString(u"row"))}));
    RefCntPtr<TupleSink> inserter = channel->MakeDataInserter(table, columns, new VectorTupleSource(columns, rows));
    CorTest::DataServerFrontScript short999;
    // The answer has to name the inserter's real id, which exists once makeDataInserter.xml has
    // been answered. The script is therefore written after MakeDataInserter and before the first
    // tuple is added.
    short999.body = "<?xml version='1.0'?><result data-inserter-id='" +
        m_front.RequestsFor("makeDataInserter.xml")[0].AnswerAttribute("data-inserter-id") + "' tuple-count='999'/>";
    m_front.Script("insertData.xml", short999);
    for (const RefCntPtr<Tuple> &row : rows)
        inserter->AddTuple(row);
    EXPECT_NO_THROW(inserter->Finish());
    EXPECT_EQ(m_front.CountOf("insertData.xml"), 1u);
    // The commit goes out although the server acknowledged 999 of 1000 rows; the difference is
    // left to the log line that the next check looks for.
    EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);
    const std::string log = CorTest::ReadOpenLogFile(logFile);
    EXPECT_NE(log.find("InsertData: Tried 1000 Succeeded 999"), std::string::npos) << log;
}

} // namespace
