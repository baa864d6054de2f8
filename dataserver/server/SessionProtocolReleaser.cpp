/*
 * Takes a protocol from the context's pool on construction and gives it back on destruction.
 */
#include "dataserver/server/SessionProtocolReleaser.h"

#include "platform/corcore/SessionContext.h"
#include "platform/corsys/CorvaneException.h"

namespace {

RefCntPtr<ProtocolPool> PoolOf(const RefCntPtr<SessionContext> &context)
{
    COR_CHECK(context);
    RefCntPtr<ProtocolPool> pool = context->GetProtocolPool();
    COR_CHECK(pool);
    return pool;
}

} // namespace

// m_context is declared before m_protocol, so PoolOf reads the filled member, not the moved-from
// parameter.
SessionProtocolReleaser::SessionProtocolReleaser(
    RefCntPtr<SessionContext> context, const AttributeMap &attributes, std::uint32_t &protocolId)
    : m_context(std::move(context)), m_protocol(PoolOf(m_context)->GetProtocol(attributes, protocolId))
{ }

SessionProtocolReleaser::~SessionProtocolReleaser()
{
    SessionContextRestorer restorer(m_context);
    // Reset while restorer lives; left to member destruction, it would come after the restorer had
    // gone.
    m_protocol.reset();
}
