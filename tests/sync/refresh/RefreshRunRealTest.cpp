// Refreshes through the whole path: the data source handler, the platform's extract action, the
// real PostgreSQL and MariaDB servers through their ODBC drivers, and the stand-in over TLS.
#include "sync/refresh/DataSourceHandler.h"

#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/OdbcConnection.h"

#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordoc/ExtractAction.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/ConnectionValidators.h"
#include "sync/refresh/DataSourceRefreshManager.h"
#include "sync/registration/ClientRegistrationHandler.h"

#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/LinkRelay.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"
#include "tests/sync/refresh/RefreshTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

namespace {

using namespace VizoRuze;
using CorTest::RefreshEnvironment;
using Signals = std::vector<std::string>;

// Operation time-out of the refreshes in these tests, except for the unanswered upload, which
// needs a much shorter one.
const Duration kWait(0, 1, 0);

// A connection element without a password: the stored one must reach it.
std::string PostgresElement(int port = 0)
{
    // Port 0 selects the fixture's own port; another value, such as a closed port, replaces it
    // while the rest of the login stays the same.
    const auto postgres = CorTest::PostgresFixture::Load();
    // Leaves the element open, since Document adds the relation and the closing tag. The driver
    // and the user pass through XmlAttributeText because they stand inside quoted attributes.
    return "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(port ? port : postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) +
        "' odbc-connect-string-extras='BoolsAsChar=0;UseDeclareFetch=1;Fetch=2048'>";
}

// Reaches MariaDB through the generic ODBC class, naming the driver in the definition.
// MySQLElement below leaves the driver to the connection class.
std::string MariaDbElement()
{
    const auto mariadb = CorTest::MariaDbFixture::Load();
    return "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().mariadbDriver) + "' server='" + mariadb.host +
        "' port='" + std::to_string(mariadb.port) + "' database='" + mariadb.database + "' username='" + mariadb.user +
        "' odbc-connect-string-extras='CHARSET=utf8mb4'>";
}

// A MySQL-family class over the MariaDB driver under a MySQL name.
std::string MySQLElement(const std::string &classValue = "mysql")
{
    // The element names no ODBC driver and no extras, so both must come from the class given in
    // `classValue`.
    const auto mariadb = CorTest::MariaDbFixture::Load();
    return "<connection class='" + classValue + "' server='" + mariadb.host + "' port='" +
        std::to_string(mariadb.port) + "' database='" + mariadb.database + "' username='" + mariadb.user + "'>";
}

// Expects an opening connection element and closes it here. The relation is named 'rows', the
// table name the extract queries use later; for "refresh_e2e" its table attribute reads
// "[refresh_e2e]".
std::string Document(const std::string &connectionElement, const std::string &table)
{
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='e2e' version='18.1'>" + connectionElement +
        "<relation name='rows' table='[" + table + "]' type='table' /></connection></datasource>";
}

// Each name becomes a connection of its own to the same PostgreSQL server, in the order given. The
// relation is bound to the first one, so `leaves` must not be empty.
std::string FederatedDocument(const std::vector<std::string> &leaves, const std::string &table)
{
    std::string named;
    for (const std::string &leaf : leaves)
        named += "<named-connection caption='" + leaf + " caption' name='" + leaf + "'>" + PostgresElement() +
            "</connection></named-connection>";
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='e2e' version='18.1'><connection "
           "class='federated'><named-connections>" +
        named + "</named-connections><relation connection='" + leaves.front() + "' name='rows' table='[" + table +
        "]' type='table' /></connection></datasource>";
}

// The document packed as the service hands out packages: a zip holding it.
std::string Packaged(const std::string &document, const std::filesystem::path &folder)
{
    const std::string file = (folder / "package.cdsx").string();
    int error = 0;
    zip_t *archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The final 0 tells libzip not to free the buffer. It is read when the archive is closed, so
    // `document` has to live until then, which a parameter does.
    zip_source_t *source = zip_source_buffer(archive, document.data(), document.size(), 0);
    zip_file_add(archive, "e2e.cds", source, ZIP_FL_OVERWRITE);
    // libzip writes the archive at this point, so the file can be read back only after the call.
    zip_close(archive);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback port nothing listens on: a stopped database.
int ClosedPort()
{
    // Binding to port 0, left by the zeroed address, makes the system pick a free port. The socket
    // never listens, so a connection to that port is refused once it is closed.
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    // The chosen port is known only after the bind, and is read back into the same structure in
    // network byte order, hence the ntohs at the end.
    getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length);
    close(socketFd);
    return ntohs(address.sin_port);
}

// count, sum of ids and a checksum over every column, the same query on either side.
const char *kChecksumQuery = "SELECT count(*), sum(id), sum(id * 7 + length(label)) FROM %s";

class RefreshRunRealTest : public ::testing::Test
{
protected:
    // Googletest calls this once before the first test of the suite. What it registers belongs to
    // the process, so all tests here share it.
    static void SetUpTestSuite()
    {
        // As start-up registers: the program's connectors join the platform's classes, MariaDB's
        // with its feature on.
        FeatureFlags::GetMutable().Enable(FeatureIds::kMariaDBProvider);
        RegisterProDataServer::Install();
        CorTest::RegisterDesktopDataSourcesOnce();
    }

    // The members, the environment among them, are constructed before this body runs. The reset
    // therefore takes effect after anything the environment has installed.
    RefreshRunRealTest()
    {
        // The platform's action, not the script.
        ExtractAction::SetInstance(nullptr);
    }

    // Runs the shared checksum query on the server and returns its single row as text, the form in
    // which SQLite's callback delivers the same query's result.
    static std::vector<std::string> ServerChecksum(const RefCntPtr<OdbcConnection> &connection, const char *table)
    {
        char query[256];
        std::snprintf(query, sizeof(query), kChecksumQuery, table);
        const auto rows = OdbcRealServers::ReadAll(connection->Execute(OdbcRealServers::Utf8(query)));
        std::vector<std::string> values;
        for (const auto &value : rows.at(0)->GetValues())
            values.push_back(value.GetString().toUtf8());
        return values;
    }

