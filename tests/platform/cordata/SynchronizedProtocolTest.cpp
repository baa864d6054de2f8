// The synchronized protocol: one operation of the wrapped protocol at a time, except a cancel,
// which reaches the running operation.
#include "platform/cordata/SynchronizedProtocol.h"

#include "platform/corcore/Collation.h"
#include "platform/cordata/ProtocolBase.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace SynchronizedProtocolTests {

// An operation that holds until the test lets it go, and counts how many run at once.
class GatedProtocol : public ProtocolBase
{
public:
    GatedProtocol() : ProtocolBase(AttributeMap()) { }

    Collation GetCollation() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_running;
        m_mostAtOnce = std::max(m_mostAtOnce, m_running);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_running;
        return GetBinaryCollation();
    }
    bool Cancel() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_cancels;
        return true;
    }

    void WaitEntered(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int MostAtOnce()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mostAtOnce;
    }
    int Entered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    int m_mostAtOnce = 0;
    int m_entered = 0;
    int m_cancels = 0;
    bool m_open = false;
};

TEST(SynchronizedProtocol, RunsOneOperationAtATimeAndLetsACancelThrough)
{
    const RefCntPtr<GatedProtocol> inner(new GatedProtocol());
    SynchronizedProtocol synchronized{RefCntPtr<IProtocol>(inner)};
    EXPECT_EQ(synchronized.GetInnerProtocol(), inner.get());

    std::thread first([&] { synchronized.GetCollation(); });
    inner->WaitEntered(1);
    std::thread second([&] { synchronized.GetCollation(); });
    // The first operation holds the lock: a cancel still reaches the protocol at once.
    EXPECT_TRUE(synchronized.Cancel());
    EXPECT_EQ(inner->Entered(), 1) << "the second operation waited for the first";
    inner->Open();
    first.join();
    second.join();
    EXPECT_EQ(inner->Entered(), 2);
    EXPECT_EQ(inner->MostAtOnce(), 1);
}

} // namespace SynchronizedProtocolTests
