#pragma once

#include "platform/cordata/IProtocol.h"

// Makes a protocol with its creator. With connectOnThread the creator runs as a platform task and
// the caller waits for it through the calling thread's wait handler (a data-server session's
// handler can then limit or cancel a hanging connect); the task works in the caller's session
// context. Otherwise the creator runs on the calling thread. Either way the creator's exception
// reaches the caller with its own type.
using ProtocolCreator = RefCntPtr<IProtocol> (*)(const AttributeMap &attributes);
RefCntPtr<IProtocol> ConstructProtocol(ProtocolCreator creator, const AttributeMap &attributes, bool connectOnThread);
