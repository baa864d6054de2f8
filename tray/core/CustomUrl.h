#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

// The address a web page launches the tray program with to claim a data source's refresh schedule
// for this computer: "corvane-online-sync:///<site>/claimScheduleForDatasource/<identifier>".
inline constexpr char16_t kCustomUrlScheme[] = u"corvane-online-sync:///";
inline constexpr char16_t kClaimScheduleAction[] = u"claimScheduleForDatasource";

// Splits a claim address into its site (empty for the default site) and data source identifier;
// false, leaving both alone, for any other text: another scheme or case, another action, more or
// fewer segments, an empty identifier, or "." or "..", which a request path would resolve. The
// identifier stays as written (it travels as one encoded path segment).
bool SplitClaimScheduleUrl(const TString &url, TString &site, TString &identifier);

} // namespace VizoRuze
