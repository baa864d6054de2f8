#include "platform/cordoc/ExtractAction.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/cordoc/WorkbookDoc.h"
#include "platform/cordoc/WorkbookEditor.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/StandinTrust.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace Demo = CorStandin::Demo;
using OdbcRealServers::Utf8;

// Adds nothing to the base class, so a refresh that needs credentials gets the base's default
// answers.
class NoDialogAuthenticator : public ValidatingConnector::Authenticator
{ };

// Returns an element that is still open: the caller appends the relations and the closing
// connection tag. Port 0 and an empty user stand for the fixture's own values, so passing port 1
// gives port='1' while the other settings stay valid. User and password are escaped because they
// sit inside single-quoted attributes.
std::string PostgresConnectionElement(const std::string &password, int port = 0, std::string user = {})
{
    const auto postgres = CorTest::PostgresFixture::Load();
    if (user.empty())
        user = postgres.user;
    // The bad-input test finds the extras below by their exact text and swaps them. Change both
    // together, because std::string::replace throws when the search comes back with npos.
    return "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(port ? port : postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(user) + "' password='" + CorTest::XmlAttributeText(password) +
        "' odbc-connect-string-extras='BoolsAsChar=0;UseDeclareFetch=1;Fetch=2048'>";
}

// Leaves the element open like its PostgreSQL counterpart, so SingleTableDocument can close either
// one.
std::string MariaDbConnectionElement()
{
    const auto mariadb = CorTest::MariaDbFixture::Load();
    return "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().mariadbDriver) + "' server='" + mariadb.host +
        "' port='" + std::to_string(mariadb.port) + "' database='" + mariadb.database + "' username='" + mariadb.user +
        "' password='" + CorTest::XmlAttributeText(mariadb.password) +
        "' odbc-connect-string-extras='CHARSET=utf8mb4'>";
}

// Closes the connection that the element opened. The relation is called 'rows' whatever the source
// table is, which is why the tests query a table named rows in the extract. The table name goes in
// unescaped, so it may hold a double quote but not a single one.
std::string SingleTableDocument(const std::string &connectionElement, const std::string &table)
{
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='extract-test' version='18.1'>" +
        connectionElement + "<relation name='rows' table='[" + table + "]' type='table' /></connection></datasource>";
}

class ExtractActionRealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        trust = std::make_unique<CorTest::StandinTrust>(standin, folder.StdPath());
    }
    void TearDown() override { trust.reset(); }

    RefCntPtr<WorkgroupConnection> SignedIn()
    {
        RefCntPtr<WorkgroupConnection> connection(new WorkgroupConnection(
            TString::fromUtf8(standin.HttpsUrl("")), &workgroupAuthenticator, TString(u"Corvane"), true));
        const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
        connection->DoUserLogin(*info,
            WorkgroupCredentials(TString::fromUtf8(Demo::kUserName), TString::fromUtf8(Demo::kPassword),
                TString::fromUtf8(Demo::kSiteUri)),
            nullptr, nullptr, {});
        return connection;
    }

    // Each call overwrites the same definition.cds, so only the latest document exists on disk.
    // The stream is a temporary that closes at the end of its statement, which puts the text in
    // the file before the path is handed out.
    TPath WriteDefinition(const std::string &document)
    {
        const auto path = folder / "definition.cds";
        std::ofstream(path) << document;
        return TPath(path);
    }

    // Runs the platform's action on the document; counts the guard's life and the uploads.
    std::int64_t Refresh(const std::string &document)
    {
        // The editor works on this document, so the document is declared first and outlives it.
        auto doc = WorkbookUtils::MakeWorkbookDoc(TString(u"temp"));
        WorkbookEditor editor(*doc);
        ExtractAction action;
        return action.RefreshRemoteExtract(
            [this] {
                // Counting inside the factory shows when the action asks for a connection, not
                // merely whether an upload succeeded. A refresh that fails while reading its
                // source is expected to leave this at zero.
                ++uploadFactoryCalls;
                return SignedIn();
            },
            [this] {
                // The guard owns a null pointer with a custom deleter. A shared_ptr runs such a
                // deleter even for null once its last owner is gone, so guardsReleased rises
                // exactly when the action has dropped every copy.
                ++guardsMade;
                return std::shared_ptr<void>(nullptr, [this](void *) { ++guardsReleased; });
            },
            editor, authenticator, WriteDefinition(document), TString::fromUtf8(Demo::kDataSourceUri),
            IExtractAction::RefreshFull);
    }

    // The rows of the last extract the stand-in received, read from its file.
    std::vector<std::vector<std::string>> PublishedRows(const std::string &query)
    {
        const auto extracts = standin.Model().PublishedExtracts();
        EXPECT_FALSE(extracts.empty());
        // EXPECT_FALSE only records the failure and carries on, so this return is what keeps
        // back() from being called on an empty list.
        if (extracts.empty())
            return {};
        // The file is truncated and rewritten on each call, so nothing of an earlier, longer
        // extract remains behind the new bytes.
        const auto file = folder / "published.sqlite";
        std::ofstream(file, std::ios::binary) << extracts.back().bytes;
        sqlite3 *database = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::vector<std::vector<std::string>> rows;
        // sqlite3_exec takes a plain C callback, so the lambda captures nothing and reaches the
        // result through the void pointer. Values arrive as text, which is why callers compare
        // with strings such as "5001", and a NULL becomes the word NULL. Returning 0 lets the
        // query go on to the next row.
        sqlite3_exec(
            database, query.c_str(),
            [](void *target, int count, char **values, char **) {
                std::vector<std::string> row;
                for (int index = 0; index < count; ++index)
                    row.push_back(values[index] ? values[index] : "NULL");
                static_cast<std::vector<std::vector<std::string>> *>(target)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(database);
        return rows;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the others.
    CorTest::TempDir folder;
    CorStandin::HostedStandin standin;
    std::unique_ptr<CorTest::StandinTrust> trust;
    NoDlgWorkgroupAuthenticator workgroupAuthenticator;
    NoDialogAuthenticator authenticator;
    // The three counters add up over all Refresh calls within one test. GoogleTest builds a new
    // fixture for each test, so they start at zero, and a test that checks them per call has to
    // reset them itself.
    int uploadFactoryCalls = 0;
    int guardsMade = 0;
    int guardsReleased = 0;
};

TEST_F(ExtractActionRealTest, StreamsPostgresAndMariaDbTablesIntoTypedExtractTablesAndPublishesThemOnce)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS extract_rows");
    pg->ExecuteCommand(u"CREATE TABLE extract_rows (id integer, amount numeric(30,10), label text, ok boolean)");
    pg->ExecuteCommand(u"INSERT INTO extract_rows SELECT g, g * 1.0000000001 + 12345678901234567890, 'row ' || g, "
                       u"g % 2 = 0 FROM generate_series(1, 5000) g");
    pg->ExecuteCommand(u"INSERT INTO extract_rows VALUES (NULL, NULL, NULL, NULL)");
    // 5000 generated rows plus the all-NULL one make 5001. With a fetch size of 2048 that takes
    // more than two fetches, so the refresh has to carry on across cursor batches.
    EXPECT_EQ(Refresh(SingleTableDocument(PostgresConnectionElement(postgres.password), "extract_rows")), 5001);
    EXPECT_EQ(uploadFactoryCalls, 1);
    EXPECT_EQ(guardsMade, 1);
    EXPECT_EQ(guardsReleased, 1);
    // count(id) skips the NULL row and gives 5000, while the sum is 5000 * 5001 / 2 = 12502500. A
    // lost or doubled batch would change these figures.
    const auto counts = PublishedRows("SELECT count(*), count(id), sum(id) FROM rows");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], (std::vector<std::string>{"5001", "5000", "12502500"}));
    // The 30-digit decimal stays its exact text; the declared types follow the columns.
    EXPECT_EQ(PublishedRows("SELECT amount, typeof(amount) FROM rows WHERE id = 3")[0],
        (std::vector<std::string>{"12345678901234567893.0000000003", "text"}));
    // Row 4 is even, so its boolean is true and arrives as 1.
    EXPECT_EQ(PublishedRows("SELECT typeof(id), typeof(label), ok FROM rows WHERE id = 4")[0],
        (std::vector<std::string>{"integer", "text", "1"}));

    // The second refresh publishes another extract, and PublishedRows reads the last one received,
    // so the checks below see MariaDB's rows. The backticks are MariaDB's identifier quotes and
    // must pass through unchanged as data.
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    maria->ExecuteCommand(u"DROP TABLE IF EXISTS extract_rows");
    maria->ExecuteCommand(u"CREATE TABLE extract_rows (id INT, label VARCHAR(20))");
    maria->ExecuteCommand(u"INSERT INTO extract_rows VALUES (1, 'one'), (2, 'two `quoted`')");
    EXPECT_EQ(Refresh(SingleTableDocument(MariaDbConnectionElement(), "extract_rows")), 2);
    EXPECT_EQ(PublishedRows("SELECT group_concat(label, '|') FROM rows")[0][0], "one|two `quoted`");
}

