/*
 * Constructs the lock unheld; the flags are accepted and ignored.
 */
#include "platform/corcore/TReadWriteLock.h"

TReadWriteLock::TReadWriteLock(int /*flags*/)
{ }
