// What no real driver does on cue, through a scripted driver manager: version texts a server
// should not send, a link lost or a statement refused during the connect's probe, a driver
// manager that cannot list its drivers, and a protocol whose purge fails while it is destroyed.
#include "connectors/postgresql/PostgreSQLConnection.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/QueryExpression.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

using namespace FrameTest;

// The capability these tests read after the connect's CREATE TEMPORARY TABLE probe: on when the
// statement ran, off when the server refused it.
constexpr int kCreateTempTables = 14;

// The expected driver is the scripted one, which is why the connect string of the table form opens
// with DRIVER={Scripted Driver}. Another class name gives the attributes of the other form.
AttributeMap ScriptedAttributes(const char16_t *className = kTableClass)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, className},
        {DataConnectionAttrs::attrServer, u"scripted.test"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, ScriptedOdbcApi::kDriverName}};
}

class ConnectorFrameScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        // The override replaces the base fixture's SetUp, so that one has to be called by hand
        // after the connectors are registered.
        RegisterFrameTestConnectors();
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(ConnectorFrameScripted, AGarbageVersionIsRecognizedAsZeroWithItsRawText)
{
    // A text without any number in it does not fail the connect: it counts as 0.0.0, and the log
    // keeps the server's own words between the quotes.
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
    // This asks only whether an answer is stored for the group, not what the answer is; a stored
    // "no" is defined too.
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*connection.GetProtocol(), kCreateTempTables));
    // The connection string the driver got: the located driver, braced.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={Scripted Driver};SERVER=scripted.test;"))
        << m_api.connectStrings.front().toUtf8();
}

TEST_F(ConnectorFrameScripted, AnEmptyVersionGivesEmptyQuotes)
{
    // The connect goes through here as well, and the log line keeps its quotes with nothing
    // between them.
    m_api.dbmsVersion = u"";
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to CorTest Table version \"\", recognized as \"0.0.0\""), 1) << m_log.Text();
}

// PostgreSQL builds add words after the version: the first word is the version, and the
// PostgreSQL dialect follows it.
TEST_F(ConnectorFrameScripted, AVersionWithTrailingWordsIsReadFromItsFirstWord)
{
    // The leading space and the second 8.3.7 in the parentheses must not disturb the reading: the
    // recognized version is 8.3.7, while the log repeats the text unchanged, space included.
    m_api.dbmsVersion = u" 8.3.7 (Debian 8.3.7-1.pgdg+1) on x86_64-pc-linux-gnu";
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to CorTest Table version \" 8.3.7 (Debian 8.3.7-1.pgdg+1) on "
                              "x86_64-pc-linux-gnu\", recognized as \"8.3.7\""),
        1)
        << m_log.Text();
    // The parsed version 8.3.7 selects the 8.3 dialect, so nothing of the trailing words travelled
    // on with it.
    EXPECT_EQ(
        PostgreSQLConnection::GetDialectForVersion(connection.GetServerVersion()), PostgreSQL83Dialect::Singleton());
}

TEST_F(ConnectorFrameScripted, ALinkLostDuringTheProbeIsTheConnectFailureAndStoresNothing)
{
    // SQLSTATE class 08 is a connection exception. It says nothing about whether the server can
    // create temporary tables, so it must not be taken as a "no".
    m_api.failures.push_back({u"CREATE TEMPORARY TABLE", {u"08S01", 0, u"server closed the connection unexpectedly"}});
    TableFormConnection connection(ScriptedAttributes());
    ExpectConnectFailure(connection, u"server closed the connection unexpectedly");
    // A failed read stores nothing: the next connect probes again.
    m_api.failures.clear();
    // The same attributes give the same protocol group, so an answer stored by the first
    // connection would be found here.
    TableFormConnection again(ScriptedAttributes());
    again.Connect(false);
    // Two in all: the probe that failed and the one of this connect. With an answer stored by the
    // first, the count would stay at 1.
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 2);
    EXPECT_TRUE(again.HasCapability(kCreateTempTables));
}

