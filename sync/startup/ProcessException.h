#pragma once

#include "sync/core/DataSyncException.h"

namespace VizoRuze {

// A failure of a process helper: category 0 and the system's text of the error.
class ProcessException : public DataSyncException
{
public:
    explicit ProcessException(const TString &message) : DataSyncException(0, message) { }
};

} // namespace VizoRuze
