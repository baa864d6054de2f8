#pragma once

#include "platform/corcore/JsonParse.h"

namespace VizoRuze {

// The limits of every JSON text read from outside; one definition, in the platform's bounded parse.
using CorJson::kMaxJsonDepth;
using CorJson::kMaxJsonTextBytes;

} // namespace VizoRuze
