#pragma once

#include "tests/support/DbFixtures.h"
#include "tests/support/XmlText.h"

#include <string>

namespace CorTest {

// A data source definition reading one table of the PostgreSQL fixture through the generic ODBC
// class, with the fixture's login in it (without the password: the stored one must reach it) and
// the driver keys as the connection's extras.
inline std::string PostgresTableDefinition(
    const std::string &table, const std::string &driverKeys = "BoolsAsChar=0", bool withPassword = true)
{
    const auto postgres = PostgresFixture::Load();
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='" + table +
        "' version='18.1'><connection class='genericodbc' odbc-driver='" +
        XmlAttributeText(OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host + "' port='" +
        std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        XmlAttributeText(postgres.user) +
        (withPassword ? "' password='" + XmlAttributeText(postgres.password) : std::string()) +
        "' odbc-connect-string-extras='" + XmlAttributeText(driverKeys) + "'><relation name='rows' table='[" + table +
        "]' type='table' /></connection></datasource>";
}

} // namespace CorTest
