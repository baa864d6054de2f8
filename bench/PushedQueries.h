#pragma once

#include <string>

// Live queries the data server's file channel pushes to PostgreSQL, beside psql running the SQL
// the server's statement log shows for them (live_query_bench's second table).
namespace PushedQueries {

struct Options
{
    long long rows = 1000000;
    int iterations = 20;
    // BenchSupport::ConnectionClassNamed's.
    std::string connectionClass = "genericodbc";
    // Sessions at once, each running that many rows by key (0 sessions: left out).
    int sessions = 8;
    int sessionQueries = 200;
};

// Runs over the fixtures the caller points the process at (BenchSupport::UseFixtures) and prints
// the table; a failure throws.
void Run(const Options &options);

} // namespace PushedQueries
