// Peak memory of a large result read through the PostgreSQL class as it connects itself (no
// extras): the session reads through a server cursor of its own, a batch at a time, so memory stays
// within FetchMemory's bound. Should the query stop going through the cursor, the driver holds the
// whole result (about 400 MB) and the bound fails, as does the cursor's fetch in the statement log.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/postgresql/PostgreSQLConnection.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/postgresql/PostgreSQLRealAttributes.h"
#include "tests/support/FetchMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(PostgreSQLConnectorFetchMemory, MillionsOfRowsStreamThroughTheSessionsOwnCursor)
{
    RegisterProDataServer::Install();
    RegisterDesktopDataSources().Execute();
    const RefCntPtr<SessionContext> session{new SessionContext};
    const SessionContextRestorer restorer{session};
    const RefCntPtr<ProtocolPool> pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    session->SetProtocolPool(pool);
    const FrameTest::PlatformLog log;
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();

    PostgreSQLConnection connection(PgRealTest::PgAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    IProtocol &protocol = connection.GetOpenProtocol();
    const RefCntPtr<TupleSource> backend =
        protocol.RunQuery(RawQuery(TString(u"SELECT pg_backend_pid()"), false, false, false, true), {});
    const long long pid = backend->NextTuple()->GetDataValue(0).GetInt();
    const std::uintmax_t logStart = postgres.StatementLogSize();
    const long before = CorTest::CurrentRssKiB();
    ASSERT_GT(before, 0);

    {
        const RefCntPtr<TupleSource> rows =
            protocol.RunQuery(RawQuery(CorTest::FetchMemoryQuery(), false, false, false, true), {});
        const CorTest::FetchMemoryRead read = CorTest::FetchMemoryRead::From(*rows);
        const long growth = CorTest::PeakRssKiB() - before;

        read.ExpectWhole();
        EXPECT_LT(growth, CorTest::kFetchMemoryPeakGrowthBoundKiB)
            << "peak RSS grew by " << growth / 1024 << " MiB while reading " << read.count << " rows";
    }
    EXPECT_EQ(log.LinesWith("UseDeclareFetch=0;Fetch=2048"), 1) << log.Text();
    const std::string statements = CorTest::PostgresFixture::SessionEntries(postgres.ReadStatementLog(logStart), pid);
    EXPECT_NE(statements.find("FETCH FORWARD 2048 FROM cor_cursor_"), std::string::npos) << statements.substr(0, 2000);
    pool->CloseAllProtocols();
}

} // namespace
