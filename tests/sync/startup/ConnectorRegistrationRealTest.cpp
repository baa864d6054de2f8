// After the start-up component has started, definitions of the registered classes become live
// connections through the platform's per-class registries alone: the layered class serving a
// PostgreSQL definition through its file channel, the generic ODBC class refreshes use, and the
// Progress OpenEdge class on psqlodbc listed under the OpenEdge driver's name.
#include "sync/startup/WorkgroupStartable.h"

#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/DataSyncException.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/SessionThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace connector_registration_real_test {

using namespace VizoRuze;

// Serves both as the key for the provider lookup and as the class name expected in the written
// connection element.
const TString kLayeredKey(SQLLayeredConstants::valueClassAttr);

// The start-up component as a program has it, with no hooks of its own.
class RegistrationStartable : public WorkgroupStartable
{
public:
    ~RegistrationStartable() override = default;
};

// Gives each test a started component, a default session context built on its own pool and cache,
// and a session in which definitions are parsed and connected. The database table is shared by the
// whole suite, so the tests only read it.
class ConnectorRegistrationAfterStart : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, and needs neither the started component nor a session.
    // The rows run from 1, 'item 1' to 40, 'item 40'.
    static void SetUpTestSuite()
    {
        // Dropping the table first lets the suite run again on a database that still holds it from
        // an earlier run.
        CorTest::PsqlRows("DROP TABLE IF EXISTS cr_items; CREATE TABLE cr_items (id integer, label text); "
                          "INSERT INTO cr_items SELECT g, 'item ' || g FROM generate_series(1, 40) AS g");
    }

    void SetUp() override
    {
        // The call log and the flags are process-wide, so they are put back to their defaults
        // before the component starts and can read them.
        StandInCallLog::Reset();
        FeatureFlags::GetMutable().ResetForTesting();
        // QCoreApplication keeps references to argc and argv instead of copies, which is why both
        // are members that outlive it.
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
        // Registration has to happen before any definition is parsed, because Parse checks classes
        // against the registered ones.
        m_startable.Start();
        // The default context comes before the session, which is constructed without arguments and
        // so is not handed the pool or cache directly.
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        m_session = new DataSession();
        m_session->GetSessionContext()->SetSessionId(TString(u"connector-registration"));
    }

    // Undoes SetUp in reverse: the session goes before the context it was created under, and the
    // component stops while the application object still exists.
    void TearDown() override
    {
        m_session->Close();
        m_session.reset();
        DataSession::ReleaseDefaultContext();
        m_startable.Stop();
        m_application.reset();
        StandInCallLog::Reset();
        FeatureFlags::GetMutable().ResetForTesting();
    }

    // Runs the work under this session's context. A failing ASSERT inside the work returns from
    // that lambda only, so anything placed after InSession in a test would still run.
    void InSession(const std::function<void()> &work)
    {
        CorTest::RunInSessionThread(m_session->GetSessionContext(), work);
    }

    // The data source of the definition, its classes checked against the registered ones.
    RefCntPtr<DataSource> Parse(const std::string &document)
    {
        // A parse error is reported with the collected messages but does not end the test; the
        // missing element below then produces the null result.
        EXPECT_TRUE(m_document.SetFromXMLBytes(document)) << m_document.GetConcatenatedErrors().toUtf8();
        const DOMElement *element = m_document.GetElement(TString(XMLTokens::tagDatasource));
        // Callers must check for null before using the data source, as each test does with
        // ASSERT_TRUE.
        if (!element)
            return nullptr;
        // The element belongs to m_document, so the document has to stay alive while the data
        // source is built from it.
        return DataSourceParser::SetFromDOMElement(*element, m_names, nullptr, DataSourceParser::kValidateClasses);
    }

    // Connects, sends the SQL text as a raw query and collects the rows. The connection stays
    // open, so the caller disconnects it.
    static std::vector<std::string> SqlRows(DataConnection &connection, const char16_t *sql)
    {
        // The protocol is fetched from the connection only after it has been connected.
        connection.Connect(false);
        const RefCntPtr<TupleSource> rows =
            connection.GetProtocol()->RunQuery(RawQuery(TString(sql), false, false, false, true), {});
        // An absent result becomes an empty list, which cannot equal the 40 expected rows, so the
        // caller's comparison fails without a null being dereferenced.
        if (!rows)
            return {};
        return CorTest::Rows(*rows);
    }

    CorTest::TempDir m_folder;
    int m_argc = 1;
    // A writable array, because argv takes char * and not const char *. The text needs 23 bytes
    // with its zero.
    char m_name[24] = "connector-registration";
    // Ends with a null pointer, as the argv convention requires; m_argc counts only the name.
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
    RegistrationStartable m_startable;
    // Each test gets a fresh pool, so no connection made in one test can be reused by the next.
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    RefCntPtr<DataSession> m_session;
    // Reused by each Parse call; a second parse in the same test would replace the content of the
    // first.
    DOM m_document;
    MinTempNamespaceEditor m_names;
};