TEST_F(ConnectorFrameScripted, ARefusedProbeAnswersNoForTheWholeGroup)
{
    // SQLSTATE 42501 is a missing privilege. The link is alive and the server has answered, so the
    // connect succeeds and the refusal becomes the group's "no".
    m_api.failures.push_back(
        {u"CREATE TEMPORARY TABLE", {u"42501", 0, u"permission denied to create temporary tables"}});
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    EXPECT_FALSE(connection.HasCapability(kCreateTempTables));
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*connection.GetProtocol(), kCreateTempTables));
    EXPECT_FALSE(DataConnection::HasProtocolGroupCapability(*connection.GetProtocol(), kCreateTempTables));
    // Nothing was created, so there is nothing to drop.
    EXPECT_EQ(m_api.Executed(u"DROP TABLE"), 0);

    // A connection of the group with another password reads the answer instead of probing.
    AttributeMap otherPassword = ScriptedAttributes();
    // The password is not part of what identifies a group, so this connection shares the answer of
    // the first.
    otherPassword[DataConnectionAttrs::attrPassword] = u"another";
    // With the failure lifted a new probe would succeed, so the false read below can only be the
    // stored answer.
    m_api.failures.clear();
    TableFormConnection other(otherPassword);
    other.Connect(false);
    EXPECT_FALSE(other.HasCapability(kCreateTempTables));
    EXPECT_EQ(m_api.Executed(u"CREATE TEMPORARY TABLE"), 1);
}

TEST_F(ConnectorFrameScripted, TheBaseRegistersTemporaryNamesExplainsPlansAndListsNoRoutines)
{
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    // The set of temporary tables is reached through ProtocolBase, not through the interface the
    // connection hands out.
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    // The size check below compares with this copy, so names registered earlier do not matter.
    const std::set<TString> before = protocol->GetTempTables();
    // The flag decides whether the name is registered with the protocol, and the schema becomes
    // its first part: "work" gives two components. The second name passes false, so the set grows
    // by one and not by two.
    const QualifiedName kept = connection.GenerateTempTableName(u"Kept", true, u"work");
    const QualifiedName loose = connection.GenerateTempTableName(u"Loose", false, nullptr);
    ASSERT_EQ(kept.GetComponents().size(), 2u);
    EXPECT_TRUE(protocol->HasTempTable(kept.GetFullValue()));
    EXPECT_FALSE(protocol->HasTempTable(loose.GetFullValue()));
    EXPECT_EQ(protocol->GetTempTables().size(), before.size() + 1);

    // Forgets the statements of the connect, so the count below is that of ExplainPlan alone.
    m_api.executed.clear();
    connection.ExplainPlan(RawQuery(u"SELECT 1 FROM t", QC_DATA, false, false, false, true));
    EXPECT_EQ(m_api.Executed(u"EXPLAIN SELECT 1 FROM t"), 1);

    std::vector<QualifiedName> procedures;
    SQLConnection::ProcedureParameters parameters;
    connection.EnumerateStoredProcsAndColumns({}, procedures, parameters);
    EXPECT_TRUE(procedures.empty());
    EXPECT_TRUE(parameters.empty());

    const QueryExpressionRef expression(new LiteralQueryExpression(DataValue(std::int64_t(3))));
    Collation wanted;
    wanted.SetCharsetID(1);
    // The same object must come back, not an equal one: the base adds no collation to the
    // expression even when one is asked for.
    EXPECT_EQ(connection.CollateQueryExpr(expression, wanted).get(), expression.get());
}

TEST_F(ConnectorFrameScripted, ALinkThatFailsItsLivenessProbeIsReplaced)
{
    TableFormConnection connection(ScriptedAttributes());
    connection.Connect(false);
    // Each link opened adds one connect string, so the size of this list counts the links.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(connection.GetStaleConnectionProbe(), TString(u"SELECT 1"));

    // Connect on an open connection first runs the probe. The lost link makes it close the old
    // link and open a second one, and the caller sees a connected connection rather than a
    // failure.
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
    // The failing list is met on two paths: when the drivers are enumerated directly, and when a
    // connect has to locate its driver.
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
    // The failure comes before any connect string is handed to the driver manager.
    EXPECT_TRUE(m_api.connectStrings.empty());
}

TEST_F(ConnectorFrameScripted, TheSelfBuiltFormConnectsWithTheNewestDriver)
{
    // The attributes still name the scripted driver as the expected one, but this form picks the
    // newest driver by itself, as the DRIVER value below shows.
    NewestFormConnection connection(ScriptedAttributes(kNewestClass));
    connection.Connect(false);
    // Two parts read are two parts printed: 15.4 does not become 15.4.0.
    EXPECT_EQ(m_log.LinesWith("Connected to CorTest Newest version \"15.4\", recognized as \"15.4\""), 1)
        << m_log.Text();
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(
        m_api.connectStrings.front().startsWith(u"DRIVER={CorTest Frame ODBC Driver 3.1};SERVER=scripted.test;"))
        << m_api.connectStrings.front().toUtf8();
    const AttributeMap info = connection.GetProtocol()->GetConnectionInfo(false);
    // The attributes as the builder left them: its keys only, the secret masked.
    EXPECT_EQ(info.count(DataConnectionAttrs::attrExpectedDriverVersion), 0u);
    // Only the difference from the real password is checked, so the form of the mask is free to
    // change.
    EXPECT_NE(LookupString(info, DataConnectionAttrs::attrPassword), TString::fromUtf8(kScriptedPassword));
}

