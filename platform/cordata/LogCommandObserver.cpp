/*
 * Passes command texts from protocol notifications to the debug log through one shared observer,
 * created on first use.
 */
#include "platform/cordata/LogCommandObserver.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/Protocol.h"

std::shared_ptr<LogCommandObserver> LogCommandObserver::Singleton::Instance()
{
    static const std::shared_ptr<LogCommandObserver> instance = std::make_shared<LogCommandObserver>();
    return instance;
}

void LogCommandObserver::OnNotify(const RefCntPtr<RefCntObject> &message)
{
    // Other message types, and a null message, give a null pointer here and are ignored.
    const auto *command = dynamic_cast<const Protocol::LogCommandMsg *>(message.get());
    if (!command)
        return;
    LogMessage(TLog::Debug, TString(u"Command: ") + command->GetCommand());
}