    // The last published extract, opened to read; null when none was published.
    sqlite3 *OpenLastExtract()
    {
        // The caller owns the returned handle and has to close it. The file name is the same each
        // time, so an earlier handle should be closed before the next extract is opened.
        const auto extracts = environment.Standin().Model().PublishedExtracts();
        if (extracts.empty())
            return nullptr;
        const auto file = folder.StdPath() / "published.sqlite";
        // The stream is a temporary that closes at the end of this statement. All bytes are thus
        // on disk before SQLite opens the file.
        std::ofstream(file, std::ios::binary) << extracts.back().bytes;
        sqlite3 *database = nullptr;
        sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
        return database;
    }

    // Asks the published extract the same question that ServerChecksum asks the database. With no
    // extract it returns a text that no server result can equal, so the comparison fails with a
    // readable reason.
    std::vector<std::string> ExtractChecksum()
    {
        sqlite3 *database = OpenLastExtract();
        if (!database)
            return {"no extract"};
        char query[256];
        std::snprintf(query, sizeof(query), kChecksumQuery, "rows");
        std::vector<std::string> values;
        // SQLite takes a plain C function, so the lambda captures nothing and gets the vector
        // through the void pointer. Returning 0 lets the query go on.
        sqlite3_exec(
            database, query,
            [](void *target, int count, char **columns, char **) {
                for (int index = 0; index < count; ++index)
                    static_cast<std::vector<std::string> *>(target)->push_back(
                        columns[index] ? columns[index] : "NULL");
                return 0;
            },
            &values, nullptr);
        sqlite3_close(database);
        return values;
    }

    // The last published extract's rows in psql's unaligned form ('|' between values, NULL as
    // <null>, a float8 as its shortest text with psql's names for NaN and the infinities).
    std::vector<std::string> ExtractRowsAsPsqlPrintsThem(const std::string &query)
    {
        sqlite3 *database = OpenLastExtract();
        if (!database)
            return {"no extract"};
        sqlite3_stmt *statement = nullptr;
        // A fatal assertion is not possible in a function that returns a value, so a failed
        // prepare is recorded here. It leaves the statement null, and the loop's first condition
        // then skips all reading.
        EXPECT_EQ(sqlite3_prepare_v2(database, query.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        std::vector<std::string> rows;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                row += column ? "|" : "";
                // SQLite attaches a type to each value and not to the column, so the choice is
                // made again for every cell.
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL:
                    row += "<null>";
                    break;
                case SQLITE_INTEGER:
                    row += std::to_string(sqlite3_column_int64(statement, column));
                    break;
                case SQLITE_FLOAT: {
                    const double value = sqlite3_column_double(statement, column);
                    // std::to_chars would write "nan" and "inf", so the three special values are
                    // spelled out the way psql prints them.
                    if (std::isnan(value)) {
                        row += "NaN";
                    } else if (std::isinf(value)) {
                        row += value < 0 ? "-Infinity" : "Infinity";
                    } else {
                        char text[64];
                        // Gives the shortest digits that read back as the same double, so 0.1
                        // stays "0.1". The result is not null-terminated, so the append takes the
                        // range up to the returned end pointer.
                        row.append(text, std::to_chars(text, text + sizeof text, value).ptr);
                    }
                    break;
                }
                default:
                    // Appends by byte count and not up to a terminator, so text containing a NUL
                    // keeps its remainder.
                    row.append(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return rows;
    }

    std::string LastErrorReport() { return environment.Standin().Model().ErrorReports().back().body; }

    // A forced refresh of `uri` fails as a rejected login: error type 0, reported so, signalled once.
    void ExpectARejectedLogin(const std::string &uri)
    {
        // Empties the signals collected so far, so the exact comparison below sees this refresh's
        // signals alone.
        environment.TakeRefreshSignals();
        try {
            environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(uri), 0, kWait);
            ADD_FAILURE() << "refreshed with a wrong password";
        } catch (const DataSourceRefreshException &exception) {
            ASSERT_TRUE(exception.GetRefreshError());
            EXPECT_EQ(exception.GetRefreshError()->GetErrorType(), 0u);
        }
        // The signal may arrive after the call has thrown, so the test waits for it before taking
        // the list. The list must then hold exactly one start and one failure; a second "failed"
        // would break the equality.
        EXPECT_TRUE(environment.WaitForSignal("failed " + uri + " 15"));
        EXPECT_EQ(environment.TakeRefreshSignals(), (Signals{"started " + uri, "failed " + uri + " 15"}));
        EXPECT_NE(LastErrorReport().find("\"errorType\": 0"), std::string::npos) << LastErrorReport();
    }

    // A fresh table of the PostgreSQL fixture with `rows` rows, published as data source `uri` with
    // the fixture's login stored for it. Answers the connection that made it.
    RefCntPtr<OdbcConnection> PublishPostgresTable(const char *uri, const std::string &table, int rows)
    {
        // Neither downloads the list nor starts a refresh: the caller does the first, or leaves
        // both to the scheduler.
        const auto postgres = CorTest::PostgresFixture::Load();
        auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        // A table left by an interrupted run is dropped first, so the row count is always the one
        // asked for.
        pg->ExecuteCommand(TString::fromUtf8("DROP TABLE IF EXISTS " + table));
        pg->ExecuteCommand(TString::fromUtf8("CREATE TABLE " + table + " (id integer, label text)"));
        // Yields the ids 1 to `rows` with labels such as 'row 1', which keeps every value
        // predictable from its id.
        pg->ExecuteCommand(TString::fromUtf8(
            "INSERT INTO " + table + " SELECT g, 'row ' || g FROM generate_series(1, " + std::to_string(rows) + ") g"));
        environment.Publish(uri, Document(PostgresElement(), table));
        environment.StoreCredentials(uri, postgres.user, postgres.password);
        return pg;
    }

    // Holds the packaged definition and the copy of the extract. Being declared before the
    // environment, it is destroyed after it.
    CorTest::TempDir folder;
    RefreshEnvironment environment;
};

TEST_F(RefreshRunRealTest, ADueSourceRefreshesWithItsStoredPasswordAndTheUploadHoldsTheTable)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const auto mariadb = CorTest::MariaDbFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_e2e");
    pg->ExecuteCommand(u"CREATE TABLE refresh_e2e (id integer, label text)");
    pg->ExecuteCommand(u"INSERT INTO refresh_e2e SELECT g, 'row ' || g FROM generate_series(1, 4000) g");
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    maria->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_e2e");
    maria->ExecuteCommand(u"CREATE TABLE refresh_e2e (id integer, label varchar(40))");
    // seq_1_to_3000 is a virtual table of MariaDB's sequence engine and needs no creation. The
    // count differs from PostgreSQL's 4000, so an extract from the wrong server could not pass.
    maria->ExecuteCommand(u"INSERT INTO refresh_e2e SELECT seq, concat('row ', seq) FROM seq_1_to_3000");

    struct Case
    {
        const char *uri;
        std::string definition;
        RefCntPtr<OdbcConnection> server;
        std::string user, password;
    };
    const std::string plain = Document(PostgresElement(), "refresh_e2e");
    // The first two cases serve the same definition once as bare XML and once zipped, so the
    // refresh must accept either form and give the same result.
    const Case cases[] = {
        {"pg-plain", plain, pg, postgres.user, postgres.password},
        {"pg-packaged", Packaged(plain, folder.StdPath()), pg, postgres.user, postgres.password},
        {"maria-plain", Document(MariaDbElement(), "refresh_e2e"), maria, mariadb.user, mariadb.password},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        environment.Publish(c.uri, c.definition);
        environment.StoreCredentials(c.uri, c.user, c.password);
        // An old error is planted so that its disappearance after the refresh can be observed.
        environment.dataSources->SetRefreshError(TString::fromUtf8(c.uri), std::make_shared<DataSourceRefreshError>());
        environment.dataSources->DownloadDataSources();
        // Read from the server, not written into the test. For PostgreSQL's 4000 rows the three
        // values are 4000, 8002000 and 56044893, the last being seven times the sum of ids plus
        // 30893 characters of labels.
        const auto expected = ServerChecksum(c.server, "refresh_e2e");
        // The refresh answers the number of rows, which must equal the first checksum value,
        // count(*).
        EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(c.uri), 0, kWait),
            std::stoull(expected.at(0)));
        EXPECT_EQ(ExtractChecksum(), expected);
        EXPECT_FALSE(environment.Standin().Model().RefreshReports().back().hasError);
        EXPECT_FALSE(environment.dataSources->GetRefreshError(TString::fromUtf8(c.uri)));
        EXPECT_TRUE(environment.WaitForSignal(std::string("completed ") + c.uri));
    }
    EXPECT_TRUE(environment.Standin().Model().ErrorReports().empty());
    // The password went into neither the log nor the extract.
    EXPECT_EQ(environment.Log().Text().find(postgres.password), std::string::npos);
    // The last published extract is that of the MariaDB case, so MariaDB's password is the one
    // looked for in its bytes.
    EXPECT_EQ(environment.Standin().Model().PublishedExtracts().back().bytes.find(mariadb.password), std::string::npos);
}

