#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>

// One progress display: a range, a position within it and a message.
class IProgress : public RefCntObject
{
public:
    // A negative total is an open range.
    virtual void SetRange(std::int64_t total) = 0;
    virtual void SetPosition(std::int64_t position) = 0;
    virtual void SetMessage(const TString &message) = 0;
    virtual void Done() = 0;
};

// Makes the progress displays of a thread.
class IProgressFactory : public RefCntObject
{
public:
    virtual RefCntPtr<IProgress> GetProgressObject(const TString &title, int flags) = 0;
};

// A factory whose displays show nothing, for threads without a user interface.
class NullProgressFactory : public IProgressFactory
{
public:
    // The flag is the desktop's "show a cancel button" choice, which a null display cannot show.
    explicit NullProgressFactory(bool cancellable = false);
    RefCntPtr<IProgress> GetProgressObject(const TString &title, int flags) override;
};

// The calling thread's progress factory, and a scope that reports one piece of work through it.
class ProgressMgr
{
public:
    static void InitThread(RefCntPtr<IProgressFactory> factory);
    static void CleanupThread();
    // The thread's factory; a null factory when the thread has none, so that reporting never fails.
    static RefCntPtr<IProgressFactory> GetProgressFactory();

    // Installs a factory for the scope and puts the previous one back.
    explicit ProgressMgr(RefCntPtr<IProgressFactory> factory);
    // Opens a display with the title from the thread's factory for the scope; Done at the end.
    explicit ProgressMgr(const TString &title);
    ~ProgressMgr();
    ProgressMgr(const ProgressMgr &) = delete;
    ProgressMgr &operator=(const ProgressMgr &) = delete;

    // The scope's display (empty for a factory scope).
    const RefCntPtr<IProgress> &GetProgress() const { return m_progress; }

private:
    bool m_installedFactory = false;
    RefCntPtr<IProgressFactory> m_previousFactory;
    RefCntPtr<IProgress> m_progress;
};
