#pragma once

#include "platform/corsys/TPath.h"

namespace VizoRuze {

// The client's program in the folder of the running program.
TPath GetClientExecutablePath();
// The path registered for the client's automatic start (the current user's Run value), else the
// client's program. Registry failures raise RegistryException.
TPath GetAutoStartExecutablePath();

} // namespace VizoRuze