TEST_F(ExtractActionRealTest, KeepsAPasswordThatEndsABracedValueOutOfTheLogAndTheExtract)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS extract_secret");
    pg->ExecuteCommand(u"CREATE TABLE extract_secret (id integer)");
    pg->ExecuteCommand(u"INSERT INTO extract_secret VALUES (1)");
    // The table belongs to the fixture's usual user, so the user with the special password needs
    // its own right to read it.
    pg->ExecuteCommand(TString::fromUtf8("GRANT SELECT ON extract_secret TO \"" + postgres.specialUser + "\""));
    // The log is opened at debug severity before either refresh, so both the successful and the
    // refused connection are recorded.
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    const std::int64_t rows = Refresh(SingleTableDocument(
        PostgresConnectionElement(postgres.specialPassword, 0, postgres.specialUser), "extract_secret"));
    // The wrong password starts with the real one, so the single search further down also catches
    // a leak from the refused attempt.
    EXPECT_THROW(
        Refresh(SingleTableDocument(
            PostgresConnectionElement(postgres.specialPassword + "-wrong", 0, postgres.specialUser), "extract_secret")),
        DataSourceException);
    // LogImpl::Get() is shared by the process. Closing it here comes before the file is read and
    // before the temporary folder disappears.
    LogImpl::Get().Close();
    LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    EXPECT_EQ(rows, 1);
    const std::string log = CorTest::ReadFile(folder / "log.txt");
    // An empty log would pass the password search without proving anything.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(postgres.specialPassword), std::string::npos) << log;
    const auto extracts = standin.Model().PublishedExtracts();
    ASSERT_FALSE(extracts.empty());
    EXPECT_EQ(extracts.back().bytes.find(postgres.specialPassword), std::string::npos);
}

TEST_F(ExtractActionRealTest, FailsWithTheMappedErrorAndReleasesTheGuardOnEveryBadInput)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    // One table is made sure to be absent and the other to be present, so each case fails for its
    // own reason and not because of what an earlier test left behind.
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS extract_vanished");
    pg->ExecuteCommand(u"CREATE TABLE IF NOT EXISTS extract_rows (id integer)");
    const std::string good = PostgresConnectionElement(postgres.password);
    // Works on a copy of the good element, so each case changes the extras alone.
    const auto withExtras = [&good](const std::string &extras) {
        const std::string standard = "BoolsAsChar=0;UseDeclareFetch=1;Fetch=2048";
        return std::string(good).replace(good.find(standard), standard.size(), extras);
    };
    struct Case
    {
        const char *name;
        std::string document;
        int expectedType; // -1: any DataSourceException
    };
    const Case cases[] = {
        {"corrupt definition", "<datasource><connection class='genericodbc'", 4},
        {"wrong password", SingleTableDocument(PostgresConnectionElement("not-the-password"), "extract_rows"), 0},
        {"vanished table", SingleTableDocument(PostgresConnectionElement(postgres.password), "extract_vanished"), -1},
        {"unreachable database", SingleTableDocument(PostgresConnectionElement(postgres.password, 1), "extract_rows"),
            3},
        // Names reach SQL quoted: this is a table that does not exist, not a second statement.
        {"table name with a statement", SingleTableDocument(good, "extract_rows\"; DROP TABLE extract_rows; --"), -1},
        {"extras naming a file data source", SingleTableDocument(withExtras("FILEDSN=/tmp/x.dsn"), "extract_rows"), 4},
        {"extras naming a driver library", SingleTableDocument(withExtras("DRIVER=/tmp/libevil.so"), "extract_rows"),
            -1},
    };
    // The counters are cleared for each case, so a guard that was not released is reported under
    // the case that caused it.
    for (const Case &row : cases) {
        guardsMade = guardsReleased = uploadFactoryCalls = 0;
        try {
            Refresh(row.document);
            ADD_FAILURE() << row.name << " did not fail";
        } catch (const DataSourceException &exception) {
            if (row.expectedType >= 0) {
                EXPECT_EQ(exception.GetType(), row.expectedType)
                    << row.name << ": " << exception.GetConcatenatedMessages().toUtf8();
            }
            EXPECT_EQ(exception.GetConcatenatedMessages().toUtf8().find("not-the-password"), std::string::npos)
                << row.name;
        }
        // Comparing the two counts also accepts a refresh that failed before it asked for a guard,
        // where both are zero.
        EXPECT_EQ(guardsMade, guardsReleased) << row.name;
        EXPECT_EQ(uploadFactoryCalls, 0) << row.name;
    }
    // Had the statement hidden in the table name been run, extract_rows would be gone and this
    // query would throw.
    EXPECT_NO_THROW(pg->ExecuteCommand(u"SELECT count(*) FROM extract_rows")) << "the table is still there";
}

