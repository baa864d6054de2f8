// What no real driver does on cue, through a scripted driver manager: version texts a server
// should not send, a link lost or a statement refused during the connect's probe, a driver
// manager that cannot list its drivers, and a protocol whose purge fails while it is destroyed.
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using namespace FrameTest;

constexpr int kCreateTempTables = 14;
const TString kNewestDriver = u"CorTest Frame ODBC Driver 3.1";

// The scripted driver with version answers, statements that fail on cue and a driver list that
// may fail; it lists the scripted driver and one the newest-version matcher takes.
class FrameScriptedApi : public VersionedOdbcApi
{
public:
    // The failure of a statement, by a text it holds.
    std::vector<std::pair<TString, OdbcDiagRecord>> failures;
    bool listingFails = false;
    std::vector<TString> executed;

    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE *output) override
    {
        const SQLRETURN result = ScriptedOdbcApi::AllocHandle(handleType, input, output);
        if (handleType == SQL_HANDLE_ENV)
            m_environment = *output;
        return result;
    }
    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        executed.push_back(sql);
        for (const auto &[marker, record] : failures) {
            if (sql.contains(marker)) {
                diagnostics[statement] = {record};
                return SQL_ERROR;
            }
        }
        return SQL_SUCCESS;
    }
    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) override { return SQL_SUCCESS; }
    SQLRETURN DriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *description,
        SQLSMALLINT descriptionBuffer, SQLSMALLINT *descriptionLength, SQLWCHAR *attributes,
        SQLSMALLINT attributesBuffer, SQLSMALLINT *attributesLength) override
    {
        if (listingFails) {
            diagnostics[m_environment] = {{u"HY000", 0, u"[CorTest] the driver list cannot be read"}};
            return SQL_ERROR;
        }
        if (direction == SQL_FETCH_FIRST) {
            m_listedSecond = false;
            return ScriptedOdbcApi::DriversW(environment, direction, description, descriptionBuffer, descriptionLength,
                attributes, attributesBuffer, attributesLength);
        }
        if (m_listedSecond)
            return SQL_NO_DATA;
        m_listedSecond = true;
        *descriptionLength = static_cast<SQLSMALLINT>(Copy(kNewestDriver, description, descriptionBuffer));
        *attributesLength =
            static_cast<SQLSMALLINT>(Copy(u"Driver=/opt/cortest-newest.so", attributes, attributesBuffer));
        return SQL_SUCCESS;
    }

    int Executed(const TString &marker) const
    {
        int count = 0;
        for (const TString &sql : executed)
            count += sql.contains(marker) ? 1 : 0;
        return count;
    }

private:
    SQLHANDLE m_environment = SQL_NULL_HANDLE;
    bool m_listedSecond = false;
};

const char kPassword[] = "Scripted-Secret-9";

AttributeMap ScriptedAttributes(const char16_t *className = kTableClass)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, className},
        {DataConnectionAttrs::attrServer, u"scripted.test"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, ScriptedOdbcApi::kDriverName}};
}

class ConnectorFrameScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFrameTestConnectors();
        DataConnection::ForgetProtocolGroupsForTesting();
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // The connect failure text naming the scripted server.
    static TString ConnectFailureText() { return LookupTFmtStr(869862986).arg(TString(u"scripted.test")); }

    void ExpectConnectFailure(TableFormConnection &connection, const TString &driverMessage)
    {
        try {
            connection.Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            const TString messages = failure.GetConcatenatedMessages();
            EXPECT_EQ(failure.GetMessage().toUtf8(), ConnectFailureText().toUtf8());
            EXPECT_NE(messages.find(driverMessage), TString::npos) << messages.toUtf8();
            EXPECT_EQ(messages.toUtf8().find(kPassword), std::string::npos) << messages.toUtf8();
        }
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(kPassword), std::string::npos) << m_log.Text();
    }

    PlatformLog m_log;
    FrameScriptedApi m_api;
    OdbcEnvironment m_environment{m_api};
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(ConnectorFrameScripted, AGarbageVersionIsRecognizedAsZeroWithItsRawText)
{
    m_api.dbmsVersion = u"not a version at all";
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(
        m_log.LinesWith("Connected to CorTest Table version \"not a version at all\", recognized as \"0.0.0\""), 1)
        << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), FrameTestDialect::Singleton());
    // The probe ran, on a table it dropped again, and its answer is the group's.
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 1);
    EXPECT_EQ(m_api.Executed(u"DROP TABLE"), 1);
    EXPECT_TRUE(connection.HasCapability(kCreateTempTables));
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*connection.GetProtocol(), kCreateTempTables));
    // The connection string the driver got: the located driver, braced.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={Scripted Driver};SERVER=scripted.test;"))
        << m_api.connectStrings.front().toUtf8();
}

