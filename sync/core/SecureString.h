#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace VizoRuze {

// Holds a password or token. Whenever the held text is replaced or released, its characters are
// overwritten with zeros first. Always owned through a unique pointer so that no copies exist.
class SecureString
{
public:
    using Ptr = std::unique_ptr<SecureString>;

    ~SecureString();
    SecureString(const SecureString &) = delete;
    SecureString &operator=(const SecureString &) = delete;

    static Ptr AllocateEmpty();
    static Ptr MakeEmpty() { return AllocateEmpty(); }
    // The value, or an empty secret in place of none.
    static Ptr OrEmpty(Ptr value) { return value ? std::move(value) : MakeEmpty(); }
    // Takes the text over; the caller's text is wiped and left empty.
    static Ptr Make(TString &source);
    // Copies the text up to its first zero character; the caller's text is untouched.
    static Ptr MakeFromCopy(const TString &source);

    // Zeros over the held characters; the length stays.
    void Wipe();
    // Zeros over the held characters, then the text is emptied: a cleared secret reads as empty.
    void Clear();
    // Wipes the held text, copies the source in, then wipes and clears the source.
    void TakeOver(TString &source);

    const TString &Get() const { return m_text; }
    operator const TString &() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Test seam: called by the destructor after the wipe, while the buffer is still allocated.
    using ReleaseObserver = std::function<void(const char16_t *characters, size_t length)>;
    static void SetReleaseObserverForTesting(ReleaseObserver observer);

private:
    SecureString() = default;

    TString m_text;
};

// Zeros over a buffer that held a secret, in a way the optimiser cannot drop.
void WipeBuffer(void *buffer, size_t length);
// Zeros over the characters of a text, then empties it.
void WipeText(TString &text);
void WipeText(std::string &text);

} // namespace VizoRuze