// The PostgreSQL class with no extras of the definition's: the extract holds psql's rows, read
// through the class's own cursor; a wrong stored password is a rejected login as for any class.
TEST_F(RefreshRunRealTest, ThePostgreSQLClassPublishesPsqlsRowsReadThroughItsCursor)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    // The rows gather the values most easily damaged on the way: both ends of bigint, NaN and the
    // infinities, an empty text next to a NULL, characters of two to four bytes, and timestamps
    // with and without a fraction.
    CorTest::PsqlRows("DROP TABLE IF EXISTS refresh_pg_class; CREATE TABLE refresh_pg_class (id bigint, amount float8, "
                      "label text, at timestamp); INSERT INTO refresh_pg_class VALUES "
                      "(-9223372036854775808, 'NaN', '', '1970-01-01 00:00:00'), "
                      "(9223372036854775807, 'Infinity', 'dr\xc3\xa9i \xe2\x9c\x93 \xf0\x9d\x84\x9e', "
                      "'2024-02-29 12:34:56.789'), "
                      "(1, '-Infinity', NULL, NULL), (2, NULL, 'two', '2099-12-31 23:59:59.5'), "
                      "(3, 0.1, 'three', '1999-12-31 23:59:59'), (4, -1e300, '\xe6\x97\xa5\xe6\x9c\xac', "
                      "'2000-01-01 00:00:00')");
    environment.Publish("pg-class", CorTest::PostgresClassTableDefinition("refresh_pg_class", false));
    environment.StoreCredentials("pg-class", postgres.user, postgres.password);
    environment.dataSources->DownloadDataSources();

    // Remembers where the server's statement log ends now, so the later reading covers only what
    // was executed from here on.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString(u"pg-class"), 0, kWait), 6u);
    EXPECT_FALSE(environment.Standin().Model().RefreshReports().back().hasError);
    // The extract writes a timestamp without a fraction when it has none, psql writes its fraction
    // without trailing zeros: both sides give six digits here.
    std::vector<std::string> expected = CorTest::PsqlRows(
        "SELECT id, amount, label, to_char(at, 'YYYY-MM-DD HH24:MI:SS.US') FROM refresh_pg_class ORDER BY id");
    ASSERT_EQ(expected.size(), 6u);
    // SQLite keeps no NaN: binding one stores NULL, so the extract holds NULL where psql has NaN.
    ASSERT_EQ(expected.front().find("|NaN|"), expected.front().find('|'));
    // Five characters are replaced, the NaN with both its bars, so the neighbouring columns stay
    // where they are.
    expected.front().replace(expected.front().find("|NaN|"), 5, "|<null>|");
    // A timestamp without a fraction has 19 characters, as in '1970-01-01 00:00:00', and gets
    // '.000000' to match to_char's six digits. Longer ones pass unchanged.
    EXPECT_EQ(ExtractRowsAsPsqlPrintsThem("SELECT id, amount, label, CASE WHEN length(at) = 19 THEN at || '.000000' "
                                          "ELSE at END FROM rows ORDER BY id"),
        expected);
    // The class's keys reached the driver: the rows came through a server cursor, 2048 at a time.
    const std::string statements = postgres.ReadStatementLog(logStart);
    // The rows alone would look the same without a cursor, so the server's log has to show which
    // way they were read.
    EXPECT_NE(statements.find("DECLARE cor_cursor_"), std::string::npos) << statements;
    EXPECT_NE(statements.find("FETCH FORWARD 2048 FROM cor_cursor_"), std::string::npos) << statements;
    EXPECT_NE(statements.find("refresh_pg_class"), std::string::npos) << statements;
    EXPECT_EQ(environment.Log().Text().find(postgres.password), std::string::npos);

    // Replaces the stored password of the same source; the next refresh must use the new one and
    // not the login that worked a moment ago.
    environment.StoreCredentials("pg-class", postgres.user, "not-the-password");
    ExpectARejectedLogin("pg-class");
    // The report and the log tell of the rejected login, but must not contain the password that
    // was tried.
    EXPECT_EQ(LastErrorReport().find("not-the-password"), std::string::npos) << LastErrorReport();
    EXPECT_EQ(environment.Log().Text().find("not-the-password"), std::string::npos);
    CorTest::PsqlRows("DROP TABLE refresh_pg_class");
}

