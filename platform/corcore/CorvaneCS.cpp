/*
 * Implements the scoped lock that shows its label on the mutex while it is held and puts the
 * previous label back at the end, so nested locks of one thread unwind their labels in reverse
 * order.
 */
#include "platform/corcore/CorvaneCS.h"

#include "platform/corsys/TFormatString.h"

CorvaneCS *CorvaneCS::MakeGlobal()
{
    // Deliberately never freed: global sections outlive every static object that may use them.
    return new CorvaneCS();
}

AutoSynchronize::AutoSynchronize(TRecursiveMutex &mutex, const char *label)
    : AutoSynchronize(mutex, label ? TString(label) : TString())
{ }

AutoSynchronize::AutoSynchronize(TRecursiveMutex &mutex, const TString &label) : m_mutex(mutex)
{
    // The lock comes first: only the holder may change the label, and the one saved here then
    // belongs to this thread's outer lock, if there is one.
    m_mutex.lock();
    m_outerLabel = m_mutex.ExchangeHolderLabel(label);
}

AutoSynchronize::AutoSynchronize(
    TRecursiveMutex &mutex, int /*category*/, const char *label, const char *file, int line)
    : AutoSynchronize(mutex,
          file ? TFormatString(u"%1 (%2:%3)").arg(TString(label ? label : "")).arg(TString(file)).arg(line).str()
               : TString(label ? label : ""))
{ }

AutoSynchronize::~AutoSynchronize()
{
    // Restored before unlocking; afterwards it could overwrite the label of the next holder.
    m_mutex.ExchangeHolderLabel(m_outerLabel);
    m_mutex.unlock();
}
