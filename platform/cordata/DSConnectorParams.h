#pragma once

#include "platform/corsys/RefCntObject.h"

// What the connection dialog hands a configuration when it starts editing a connection. The
// configurations here read nothing of it; the base's Init keeps it for the dialog's later asks.
class DSConnectorParams : public RefCntObject
{
public:
    ~DSConnectorParams() override = default;
};
