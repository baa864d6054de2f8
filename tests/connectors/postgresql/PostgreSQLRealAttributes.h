/*
 * Builds the attribute map with which the real tests open the PostgreSQL fixture. Server, port and
 * database come from the fixture; the user and password come from the caller or, with no
 * arguments, from the fixture as well.
 */
#pragma once

// The PostgreSQL class's attributes for the PostgreSQL fixture, as the connector's real tests open it.
#include "platform/cordata/AttributeMap.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/support/DbFixtures.h"

namespace PgRealTest {

inline AttributeMap PgAttributes(const std::string &user, const std::string &password)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, TString::fromUtf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, TString::fromUtf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, TString::fromUtf8(user)},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(password)}};
}

inline AttributeMap PgAttributes()
{
    // Loaded here for the user and password alone; the call below loads the fixture again for the
    // rest.
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return PgAttributes(postgres.user, postgres.password);
}

} // namespace PgRealTest
