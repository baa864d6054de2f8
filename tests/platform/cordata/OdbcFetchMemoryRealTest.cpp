// Peak memory of reading a large result through OdbcTupleSource with the driver's streaming
// settings: the rows pass through one fetch block at a time, so memory stays far below the size of
// the result, in the sanitizer build too.
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/FetchMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(FetchMemory, StreamedResultOfMillionsOfRowsStaysWithinABoundFarBelowItsSize)
{
    // The streaming settings of the PostgreSQL connector: a server cursor, 2048 rows a round trip.
    const RefCntPtr<OdbcConnection> connection =
        OdbcRealServers::Open(OdbcRealServers::PostgresString() + u";UseDeclareFetch=1;Fetch=2048");
    const long before = CorTest::CurrentRssKiB();
    ASSERT_GT(before, 0);

    const RefCntPtr<OdbcTupleSource> rows = connection->Execute(CorTest::FetchMemoryQuery());
    const CorTest::FetchMemoryRead read = CorTest::FetchMemoryRead::From(*rows);
    const long growth = CorTest::PeakRssKiB() - before;

    read.ExpectWhole();
    EXPECT_LT(growth, CorTest::kFetchMemoryPeakGrowthBoundKiB)
        << "peak RSS grew by " << growth / 1024 << " MiB while reading " << read.count << " rows";
}

} // namespace