// As a caller's validators do for a leaf: take the attributes and connect it at once.
RefCntPtr<DataSource> ConnectingLeafValidation(NamespaceEditor &, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, ValidatingConnector::Authenticator &)
{
    // The attributes have to reach the connection before it connects. A refused connection then
    // throws from within validation, earlier than the root's own connect.
    connection->UpdateConnectionInfo(attributes);
    connection->ConnectWithoutSchemaValidation(false);
    return dataSource;
}

// The first leaf has a wrong password and the second a port with no server, so the two errors
// differ in type and cannot be mistaken for one another.
TEST_F(ExtractActionRealTest, RaisesEveryFailedLeafOfAFederatedDataSourceInOrder)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const std::string document = "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='two'>"
                                 "<connection class='federated'><named-connections>"
                                 "<named-connection name='first' caption='First'>" +
        PostgresConnectionElement("wrong-1") + "</connection></named-connection>" +
        "<named-connection name='second' caption='Second'>" + PostgresConnectionElement(postgres.password, 1) +
        "</connection></named-connection></named-connections>"
        "<relation type='join' join='inner'>"
        "<relation name='a' connection='first' table='[extract_rows]' type='table' />"
        "<relation name='b' connection='second' table='[extract_rows]' type='table' /></relation>"
        "</connection></datasource>";
    // The leaves fail when the root connects them, or already in their validation.
    for (const bool leavesConnectInValidation : {false, true}) {
        // Only the second pass registers the connecting validator, so the first one runs with the
        // leaves unconnected until the root connects them. Both passes must end in the same
        // exception.
        if (leavesConnectInValidation)
            ValidatingConnector::sValidationMethods.Register(
                GenericODBCConstants::valueClassAttr, &ConnectingLeafValidation);
        try {
            Refresh(document);
            ADD_FAILURE() << "two failed leaves did not fail the refresh";
        } catch (const FederatedDataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), 48);
            const auto &failed = exception.GetFailedConnectionsException();
            // The size is asserted before indexing. The order is that of the named connections in
            // the document: first, then second.
            ASSERT_EQ(failed.size(), 2u);
            EXPECT_EQ(failed[0]->GetConnectionName(), TString(u"first"));
            EXPECT_EQ(failed[0]->GetType(), 0) << "a refused password";
            EXPECT_EQ(failed[1]->GetConnectionName(), TString(u"second"));
            EXPECT_EQ(failed[1]->GetType(), 3) << "no server at the port";
        }
        EXPECT_EQ(guardsMade, guardsReleased);
    }
    // The validation table is static, so an entry left in it would change how later tests validate
    // their leaves.
    ValidatingConnector::sValidationMethods.Remove(GenericODBCConstants::valueClassAttr);
}

TEST_F(ExtractActionRealTest, ReadsATextFileTableAndRefusesOneOutsideItsFolder)
{
    std::filesystem::create_directories(folder / "text");
    // Two records follow the header. The quoted field keeps its comma as data, and the doubled
    // quotes stand for one, so the second region reads so"uth.
    std::ofstream(folder / "text" / "sales.csv") << "region,amount\r\nnorth,\"1,5\"\r\n\"so\"\"uth\",2\r\n";
    const std::string connection =
        "<connection class='textscan' directory='" + (folder / "text").string() + "/' filename='sales.csv'>";
    EXPECT_EQ(Refresh("<datasource name='t'>" + connection +
                  "<relation name='sales' table='[sales#csv]' type='table' /></connection></datasource>"),
        2);
    // 1,5 sorts before 2, so index 1 is the record with the quote in its region. The extract table
    // takes the relation's name, sales.
    EXPECT_EQ(PublishedRows("SELECT region, amount FROM sales ORDER BY amount")[1],
        (std::vector<std::string>{"so\"uth", "2"}));
    // A text source naming two tables is the platform's to read (only a full file path asks for one).
    std::ofstream(folder / "text" / "costs.csv") << "amount\n7\n";
    // Three is the two sales records plus the one in costs: each table is copied whole and the
    // join itself is not carried out.
    EXPECT_EQ(Refresh("<datasource name='t'>" + connection +
                  "<relation type='join' join='inner'><relation name='sales' table='[sales#csv]' type='table' />"
                  "<relation name='costs' table='[costs#csv]' type='table' /></relation></connection></datasource>"),
        3);
    EXPECT_EQ(PublishedRows("SELECT amount FROM costs")[0][0], "7");
    // From the declared directory this name leads one level up, to secret.csv in the parent
    // folder.
    EXPECT_THROW(Refresh("<datasource name='t'>" + connection +
                     "<relation name='x' table='[../secret#csv]' type='table' /></connection></datasource>"),
        DataSourceException);
}

} // namespace