TEST_F(ConnectorRegistrationAfterStart, ALayeredDefinitionConnectsThroughTheRegistriesAndServesThePsqlRows)
{
    // Without the layered feature no provider describes the class: only the registries know it.
    ASSERT_FALSE(FeatureFlags::Get().IsOn(FeatureIds::kLayeredProviders));
    // A null provider is the precondition that gives the test its meaning: whatever works below
    // cannot have come from a provider.
    ASSERT_EQ(Connect::Registry::Instance().FindProvider(kLayeredKey), nullptr);

    // The inner PostgreSQL definition is written to a file, and the outer layered definition
    // refers to that file through its database attribute.
    const std::filesystem::path published = m_folder / "published.cds";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before anything reads it.
    std::ofstream(published, std::ios::binary) << CorTest::PostgresTableDefinition("cr_items");
    // Stored relative to where the document is read: the class's resolver makes it usable.
    const std::string relative = std::filesystem::relative(published, CurrentPath().StdPath()).string();
    // If the stored path were already absolute, the check for a resolved path further down would
    // pass without any resolving.
    ASSERT_FALSE(std::filesystem::path(relative).is_absolute());
    // The password is planted only so that the writer can later be seen to leave it out.
    const std::string definition = "<datasource name='layered'><connection class='sqllayered' channel='file' "
                                   "database='" +
        CorTest::XmlAttributeText(relative) + "' password='not-for-the-document'/></datasource>";

    InSession([&] {
        const RefCntPtr<DataSource> dataSource = Parse(definition);
        ASSERT_TRUE(dataSource);
        const RefCntPtr<DataConnection> &connection = dataSource->GetDataConnection();
        // Parse names no C++ class, so finding this concrete type shows that the class attribute
        // alone selected it.
        ASSERT_NE(dynamic_cast<SQLLayeredConnection *>(connection.get()), nullptr);
        // Taken after parsing, so the database attribute already holds the resolved path and not
        // the relative one from the document.
        const AttributeMap attributes = connection->GetConnectionInfo();
        const std::filesystem::path resolved =
            TPath(LookupString(attributes, DataConnectionAttrs::attrDatabase)).StdPath();
        EXPECT_TRUE(resolved.is_absolute()) << resolved;
        std::error_code unused;
        // Compares file identity and not spelling, so symbolic links or dot segments in the path
        // do not matter. With an error code passed in, a missing file gives false instead of an
        // exception.
        EXPECT_TRUE(std::filesystem::equivalent(resolved, published, unused)) << resolved;

        // The class's keychain extractor and normaliser, found by its name.
        AttributeMap keychainSource = attributes;
        // The extractor receives a modifiable map, so the generic and the direct call each get
        // their own copy. Both the extracted attributes and what is left in the maps must agree.
        const AttributeMap keychain = ValidatingConnector::ExtractKeychainAttributes(keychainSource);
        AttributeMap ownKeychainSource = attributes;
        EXPECT_EQ(keychain, SQLLayeredConnection::ExtractKeychainAttributes(ownKeychainSource));
        EXPECT_EQ(keychainSource, ownKeychainSource);
        AttributeMap normalized = attributes;
        // Normalises in place, whereas Protocol::NormalizedCopy below returns a new map and leaves
        // its input for comparison.
        LayeredProtocol::NormalizeConnectionAttributes(normalized);
        EXPECT_EQ(Protocol::NormalizedCopy(attributes), normalized);

        ValidatingConnector::Authenticator authenticator;
        // The authenticator is left as constructed, and validation is expected to hand back the
        // same data source it was given.
        EXPECT_EQ(ValidatingConnector::ValidateConnection(m_names, dataSource, connection, authenticator), dataSource);

        // The class's element writer: the channel and database, never the password.
        XMLDomFormatter output;
        XMLOutputContext context;
        DataSourceFormatter(m_names, output, context).OutputDataSourceFile(*dataSource);
        // Fatal when null, because the attribute checks that follow dereference the element.
        const DOMElement *written = output.GetDOM().GetElement(TString(XMLTokens::tagConnection));
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->GetAttribute(TString(DataConnectionAttrs::attrClass)), kLayeredKey);
        EXPECT_EQ(written->GetAttribute(TString(SQLLayeredConstants::attrChannel)), u"file");
        EXPECT_FALSE(written->HasAttribute(TString(DataConnectionAttrs::attrPassword)));

        connection->Connect(false);
        // Asked for after connecting, so the layered protocol must be the one actually in place
        // when the query runs.
        ASSERT_NE(dynamic_cast<LayeredProtocol *>(connection->GetProtocolIfAvailable()), nullptr);
        // The layered class is queried with a document naming the wanted columns, not with SQL as
        // in SqlRows.
        const TString document = CorTest::LayeredProxyQueryDocument({u"id", u"label"});
        const RefCntPtr<TupleSource> rows =
            connection->GetProtocol()->RunQuery(RawQuery(document, false, false, false, true), {});
        ASSERT_TRUE(rows);
        // The expected rows come from psql reading the table directly, so the whole path through
        // file, layer and database is compared with an independent reader.
        EXPECT_EQ(CorTest::Rows(*rows), CorTest::PsqlRows("SELECT id, label FROM cr_items"));
        // Disconnects while the session context is still in force and before TearDown closes the
        // session.
        connection->Disconnect();
    });
}

