/*
 * Runs a task's body under a cancel token of its own and hands the outcome to other threads.
 * Execute installs a new token, runs the body and then stores its failure; Cancel and the query
 * methods may run meanwhile and share that state under m_mutex. The body itself runs outside the
 * lock, so it can call WasCancelled without blocking on itself.
 */
#include "platform/corcore/ComputeTask.h"

#include <new>

void ComputeTask::Execute()
{
    RefCntPtr<TCancelEvent> cancelEvent(new TCancelEvent(CancelMgr::GetCancelEvent()));
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancelEvent = cancelEvent;
        m_exception = nullptr;
        m_finished = false;
        // A Cancel that came before this run could not reach the new token, so its flag is passed
        // on here. The flag is not reset, so a repeated run starts cancelled too.
        if (m_cancelled)
            cancelEvent->Signal();
    }
    std::exception_ptr failure;
    try {
        CancelEventScope scope(cancelEvent);
        ExecuteImpl();
    } catch (const std::bad_alloc &) {
        failure = std::make_exception_ptr(CorvaneOutOfMemoryException());
    } catch (...) {
        failure = std::current_exception();
    }
    // Failure and end mark change under one lock, so a thread that sees HasFinished answer true
    // also finds the failure in CheckExceptions.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_exception = failure;
    m_finished = true;
}

TaskCancelResult ComputeTask::Cancel()
{
    RefCntPtr<TCancelEvent> cancelEvent;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancelled = true;
        cancelEvent = m_cancelEvent;
    }
    // Before the first Execute there is no token, and the flag alone carries the request.
    if (cancelEvent)
        cancelEvent->Signal();
    return TaskCancelResult::Broken;
}

void ComputeTask::CheckExceptions()
{
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        failure = m_exception;
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool ComputeTask::WasCancelled() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cancelled || (m_cancelEvent && m_cancelEvent->IsSignalled());
}

bool ComputeTask::HasFinished() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_finished;
}
