/*
 * Keeps a secret text in a single owned object and overwrites its characters before they are
 * replaced or freed. Both factories that take text end in TakeOver, which also wipes the text it
 * copies from. The only shared state is the test observer, guarded by a mutex.
 */
#include "sync/core/SecureString.h"

#include <openssl/crypto.h>

#include <mutex>

namespace VizoRuze {

namespace {

std::mutex &ObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

SecureString::ReleaseObserver &Observer()
{
    static SecureString::ReleaseObserver observer;
    return observer;
}

} // namespace

void WipeBuffer(void *buffer, size_t length)
{
    if (buffer && length > 0)
        OPENSSL_cleanse(buffer, length);
}

void WipeText(TString &text)
{
    // The size counts two-byte characters while the wipe counts bytes: five characters need ten.
    WipeBuffer(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

void WipeText(std::string &text)
{
    WipeBuffer(text.data(), text.size());
    text.clear();
}

SecureString::~SecureString()
{
    Wipe();
    // The observer runs with the lock held, so it must not destroy another SecureString or set an
    // observer: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(ObserverMutex());
    if (Observer())
        Observer()(m_text.data(), m_text.size());
}

SecureString::Ptr SecureString::AllocateEmpty()
{
    return Ptr(new SecureString());
}

SecureString::Ptr SecureString::Make(TString &source)
{
    Ptr secure = AllocateEmpty();
    secure->TakeOver(source);
    return secure;
}

SecureString::Ptr SecureString::MakeFromCopy(const TString &source)
{
    const size_t zero = source.find(u'\0');
    TString copy(source.data(), zero == TString::npos ? source.size() : zero);
    // Make wipes this local copy after taking it over; "ab\0cd" yields "ab".
    return Make(copy);
}

void SecureString::Wipe()
{
    WipeBuffer(m_text.data(), m_text.size() * sizeof(char16_t));
}

void SecureString::Clear()
{
    WipeText(m_text);
}

void SecureString::TakeOver(TString &source)
{
    // Clearing first keeps the old buffer for the copy when it is large enough, so no unwiped
    // copy of the old secret is left behind in a freed buffer.
    WipeText(m_text);
    m_text = source;
    WipeText(source);
}

void SecureString::SetReleaseObserverForTesting(ReleaseObserver observer)
{
    std::lock_guard<std::mutex> lock(ObserverMutex());
    Observer() = std::move(observer);
}

} // namespace VizoRuze
