#include "tests/support/FreedSecretProbe.h"

#include "platform/corsys/TString.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Watch
{
    std::string utf8;
    std::string utf16;
};

std::atomic<const Watch *> s_watch{nullptr};
std::atomic<size_t> s_unwiped{0};

bool Holds(const void *block, size_t size, const std::string &pattern)
{
    return !pattern.empty() && size >= pattern.size() && ::memmem(block, size, pattern.data(), pattern.size());
}

// Out of line: a debugger breaks here to see who freed the copy.
[[gnu::noinline]] void CountUnwiped()
{
    ++s_unwiped;
}

void Inspect(void *block)
{
    const Watch *watch = s_watch.load();
    if (!watch || !block)
        return;
    const size_t size = ::malloc_usable_size(block);
    if (Holds(block, size, watch->utf8) || Holds(block, size, watch->utf16))
        CountUnwiped();
}

} // namespace

// The replaced deletes free with free(): new must then come from malloc too, or the address
// sanitizer sees its own new released by free() in every test program.
void *operator new(size_t size)
{
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void *block) noexcept
{
    Inspect(block);
    std::free(block);
}

void operator delete(void *block, size_t) noexcept
{
    Inspect(block);
    std::free(block);
}

namespace CorTest {

FreedSecretProbe::FreedSecretProbe(const std::u16string &secret)
{
    auto *watch = new Watch;
    watch->utf8 = TextCodec::Utf16ToUtf8(secret);
    watch->utf16.assign(reinterpret_cast<const char *>(secret.data()), secret.size() * sizeof(char16_t));
    s_unwiped = 0;
    s_watch = watch;
}

FreedSecretProbe::~FreedSecretProbe()
{
    const Watch *watch = s_watch.exchange(nullptr);
    delete watch;
}

size_t FreedSecretProbe::UnwipedBlocks() const
{
    return s_unwiped.load();
}

} // namespace CorTest
