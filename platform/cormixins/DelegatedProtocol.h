#pragma once

#include "platform/cordata/Protocol.h"

// A protocol that keeps its data in another protocol, its delegatee: the local protocol (a database
// or memory) that holds the tables it fills.
class DelegatedProtocol : public Protocol
{
public:
    explicit DelegatedProtocol(const AttributeMap &attributes) : Protocol(attributes) { }

    // The protocol that holds the tables; a protocol given none yet is a DataSourceException.
    const RefCntPtr<IProtocol> &GetDelegatee() const;
    void SetDelegatee(RefCntPtr<IProtocol> delegatee) { m_delegatee = std::move(delegatee); }

private:
    RefCntPtr<IProtocol> m_delegatee;
};

// A delegated protocol whose delegatee comes from the session's protocol pool.
class PoolBasedDelegatedProtocol : public DelegatedProtocol
{
public:
    using DelegatedProtocol::DelegatedProtocol;
};
