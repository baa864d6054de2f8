// The engine interface is deprecated in OpenSSL 3 but is the only way to select an engine by id;
// its use stays in this file.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "sync/startup/OpenSslEngine.h"

#include <openssl/engine.h>
#include <openssl/err.h>

namespace VizoRuze {

bool ActivateOpenSslEngine(const char *engineId)
{
    ENGINE *engine = ENGINE_by_id(engineId);
    if (!engine) {
        // The failed lookup leaves its reasons queued; they are not this thread's next error.
        ERR_clear_error();
        return false;
    }
    const bool activated = ENGINE_register_complete(engine) == 1;
    ENGINE_free(engine);
    if (!activated)
        ERR_clear_error();
    return activated;
}

} // namespace VizoRuze
