#pragma once

#include <cstdint>

// The platform's signed-in connection to the hosted service. Only what the sync engine reads of it
// so far.
class WorkgroupConnection
{
public:
    // Signed-in connections the client keeps: a refresh holds two while the push client, the
    // workflow monitor and the windows each hold one.
    static const uint32_t OnlineTokensPoolSize;
};
