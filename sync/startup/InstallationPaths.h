#pragma once

#include "platform/corsys/TPath.h"

namespace VizoRuze {

// The current user's key of programs started with the session, and the client's value in it.
inline constexpr char16_t kAutoStartKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t kAutoStartValueName[] = u"Corvane Online Sync Client";

// The client's program in the folder of the running program.
TPath GetClientExecutablePath();
// The path registered for the client's automatic start (the current user's Run value), else the
// client's program. Registry failures raise RegistryException.
TPath GetAutoStartExecutablePath();

} // namespace VizoRuze
