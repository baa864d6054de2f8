#pragma once

#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TString.h"

#include <cstdint>

// The platform's user-visible texts by numeric identifier. An identifier without a text shows as
// "[[id]]", so a missing row is visible instead of an empty message.
TString LookupTStr(uint32_t stringId);
// The text qualified by an argument (a display name for one named thing): "text (argument)".
TString LookupTStr(uint32_t stringId, const TString &argument);
TString QualifiedDisplayText(const TString &text, const TString &argument);
TFormatString LookupTFmtStr(uint32_t stringId);
