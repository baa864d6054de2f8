// A connected generic ODBC connection and its protocol answer the dialect made of what the
// driver reports, on the real servers.
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace OdbcProtocolTesting;

TEST(DialectBaseGenericODBC, AConnectedConnectionAndItsProtocolAnswerTheDetectedDialect)
{
    CorTest::RegisterDesktopDataSourcesOnce();
    CorTest::TempDir folder;
    const struct
    {
        const char *name;
        AttributeMap attributes;
        const char16_t *dbmsName;
        // What the detection of a known server adds: the SQLite driver reports no scalar functions,
        // and the server sorts NULLs low; PostgreSQL takes NULLS FIRST and LAST.
        bool takesNullsOrdering;
        int32_t nullCollation;
    } servers[] = {
        {"PostgreSQL", GenericOdbcAttributes(PostgresAttributes()), u"PostgreSQL", true, 0},
        {"SQLite", GenericSqliteAttributes(folder / "dialect.sqlite"), u"SQLite", false, 1},
    };
    for (const auto &server : servers) {
        SCOPED_TRACE(server.name);
        RefCntPtr<DataConnection> connection = DataConnectionFactory(server.attributes);
        EXPECT_EQ(connection->GetBaseDialect(), nullptr);
        connection->Connect(false);
        const auto *fromProtocol = dynamic_cast<const GenericODBCDetectedDialect *>(
            static_cast<SQLConnection &>(*connection).GetOpenProtocol().GetBaseDialect());
        const auto *fromConnection = dynamic_cast<const GenericODBCDetectedDialect *>(connection->GetBaseDialect());
        ASSERT_NE(fromProtocol, nullptr);
        ASSERT_NE(fromConnection, nullptr);
        EXPECT_EQ(fromConnection->GetClass(), TString(GenericODBCConstants::valueClassAttr));
        EXPECT_EQ(fromConnection->GetDialectProperties(), fromProtocol->GetDialectProperties());
        const GenericODBC::DialectProperties &properties = fromConnection->GetDialectProperties();
        EXPECT_TRUE(properties.dbmsName.contains(server.dbmsName)) << properties.dbmsName.toUtf8();
        EXPECT_EQ(properties.identifierQuote, TString(u"\""));
        EXPECT_FALSE(properties.driverName.isEmpty());
        EXPECT_EQ(properties.functions.count(TString(u"UPPER")), 1u);
        EXPECT_EQ(properties.topStyle, GenericODBC::TS_LIMIT);
        EXPECT_EQ(properties.takesNullsOrdering, server.takesNullsOrdering);
        EXPECT_EQ(properties.nullCollation, server.nullCollation);
        EXPECT_TRUE(fromConnection->OrderByPutsNullsFirst());
        EXPECT_EQ(fromConnection->GetSupportedAggTypes().count(0), 1u);
        for (const TString &function : properties.functions)
            EXPECT_TRUE(fromConnection->GetFunctionSet().HasFunction(function)) << function.toUtf8();
        // The connection quotes through it, and keeps it once the protocol is handed back.
        EXPECT_EQ(static_cast<SQLConnection &>(*connection).QuoteIdentifier(TString(u"a\"b")), TString(u"\"a\"\"b\""));
        connection->Disconnect();
        EXPECT_EQ(connection->GetBaseDialect(), fromConnection);
        EXPECT_EQ(fromConnection->GetDialectProperties().dbmsName, properties.dbmsName);
    }
}

} // namespace
