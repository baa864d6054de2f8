#include "tests/support/TestProcess.h"

#include "tests/support/TempDir.h"

#include "platform/corcore/AppConfig.h"

namespace CorTest {

void PointLogsIntoTemporaryFolder()
{
    static TempDir logRoot;
    AppConfig::GetInstance().SetLogDefaultDir(logRoot.Path());
}

} // namespace CorTest
