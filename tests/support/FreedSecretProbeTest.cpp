#include "tests/support/FreedSecretProbe.h"

#include "platform/corsys/TString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

// Keeps the optimiser from dropping a copy whose only use is to be freed.
void KeepCopy(const void *data)
{
    asm volatile("" : : "r"(data) : "memory");
}

// Copies the secret, changes the copy as the code under watch would, and frees it.
template<typename Text, typename Change>
void FreeChanged(const Text &secret, Change change)
{
    Text copy(secret);
    KeepCopy(copy.data());
    change(copy);
    KeepCopy(copy.data());
}

template<typename Text>
void FreeAsItStands(const Text &secret)
{
    FreeChanged(secret, [](Text &) {});
}

template<typename Text>
void FreeCleared(const Text &secret)
{
    FreeChanged(secret, [](Text &copy) { copy.clear(); });
}

template<typename Text>
void FreeShortened(const Text &secret)
{
    FreeChanged(secret, [](Text &copy) { copy.pop_back(); });
}

template<typename Text>
void FreeWiped(const Text &secret)
{
    FreeChanged(secret, [](Text &copy) {
        std::fill(copy.begin(), copy.end(), typename Text::value_type());
        copy.clear();
    });
}

// The slot's buffer goes to the moved-from text, which clears its first character and frees it.
template<typename Text>
void FreeMovedOver(const Text &secret)
{
    FreeChanged(secret, [](Text &slot) {
        Text sealed(slot.size(), typename Text::value_type('s'));
        slot = std::move(sealed);
    });
}

// The buffer that held the first half is freed as the copy grows; the grown copy is wiped.
template<typename Text>
void FreeGrownOutOf(const Text &secret)
{
    Text copy(secret.substr(0, (secret.size() + 1) / 2));
    KeepCopy(copy.data());
    copy.append(secret, copy.size());
    KeepCopy(copy.data());
    std::fill(copy.begin(), copy.end(), typename Text::value_type());
    KeepCopy(copy.data());
}

template<typename Text>
void FreeKeepingRun(const Text &secret, size_t kept)
{
    FreeChanged(secret, [kept](Text &copy) {
        std::fill(copy.begin(), copy.end() - static_cast<std::ptrdiff_t>(kept), typename Text::value_type('#'));
    });
}

template<typename Text>
void FreeKeepingHalf(const Text &secret)
{
    FreeKeepingRun(secret, (secret.size() + 1) / 2);
}

template<typename Text>
void FreeKeepingLessThanHalf(const Text &secret)
{
    FreeKeepingRun(secret, (secret.size() + 1) / 2 - 1);
}

// Reserved first: a growing copy would free a block of its own.
template<typename Text>
void FreeInLongerText(const Text &secret, size_t skipped)
{
    Text copy;
    copy.reserve(secret.size() + 40);
    copy.append(secret, skipped);
    copy.append(40, typename Text::value_type('-'));
    KeepCopy(copy.data());
}

template<typename Text>
void FreeWholeInLongerText(const Text &secret)
{
    FreeInLongerText(secret, 0);
}

// A short secret is watched whole: a block holding it less one character is no copy of it.
template<typename Text>
void FreeLessItsFirstInLongerText(const Text &secret)
{
    FreeInLongerText(secret, 1);
}

struct FreedCopyCase
{
    const char *name;
    const char16_t *secret;
    void (*freeUtf16)(const std::u16string &);
    void (*freeUtf8)(const std::string &);
    size_t unwiped;
};

constexpr char16_t kLongSecret[] = u"a-watched-secret-longer-than-any-short-buffer";
// A character of two UTF-8 bytes at the front and one of three at the back.
constexpr char16_t kWideSecret[] = u"\u00e9-watched-secret-longer-than-any-short-buffer-\u20ac";
// Of kShortestRun characters: it is watched whole.
constexpr char16_t kShortSecret[] = u"short-secret";

const FreedCopyCase kFreedCopyCases[] = {
    {"freed as it stands", kLongSecret, FreeAsItStands, FreeAsItStands, 1},
    {"cleared, then freed", kLongSecret, FreeCleared, FreeCleared, 1},
    {"non-ASCII, cleared, then freed", kWideSecret, FreeCleared, FreeCleared, 1},
    {"shortened by its last character", kLongSecret, FreeShortened, FreeShortened, 1},
    {"non-ASCII, shortened by its last unit", kWideSecret, FreeShortened, FreeShortened, 1},
    {"left to a temporary by a move over it", kLongSecret, FreeMovedOver, FreeMovedOver, 1},
    {"grown out of its first half", kLongSecret, FreeGrownOutOf, FreeGrownOutOf, 1},
    {"overwritten but for its last half", kLongSecret, FreeKeepingHalf, FreeKeepingHalf, 1},
    {"overwritten but for less than half", kLongSecret, FreeKeepingLessThanHalf, FreeKeepingLessThanHalf, 0},
    {"wiped, then freed", kLongSecret, FreeWiped, FreeWiped, 0},
    {"short, whole in a longer text", kShortSecret, FreeWholeInLongerText, FreeWholeInLongerText, 1},
    {"short, less its first in a longer text", kShortSecret, FreeLessItsFirstInLongerText, FreeLessItsFirstInLongerText,
        0},
};

TEST(FreedSecretProbe, CountsFreedBlocksThatHoldHalfTheSecretOrMore)
{
    ASSERT_EQ(std::u16string(kShortSecret).size(), CorTest::FreedSecretProbe::kShortestRun);
    for (const FreedCopyCase &row : kFreedCopyCases) {
        SCOPED_TRACE(row.name);
        const std::u16string utf16(row.secret);
        const std::string utf8 = TextCodec::Utf16ToUtf8(utf16);
        {
            SCOPED_TRACE("UTF-16");
            CorTest::FreedSecretProbe probe(utf16);
            row.freeUtf16(utf16);
            EXPECT_EQ(probe.UnwipedBlocks(), row.unwiped);
        }
        {
            SCOPED_TRACE("UTF-8");
            CorTest::FreedSecretProbe probe(utf16);
            row.freeUtf8(utf8);
            EXPECT_EQ(probe.UnwipedBlocks(), row.unwiped);
        }
    }
}

// A block is read for what was written in its own life. Freed before the watch began, an unwiped
// copy leaves its bytes in the allocator's free block; the next block of that size, written with
// nothing, is handed those bytes and then freed while the watch is on.
TEST(FreedSecretProbe, CountsNoBytesABlockInheritedFromOneFreedBeforeTheWatch)
{
    const std::u16string watched(kLongSecret);
    const std::string secret = TextCodec::Utf16ToUtf8(watched);
    // Of a size no allocation of the probe's own takes on the way.
    constexpr size_t kBlockBytes = 300;
    const auto freeReserved = [](const std::string &content) {
        std::string copy;
        copy.reserve(kBlockBytes);
        copy.append(content);
        KeepCopy(copy.data());
    };
    freeReserved(secret);
    CorTest::FreedSecretProbe probe(watched);
    freeReserved(std::string());
    EXPECT_EQ(probe.UnwipedBlocks(), 0u);
    freeReserved(secret);
    EXPECT_EQ(probe.UnwipedBlocks(), 1u) << "a copy freed while watched still counts";
}

} // namespace
