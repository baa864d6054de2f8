/*
 * Counts the live guards of each thread, so ending an inner guard leaves the outer one in force.
 */
#include "platform/corcore/ThreadInteractionPreventer.h"

namespace {
thread_local int t_preventerCount = 0;
} // namespace

ThreadInteractionPreventer::ThreadInteractionPreventer()
{
    ++t_preventerCount;
}

ThreadInteractionPreventer::~ThreadInteractionPreventer()
{
    --t_preventerCount;
}

bool ThreadInteractionPreventer::IsInteractionPrevented()
{
    return t_preventerCount > 0;
}
