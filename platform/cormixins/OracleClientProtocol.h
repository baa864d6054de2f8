#pragma once

#include "platform/cormixins/UnavailableProtocol.h"

// The protocol base over the Oracle client library.
class OracleClientProtocol : public UnavailableProtocol
{
public:
    explicit OracleClientProtocol(const AttributeMap &attributes);
};
