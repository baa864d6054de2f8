#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/WebChannel.h"

// A server's text as the web channel logs it: the session id given beside it never survives (one
// that could be rebuilt from a short hash and its neighbours, starting with a hex digit or holding
// "#", aside), and a text naming no session passes unchanged. The input is the session id, a NUL,
// then the text.
COR_FUZZ_TARGET(web_channel_log_text)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    if (parts.size() < 2)
        return;
    const auto text16 = [](std::string_view part) {
        return CorFuzz::Utf8Text(reinterpret_cast<const uint8_t *>(part.data()), part.size());
    };
    const TString sessionId = text16(parts[0]);
    const TString text = text16(parts[1]);
    const TString logged = LayeredProtocolNs::WebChannel::WithoutSessionIds(text, sessionId);
    const bool rebuildable = sessionId.empty() || sessionId.find(u'#') != TString::npos ||
        (sessionId.front() >= u'0' && sessionId.front() <= u'9') ||
        (sessionId.front() >= u'a' && sessionId.front() <= u'f');
    if (!rebuildable)
        CorFuzz::Check(logged.find(sessionId) == TString::npos, "the session id is in the logged text");
    if (text.find(u"session-id") == TString::npos && (sessionId.empty() || text.find(sessionId) == TString::npos))
        CorFuzz::Check(logged == text, "a text naming no session was changed");
}
