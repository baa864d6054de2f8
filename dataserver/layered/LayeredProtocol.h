#pragma once

#include "platform/corsys/TString.h"

// The layered protocol's process-wide helpers that the data server and the channels share; the
// protocol class takes them over when it is built.
namespace LayeredProtocol {

// The date-time format of publish times and query timestamps (the platform's format 4: a date and
// time with the fraction of a second), made once per process; a copy.
TString DateTimeSerializationFormat();

} // namespace LayeredProtocol
