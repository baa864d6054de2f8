#pragma once

namespace CorTest {

// What every test program's main does before its tests run: no test may write into the real user's
// folders, so the default log folder points into a folder that lives as long as the program.
void PointLogsIntoTemporaryFolder();

// ctest runs each suite as one test; this exit code tells it that every test that ran was skipped.
constexpr int kAllSkippedExitCode = 77;

// RUN_ALL_TESTS, answering kAllSkippedExitCode when tests ran, none failed and none passed: a
// skip must not read as a pass, and one skipped test beside a failed one must not hide the failure.
int RunAllTests();

} // namespace CorTest
