#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/corsys/RefCntObject.h"

#include <cstdint>

class SessionContext;

// A data session's protocol for the length of one of its operations. It borrows the protocol of
// the session's connection attributes from the session context's pool and, when it goes (also by
// an exception), hands it back with the session's context installed on the thread, so that the
// pool always sees the owning session.
class SessionProtocolReleaser
{
public:
    // protocolId: the session's last protocol (0 for none); set to the one handed out. An empty
    // context or a context without a pool is the logic exception.
    SessionProtocolReleaser(
        RefCntPtr<SessionContext> context, const AttributeMap &attributes, std::uint32_t &protocolId);
    ~SessionProtocolReleaser();
    SessionProtocolReleaser(const SessionProtocolReleaser &) = delete;
    SessionProtocolReleaser &operator=(const SessionProtocolReleaser &) = delete;

    IProtocol &operator*() const { return *m_protocol; }
    IProtocol *operator->() const { return m_protocol.GetPtr(); }

private:
    RefCntPtr<SessionContext> m_context;
    ProtocolRef m_protocol;
};
