#pragma once

#include "platform/corsys/TString.h"

// The cube denormaliser's structured log: events at information severity, written only when the
// process's logger accepts that severity.
namespace CubeDenormLog {

// The event "cube-denorm-info" with the text as its "message" member.
void Info(const TString &text);

} // namespace CubeDenormLog
