#pragma once

#include "tests/support/DbFixtures.h"
#include "tests/support/XmlText.h"

#include <string>

namespace CorTest {

// The fixture's server, port, database and login as a connection element's attributes, the
// password only when asked for (else the stored one must reach the connection).
inline std::string PostgresLoginAttributes(bool withPassword, int port = 0)
{
    const auto postgres = PostgresFixture::Load();
    return "server='" + postgres.host + "' port='" + std::to_string(port ? port : postgres.port) + "' database='" +
        postgres.database + "' username='" + XmlAttributeText(postgres.user) +
        (withPassword ? "' password='" + XmlAttributeText(postgres.password) : std::string()) + "'";
}

// A data source definition of one table read over the opening connection element given.
inline std::string TableDefinition(const std::string &table, const std::string &connectionElement)
{
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='" + table + "' version='18.1'>" +
        connectionElement + "<relation name='rows' table='[" + table + "]' type='table' /></connection></datasource>";
}

// A data source definition reading one table of the PostgreSQL fixture through the generic ODBC
// class, with the fixture's login in it (without the password: the stored one must reach it) and
// the driver keys as the connection's extras.
inline std::string PostgresTableDefinition(
    const std::string &table, const std::string &driverKeys = "BoolsAsChar=0", bool withPassword = true)
{
    return TableDefinition(table,
        "<connection class='genericodbc' odbc-driver='" + XmlAttributeText(OdbcFixture::Load().postgresDriver) + "' " +
            PostgresLoginAttributes(withPassword) + " odbc-connect-string-extras='" + XmlAttributeText(driverKeys) +
            "'>");
}

// The opening element of a connection of the PostgreSQL class to the fixture, without extras: the
// class chooses its driver and keys itself.
inline std::string PostgresClassConnection(bool withPassword = true, int port = 0)
{
    return "<connection class='postgres' " + PostgresLoginAttributes(withPassword, port) + ">";
}

// A data source definition reading one table of the fixture through the PostgreSQL class.
inline std::string PostgresClassTableDefinition(const std::string &table, bool withPassword = true)
{
    return TableDefinition(table, PostgresClassConnection(withPassword));
}

} // namespace CorTest