TEST_F(ConnectorFrameScripted, AnEmptyVersionGivesEmptyQuotes)
{
    m_api.dbmsVersion = u"";
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to CorTest Table version \"\", recognized as \"0.0.0\""), 1) << m_log.Text();
}

TEST_F(ConnectorFrameScripted, ALinkLostDuringTheProbeIsTheConnectFailureAndStoresNothing)
{
    m_api.failures.push_back({u"CREATE TEMPORARY TABLE", {u"08S01", 0, u"server closed the connection unexpectedly"}});
    TableFormConnection connection(ScriptedAttributes());
    ExpectConnectFailure(connection, u"server closed the connection unexpectedly");
    // A failed read stores nothing: the next connect probes again.
    m_api.failures.clear();
    TableFormConnection again(ScriptedAttributes());
    again.Connect(false);
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 2);
    EXPECT_TRUE(again.HasCapability(kCreateTempTables));
}

TEST_F(ConnectorFrameScripted, ARefusedProbeAnswersNoForTheWholeGroup)
{
    m_api.failures.push_back(
        {u"CREATE TEMPORARY TABLE", {u"42501", 0, u"permission denied to create temporary tables"}});
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_FALSE(connection.HasCapability(kCreateTempTables));
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*connection.GetProtocol(), kCreateTempTables));
    EXPECT_FALSE(DataConnection::HasProtocolGroupCapability(*connection.GetProtocol(), kCreateTempTables));
    EXPECT_EQ(m_api.Executed(u"DROP TABLE"), 0);

    // A connection of the group with another password reads the answer instead of probing.
    AttributeMap otherPassword = ScriptedAttributes();
    otherPassword[DataConnectionAttrs::attrPassword] = u"another";
    m_api.failures.clear();
    TableFormConnection other(otherPassword);
    other.Connect(false);
    EXPECT_FALSE(other.HasCapability(kCreateTempTables));
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 1);
}

TEST_F(ConnectorFrameScripted, ALinkThatFailsItsLivenessProbeIsReplaced)
{
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(connection.GetStaleConnectionProbe(), TString(u"SELECT 1"));

    m_api.failures.push_back({u"SELECT 1", {u"08S01", 0, u"server closed the connection unexpectedly"}});
    connection.Connect(false);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_EQ(m_log.LinesWith("the link failed its probe and is closed"), 1) << m_log.Text();

    // A live link stays.
    m_api.failures.clear();
    connection.Connect(false);
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
}

TEST_F(ConnectorFrameScripted, AnUnavailableDriverManagerIsAClearFailure)
{
    m_api.listingFails = true;
    try {
        ODBCProtocol::EnumerateDrivers(DriverBitness64);
        ADD_FAILURE() << "listed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"The ODBC driver manager could not list its drivers."),
            TString::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    TableFormConnection connection(ScriptedAttributes());
    ExpectConnectFailure(connection, u"the driver list cannot be read");
    EXPECT_TRUE(m_api.connectStrings.empty());
}

TEST_F(ConnectorFrameScripted, TheSelfBuiltFormConnectsWithTheNewestDriver)
{
    NewestFormConnection connection(ScriptedAttributes(kNewestClass));
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to CorTest Newest version \"15.4\", recognized as \"15.4\""), 1)
        << m_log.Text();
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(
        m_api.connectStrings.front().startsWith(u"DRIVER={CorTest Frame ODBC Driver 3.1};SERVER=scripted.test;"))
        << m_api.connectStrings.front().toUtf8();
    const AttributeMap info = connection.GetProtocol()->GetConnectionInfo(false);
    // The attributes as the builder left them: its keys only, the secret masked.
    EXPECT_EQ(info.count(DataConnectionAttrs::attrExpectedDriverVersion), 0u);
    EXPECT_NE(LookupString(info, DataConnectionAttrs::attrPassword), TString::fromUtf8(kPassword));
}