// Parses the same kind of definition the layered test publishes to a file, but uses it directly as
// the data source, so plain SQL reaches the table without a layer between.
TEST_F(ConnectorRegistrationAfterStart, TheGenericODBCClassOfRefreshesStillConnects)
{
    InSession([&] {
        const RefCntPtr<DataSource> dataSource = Parse(CorTest::PostgresTableDefinition("cr_items"));
        ASSERT_TRUE(dataSource);
        EXPECT_EQ(SqlRows(*dataSource->GetDataConnection(), u"SELECT id, label FROM cr_items"),
            CorTest::PsqlRows("SELECT id, label FROM cr_items"));
        dataSource->GetDataConnection()->Disconnect();
    });
}

// psqlodbc ignores the OpenEdge keys, so the server and database also go in the extras.
std::string OpenEdgeDefinition(const std::string &extraAttributes = std::string())
{
    // Connection details come from the test fixture, so the definition follows whatever server the
    // tests are set up with.
    const auto postgres = CorTest::PostgresFixture::Load();
    // For host db, port 5432 and database sales this gives
    // Servername=db;Port=5432;Database=sales;BoolsAsChar=0.
    const std::string extras = "Servername=" + postgres.host + ";Port=" + std::to_string(postgres.port) +
        ";Database=" + postgres.database + ";BoolsAsChar=0";
    // User, password and extras are escaped because they sit inside single-quoted XML attributes.
    // The extra attributes are inserted as they are, directly after a closing quote, so they must
    // be valid XML and begin with a space.
    return "<datasource name='openedge'><connection class='progress-openedge' server='" + postgres.host + "' port='" +
        std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) + "' password='" + CorTest::XmlAttributeText(postgres.password) +
        "' odbc-connect-string-extras='" + CorTest::XmlAttributeText(extras) + "'" + extraAttributes +
        "/></datasource>";
}

TEST_F(ConnectorRegistrationAfterStart, ProgressOpenEdgeOnTheListedDriverConnectsThroughTheRegistries)
{
    // Only the class is given, so the driver list and bitness must be found without a server or
    // credentials.
    const AttributeMap classOnly{
        {TString(DataConnectionAttrs::attrClass), TString(ProgressOpenEdgeConstants::valueClassAttr)}};
    const auto drivers = DataConnectionDiagnostics::EnumerateSupportedDrivers(classOnly);
    // Looks for one entry by its exact name, so other drivers may be listed beside it in any
    // order.
    EXPECT_TRUE(std::any_of(drivers.begin(), drivers.end(), [](const DataConnectionDiagnostics::DriverDetails &d) {
        return d.driverName == u"Progress OpenEdge 11.7 Driver";
    }));
    EXPECT_EQ(Protocol::DetectDriverBitness(classOnly), DriverBitness64);

    InSession([&] {
        const RefCntPtr<DataSource> dataSource = Parse(OpenEdgeDefinition());
        ASSERT_TRUE(dataSource);
        // The rows are the real table's rows, which shows that the driver behind the OpenEdge name
        // reached the PostgreSQL server.
        EXPECT_EQ(SqlRows(*dataSource->GetDataConnection(), u"SELECT id, label FROM cr_items"),
            CorTest::PsqlRows("SELECT id, label FROM cr_items"));
        dataSource->GetDataConnection()->Disconnect();
    });
}

// The definition differs from the one that connects in a single attribute, so the refusal can only
// come from switching the ODBC protocol off.
TEST_F(ConnectorRegistrationAfterStart, ProgressOpenEdgeAskedNotToUseODBCGetsTheOLEDBRefusal)
{
    InSession([&] {
        const RefCntPtr<DataSource> dataSource = Parse(OpenEdgeDefinition(" native-odbc-protocol='no'"));
        ASSERT_TRUE(dataSource);
        try {
            // Parsing succeeds with the attribute present; the refusal is raised at connect time.
            dataSource->GetDataConnection()->Connect(false);
            ADD_FAILURE() << "connected without the ODBC protocol";
        } catch (const DataSourceException &refusal) {
            // Type and text are both checked, the text only for a fragment so that the rest of the
            // wording may change.
            EXPECT_EQ(refusal.GetType(), 7);
            EXPECT_NE(refusal.GetMessage().toUtf8().find("OLE DB"), std::string::npos) << refusal.GetMessage().toUtf8();
        }
    });
}

} // namespace connector_registration_real_test
