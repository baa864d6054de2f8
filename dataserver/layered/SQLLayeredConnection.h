#pragma once

#include "platform/cordata/SQLConnection.h"

// The connection of the layered class.
class SQLLayeredConnection : public SQLConnection
{
public:
    // The connection reaches a definition file (channel "file").
    static bool IsFileChannel(const AttributeMap &attributes);
    // The connection reaches the local data server: never for the file and web channels;
    // otherwise when SQLLayeredConstants::attrLocalDataServer is "true".
    static bool UsesLocalDataServer(const AttributeMap &attributes);
};
