#pragma once

#include "platform/cormixins/OLEDBProtocol.h"

// The OLE DB for OLAP (cube) protocol base.
class ODBOProtocol : public OLEDBProtocol
{
public:
    explicit ODBOProtocol(const AttributeMap &attributes);

    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    // Creating and deleting cube databases needs the OLAP client as well: both throw as the
    // constructor does.
    static void CreateDatabase(const AttributeMap &attributes, const Collation &collation);
    static void DeleteDatabase(const AttributeMap &attributes);
};
