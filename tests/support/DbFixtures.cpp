/*
 * Turns the text files left by the fixture scripts into plain structs that tests use to reach the
 * servers. Each Load() has FixtureFacts::Read parse one .facts file in the folder from
 * DbFixtureDir(), then copies the values out through Get and GetPort; an absent key throws, so a
 * returned fixture has its named facts. The PostgreSQL fixture also cuts text out of the server's
 * statement log: take StatementLogSize(), run the statements, read from that offset, then let
 * SessionEntries drop the other sessions.
 */
#include "tests/support/DbFixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace CorTest {

std::filesystem::path DbFixtureDir()
{
    const char *folder = std::getenv("COR_TEST_DB_DIR");
    // An empty variable counts as unset; otherwise the fact files would be looked up relative to
    // the working directory.
    if (!folder || !*folder)
        throw std::runtime_error("COR_TEST_DB_DIR is not set: run this test through ctest, whose fixtures start the "
                                 "database servers (cor_use_db_fixtures)");
    return folder;
}

FixtureFacts FixtureFacts::Read(const std::string &name)
{
    FixtureFacts facts;
    facts.m_file = DbFixtureDir() / (name + ".facts");
    std::ifstream in(facts.m_file);
    if (!in)
        throw std::runtime_error("fixture facts " + facts.m_file.string() + " are missing: the " + name +
            " fixture did not start (see the output of its fixture:" + name + ":start test)");
    std::string line;
    while (std::getline(in, line)) {
        // Splitting at the first '=' lets a value hold more of them: "a=b=c" gives key "a" and
        // value "b=c". Nothing is trimmed, and a key that occurs twice keeps its last value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        facts.m_values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return facts;
}

// The reference points into m_values and lives no longer than this object, so the Load() functions
// copy the value before their local facts go away.
const std::string &FixtureFacts::Get(const std::string &key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        throw std::runtime_error("fixture facts " + m_file.string() + " have no " + key);
    return found->second;
}

int FixtureFacts::GetPort(const std::string &key) const
{
    const std::string &text = Get(key);
    // atoi gives 0 for text without a leading number, which the range check turns down: "5432"
    // passes, "abc" and "70000" throw.
    const int port = std::atoi(text.c_str());
    if (port <= 0 || port > 65535)
        throw std::runtime_error("fixture facts " + m_file.string() + " give no port in " + key);
    return port;
}

PostgresFixture PostgresFixture::Load()
{
    const FixtureFacts facts = FixtureFacts::Read("postgres");
    PostgresFixture fixture;
    fixture.host = facts.Get("host");
    fixture.port = facts.GetPort("port");
    fixture.database = facts.Get("database");
    fixture.adminUser = facts.Get("admin_user");
    fixture.socketDir = facts.Get("socket_dir");
    fixture.user = facts.Get("user");
    fixture.password = facts.Get("password");
    fixture.noTempUser = facts.Get("notemp_user");
    fixture.noTempPassword = facts.Get("notemp_password");
    fixture.braceUser = facts.Get("brace_user");
    fixture.bracePassword = facts.Get("brace_password");
    fixture.specialUser = facts.Get("special_user");
    fixture.specialPassword = facts.Get("special_password");
    fixture.statementLog = facts.Get("statement_log");
    fixture.serverVersion = facts.Get("server_version");
    fixture.psql = facts.Get("psql");
    return fixture;
}

std::uintmax_t PostgresFixture::StatementLogSize() const
{
    // The error_code overload makes a log that cannot be sized count as 0 instead of throwing, so
    // a later read from that offset starts at the beginning of the file.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(statementLog, error);
    return error ? 0 : size;
}

std::string PostgresFixture::ReadStatementLog(std::uintmax_t fromOffset) const
{
    // Binary mode keeps the offset in bytes, the unit of StatementLogSize(). With nothing written
    // past the offset the result is an empty string.
    std::ifstream in(statementLog, std::ios::binary);
    if (!in)
        throw std::runtime_error("the statement log " + statementLog.string() + " cannot be read");
    in.seekg(static_cast<std::streamoff>(fromOffset));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string PostgresFixture::SessionEntries(const std::string &log, long long pid)
{
    // The brackets and spaces around the number keep process 12 from matching an entry of process
    // 123.
    const std::string mark = " [" + std::to_string(pid) + "] ";
    std::string entries;
    // Lines starting with a tab, and empty ones, inherit the decision made for the entry they
    // follow, so a statement of several lines is kept or dropped whole. Text before the first
    // entry is dropped.
    bool inSession = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // An entry starts with its time stamp; a statement's later lines start with a tab.
        if (!line.empty() && line[0] != '\t')
            inSession = line.find(mark) != std::string::npos;
        if (inSession)
            entries += line + '\n';
    }
    return entries;
}

PostgresTlsFixture PostgresTlsFixture::Load()
{
    const FixtureFacts facts = FixtureFacts::Read("postgres-tls");
    PostgresTlsFixture fixture;
    fixture.host = facts.Get("host");
    fixture.port = facts.GetPort("port");
    fixture.database = facts.Get("database");
    fixture.user = facts.Get("user");
    fixture.password = facts.Get("password");
    fixture.caFile = facts.Get("ca_file");
    fixture.wrongCaFile = facts.Get("wrong_ca_file");
    fixture.statementLog = facts.Get("statement_log");
    fixture.serverVersion = facts.Get("server_version");
    return fixture;
}

MariaDbFixture MariaDbFixture::Load()
{
    const FixtureFacts facts = FixtureFacts::Read("mariadb");
    MariaDbFixture fixture;
    fixture.host = facts.Get("host");
    fixture.port = facts.GetPort("port");
    fixture.database = facts.Get("database");
    fixture.adminUser = facts.Get("admin_user");
    fixture.socket = facts.Get("socket");
    fixture.user = facts.Get("user");
    fixture.password = facts.Get("password");
    fixture.readerUser = facts.Get("reader_user");
    fixture.readerPassword = facts.Get("reader_password");
    fixture.tlsUser = facts.Get("tls_user");
    fixture.tlsPassword = facts.Get("tls_password");
    fixture.caFile = facts.Get("ca_file");
    fixture.wrongCaFile = facts.Get("wrong_ca_file");
    fixture.generalLogTable = facts.Get("general_log_table");
    fixture.serverVersion = facts.Get("server_version");
    return fixture;
}

OdbcFixture OdbcFixture::Load()
{
    const FixtureFacts facts = FixtureFacts::Read("odbc");
    OdbcFixture fixture;
    fixture.sysIniDir = facts.Get("sysini_dir");
    fixture.odbcinstIni = facts.Get("odbcinst_ini");
    fixture.postgresDriver = facts.Get("postgres_driver");
    fixture.postgresAnsiDriver = facts.Get("postgres_ansi_driver");
    fixture.mariadbDriver = facts.Get("mariadb_driver");
    fixture.sqliteDriver = facts.Get("sqlite_driver");
    fixture.freetdsDriver = facts.Get("freetds_driver");
    fixture.missingLibraryDriver = facts.Get("missing_library_driver");
    fixture.sqliteDsn = facts.Get("sqlite_dsn");
    fixture.sqliteDsnFile = facts.Get("sqlite_dsn_file");
    const std::string prefix = "library.";
    // A key such as "library.sqlite" is stored as "sqlite", the kind that LibraryPath() takes.
    // Unlike the named facts above, an absent one goes unnoticed until LibraryPath() is asked for
    // it.
    for (const auto &[key, value] : facts.All()) {
        if (key.compare(0, prefix.size(), prefix) == 0)
            fixture.m_libraries[key.substr(prefix.size())] = value;
    }
    // The driver manager finds its driver list through this variable, so a mismatch would run the
    // tests against other drivers. The paths are compared as written, not resolved: a trailing
    // slash on one side makes them differ.
    const char *sysIni = std::getenv("ODBCSYSINI");
    if (!sysIni || std::filesystem::path(sysIni) != fixture.sysIniDir)
        throw std::runtime_error("ODBCSYSINI does not point at the test driver list " + fixture.sysIniDir.string() +
            " (cor_use_db_fixtures sets it)");
    return fixture;
}

std::string OdbcFixture::LibraryPath(const std::string &kind) const
{
    const auto found = m_libraries.find(kind);
    if (found == m_libraries.end())
        throw std::runtime_error("the test driver list knows no library of kind " + kind);
    return found->second;
}

} // namespace CorTest
