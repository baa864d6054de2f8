/*
 * Hands the OracleClient family and the connection attributes to UnavailableProtocol.
 */
#include "platform/cormixins/OracleClientProtocol.h"

OracleClientProtocol::OracleClientProtocol(const AttributeMap &attributes)
    : UnavailableProtocol(ProtocolFamily::OracleClient, attributes)
{ }
