/*
 * Chooses the version from a feature flag and keeps it in a process-wide slot. A call tries the
 * slot first and goes through InitOnce when it is still empty, so later flag changes have no
 * effect.
 */
#include "dataserver/layered/DataServerVersion.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/VersionNumber.h"

#include <boost/any.hpp>

#include <memory>

namespace {

void *g_version = nullptr;

boost::any *CreateVersion(void *)
{
    const bool protocol13 = FeatureFlags::Get().IsOn(FeatureIds::kDataServerProtocol13);
    return new boost::any(
        std::make_shared<VersionNumber>(protocol13 ? VersionNumber(1, 3, 0) : VersionNumber(1, 2, 0)));
}

void *ExtractVersion(boost::any *holder)
{
    // The cast copies the shared pointer briefly; the raw pointer stays valid because the holder
    // keeps its own reference.
    return boost::any_cast<std::shared_ptr<VersionNumber>>(*holder).get();
}

} // namespace

const VersionNumber &GetDataServerVersion()
{
    if (void *version = InitOnceLoad(&g_version))
        return *static_cast<const VersionNumber *>(version);
    InitOnce(&g_version, &CreateVersion, nullptr, &ExtractVersion);
    return *static_cast<const VersionNumber *>(InitOnceLoad(&g_version));
}
