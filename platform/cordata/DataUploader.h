#pragma once

#include "platform/corsys/RefCntObject.h"

// Moves a connection's data to or from its server outside queries; no connector here offers one,
// so providers answer a null factory.
class DataUploader : public RefCntObject
{
public:
    ~DataUploader() override = default;
};
