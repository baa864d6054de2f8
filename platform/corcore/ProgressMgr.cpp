/*
 * Keeps one progress factory per thread and hands out displays from it. A ProgressMgr either swaps
 * the thread's factory or opens one display, and its destructor undoes whichever it did.
 */
#include "platform/corcore/ProgressMgr.h"

namespace {

// The null object of a display: a thread without a user interface reports into it.
class NullProgress : public IProgress
{
public:
    void SetRange(std::int64_t) override { }
    void SetPosition(std::int64_t) override { }
    void SetMessage(const TString &) override { }
    void Done() override { }
};

// Being per thread, a factory installed on one thread is not seen by threads it starts.
thread_local RefCntPtr<IProgressFactory> t_factory;

} // namespace

NullProgressFactory::NullProgressFactory(bool /*cancellable*/)
{ }

RefCntPtr<IProgress> NullProgressFactory::GetProgressObject(const TString & /*title*/, int /*flags*/)
{
    return RefCntPtr<IProgress>(new NullProgress());
}

void ProgressMgr::InitThread(RefCntPtr<IProgressFactory> factory)
{
    t_factory = std::move(factory);
}

void ProgressMgr::CleanupThread()
{
    t_factory.reset();
}

RefCntPtr<IProgressFactory> ProgressMgr::GetProgressFactory()
{
    if (t_factory)
        return t_factory;
    return RefCntPtr<IProgressFactory>(new NullProgressFactory());
}

ProgressMgr::ProgressMgr(RefCntPtr<IProgressFactory> factory)
    : m_installedFactory(true), m_previousFactory(std::move(t_factory))
{
    t_factory = std::move(factory);
}

ProgressMgr::ProgressMgr(const TString &title) : m_progress(GetProgressFactory()->GetProgressObject(title, 0))
{ }

ProgressMgr::~ProgressMgr()
{
    // The flag decides, not the pointer: the previous factory may be null and must still be put
    // back, while a display scope must leave the factory alone.
    if (m_installedFactory)
        t_factory = std::move(m_previousFactory);
    if (m_progress)
        m_progress->Done();
}