// The MySQL and MariaDB classes publish the server's rows as its client prints them.
TEST_F(RefreshRunRealTest, TheMySQLFamilyClassesPublishTheServersRowsThroughAMySQLNamedDriver)
{
    const auto mariadb = CorTest::MariaDbFixture::Load();
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    maria->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_mysql");
    maria->ExecuteCommand(u"CREATE TABLE refresh_mysql (id bigint, label varchar(40) CHARACTER SET utf8mb4, "
                          u"big bigint unsigned, real_value double, at datetime(6))");
    // The unsigned column holds 18446744073709551615, beyond a signed 64-bit integer, so it shows
    // whether the value survives as it is. The other rows mix NULL with empty text, a four-byte
    // character and a very large negative double.
    maria->ExecuteCommand(TString::fromUtf8(
        "INSERT INTO refresh_mysql VALUES (9223372036854775807, 'caf\xC3\xA9 \xF0\x9F\x98\x80', "
        "18446744073709551615, 2.5, '2024-02-29 12:34:56.123456'), (-9223372036854775808, '', NULL, NULL, NULL), "
        "(1, NULL, 0, -1e300, '1970-01-01 00:00:00'), (2, 'two', 7, 0.1, '2099-12-31 23:59:59.5')"));
    // The doubles as the extract's reader writes them: the shortest text that reads back the same.
    std::vector<std::string> expected;
    for (const std::string &row :
        CorTest::MariaDbRows("SELECT id, label, big, real_value, at FROM refresh_mysql ORDER BY id")) {
        std::vector<std::string> values;
        // Cuts the client's line at each bar; the last piece has none behind it and ends the loop.
        // A label containing a bar would give more than five pieces and stop at the assertion
        // below.
        for (size_t start = 0;;) {
            const size_t bar = row.find('|', start);
            values.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        ASSERT_EQ(values.size(), 5u) << row;
        std::string line;
        for (size_t column = 0; column < values.size(); ++column) {
            std::string value = values[column];
            // Column 3 is the double. Client and extract may write one number differently, so it
            // is parsed and written again with std::to_chars: -1e300 becomes "-1e+300", the form
            // ExtractRowsAsPsqlPrintsThem gives.
            if (column == 3 && value != "<null>") {
                char text[64];
                value.assign(text, std::to_chars(text, text + sizeof text, std::strtod(value.c_str(), nullptr)).ptr);
            }
            line += (column ? "|" : "") + value;
        }
        expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), 4u);
    // Makes sure the ids arrived in numeric order with the smallest first, since the extract's
    // rows are compared in that order.
    ASSERT_EQ(expected.front().rfind("-9223372036854775808|", 0), 0u) << expected.front();

    // Debian's MariaDB driver reports 3.1.15; the classes need a MySQL driver's numbers.
    const TString library = TString::fromUtf8(
        std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
    for (const auto &[classValue, displayName] :
        {std::pair<std::string, std::string>{"mysql", "MySQL"}, {"mariadb", "MariaDB"}}) {
        SCOPED_TRACE(classValue);
        const std::string uri = classValue + "-plain";
        OdbcConnection::SetDriverVersionForTesting(library, u"08.00.0033");
        environment.Publish(uri, Document(MySQLElement(classValue), "refresh_mysql"));
        environment.StoreCredentials(uri, mariadb.user, mariadb.password);
        environment.dataSources->DownloadDataSources();
        std::uint64_t rows = 0;
        try {
            rows = environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(uri), 0, kWait);
        } catch (const CorvaneException &failure) {
            ADD_FAILURE() << failure.GetConcatenatedMessages().toUtf8();
        }
        // An empty version takes the override away again. The catch above lets control arrive here
        // after a failed refresh as well, so later connections do not see the invented number.
        OdbcConnection::SetDriverVersionForTesting(library, TString());
        // Googletest evaluates the streamed text only if the check fails, so LastErrorReport is
        // not called on the good path, where there may be no report at all.
        EXPECT_EQ(rows, 4u) << LastErrorReport();
        EXPECT_FALSE(environment.Standin().Model().RefreshReports().back().hasError);
        // Both classes use the same driver and server, so the display name in the log is what
        // shows which class made the connection.
        EXPECT_NE(environment.Log().Text().find("Connected to " + displayName + " version"), std::string::npos);
        // A timestamp without a fraction is written without one.
        EXPECT_EQ(ExtractRowsAsPsqlPrintsThem("SELECT id, label, big, real_value, CASE WHEN length(at) = 19 THEN "
                                              "at || '.000000' ELSE at END FROM rows ORDER BY id"),
            expected);
        EXPECT_EQ(environment.Log().Text().find(mariadb.password), std::string::npos);
        // Guards the back() below, which needs at least one published extract.
        ASSERT_FALSE(environment.Standin().Model().PublishedExtracts().empty());
        EXPECT_EQ(
            environment.Standin().Model().PublishedExtracts().back().bytes.find(mariadb.password), std::string::npos);
    }
    maria->ExecuteCommand(u"DROP TABLE refresh_mysql");
}

