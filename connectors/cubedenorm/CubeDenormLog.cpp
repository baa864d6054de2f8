/*
 * Wraps a text as one structured event for the process's logger, and returns before building
 * anything when there is no logger or it declines information events.
 */
#include "connectors/cubedenorm/CubeDenormLog.h"

#include "platform/corcore/AsyncLogger.h"

#include <map>

void CubeDenormLog::Info(const TString &text)
{
    const std::shared_ptr<TLog::Logger> logger = TLog::Logger::Get();
    if (!logger || !logger->Accepts(TLog::Information))
        return;
    const std::map<TString, TString> members{{TString(u"message"), TLog::Literal::String(text)}};
    logger->Log(TLog::Information, TLog::Event(TString(u"cube-denorm-info"), TLog::Object::Make(members)));
}
