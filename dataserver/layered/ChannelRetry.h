#pragma once

#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/RefCntObject.h"

namespace LayeredProtocolNs {

// The one reconnect of the protocols that forward to a channel (the layered protocol and the
// remote-domain protocol): a channel that lost its link (DataSourceException of type 1) is
// replaced by its Clone, which holds no reference and no state of the old one, and the operation
// runs once more on it. Any other failure, or a second loss, reaches the caller unchanged, and the
// fresh channel stays. Each call starts with its own retry.
template<typename ChannelType, typename Operation>
auto WithOneReconnect(RefCntPtr<ChannelType> &channel, const char16_t *owner, Operation &&operation)
{
    bool retryLeft = true;
    for (;;) {
        try {
            return operation(*channel);
        } catch (const DataSourceException &failure) {
            if (!retryLeft || failure.GetType() != DataSourceExceptionTypes::kLinkFailure)
                throw;
            retryLeft = false;
            LogMessage(TLog::Information,
                TString(owner) + u": the channel lost its link; retrying once on a fresh channel: " +
                    failure.CollateMessagesForLog());
            channel = channel->Clone();
        }
    }
}

} // namespace LayeredProtocolNs