// The tray's "refresh now" runs on a pool thread without a session context: the Greenplum class's
// disconnect has no pool to close there and the refresh still publishes.
TEST_F(RefreshRunRealTest, AGreenplumClassRefreshOnAThreadWithoutASessionContextPublishesTheRows)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_e2e_gp");
    pg->ExecuteCommand(u"CREATE TABLE refresh_e2e_gp (id integer, label text)");
    pg->ExecuteCommand(u"INSERT INTO refresh_e2e_gp SELECT g, 'gp ' || g FROM generate_series(1, 25) g");
    environment.Publish("gp-thread",
        CorTest::TableDefinition(
            "refresh_e2e_gp", "<connection class='greenplum' " + CorTest::PostgresLoginAttributes(false) + ">"));
    environment.StoreCredentials("gp-thread", postgres.user, postgres.password);
    environment.dataSources->DownloadDataSources();
    // std::launch::async guarantees a separate thread. A deferred call would run on the test's own
    // thread and miss the situation under test.
    auto refresh = std::async(std::launch::async, [&] {
        // Checks the precondition on the new thread itself, because a context present there would
        // make the rest of the test meaningless.
        EXPECT_FALSE(SessionContext::HasSessionContext());
        return environment.dataSources->RefreshDataSourceForced(TString(u"gp-thread"), 0, kWait);
    });
    EXPECT_EQ(refresh.get(), 25u);
    // For 25 rows both sides should read 25, 325 and 2391: the last is 7 times 325 plus 116
    // characters of labels.
    EXPECT_EQ(ExtractChecksum(), ServerChecksum(pg, "refresh_e2e_gp"));
    EXPECT_TRUE(environment.WaitForSignal("completed gp-thread"));
}

// MariaDB's driver ends UTF-16 text at a NUL: every class over it publishes the whole value.
TEST_F(RefreshRunRealTest, TextHoldingANulIsPublishedWholeOverMariaDBsDriver)
{
    const auto mariadb = CorTest::MariaDbFixture::Load();
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    maria->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_nul");
    maria->ExecuteCommand(u"CREATE TABLE refresh_nul (id integer, label varchar(40) CHARACTER SET utf8mb4)");
    // The NUL stands at the start, in the middle, at the end and between two non-ASCII letters.
    // The last row has none and serves as the control.
    maria->ExecuteCommand(u"INSERT INTO refresh_nul VALUES (1, CONCAT(CHAR(0 USING utf8mb4), 'start')), "
                          u"(2, CONCAT('nul', CHAR(0 USING utf8mb4), 'inside')), "
                          u"(3, CONCAT('end', CHAR(0 USING utf8mb4))), (4, CONCAT('\u00fc', CHAR(0 USING utf8mb4), "
                          u"'\u00f1')), (5, 'plain')");
    // Hexadecimal makes the NUL visible, and keeps the client's line output from being cut or
    // altered by it.
    const std::vector<std::string> expected =
        CorTest::MariaDbRows("SELECT id, HEX(label) FROM refresh_nul ORDER BY id");
    ASSERT_EQ(expected.size(), 5u);
    // Shows that the server itself holds the whole value: 6E756C is "nul", then 00, then "inside".
    // Otherwise both sides could agree on a shortened text.
    ASSERT_EQ(expected[1], "2|6E756C00696E73696465");

    const TString library = TString::fromUtf8(
        std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
    // Three ways to one driver: the two MySQL-family classes, which choose it themselves, and the
    // generic class, whose definition names it.
    const std::pair<std::string, std::string> definitions[] = {{"nul-mysql", MySQLElement("mysql")},
        {"nul-mariadb", MySQLElement("mariadb")}, {"nul-generic", MariaDbElement()}};
    for (const auto &[uri, element] : definitions) {
        SCOPED_TRACE(uri);
        OdbcConnection::SetDriverVersionForTesting(library, u"08.00.0033");
        environment.Publish(uri, Document(element, "refresh_nul"));
        environment.StoreCredentials(uri, mariadb.user, mariadb.password);
        environment.dataSources->DownloadDataSources();
        try {
            EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(uri), 0, kWait), 5u);
        } catch (const CorvaneException &failure) {
            ADD_FAILURE() << failure.GetConcatenatedMessages().toUtf8();
        }
        OdbcConnection::SetDriverVersionForTesting(library, TString());
        // SQLite's hex() works on the value's bytes, so what follows a NUL is included. The 'end'
        // row, for example, must read "3|656E6400".
        EXPECT_EQ(ExtractRowsAsPsqlPrintsThem("SELECT id, upper(hex(label)) FROM rows ORDER BY id"), expected);
    }
    maria->ExecuteCommand(u"DROP TABLE refresh_nul");
}

// A timestamp before the common era cannot be held by the extract: the refresh fails naming the
// column, through blocks and through tuples, publishes nothing, and the next refresh works.
TEST_F(RefreshRunRealTest, ATimestampBeforeTheCommonEraFailsTheRefreshNamingItsColumn)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    // Each case names its own table and columns, as the column types decide which way the rows are
    // read.
    struct TableCase
    {
        const char *uri;
        std::string table;
        const char *columns;
        const char *bcRow;
    };
    // A boolean column keeps the reader on tuples.
    const TableCase cases[] = {
        {"bc-blocks", "refresh_bc_blocks", "id integer, at timestamp", "(2, '0044-03-15 10:11:12 BC')"},
        {"bc-tuples", "refresh_bc_tuples", "id integer, at timestamptz, flag boolean",
            "(2, '0044-03-15 10:11:12+00 BC', true)"},
    };
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.uri);
        const std::string &table = c.table;
        // The first insert names only id and at, so it fits both tables; in the one with a flag,
        // that column stays NULL. The valid row comes first, so the reader meets the impossible
        // timestamp after a good one.
        CorTest::PsqlRows("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (" + c.columns +
            "); INSERT INTO " + table + " (id, at) VALUES (1, '2024-01-01 00:00:00'); INSERT INTO " + table +
            " VALUES " + c.bcRow);
        environment.Publish(c.uri, CorTest::PostgresClassTableDefinition(table, false));
        environment.StoreCredentials(c.uri, postgres.user, postgres.password);
        environment.dataSources->DownloadDataSources();
        // The earlier case has already published an extract, so the check after the failure
        // compares with this count and not with zero.
        const std::size_t published = environment.Standin().Model().PublishedExtracts().size();
        try {
            environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(c.uri), 0, kWait);
            ADD_FAILURE() << "a timestamp before the common era was published";
        } catch (const DataSourceRefreshException &failure) {
            // The column may be named in the message, in the report or in the log, and in either
            // of two wordings, so the three texts are joined and searched for both.
            const std::string text = failure.GetMessage().toUtf8() + LastErrorReport() + environment.Log().Text();
            EXPECT_TRUE(text.find("(\"at\")") != std::string::npos || text.find("column at ") != std::string::npos)
                << text;
        }
        EXPECT_EQ(environment.Standin().Model().PublishedExtracts().size(), published);
        // With the offending row gone, the same source has to publish its one remaining row. That
        // also shows the failed refresh left nothing locked.
        CorTest::PsqlRows("DELETE FROM " + table + " WHERE id = 2");
        EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(c.uri), 0, kWait), 1u);
        CorTest::PsqlRows("DROP TABLE " + table);
    }
}

