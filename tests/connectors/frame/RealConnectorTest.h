#pragma once

// The fixture of a connector's tests over the shared test driver list and the PostgreSQL fixture:
// attributes that reach the fixture through a driver name registered over psqlodbc, and the
// connect failures the driver manager gives.
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

namespace FrameTest {

class RealConnectorTest : public ConnectorSessionTest
{
protected:
    // The fixture's server, port, database, user and password under the platform's attributes.
    AttributeMap PostgresAttributes(const char16_t *className) const
    {
        return AttributeMap{{DataConnectionAttrs::attrClass, className},
            {DataConnectionAttrs::attrServer, TString::fromUtf8(m_postgres.host)},
            {DataConnectionAttrs::attrPort, TString::number(m_postgres.port)},
            {DataConnectionAttrs::attrDatabase, TString::fromUtf8(m_postgres.database)},
            {DataConnectionAttrs::attrUsername, TString::fromUtf8(m_postgres.user)},
            {DataConnectionAttrs::attrPassword, TString::fromUtf8(m_postgres.password)}};
    }
    // psqlodbc's own keys for the fixture, for a connector whose keys psqlodbc does not read.
    TString PsqlExtras() const
    {
        return TString::fromUtf8("Servername=" + m_postgres.host + ";Port=" + std::to_string(m_postgres.port) +
            ";Database=" + m_postgres.database);
    }

    // The connect fails with the connect failure naming the server over the driver manager's
    // message, keeps no protocol and shows the password nowhere; the failure's type, or -1 when it
    // connected.
    int ExpectConnectFailure(DataConnection &connection, const std::string &driverMessage)
    {
        int type = -1;
        const std::string password =
            LookupString(connection.GetConnectionAttributes(), DataConnectionAttrs::attrPassword).toUtf8();
        try {
            connection.Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(connection.GetServerName())));
            const std::string messages = failure.GetConcatenatedMessages().toUtf8();
            EXPECT_NE(messages.find(driverMessage), std::string::npos) << messages;
            EXPECT_EQ(messages.find(password), std::string::npos) << messages;
            const auto *dataSourceFailure = dynamic_cast<const DataSourceException *>(&failure);
            type = dataSourceFailure ? dataSourceFailure->GetType() : 0;
        }
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(password), std::string::npos) << m_log.Text();
        return type;
    }

    static RefCntPtr<TupleSource> Query(DataConnection &connection, const TString &sql)
    {
        return connection.GetProtocol()->RunQuery(RawQuery(sql, false, false, false, true), {});
    }

    const CorTest::PostgresFixture m_postgres = CorTest::PostgresFixture::Load();
    const CorTest::OdbcFixture m_odbc = CorTest::OdbcFixture::Load();
};

} // namespace FrameTest
