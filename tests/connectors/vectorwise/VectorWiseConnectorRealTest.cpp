// The VectorWise connector on PostgreSQL through psqlodbc registered under an Ingres driver name,
// over ODBC and over the OLE DB provider for ODBC. DBMSINFO is a seeded function that answers the
// session's "vectorwise.<name>" setting, which each test gives the link through libpq's options.
#include "connectors/vectorwise/VectorWiseConnection.h"
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "connectors/vectorwise/VectorWiseODBCProtocol.h"
#include "connectors/vectorwise/VectorWiseProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/RealConnectorTest.h"
#include "tests/connectors/vertica/VerticaRealSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vectorwise_real {

// Runs one set of checks against both protocols. A test first calls Answer to fix what the server
// will say, then builds a connection from Attributes, whose flag picks OLE DB or ODBC, and
// connects. The order matters because libpq takes its options from the environment when a link
// opens, so a later change does not reach an open link.
class VectorWiseConnectorReal : public FrameTest::RealConnectorTest
{
protected:
    // Seeds the server once for the whole suite. CREATE OR REPLACE and IF NOT EXISTS let the
    // script run again on a server that already has these objects. In the function, the second
    // argument of current_setting turns a missing setting into null instead of an error, and a
    // CASE without ELSE gives null for a name the pattern refuses.
    static void SetUpTestSuite()
    {
        RealConnectorTest::SetUpTestSuite();
        const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
        // Only plain names reach the setting, so that any text is a valid argument.
        ASSERT_TRUE(VerticaTest::RunAsAdministrator(postgres, R"SQL(
CREATE OR REPLACE FUNCTION public.dbmsinfo(name text) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT CASE WHEN name ~ '^[A-Za-z_]+$' THEN current_setting('vectorwise.' || name, true) END $$;
GRANT EXECUTE ON FUNCTION public.dbmsinfo(text) TO PUBLIC;
CREATE TABLE IF NOT EXISTS public.vw_items (id int, label text);
GRANT SELECT ON public.vw_items TO PUBLIC;
)SQL")) << "seeding DBMSINFO failed";
    }
    // The environment belongs to the process, so both variables are removed here, or the next test
    // would open its links with this one's answers and port.
    void TearDown() override
    {
        RealConnectorTest::TearDown();
        ::unsetenv("PGOPTIONS");
        ::unsetenv("PGPORT");
    }

    // The OLE DB string has no port and no extras: libpq's environment gives the port.
    AttributeMap Attributes(bool oledb) const
    {
        AttributeMap attributes = PostgresAttributes(VectorWiseConstants::valueClassAttr);
        if (oledb) {
            // Turning the native protocol off is what leads the connection to VectorWiseProtocol;
            // without this entry the same class name opens VectorWiseODBCProtocol, as the casts in
            // the DBMSINFO test check.
            attributes[DataConnectionAttrs::attrProtocolCustomizations] = TString(u"CAP_ODBC_USE_NATIVE_PROTOCOL=no");
            ::setenv("PGPORT", std::to_string(m_postgres.port).c_str(), 1);
        } else {
            // Extras can be used on this path only: the OLE DB string drops them, which is why the
            // other branch goes through the environment.
            attributes[ODBCConstants::attrODBCConnectStringExtras] = PsqlExtras();
        }
        return attributes;
    }
    // The answers of DBMSINFO on the links opened from now on.
    void Answer(const std::string &settings)
    {
        // A pooled link keeps the options it was opened with. The pool is emptied first so that
        // the next Connect opens a new link, which reads the new value.
        m_pool->CloseAllProtocols();
        ::setenv("PGOPTIONS", settings.c_str(), 1);
    }
    static const char *Name(bool oledb) { return oledb ? "OLE DB" : "ODBC"; }
};

TEST_F(VectorWiseConnectorReal, TheMatcherPrefersVTToThePlainIngresDriverInTheRealList)
{
    const std::set<TString> installed = OdbcDrivers::EnumerateDrivers(DriverBitness64);
    EXPECT_EQ(
        VectorWiseODBCProtocol::MatchDriver(installed, TString()), TString(VectorWiseConstants::valueIngresVTDriver));
    // A requested name that is installed wins over the table's preference, so the plain driver is
    // returned here although the VT one is also present.
    EXPECT_EQ(VectorWiseProtocol::MatchDriver(installed, TString(VectorWiseConstants::valueIngresDriver)),
        TString(VectorWiseConstants::valueIngresDriver));
    // The plain Ingres name stands over a library that is not there.
    AttributeMap attributes = Attributes(false);
    // The failure is the proof that the requested name reached the driver manager: had the matcher
    // fallen back to the VT driver, the connection would have opened.
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = VectorWiseConstants::valueIngresDriver;
    VectorWiseConnection connection(attributes);
    ExpectConnectFailure(connection, "Can't open lib");
}

TEST_F(VectorWiseConnectorReal, BothProtocolsReadTheServerThroughDbmsinfo)
{
    // libpq reads a blank escaped inside an option's value.
    Answer("-c vectorwise._version=VW\\ 1.6.0\\ (a64.lnx/100) -c vectorwise.db_delimited_case=Upper "
           "-c vectorwise.ucollation=Unicode_French");
    // The same answers serve both passes, and the log is not cleared between them, so the counts
    // after the loop add up both protocols.
    for (const bool oledb : {false, true}) {
        SCOPED_TRACE(Name(oledb));
        VectorWiseConnection connection(Attributes(oledb));
        connection.Connect(false);
        IProtocol *protocol = connection.GetProtocol().GetPtr();
        // The two casts are checked as a pair: exactly one may succeed, and which one depends on
        // the flag alone.
        EXPECT_EQ(dynamic_cast<VectorWiseProtocol *>(protocol) != nullptr, oledb);
        EXPECT_EQ(dynamic_cast<VectorWiseODBCProtocol *>(protocol) != nullptr, !oledb);
        EXPECT_EQ(connection.GetConnectionAttribute(VectorWiseConstants::attrConnectionType),
            TString(VectorWiseConstants::valueVNode));
        // Over OLE DB the server's "_version" stands for the driver's text: 1.6 is before 2.0.
        if (oledb) {
            // The answer is kept whole as the version text, while the number takes only its
            // digits: "VW 1.6.0 (a64.lnx/100)" gives 1.6.0, which is below 2.0 and so selects the
            // older dialect.
            EXPECT_EQ(protocol->GetServerVersionString(), u"VW 1.6.0 (a64.lnx/100)");
            EXPECT_EQ(protocol->GetServerVersionNumber(), VersionNumber(1, 6, 0));
            EXPECT_EQ(connection.GetDialect(), VectorWiseDialect::Singleton());
            EXPECT_EQ(m_log.LinesWith(
                          "Connected to Actian Vector version \"VW 1.6.0 (a64.lnx/100)\", recognized as \"1.6.0\""),
                1)
                << m_log.Text();
        } else {
            // Over ODBC the seeded "_version" does not decide the dialect. The driver reports
            // PostgreSQL's own version, which is past 2.0.
            EXPECT_EQ(connection.GetDialect(), VectorWise20Dialect::Singleton());
        }
        EXPECT_EQ(connection.GetCaseFolding(), VectorWiseConnection::kUpperCase);
        EXPECT_EQ(connection.MangleIdentifier(u"Order Total"), u"ORDER TOTAL");
        // The collation is asked for explicitly before it is compared, as the default stays binary
        // when nothing usable has been read.
        connection.EnsureDefaultCollation();
        // The server answers "Unicode_French" and the expected value is looked up in lower case,
        // so the two agree only if the name is matched without regard to case.
        EXPECT_EQ(connection.GetDefaultCollation(),
            VectorWiseDialect::Singleton()->GetCollationFromName(TString(u"unicode_french")));
        // Guards the comparison above: if the lookup knew no such name and gave the binary
        // collation on both sides, the equality alone would still hold.
        EXPECT_NE(connection.GetDefaultCollation(), GetBinaryCollation());
        // A quote stays inside the one literal: no such setting, no error.
        EXPECT_TRUE(connection.GetServerVariable(TString(u"it's"), DT_STRING).IsNull());
        connection.Disconnect();
    }
    // Two lines, one for each protocol. The name is logged as the server spelled it, not in the
    // form used for the lookup.
    EXPECT_EQ(m_log.LinesWith("Server collation \"Unicode_French\" detected."), 2) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("VectorWiseProtocol::GetServerVariable: \"it's\" = "), 2) << m_log.Text();
    EXPECT_GE(m_log.LinesWith("DRIVER=Ingres VT;"), 2) << m_log.Text();
}

