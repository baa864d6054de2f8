/*
 * Checks the delegatee on each access, so callers of GetDelegatee can use the result without a
 * null test.
 */
#include "platform/cormixins/DelegatedProtocol.h"

#include "platform/cordatamodel/DataSourceException.h"

const RefCntPtr<IProtocol> &DelegatedProtocol::GetDelegatee() const
{
    if (!m_delegatee)
        throw DataSourceException(TString(u"The protocol has no local protocol to hold its tables."));
    return m_delegatee;
}