// A PostgreSQL-class refresh whose link fails in the middle of the rows, reset or stalled with both
// sockets open (a dropped VPN, a silent firewall): the refresh fails within the stall bound (the
// connection's odbc-stall-timeout, short here) with nothing published, and the next refresh of the
// same source through the same relay, of a table that now fits within its bytes, publishes.
TEST_F(RefreshRunRealTest, APostgreSQLClassRefreshWhoseLinkIsResetOrStallsFailsAndTheNextPublishes)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    struct LinkCase
    {
        const char *uri;
        CorTest::LinkRelay::Failure failure;
    };
    const LinkCase cases[] = {
        {"pg-link-reset", CorTest::LinkRelay::Failure::Reset}, {"pg-link-stall", CorTest::LinkRelay::Failure::Stall}};
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.uri);
        // 300000 rows need several times the 300000 bytes the relay lets through, so the link
        // breaks while rows are being read and not during the login.
        CorTest::PsqlRows("DROP TABLE IF EXISTS refresh_link_rows; CREATE TABLE refresh_link_rows AS SELECT g AS id, "
                          "'row ' || g AS label FROM generate_series(1, 300000) g");
        // Held by pointer so that the test can destroy it early and thereby close a link that
        // still hangs.
        auto relay =
            std::make_unique<CorTest::LinkRelay>(static_cast<unsigned short>(postgres.port), c.failure, 300000);
        environment.Publish(c.uri,
            CorTest::TableDefinition("refresh_link_rows",
                "<connection class='postgres' odbc-stall-timeout='2' " +
                    CorTest::PostgresLoginAttributes(false, relay->Port()) + ">"));
        environment.StoreCredentials(c.uri, postgres.user, postgres.password);
        environment.dataSources->DownloadDataSources();
        // Taken anew for each case, because the recovery refresh of the first case publishes an
        // extract.
        const std::size_t published = environment.Standin().Model().PublishedExtracts().size();
        const auto started = std::chrono::steady_clock::now();
        // Runs on a second thread so that a refresh which never ends can be detected after a set
        // time and does not hang the test.
        auto refresh = std::async(std::launch::async,
            [&] { return environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(c.uri), 0, kWait); });
        if (refresh.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
            // The relay's end closes the stalled link, so that the refresh ends.
            relay.reset();
            // The task uses local variables by reference, so it must have finished before the
            // failure below leaves the function.
            refresh.wait();
            FAIL() << "the refresh still waited on the failed link after 90 s" << environment.Log().Text();
        }
        EXPECT_THROW(refresh.get(), DataSourceRefreshException);
        // Thirty seconds leave room for slow machines, yet stay far above the stall time-out of 2
        // given in the connection.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        // Confirms that the relay really broke the link; otherwise a refresh that failed for
        // another reason would pass as this one.
        EXPECT_GE(relay->Failed(), 1);
        EXPECT_EQ(environment.Standin().Model().PublishedExtracts().size(), published);

        // A hundred short rows stay well below the relay's byte limit, so the same connection
        // address now works to the end.
        CorTest::PsqlRows("DELETE FROM refresh_link_rows WHERE id > 100");
        EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString::fromUtf8(c.uri), 0, kWait), 100u);
    }
    CorTest::PsqlRows("DROP TABLE refresh_link_rows");
}

