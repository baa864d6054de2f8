#pragma once

#include "platform/corsys/TString.h"

#include <vector>

namespace VizoRuze {

// The certificate stores named by the user's "CAStores" setting ("My;Root;CA" by default), read
// anew at each call so that a changed setting counts at the next connection. Every TLS peer of
// the client trusts what these stores hold.
std::vector<TString> ConfiguredCertificateStoreNames();

} // namespace VizoRuze
