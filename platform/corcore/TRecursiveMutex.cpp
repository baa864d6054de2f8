/*
 * Guards the holder's label with a mutex of its own; exchanging returns the previous label, so a
 * caller can put it back.
 */
#include "platform/corcore/TRecursiveMutex.h"

TRecursiveMutex::TRecursiveMutex(int /*flags*/)
{ }

TString TRecursiveMutex::GetHolderLabel() const
{
    std::lock_guard<std::mutex> guard(m_labelMutex);
    return m_holderLabel;
}

TString TRecursiveMutex::ExchangeHolderLabel(const TString &label)
{
    std::lock_guard<std::mutex> guard(m_labelMutex);
    TString previous = std::move(m_holderLabel);
    m_holderLabel = label;
    return previous;
}