// The MySQL class over MariaDB's driver, whose link stalls with both sockets open while the server
// writes the rows ("Writing to net"): the refresh fails within the bound, and the next publishes.
TEST_F(RefreshRunRealTest, AMySQLClassRefreshWhoseLinkStallsFailsWithinTheBoundAndTheNextPublishes)
{
    const auto mariadb = CorTest::MariaDbFixture::Load();
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    maria->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_mysql_stall");
    maria->ExecuteCommand(
        u"CREATE TABLE refresh_mysql_stall AS SELECT seq AS id, CONCAT('row ', seq) AS label FROM seq_1_to_300000");
    auto relay = std::make_unique<CorTest::LinkRelay>(
        static_cast<unsigned short>(mariadb.port), CorTest::LinkRelay::Failure::Stall, 300000);
    const TString library = TString::fromUtf8(
        std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
    OdbcConnection::SetDriverVersionForTesting(library, u"08.00.0033");
    // Written out here because MySQLElement offers neither another port nor a stall time-out. The
    // port is the relay's, so the refresh's traffic passes through it.
    environment.Publish("mysql-stall",
        Document("<connection class='mysql' odbc-stall-timeout='2' server='" + mariadb.host + "' port='" +
                std::to_string(relay->Port()) + "' database='" + mariadb.database + "' username='" + mariadb.user +
                "'>",
            "refresh_mysql_stall"));
    environment.StoreCredentials("mysql-stall", mariadb.user, mariadb.password);
    environment.dataSources->DownloadDataSources();
    const auto started = std::chrono::steady_clock::now();
    auto refresh = std::async(std::launch::async,
        [&] { return environment.dataSources->RefreshDataSourceForced(TString(u"mysql-stall"), 0, kWait); });
    // Kept in a variable instead of asserted at once, so that the driver version is restored
    // before the test can end.
    const bool ended = refresh.wait_for(std::chrono::seconds(90)) == std::future_status::ready;
    if (!ended) {
        // Destroying the relay closes the stalled link, which lets the refresh return and the wait
        // below finish.
        relay.reset();
        refresh.wait();
    } else {
        EXPECT_THROW(refresh.get(), DataSourceRefreshException);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_GE(relay->Failed(), 1);
        // This test has published nothing before, so the list must be empty and needs no earlier
        // count.
        EXPECT_TRUE(environment.Standin().Model().PublishedExtracts().empty());
        maria->ExecuteCommand(u"DELETE FROM refresh_mysql_stall WHERE id > 100");
        EXPECT_EQ(environment.dataSources->RefreshDataSourceForced(TString(u"mysql-stall"), 0, kWait), 100u);
    }
    OdbcConnection::SetDriverVersionForTesting(library, TString());
    // The only fatal check, placed after the clean-up of the override, since it leaves the test at
    // once.
    ASSERT_TRUE(ended) << "the refresh still waited on the stalled link after 90 s";
    maria->ExecuteCommand(u"DROP TABLE refresh_mysql_stall");
}

TEST_F(RefreshRunRealTest, AWrongStoredPasswordIsARejectedLoginReportedAsTypeZero)
{
    // pg_catalog.pg_type is a system table present in every PostgreSQL database, so no table has
    // to be prepared for a login that is to fail.
    environment.Publish("pg-wrong", Document(PostgresElement(), "pg_catalog.pg_type"));
    environment.StoreCredentials("pg-wrong", CorTest::PostgresFixture::Load().user, "not-the-password");
    environment.dataSources->DownloadDataSources();
    ExpectARejectedLogin("pg-wrong");
    EXPECT_TRUE(environment.Standin().Model().RefreshReports().back().hasError);
    // The validation method of the generic class, which this definition uses, must no longer be
    // the refresh's own after the failure.
    EXPECT_NE(*ValidatingConnector::sValidationMethods.FindOrDefault(TString(GenericODBCConstants::valueClassAttr)),
        &ConnectionValidators::ValidateDatabaseConnection);
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::DataServer));

    // The same rejection answers a connection test with false; a connection that cannot be made at
    // all is a failure of its own.
    EXPECT_FALSE(environment.dataSources->TestConnection(TString(u"pg-wrong"),
        UserCredentials::MakeUnique(
            SecureString::MakeFromCopy(TString::fromUtf8(CorTest::PostgresFixture::Load().user)),
            SecureString::MakeFromCopy(TString(u"still wrong")))));
    // The right password is accepted while the store still holds the wrong one, so the test uses
    // the credentials it is given and not the stored ones.
    EXPECT_TRUE(environment.dataSources->TestConnection(TString(u"pg-wrong"),
        UserCredentials::MakeUnique(
            SecureString::MakeFromCopy(TString::fromUtf8(CorTest::PostgresFixture::Load().user)),
            SecureString::MakeFromCopy(TString::fromUtf8(CorTest::PostgresFixture::Load().password)))));

    environment.Publish("pg-down", Document(PostgresElement(ClosedPort()), "pg_catalog.pg_type"));
    try {
        // An unreachable server is not answered with false, which would look like a rejected
        // login. It raises an exception of category 8 that names the source and the reason.
        environment.dataSources->TestConnection(TString(u"pg-down"),
            UserCredentials::MakeUnique(
                SecureString::MakeFromCopy(TString(u"u")), SecureString::MakeFromCopy(TString(u"p"))));
        FAIL() << "a connection to a stopped database was tested as made";
    } catch (const DataSourceConnectionException &exception) {
        EXPECT_EQ(exception.GetCategory(), 8u);
        EXPECT_NE(exception.GetMessage().toUtf8().find(
                      "Failed to connect to data source: pg-down due to the following error"),
            std::string::npos)
            << exception.GetMessage().toUtf8();
    }
}

TEST_F(RefreshRunRealTest, TwoFailingFederatedConnectionsGiveOneErrorOfTypeFortyEightInTheirOrder)
{
    const std::string user = CorTest::PostgresFixture::Load().user;
    // The connections are listed as second.b, then first.a, against the alphabet, so a sorted
    // error list would be noticed. Their names contain dots, which must survive into the error.
    environment.Publish("fed", FederatedDocument({"second.b", "first.a"}, "pg_catalog.pg_type"));
    // Each connection has its own wrong password, so both logins fail and the refresh has to
    // gather two failures before it gives up.
    environment.StoreConnectionCredentials("fed", "second.b", user, "wrong-1");
    environment.StoreConnectionCredentials("fed", "first.a", user, "wrong-2");
    environment.dataSources->DownloadDataSources();
    try {
        environment.dataSources->RefreshDataSourceForced(TString(u"fed"), 0, kWait);
        FAIL() << "refreshed";
    } catch (const DataSourceRefreshException &exception) {
        const auto refreshError = exception.GetRefreshError();
        ASSERT_TRUE(refreshError);
        EXPECT_EQ(refreshError->GetErrorType(), 48u);
        // Fatal, because the two lines below read the errors at positions 0 and 1.
        ASSERT_EQ(refreshError->GetConnectionErrorCount(), 2);
        EXPECT_EQ(refreshError->GetConnectionError(0)->GetConnection().GetName(), TString(u"second.b"));
        EXPECT_EQ(refreshError->GetConnectionError(1)->GetConnection().GetName(), TString(u"first.a"));
    }
}

