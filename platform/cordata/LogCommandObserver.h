#pragma once

#include "platform/corcore/Observable.h"

#include <memory>

// Writes every command a protocol runs on the session (Protocol::LogCommand posts it, secrets
// already masked) to the log at debug severity.
class LogCommandObserver : public IObserver
{
public:
    struct Singleton
    {
        static std::shared_ptr<LogCommandObserver> Instance();
    };

    void OnNotify(const RefCntPtr<RefCntObject> &message) override;
};
