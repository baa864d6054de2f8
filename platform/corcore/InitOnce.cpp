#include "platform/corcore/InitOnce.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/any.hpp>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct OnceRegistry
{
    std::mutex mutex;
    std::condition_variable finished;
    // Slots whose creator runs now, with the thread that runs it.
    std::map<void **, std::thread::id> running;
    // The creators' results, kept for the life of the process.
    std::vector<boost::any *> kept;
};

OnceRegistry &Registry()
{
    // Never destroyed: InitOnce may run during static destruction of other objects.
    static OnceRegistry *registry = new OnceRegistry();
    return *registry;
}

void StoreSlot(void **slot, void *value)
{
    __atomic_store_n(slot, value, __ATOMIC_RELEASE);
}

} // namespace

void *InitOnceLoad(void *const *slot)
{
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

void InitOnce(void **slot, boost::any *(*create)(void *context), void *context, void *(*extract)(boost::any *))
{
    COR_CHECK(slot != nullptr && create != nullptr && extract != nullptr);
    if (InitOnceLoad(slot))
        return;

    OnceRegistry &registry = Registry();
    std::unique_lock<std::mutex> lock(registry.mutex);
    for (;;) {
        if (InitOnceLoad(slot))
            return;
        auto running = registry.running.find(slot);
        if (running == registry.running.end())
            break;
        if (running->second == std::this_thread::get_id())
            ThrowLogicException(
                TString(__FILE__), __LINE__, TString(u"creator does not call InitOnce for its own slot"));
        registry.finished.wait(lock);
    }
    registry.running.emplace(slot, std::this_thread::get_id());
    lock.unlock();

    // The creator runs without the registry lock, so that it may fill other slots itself.
    std::unique_ptr<boost::any> created;
    void *value = nullptr;
    try {
        created.reset(create(context));
        value = extract(created.get());
        // An empty slot means "not made yet", so a creator must make something.
        if (!value)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"extract(created) != nullptr"));
    } catch (...) {
        lock.lock();
        registry.running.erase(slot);
        registry.finished.notify_all();
        throw;
    }

    lock.lock();
    registry.kept.push_back(created.release());
    StoreSlot(slot, value);
    registry.running.erase(slot);
    registry.finished.notify_all();
}