TEST_F(RefreshRunRealTest, AStoppedDatabaseIsTypeThreeAndTheSchedulerRunsOn)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    auto pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    pg->ExecuteCommand(u"DROP TABLE IF EXISTS refresh_e2e_up");
    pg->ExecuteCommand(u"CREATE TABLE refresh_e2e_up (id integer, label text)");
    pg->ExecuteCommand(u"INSERT INTO refresh_e2e_up SELECT g, 'up ' || g FROM generate_series(1, 10) g");
    // The offset -120 makes this source due before the one at -60, so the scheduler meets the
    // failing source first and has to go on to the next.
    environment.Publish("down", Document(PostgresElement(ClosedPort()), "refresh_e2e_up"), -120);
    environment.Publish("up", Document(PostgresElement(), "refresh_e2e_up"), -60);
    environment.StoreCredentials("down", postgres.user, postgres.password);
    environment.StoreCredentials("up", postgres.user, postgres.password);
    // An interval of zero keeps the time between checks from delaying the test.
    DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings()->SetCheckRefreshDataSourcesInterval(
        Duration(0, 0, 0));
    auto registration = std::make_shared<ClientRegistrationHandler>(environment.handler, environment.proxy);
    DataSourceRefreshManager scheduler(environment.dataSources, registration);
    scheduler.Start();
    // Waits for both outcomes before stopping, since a stop in between could cut off the second
    // refresh.
    EXPECT_TRUE(environment.WaitForSignal("failed down 15"));
    EXPECT_TRUE(environment.WaitForSignal("completed up"));
    // Stopped before the model is examined, so no refresh adds reports or extracts while they are
    // read.
    scheduler.Stop();
    // Searches all reports and not just the last one, as the test does not depend on how many were
    // sent or in which order.
    bool typeThree = false;
    for (const auto &report : environment.Standin().Model().ErrorReports())
        typeThree = typeThree || report.body.find("\"errorType\": 3") != std::string::npos;
    EXPECT_TRUE(typeThree);
    // The extract must be that of "up": ten rows give 10, 55 and 426, the last being 385 from the
    // ids plus 41 characters of labels.
    EXPECT_EQ(ExtractChecksum(), ServerChecksum(pg, "refresh_e2e_up"));
}

TEST_F(RefreshRunRealTest, AnUploadThatIsNeverAnsweredFailsWithinTheOperationTimeOutNamingTheStall)
{
    PublishPostgresTable("stall", "refresh_e2e_stall", 100);
    environment.dataSources->DownloadDataSources();
    // A half-open connection: the service takes the extract and never answers.
    CorStandin::ScriptedReply silence;
    silence.neverAnswer = true;
    environment.Standin().Script(
        "POST", std::string(CorStandin::kPlatformBasePath) + "/sites/*/datasources/*/extract", silence);
    // Short on purpose: the refresh has to give up through this time-out, long before the
    // 20-second wait below runs out.
    const Duration operationTimeout(0, 0, 2);
    const auto started = std::chrono::steady_clock::now();
    auto refresh = std::async(std::launch::async,
        [&] { environment.dataSources->RefreshDataSourceForced(TString(u"stall"), 0, operationTimeout); });
    if (refresh.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The stand-in's stop closes the silent connection, so the refresh can end.
        environment.Standin().Stop();
        refresh.wait();
        FAIL() << "the refresh still waited for the upload's answer after 20 s";
    }
    // Measured before get() is called, so handling the exception does not count.
    const auto took = std::chrono::steady_clock::now() - started;
    try {
        refresh.get();
        FAIL() << "a refresh whose upload was never answered succeeded";
    } catch (const DataSourceRefreshException &exception) {
        // The word "stalled" separates this failure from any other the upload could meet, such as
        // a refusal or a closed connection.
        EXPECT_NE(exception.GetMessage().toUtf8().find("stalled"), std::string::npos)
            << exception.GetMessage().toUtf8();
    }
    // The limit of 10000 milliseconds lies between the short time-out and the 20 seconds of the
    // wait, so a refresh that ended for a later reason still fails.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 10000);
    EXPECT_TRUE(environment.Standin().Model().PublishedExtracts().empty());
}

TEST_F(RefreshRunRealTest, StopNoLongerWaitsForAQueryBlockedOnALockedTable)
{
    // The connection that made the table is kept, because the test later asks the server through
    // it who is waiting for the lock.
    const auto pg = PublishPostgresTable("locked", "refresh_e2e_locked", 10);
    // Another session holds the table until its transaction ends.
    auto locker = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    // Without auto-commit the lock lasts until the rollback; otherwise there would be no open
    // transaction to hold it.
    locker->SetAutoCommit(false);
    // ACCESS EXCLUSIVE conflicts with every other lock mode in PostgreSQL, a plain SELECT's
    // included, so the refresh's query has to wait.
    locker->ExecuteCommand(u"LOCK TABLE refresh_e2e_locked IN ACCESS EXCLUSIVE MODE");
    DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings()->SetCheckRefreshDataSourcesInterval(
        Duration(0, 0, 0));
    auto registration = std::make_shared<ClientRegistrationHandler>(environment.handler, environment.proxy);
    DataSourceRefreshManager scheduler(environment.dataSources, registration);
    scheduler.Start();
    ASSERT_TRUE(environment.WaitForSignal("started locked"));
    const auto waitsOnTheLock = [&pg] {
        // pg_locks lists requests not yet granted as well. A count of 1 means that exactly one
        // session is waiting for this table, the refresh's.
        const auto rows = OdbcRealServers::ReadAll(pg->Execute(
            u"SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'refresh_e2e_locked'::regclass"));
        return rows.at(0)->GetDataValue(0).GetString() == TString(u"1");
    };
    // The stop must come while the query is really blocked. The result is stored and asserted
    // later, so that the lock is released first in either case.
    const bool waiting = CorTest::WaitUntil(waitsOnTheLock, std::chrono::seconds(30));
    // Stop runs on a thread of its own, which lets the test measure whether it returns within two
    // seconds while the lock is still held.
    auto stop = std::async(std::launch::async, [&scheduler] { scheduler.Stop(); });
    const bool stoppedInTime = stop.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Released either way, so that a Stop that waits for the lock still ends.
    locker->Rollback();
    stop.wait();
    // From here on the lock is gone and Stop has returned, so a fatal check can leave the test
    // without anything still blocked.
    ASSERT_TRUE(waiting) << "the refresh's query never waited on the lock";
    EXPECT_TRUE(stoppedInTime) << "Stop waited for the locked table";
    EXPECT_TRUE(environment.WaitForSignal("failed locked 15"));
    // The stop cancels the thread's requests as well, so the failure is told in the log alone.
    EXPECT_NE(environment.Log().Text().find("The query was cancelled"), std::string::npos) << environment.Log().Text();
    // The cancelled query delivered no complete result, so nothing may have been uploaded, not
    // even after the lock was released.
    EXPECT_TRUE(environment.Standin().Model().PublishedExtracts().empty());
}

} // namespace
