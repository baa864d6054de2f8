#pragma once

// What the fetch-memory tests share: the result they stream, the bound its peak RSS growth must
// stay under, the process's memory figures and the sanitizer's options. Each test is a program of
// its own, since peak RSS is the process's: include this header from one file of the program.
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/corsys/TString.h"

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

namespace CorTest {

constexpr long long kFetchMemoryRows = 2000000;
// The driver's whole-result mode holds about 400 MB of this result, and its tuples would take more.
constexpr long kFetchMemoryPeakGrowthBoundKiB = 64 * 1024;

// kFetchMemoryRows rows of bigint, float8, varchar(24) and timestamp, made by the server.
inline TString FetchMemoryQuery()
{
    return TString(u"SELECT g::bigint AS id, g * 0.5::float8 AS amount, CAST('label ' || g AS varchar(24)) AS label, "
                   u"timestamp '2024-01-01' + g * interval '1 second' AS created FROM generate_series(1, ") +
        TString::number(kFetchMemoryRows) + u") g";
}

// What reading the query's rows gave: the count, the sum of the ids and the last row.
struct FetchMemoryRead
{
    long long count = 0;
    long long idSum = 0;
    RefCntPtr<Tuple> last;

    // Reads every row of a tuple source, holding only the last.
    template<typename Rows>
    static FetchMemoryRead From(Rows &rows)
    {
        FetchMemoryRead read;
        while (rows.HasMoreTuples()) {
            read.last = rows.NextTuple();
            ++read.count;
            read.idSum += read.last->GetDataValue(0).GetInt();
        }
        return read;
    }

    // Every row came, the last one whole.
    void ExpectWhole() const
    {
        ASSERT_EQ(count, kFetchMemoryRows);
        EXPECT_EQ(idSum, kFetchMemoryRows * (kFetchMemoryRows + 1) / 2);
        EXPECT_EQ(last->GetDataValue(2).GetString(), u"label " + TString::number(kFetchMemoryRows));
        EXPECT_EQ(last->GetDataValue(3).GetDatetime(), DateTime(2024, 1, 24, 3, 33, 20));
    }
};

inline long CurrentRssKiB()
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

inline long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace CorTest
