/*
 * Checks that SecureString overwrites its characters with zeros when it is wiped, refilled or
 * destroyed, and that it also clears the string a secret is taken from. The tests keep raw
 * pointers to a string's buffer and read through them afterwards. That is valid only while the
 * string still owns the same allocation, so they assert an unchanged pointer before looking at the
 * old characters.
 */
#include "sync/core/SecureString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using VizoRuze::SecureString;

// Longer than the string's inline buffer, so the characters live on the heap.
const char16_t kSecret[] = u"correct horse battery staple";

// An empty range also gives true, so the result means something only when the length is known not
// to be zero.
bool AllZero(const char16_t *characters, size_t length)
{
    return std::all_of(characters, characters + length, [](char16_t ch) { return ch == 0; });
}

TEST(SecureStringTest, WipeLeavesZerosAndKeepsLength)
{
    TString source(kSecret);
    SecureString::Ptr secure = SecureString::Make(source);
    secure->Wipe();
    // The expected length comes from a new string, because Make has emptied the source.
    EXPECT_EQ(secure->Get().size(), TString(kSecret).size());
    EXPECT_TRUE(AllZero(secure->Get().data(), secure->Get().size()));
}

TEST(SecureStringTest, MakeAndTakeOverZeroTheSourceBuffer)
{
    TString source(kSecret);
    // Pointer and length are taken before Make, which leaves the source with a size of zero.
    const char16_t *buffer = source.data();
    const size_t length = source.size();
    SecureString::Ptr secure = SecureString::Make(source);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(secure->Get(), kSecret);
    // Still the source's own allocation: clearing keeps the capacity.
    ASSERT_EQ(source.data(), buffer);
    EXPECT_TRUE(AllZero(buffer, length));

    TString next(u"another secret that is long enough");
    const char16_t *nextBuffer = next.data();
    const size_t nextLength = next.size();
    secure->TakeOver(next);
    EXPECT_EQ(secure->Get(), u"another secret that is long enough");
    ASSERT_EQ(next.data(), nextBuffer);
    EXPECT_TRUE(AllZero(nextBuffer, nextLength));
}

// The short secret lands in the long one's buffer; the old secret's characters past the new end
// must be zeros too, not left in the allocation.
TEST(SecureStringTest, TakeOverOfAShortSecretZerosTheWholeOldLength)
{
    TString source(kSecret);
    SecureString::Ptr secure = SecureString::Make(source);
    const char16_t *held = secure->Get().data();
    const size_t oldLength = secure->Get().size();

    TString shorter(u"short secret");
    secure->TakeOver(shorter);
    EXPECT_EQ(secure->Get(), u"short secret");
    ASSERT_EQ(secure->Get().data(), held) << "the buffer was not kept, so this case cannot be seen";
    const size_t newLength = secure->Get().size();
    ASSERT_LT(newLength, oldLength);
    // The old secret has 28 characters and the new one 12, so the 16 characters from index 12 on
    // are checked.
    EXPECT_TRUE(AllZero(held + newLength, oldLength - newLength));
}

TEST(SecureStringTest, MakeFromCopyLeavesTheSourceAndStopsAtZero)
{
    const TString source(kSecret);
    SecureString::Ptr secure = SecureString::MakeFromCopy(source);
    EXPECT_EQ(source, kSecret);
    EXPECT_EQ(secure->Get(), kSecret);

    TString withZero(u"abc");
    // The zero is added on its own, giving a string of seven characters, of which the copy keeps
    // the three before the zero.
    withZero.push_back(u'\0');
    withZero.append(u"def");
    EXPECT_EQ(SecureString::MakeFromCopy(withZero)->Get(), u"abc");
    EXPECT_TRUE(SecureString::MakeEmpty()->isEmpty());
}

TEST(SecureStringTest, DestructorWipesBeforeRelease)
{
    std::vector<char16_t> seen;
    // The characters are copied out during the call, since the buffer is gone once the destructor
    // has finished.
    SecureString::SetReleaseObserverForTesting(
        [&seen](const char16_t *characters, size_t length) { seen.assign(characters, characters + length); });
    {
        TString source(kSecret);
        SecureString::Ptr secure = SecureString::Make(source);
    }
    // The observer refers to a local vector, so it must be removed before this test returns and
    // another SecureString is destroyed.
    SecureString::SetReleaseObserverForTesting(nullptr);
    // An observer that was never called would leave the vector empty, and the zero check alone
    // would pass.
    ASSERT_EQ(seen.size(), TString(kSecret).size());
    EXPECT_TRUE(AllZero(seen.data(), seen.size()));
}

TEST(SecureStringTest, WipeBufferZerosBytes)
{
    // The odd length of 33 also covers the tail that a wipe working in larger units could miss.
    std::vector<unsigned char> bytes(33, 0xAB);
    VizoRuze::WipeBuffer(bytes.data(), bytes.size());
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0; }));
    VizoRuze::WipeBuffer(nullptr, 10); // must not crash
}

} // namespace
