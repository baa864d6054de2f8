#include "platform/cormixins/ODBOProtocol.h"

ODBOProtocol::ODBOProtocol(const AttributeMap &attributes)
    : OLEDBProtocol(ProtocolFamily::OLEDBForOLAP, attributes, nullptr)
{ }

DriverBitness ODBOProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

void ODBOProtocol::CreateDatabase(const AttributeMap &attributes, const Collation &)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}

void ODBOProtocol::DeleteDatabase(const AttributeMap &attributes)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}
