/*
 * Checks RefCntPtr against an object whose destructor bumps a counter owned by the test, so a
 * missed or repeated deletion shows up as a wrong number.
 */
#include "platform/corsys/RefCntObject.h"

#include <gtest/gtest.h>

namespace {

class Tracked : public RefCntObject
{
public:
    explicit Tracked(int &destroyed) : m_destroyed(destroyed) { }
    ~Tracked() override { ++m_destroyed; }
    int value = 5;

private:
    // Held by reference, so the counter has to be declared before the pointers and outlive the
    // last of them.
    int &m_destroyed;
};

class Derived : public Tracked
{
public:
    using Tracked::Tracked;
};

TEST(PlatformRefCntPtr, DereferencingAnEmptyReferenceRaisesTheLogicException)
{
    RefCntPtr<Tracked> empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_THROW((void)empty->value, LogicException);
    EXPECT_THROW((void)*empty, LogicException);
}

TEST(PlatformRefCntPtr, LastReferenceDeletesTheObjectOnce)
{
    int destroyed = 0;
    {
        RefCntPtr<Tracked> first(new Tracked(destroyed));
        EXPECT_EQ(first->GetRefCount(), 1);
        RefCntPtr<Tracked> second = first;
        RefCntPtr<Tracked> moved = std::move(second);
        // The copy raised the count from 1 to 2. The move hands that share over, so the count
        // stays 2 and the source becomes null.
        EXPECT_EQ(first->GetRefCount(), 2);
        EXPECT_TRUE(second.IsNull());
        first.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(moved->value, 5);
    }
    EXPECT_EQ(destroyed, 1);

    RefCntPtr<Tracked> base(new Derived(destroyed));
    EXPECT_TRUE(base.DynamicCast<Derived>());
    RefCntPtr<Tracked> plain(new Tracked(destroyed));
    EXPECT_FALSE(plain.DynamicCast<Derived>());
}

} // namespace
