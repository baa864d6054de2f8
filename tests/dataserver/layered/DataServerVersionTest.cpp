#include "dataserver/layered/DataServerVersion.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/VersionNumber.h"

#include <gtest/gtest.h>

// The version was once fixed during static initialisation, before start-up applied the flags, so
// a build with protocol 1.3 switched on still answered 1.2.0. This program makes no other call.
TEST(DataServerVersion, TakesTheFlagAppliedBeforeFirstUseAndKeepsIt)
{
    FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
    const VersionNumber &first = GetDataServerVersion();
    EXPECT_EQ(first, VersionNumber(1, 3, 0));

    FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
    EXPECT_EQ(&GetDataServerVersion(), &first);
    EXPECT_EQ(GetDataServerVersion(), VersionNumber(1, 3, 0));
    FeatureFlags::GetMutable().ResetForTesting();
}
