#pragma once

namespace CorTest {

// What every test program's main does before its tests run: no test may write into the real user's
// folders, so the default log folder points into a folder that lives as long as the program.
void PointLogsIntoTemporaryFolder();

} // namespace CorTest
