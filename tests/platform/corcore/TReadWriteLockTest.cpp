/*
 * Checks that readers share the lock and a writer excludes everyone, using try calls so that a
 * refusal shows as false and does not block the test.
 */
#include "platform/corcore/TReadWriteLock.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using TaskTest::Gate;

namespace {

TEST(PlatformLocks, ReadersShareTheLockAndAWriterIsAlone)
{
    TReadWriteLock lock(0);
    Gate reading;
    Gate done;
    std::thread reader([&] {
        TReadWriteLock::ReadLock read(lock);
        // Opened with the read lock already held, which lasts until done opens.
        reading.Open();
        done.Wait();
    });
    reading.Wait();
    EXPECT_TRUE(lock.TryLockRead()) << "a second reader enters beside the first";
    lock.UnlockRead();
    EXPECT_FALSE(lock.TryLockWrite()) << "a writer waits for the readers";
    done.Open();
    reader.join();
    {
        TReadWriteLock::WriteLock write(lock);
        // A second thread tries, because this one owns the write lock.
        std::thread other([&] {
            EXPECT_FALSE(lock.TryLockRead());
            EXPECT_FALSE(lock.TryLockWrite());
        });
        other.join();
    }
    EXPECT_TRUE(lock.TryLockWrite());
    lock.UnlockWrite();
}

} // namespace
