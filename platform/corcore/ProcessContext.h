#pragma once

#include "platform/corcore/ContextItem.h"

#include <mutex>

class ExtSvcConfig;

// The process-wide services a thread works with, reached through the thread's ThreadContext.
class ProcessContext : public RefCntObject
{
public:
    ProcessContext();
    ~ProcessContext() override;

    // The calling thread's process context; Get and GetMutable raise the logic exception when the
    // thread has none.
    static bool HasProcessContext();
    static const ProcessContext &Get();
    static ProcessContext &GetMutable();

    // The external-service configuration (ContextItem.h).
    template<typename Config = ExtSvcConfig>
    RefCntPtr<Config> GetExtSvcConfig() const
    {
        return ContextItem::Cast<Config>(LoadExtSvcConfig());
    }
    template<typename Config = ExtSvcConfig>
    void SetExtSvcConfig(const ContextItem::NotDeduced<RefCntPtr<Config>> &config)
    {
        StoreExtSvcConfig(config.get());
    }

private:
    RefCntPtr<RefCntObject> LoadExtSvcConfig() const;
    void StoreExtSvcConfig(RefCntObject *config);

    mutable std::mutex m_mutex;
    RefCntPtr<RefCntObject> m_extSvcConfig;
};

// Makes a process context the calling thread's for the scope and puts the previous one back.
class ProcessContextRestorer
{
public:
    explicit ProcessContextRestorer(RefCntPtr<ProcessContext> context);
    ~ProcessContextRestorer();
    ProcessContextRestorer(const ProcessContextRestorer &) = delete;
    ProcessContextRestorer &operator=(const ProcessContextRestorer &) = delete;

private:
    RefCntPtr<ProcessContext> m_previous;
};