TEST_F(VectorWiseConnectorReal, TheCaseModesInAnyCaseAndAnUnknownOneThatKeepsTheMode)
{
    struct Case
    {
        const char *answer;
        VectorWiseConnection::CaseFolding folding;
        const char *mangled;
    };
    // The last row names a mode that does not exist. A new connection starts in lower case and an
    // unknown answer leaves the mode alone, so its result equals that of the "lower" row.
    const Case cases[] = {{"lower", VectorWiseConnection::kLowerCase, "order total"},
        {"MIXED", VectorWiseConnection::kMixedCase, "Order Total"},
        {"uPPer", VectorWiseConnection::kUpperCase, "ORDER TOTAL"},
        {"Other", VectorWiseConnection::kLowerCase, "order total"}};
    for (const bool oledb : {false, true}) {
        for (const Case &entry : cases) {
            SCOPED_TRACE(std::string(Name(oledb)) + " " + entry.answer);
            // Answer also empties the pool, so each round opens a link that carries its own mode.
            // Without that, a link from the round before could answer with the old one.
            Answer(std::string("-c vectorwise.db_delimited_case=") + entry.answer);
            VectorWiseConnection connection(Attributes(oledb));
            connection.Connect(false);
            EXPECT_EQ(connection.GetCaseFolding(), entry.folding);
            EXPECT_EQ(connection.MangleIdentifier(u"Order Total").toUtf8(), entry.mangled);
            connection.Disconnect();
        }
    }
    // One line for each protocol. The text in quotes is the server's answer unchanged, and the
    // three known modes add nothing to this count.
    EXPECT_EQ(m_log.LinesWith("VectorWiseConnection::DetectCaseFolding: Unknown case folding mode 'Other'"), 2)
        << m_log.Text();
}

