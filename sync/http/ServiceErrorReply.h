#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

// The error the hosted service sends in the body of an unsuccessful reply:
// {"error": {"errorId": …, "message": …, "stack": …}}.
struct ServiceErrorReply
{
    TString errorId;
    TString message;
    TString stack;

    // False, changing nothing, for a body that is no JSON object or has no object "error"; a
    // member that is missing or no string leaves its field empty. Never throws for bad input.
    bool Parse(const TString &body);
};

} // namespace VizoRuze
