/*
 * Supplies the ODBC attribute maps and the protocol class with which tests reach PostgreSQL,
 * MariaDB and SQLite. The map functions take drivers, hosts and accounts from the fixtures and
 * name kClass as the connection class; the generic variants replace that class and keep the rest.
 * Given such a map, Construct hands Create to ConstructProtocol, and the TestOdbcProtocol
 * constructor passes Build to its base class as the maker of the connect string. Completed
 * constructions are counted in s_constructed, which is shared by the whole test program.
 */
#pragma once

// The test's ODBC connection class over the fixtures' drivers, shared by the real protocol tests.
#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "tests/support/DbFixtures.h"

#include <atomic>
#include <filesystem>

namespace OdbcProtocolTesting {

constexpr const char16_t *kClass = u"cortest-odbc";

// Atomic because Construct may have the protocol built on another thread, depending on the
// attributes. Being inline, it is one counter for all the files that include this header.
inline std::atomic<int> s_constructed{0};

// Pairs the keyword in the connect string with the attribute that gives its value, so the
// attribute for the user name goes out as UID.
const std::vector<ODBCDSKey> kKeys{{u"SERVER", DataConnectionAttrs::attrServer},
    {u"PORT", DataConnectionAttrs::attrPort}, {u"DATABASE", DataConnectionAttrs::attrDatabase},
    {u"UID", DataConnectionAttrs::attrUsername}, {u"PWD", DataConnectionAttrs::attrPassword}};

// The test's connection class: the driver named by the attributes, the usual keys.
class TestOdbcProtocol : public SQLODBCProtocol
{
public:
    explicit TestOdbcProtocol(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &Build)
    {
        LoadVersionDetails();
        LogConnection();
        // Comes last, so a construction that throws in the base class or in the two calls above is
        // not counted.
        ++s_constructed;
    }

    static void Build(AttributeMap &attributes, std::vector<TString> &parts)
    {
        BuildODBCConnectString(attributes, parts, attributes[ODBCConstants::attrODBCDriver], kKeys,
            {ODBCConstants::attrODBCDriver, ODBCConstants::attrLoginTimeout});
    }
    // Runs Build for its effect on the attributes alone; the connect string parts are thrown away.
    static void Normalize(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        Build(attributes, parts);
    }
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes) { return new TestOdbcProtocol(attributes); }
    static RefCntPtr<IProtocol> Construct(const AttributeMap &attributes)
    {
        return ConstructProtocol(&Create, attributes, ProtocolBase::CheckConnectOnThread(attributes));
    }
};

inline TString Utf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// A port of 0 stands for the fixture's port, and another number replaces it. The account comes
// from the caller, while host, database and driver stay the fixture's. BoolsAsChar=0 makes the
// PostgreSQL driver report booleans as bits instead of characters.
inline AttributeMap PostgresAttributes(const std::string &user, const std::string &password, int port = 0)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, kClass},
        {ODBCConstants::attrODBCDriver, Utf8(CorTest::OdbcFixture::Load().postgresDriver)},
        {DataConnectionAttrs::attrServer, Utf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(port ? port : postgres.port)},
        {DataConnectionAttrs::attrDatabase, Utf8(postgres.database)}, {DataConnectionAttrs::attrUsername, Utf8(user)},
        {DataConnectionAttrs::attrPassword, Utf8(password)},
        {ODBCConstants::attrODBCConnectStringExtras, u"BoolsAsChar=0"}};
}

inline AttributeMap PostgresAttributes()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return PostgresAttributes(postgres.user, postgres.password);
}

// utf8mb4 is the server's full UTF-8 with up to four bytes a character; its older utf8 stops at
// three and cannot hold emoji.
inline AttributeMap MariaDbAttributes()
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, kClass},
        {ODBCConstants::attrODBCDriver, Utf8(CorTest::OdbcFixture::Load().mariadbDriver)},
        {DataConnectionAttrs::attrServer, Utf8(mariadb.host)},
        {DataConnectionAttrs::attrPort, TString::number(mariadb.port)},
        {DataConnectionAttrs::attrDatabase, Utf8(mariadb.database)},
        {DataConnectionAttrs::attrUsername, Utf8(mariadb.user)},
        {DataConnectionAttrs::attrPassword, Utf8(mariadb.password)},
        {ODBCConstants::attrODBCConnectStringExtras, u"CHARSET=utf8mb4"}};
}

// An SQLite file through the fixture's SQLite driver.
inline AttributeMap SqliteAttributes(const std::filesystem::path &file)
{
    // No server, port or account: the database attribute is the path of the file.
    return AttributeMap{{DataConnectionAttrs::attrClass, kClass},
        {ODBCConstants::attrODBCDriver, Utf8(CorTest::OdbcFixture::Load().sqliteDriver)},
        {DataConnectionAttrs::attrDatabase, Utf8(file.string())}};
}

// The same servers as connections of the generic ODBC class (RegisterDesktopDataSources).
inline AttributeMap GenericOdbcAttributes(AttributeMap attributes)
{
    // The map was taken by value, so the caller's own map keeps its class.
    attributes[DataConnectionAttrs::attrClass] = GenericODBCConstants::valueClassAttr;
    return attributes;
}

inline AttributeMap GenericSqliteAttributes(const std::filesystem::path &file)
{
    return GenericOdbcAttributes(SqliteAttributes(file));
}

} // namespace OdbcProtocolTesting