TEST_F(ConnectorFrameScripted, CertificateTextGoesToAPrivateFileThatGoesWithTheProtocol)
{
    namespace fs = std::filesystem;
    // The attribute can hold either the certificate's text or a file's path. This value is the
    // text, so a file has to be written for it.
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIBCorTestOnly\n-----END CERTIFICATE-----\n";
    AttributeMap attributes = ScriptedAttributes();
    attributes[DataConnectionAttrs::attrSSLCert] = TString::fromUtf8(pem);
    const fs::path written = SQLODBCProtocol::CreateSSLCertFile(attributes).StdPath();
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_EQ(CorTest::ReadFile(written), pem);
    // Only the owner can read or write the file, and only the owner can enter its directory.
    EXPECT_EQ(fs::status(written).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(written.parent_path()).permissions(), fs::perms::owner_all);
    // Each call writes a fresh file.
    const fs::path second = SQLODBCProtocol::CreateSSLCertFile(attributes).StdPath();
    // The directories differ, not just the file names, so removing one certificate with its
    // directory leaves the other alone.
    EXPECT_NE(second.parent_path(), written.parent_path());

    // A file the user named is used as it is, and stays.
    CorTest::TempDir folder;
    const fs::path named = folder / "mine.pem";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is used.
    std::ofstream(named) << pem;
    AttributeMap namedAttributes = ScriptedAttributes();
    namedAttributes[DataConnectionAttrs::attrSSLCert] = TString::fromUtf8(named.string());
    EXPECT_EQ(SQLODBCProtocol::CreateSSLCertFile(namedAttributes).StdPath(), named);

    RefCntPtr<IProtocol> protocol = TableFormProtocol::Create(ScriptedAttributes());
    auto &odbc = dynamic_cast<SQLODBCProtocol &>(*protocol);
    // From here the protocol removes the file when it is destroyed. The named file is handed over
    // in the same way below, yet has to survive.
    odbc.KeepSSLCertFile(TPath(written));
    RefCntPtr<IProtocol> other = TableFormProtocol::Create(ScriptedAttributes());
    dynamic_cast<SQLODBCProtocol &>(*other).KeepSSLCertFile(TPath(named));
    // Releases the protocol, so its destructor runs before the checks below; the reference odbc
    // must not be used after this.
    protocol.reset();
    other.reset();
    EXPECT_FALSE(fs::exists(written));
    EXPECT_FALSE(fs::exists(written.parent_path()));
    EXPECT_TRUE(fs::exists(named));
    // This file was never handed to a protocol, so the test removes it itself.
    fs::remove_all(second.parent_path());

    // A value that is neither certificate text nor an existing file is refused with an exception.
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
        // The weak reference is an object of its own and can still be asked after the protocol is
        // gone.
        m_weak = base->GetWeakPointer();
        bool reachable = false;
        base->SetPurgeFailureForTesting([this, &reachable, failure] {
            // Recorded before the action runs, because the action may throw and nothing after it
            // would be reached.
            reachable = m_weak->Get() != nullptr;
            failure();
        });
        // The callers pass a fresh protocol, so this drops the last reference. The purge runs
        // inside this call, while the locals it captured by reference are still alive.
        protocol.reset();
        // Holds for a purge that threw as well: the destructor still has to clear the weak
        // reference.
        EXPECT_EQ(m_weak->Get(), nullptr);
        return reachable;
    }

    RefCntPtr<ProtocolWeakPointer> m_weak;
};

TEST_F(ConnectorFrameDestructors, TheGuardedFormLogsAPlatformFailureAndCompletes)
{
    // The exception must not leave the destructor. For the platform's own type, the log line
    // carries the message.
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
    // The text of an exception of another type does not reach the log; only the generic line does.
    EXPECT_EQ(m_log.Text().find("not a platform failure"), std::string::npos);
}

TEST_F(ConnectorFrameDestructors, ThePlainFormPurgesThenClearsTheWeakReference)
{
    int purges = 0;
    // This action counts instead of throwing, so the purge can be seen to run exactly once and to
    // leave no line in the log.
    EXPECT_TRUE(ReleaseWith(NewestFormProtocol::Create(ScriptedAttributes(kNewestClass)), [&purges] { ++purges; }));
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(m_log.LinesWith("CorvaneException"), 0) << m_log.Text();
}

} // namespace
