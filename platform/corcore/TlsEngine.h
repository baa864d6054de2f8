#pragma once

#include "platform/corsys/TString.h"

// The platform's choice of the TLS library's crypto engine. Qt 5.15 has no call for it; the choice
// is recorded ("SetDefaultSslEngine") and kept, and can be told to fail.
namespace TlsEngine {

// Raises CorvaneException when told to fail.
void SetDefaultSslEngine(const TString &engine);
TString GetDefaultSslEngine();

} // namespace TlsEngine