TEST_F(VectorWiseConnectorReal, WithoutAnswersTheDriversVersionTheUnknownModeAndTheBinaryCollationStand)
{
    // With empty options no "vectorwise" setting exists in the session, so DBMSINFO returns null
    // for each name the connector asks about.
    Answer("");
    VectorWiseConnection connection(Attributes(true));
    connection.Connect(false);
    auto *protocol = dynamic_cast<VectorWiseProtocol *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    // A null "_version": the driver's own text, PostgreSQL 15's.
    EXPECT_TRUE(protocol->GetServerVersionString().startsWith(u"15")) << protocol->GetServerVersionString().toUtf8();
    EXPECT_EQ(connection.GetDialect(), VectorWise20Dialect::Singleton());
    // The line ends after the equals sign because the value is null. It shows that the server was
    // asked and that the fall-back to the driver's text came after that.
    EXPECT_EQ(m_log.LinesWith("VectorWiseProtocol::GetServerVariable: \"_version\" = "), 1) << m_log.Text();
    // A null mode takes the same path as an unknown one: it is logged as an empty text and the
    // connection keeps its lower-case start.
    EXPECT_EQ(m_log.LinesWith("VectorWiseConnection::DetectCaseFolding: Unknown case folding mode ''"), 1)
        << m_log.Text();
    EXPECT_EQ(connection.GetCaseFolding(), VectorWiseConnection::kLowerCase);
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), GetBinaryCollation());
}

TEST_F(VectorWiseConnectorReal, TheOLEDBCatalogueAndMetadataAndCustomSqlLeftAlone)
{
    Answer("");
    VectorWiseConnection connection(Attributes(true));
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    std::vector<TString> schemas;
    protocol.EnumerateSchemas({}, schemas);
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), TString(u"public")), schemas.end());
    // The count and the list are separate calls on the protocol. Comparing them with the same
    // empty filter ties them together without fixing how many schemas the server holds.
    EXPECT_EQ(protocol.CountSchemas({}), static_cast<std::int64_t>(schemas.size()));

    const AttributeMap table{
        {DataConnectionAttrs::attrSchema, u"public"}, {DataConnectionAttrs::attrTablename, u"vw_items"}};
    std::vector<MetadataRecord> records;
    protocol.ReadMetadata(table, records);
    // The two records are the columns id and label of the seeded table.
    EXPECT_EQ(records.size(), 2u);
    // With no rewriter registered the read still returns its records; the missing rewriter is
    // logged and does not stop it.
    EXPECT_EQ(m_log.LinesWith("VectorWiseProtocol::ReadMetadataImpl SQLMetadataRewriter not found."), 1)
        << m_log.Text();

    const RefCntPtr<FrameTest::RecordingRewriter> rewriter(new FrameTest::RecordingRewriter);
    // The pool is shared by the whole process and keyed by connection class. The entry must be
    // taken out again by registering null, or later tests would find this rewriter instead of the
    // "not found" path.
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, rewriter);
    connection.SetRelation(FrameTest::CustomSqlRelation());
    protocol.ReadMetadata(table, records);
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, nullptr);
    // Setting the custom SQL relation does not call the rewriter, while the metadata read that
    // follows hands it the table name. The two paths are therefore decided separately.
    EXPECT_EQ(rewriter->relations, 0);
    EXPECT_EQ(rewriter->tables, std::vector<TString>{u"vw_items"});
}

} // namespace vectorwise_real
