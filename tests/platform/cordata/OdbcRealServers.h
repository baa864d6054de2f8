/*
 * Builds connection strings for the PostgreSQL, MariaDB and SQLite test databases and opens links
 * with them. Driver names, addresses and credentials come from the fixtures, which are loaded anew
 * on each call, so nothing is kept here between calls. The server strings pass through
 * ServerString and then Join, while the SQLite string goes to Join directly. A test usually gives
 * such a string to Open, runs a query and collects its rows with ReadAll.
 */
#pragma once

// Connection strings for the real servers of the test fixtures, and small helpers the real ODBC
// execution tests share.
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "tests/support/DbFixtures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace OdbcRealServers {

using Parts = std::vector<std::pair<TString, TString>>;

// Keeps the order of the pairs and puts separators only between them. With none at the end, a test
// can append further options that start with a semicolon.
inline TString Join(const Parts &parts)
{
    TString text;
    for (const auto &[key, value] : parts) {
        if (!text.empty())
            text += ODBCConnectStringConstants::SEP_PARAM;
        // Values are formatted together with the set of special characters instead of being
        // appended as they are, because a password or a path may contain the separator.
        text += ODBCConnectString::FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
    }
    return text;
}

inline TString Utf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// A server string: driver, host, port, database, credentials and one driver option.
inline TString ServerString(const std::string &driver, const std::string &host, int port, const std::string &database,
    const std::string &user, const std::string &password, std::pair<TString, TString> option)
{
    return Join({{u"DRIVER", u"{" + Utf8(driver) + u"}"}, {u"SERVER", Utf8(host)}, {u"PORT", TString::number(port)},
        {u"DATABASE", Utf8(database)}, {u"UID", Utf8(user)}, {u"PWD", Utf8(password)}, std::move(option)});
}

// BoolsAsChar=0: psqlodbc reports booleans as SQL_BIT instead of text. Port 0 is the fixture's.
inline TString PostgresString(const std::string &user, const std::string &password, int port = 0)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return ServerString(CorTest::OdbcFixture::Load().postgresDriver, postgres.host, port ? port : postgres.port,
        postgres.database, user, password, {u"BoolsAsChar", u"0"});
}

// Logs in as the fixture's own user; the overload above lets a test try other credentials or
// another port.
inline TString PostgresString()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return PostgresString(postgres.user, postgres.password);
}

// Through psqlodbc's ANSI build, which takes and gives text only as narrow characters.
inline TString PostgresAnsiString()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return ServerString(CorTest::OdbcFixture::Load().postgresAnsiDriver, postgres.host, postgres.port,
        postgres.database, postgres.user, postgres.password, {u"BoolsAsChar", u"0"});
}

inline TString MariaDbString(const std::string &user, const std::string &password, int port = 0)
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    // The character set is named because text with characters of four UTF-8 bytes needs utf8mb4 in
    // MariaDB.
    return ServerString(CorTest::OdbcFixture::Load().mariadbDriver, mariadb.host, port ? port : mariadb.port,
        mariadb.database, user, password, {u"CHARSET", u"utf8mb4"});
}

inline TString MariaDbString()
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    return MariaDbString(mariadb.user, mariadb.password);
}

// A file database has no host, port or user, so ServerString does not fit; the path goes in as the
// database.
inline TString SqliteString(const std::filesystem::path &file)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    return Join({{u"DRIVER", u"{" + Utf8(odbc.sqliteDriver) + u"}"}, {u"DATABASE", Utf8(file.string())}});
}

// Links opened here share the environment that OdbcEnvironment::Process returns and use the
// default connect options.
inline RefCntPtr<OdbcConnection> Open(const TString &connectString)
{
    return OdbcConnection::Open(OdbcEnvironment::Process(), connectString);
}

// Every row of a result.
inline std::vector<RefCntPtr<Tuple>> ReadAll(const RefCntPtr<OdbcTupleSource> &rows)
{
    // Reads the source to its end and holds the whole result in memory, which suits small results.
    // An empty result gives an empty vector.
    std::vector<RefCntPtr<Tuple>> tuples;
    while (rows->HasMoreTuples())
        tuples.push_back(rows->NextTuple());
    return tuples;
}

} // namespace OdbcRealServers