TEST_F(ConnectorFrameScripted, CertificateTextGoesToAPrivateFileThatGoesWithTheProtocol)
{
    namespace fs = std::filesystem;
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIBCorTestOnly\n-----END CERTIFICATE-----\n";
    AttributeMap attributes = ScriptedAttributes();
    attributes[DataConnectionAttrs::attrSSLCert] = TString::fromUtf8(pem);
    const fs::path written = SQLODBCProtocol::CreateSSLCertFile(attributes).StdPath();
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_EQ(CorTest::ReadFile(written), pem);
    EXPECT_EQ(fs::status(written).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(written.parent_path()).permissions(), fs::perms::owner_all);
    // Each call writes a fresh file.
    const fs::path second = SQLODBCProtocol::CreateSSLCertFile(attributes).StdPath();
    EXPECT_NE(second.parent_path(), written.parent_path());

    // A file the user named is used as it is, and stays.
    CorTest::TempDir folder;
    const fs::path named = folder / "mine.pem";
    std::ofstream(named) << pem;
    AttributeMap namedAttributes = ScriptedAttributes();
    namedAttributes[DataConnectionAttrs::attrSSLCert] = TString::fromUtf8(named.string());
    EXPECT_EQ(SQLODBCProtocol::CreateSSLCertFile(namedAttributes).StdPath(), named);

    RefCntPtr<IProtocol> protocol = TableFormProtocol::Create(ScriptedAttributes());
    auto &odbc = dynamic_cast<SQLODBCProtocol &>(*protocol);
    odbc.KeepSSLCertFile(TPath(written));
    RefCntPtr<IProtocol> other = TableFormProtocol::Create(ScriptedAttributes());
    dynamic_cast<SQLODBCProtocol &>(*other).KeepSSLCertFile(TPath(named));
    protocol.reset();
    other.reset();
    EXPECT_FALSE(fs::exists(written));
    EXPECT_FALSE(fs::exists(written.parent_path()));
    EXPECT_TRUE(fs::exists(named));
    fs::remove_all(second.parent_path());

    namedAttributes[DataConnectionAttrs::attrSSLCert] = TString::fromUtf8((folder / "absent.pem").string());
    try {
        SQLODBCProtocol::CreateSSLCertFile(namedAttributes);
        ADD_FAILURE() << "an absent file was accepted";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
}

// The protocol made directly, outside any pool, and what its holders see when it goes.
class ConnectorFrameDestructors : public ConnectorFrameScripted
{
protected:
    // Releases the protocol with a purge that runs the action; true when the protocol was still
    // reachable through its weak reference while it purged.
    bool ReleaseWith(RefCntPtr<IProtocol> protocol, std::function<void()> failure)
    {
        auto *base = dynamic_cast<ProtocolBase *>(protocol.get());
        EXPECT_NE(base, nullptr);
        m_weak = base->GetWeakPointer();
        bool reachable = false;
        base->SetPurgeFailureForTesting([this, &reachable, failure] {
            reachable = m_weak->Get() != nullptr;
            failure();
        });
        protocol.reset();
        EXPECT_EQ(m_weak->Get(), nullptr);
        return reachable;
    }

    RefCntPtr<ProtocolWeakPointer> m_weak;
};

TEST_F(ConnectorFrameDestructors, TheGuardedFormLogsAPlatformFailureAndCompletes)
{
    EXPECT_TRUE(ReleaseWith(TableFormProtocol::Create(ScriptedAttributes()),
        [] { throw DataSourceException(TString(u"the purge failed on purpose")); }));
    EXPECT_EQ(
        m_log.LinesWith("TableFormProtocol::~TableFormProtocol : CorvaneException - the purge failed on purpose"), 1)
        << m_log.Text();
    EXPECT_EQ(m_api.cancels, 0);
}

TEST_F(ConnectorFrameDestructors, TheGuardedFormLogsAnyOtherFailureAndCompletes)
{
    EXPECT_TRUE(ReleaseWith(
        TableFormProtocol::Create(ScriptedAttributes()), [] { throw std::runtime_error("not a platform failure"); }));
    EXPECT_EQ(m_log.LinesWith("TableFormProtocol::~TableFormProtocol : Generic CorvaneException"), 1) << m_log.Text();
    EXPECT_EQ(m_log.Text().find("not a platform failure"), std::string::npos);
}

TEST_F(ConnectorFrameDestructors, ThePlainFormPurgesThenClearsTheWeakReference)
{
    int purges = 0;
    EXPECT_TRUE(ReleaseWith(NewestFormProtocol::Create(ScriptedAttributes(kNewestClass)), [&purges] { ++purges; }));
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(m_log.LinesWith("CorvaneException"), 0) << m_log.Text();
}

} // namespace
