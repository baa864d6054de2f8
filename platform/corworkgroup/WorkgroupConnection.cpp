#include "platform/corworkgroup/WorkgroupConnection.h"

const uint32_t WorkgroupConnection::OnlineTokensPoolSize = 5;
