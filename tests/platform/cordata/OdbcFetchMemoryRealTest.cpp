// Peak memory of reading a large result through OdbcTupleSource with the driver's streaming
// settings: the rows pass through one fetch block at a time, so memory stays far below the size of
// the result, in the sanitizer build too.
#include "tests/platform/cordata/OdbcRealServers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks wait in the sanitizer's quarantine (256 MiB by default), which would hide what the
// fetch itself holds.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
#endif

namespace {

constexpr long long kRows = 2000000;
// The driver's whole-result mode holds about 400 MB of this result, and its tuples would take more.
constexpr long kPeakGrowthBoundKiB = 64 * 1024;

long CurrentRssKiB()
{
    long pages = 0;
    long resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(FetchMemory, StreamedResultOfMillionsOfRowsStaysWithinABoundFarBelowItsSize)
{
    // The streaming settings of the PostgreSQL connector: a server cursor, 2048 rows a round trip.
    const RefCntPtr<OdbcConnection> connection =
        OdbcRealServers::Open(OdbcRealServers::PostgresString() + u";UseDeclareFetch=1;Fetch=2048");
    const long before = CurrentRssKiB();
    ASSERT_GT(before, 0);

    const RefCntPtr<OdbcTupleSource> rows = connection->Execute(
        u"SELECT g::bigint AS id, g * 0.5::float8 AS amount, CAST('label ' || g AS varchar(24)) AS label, "
        u"timestamp '2024-01-01' + g * interval '1 second' AS created FROM generate_series(1, " +
        TString::number(kRows) + u") g");
    long long count = 0;
    long long idSum = 0;
    RefCntPtr<Tuple> last;
    while (rows->HasMoreTuples()) {
        last = rows->NextTuple();
        ++count;
        idSum += last->GetDataValue(0).GetInt();
    }
    const long growth = PeakRssKiB() - before;

    ASSERT_EQ(count, kRows);
    EXPECT_EQ(idSum, kRows * (kRows + 1) / 2);
    EXPECT_EQ(last->GetDataValue(2).GetString(), u"label " + TString::number(kRows));
    EXPECT_EQ(last->GetDataValue(3).GetDatetime(), DateTime(2024, 1, 24, 3, 33, 20));
    EXPECT_LT(growth, kPeakGrowthBoundKiB)
        << "peak RSS grew by " << growth / 1024 << " MiB while reading " << kRows << " rows";
}

} // namespace
