#include "dataserver/layered/RemoteQuerySessionProvider.h"

#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <atomic>

namespace {

// Constant-initialised, so no channel made during static initialisation can see it unset.
std::atomic<RemoteQuerySessionProviderFactory *> g_installedSessionFactory{nullptr};

} // namespace

void RemoteQuerySessionProvider::ReadMetadata(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

RefCntPtr<TupleSource> RemoteQuerySessionProvider::RunQuery(const RawQuery &, const std::vector<MetadataRecord> &)
{
    return nullptr;
}

RemoteQuerySessionProviderFactory &RemoteQuerySessionProviderFactory::GetInstance()
{
    if (RemoteQuerySessionProviderFactory *installed = g_installedSessionFactory.load(std::memory_order_acquire))
        return *installed;
    // Made once under the language's own guard; never destroyed, so a channel made while the
    // process exits still finds it.
    static RemoteQuerySessionProviderFactory *const builtIn = new RemoteQuerySessionProviderFactory();
    return *builtIn;
}

RemoteQuerySessionProviderFactory *RemoteQuerySessionProviderFactory::Install(
    RemoteQuerySessionProviderFactory *factory)
{
    return g_installedSessionFactory.exchange(factory, std::memory_order_acq_rel);
}

RefCntPtr<RemoteQuerySessionProvider> RemoteQuerySessionProviderFactory::MakeProvider(const TString &, const TString &)
{
    return new RemoteQuerySessionProvider();
}
