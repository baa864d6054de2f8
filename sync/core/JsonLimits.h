#pragma once

#include <cstddef>

namespace VizoRuze {

// The largest JSON text the client reads from outside (service replies, files, pipe messages). The
// HTTP layer caps reply bodies at the same size. The service's largest replies (data source lists
// of big sites) stay far below it.
constexpr size_t kMaxJsonTextBytes = 32u * 1024u * 1024u;
// Records nest a few levels; a deeper text is an attack or a fault.
constexpr int kMaxJsonDepth = 64;

} // namespace VizoRuze
