#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// The attributes of the Google connectors' connections that a document without secure
// information leaves out (OAuthHelpers::ExtractSecretAttrs takes them out by these names).
namespace GoogleAnalyticsFormatterHelpers {
const std::vector<TString> &GetSecretKeys();
} // namespace GoogleAnalyticsFormatterHelpers

namespace GoogleBigQueryFormatterHelpers {
const std::vector<TString> &GetSecretKeys();
} // namespace GoogleBigQueryFormatterHelpers
