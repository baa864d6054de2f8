#pragma once

#include "sync/core/DataSyncException.h"

namespace VizoRuze {

// A failure of a registry call: category 0 and the system's text of the call's result code.
class RegistryException : public DataSyncException
{
public:
    explicit RegistryException(const TString &message) : DataSyncException(0, message) { }
};

} // namespace VizoRuze
