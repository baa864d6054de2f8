#include "platform/corcore/SessionLoggingContextOverride.h"

#include "platform/corcore/ThreadContext.h"

namespace {

// Session id, user name, site name: what every reader of the logging context indexes.
constexpr size_t kContextTexts = 3;

} // namespace

SessionLoggingContextOverride::SessionLoggingContextOverride(std::vector<TString> contextInfo)
    : m_threadContext(&ThreadContext::GetMutable())
{
    if (contextInfo.size() < kContextTexts)
        contextInfo.resize(kContextTexts);
    m_previousContextInfo = m_threadContext->ExchangeAppliedContextInfo(std::move(contextInfo));
}

SessionLoggingContextOverride::~SessionLoggingContextOverride()
{
    m_threadContext->ExchangeAppliedContextInfo(std::move(m_previousContextInfo));
}
