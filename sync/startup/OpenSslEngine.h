#pragma once

namespace VizoRuze {

// Looks a crypto engine of the TLS library up by its id and activates it for every algorithm it
// offers; false when the library has no such engine.
bool ActivateOpenSslEngine(const char *engineId);

} // namespace VizoRuze
