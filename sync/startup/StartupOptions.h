#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

// The start-up options, read afresh from the platform's application options on every call.
TString GetLogDetailOption();
TString GetLogLevelOption();
bool IsHttpRequestorEnabled();
bool IsLaunchFromWebEnabled();
bool IsSamlEnabled();
bool IsServiceEnabled();
// True whenever live query is enabled; otherwise the "TOKEN" option.
bool IsTokenAuthenticationEnabled();

} // namespace VizoRuze
