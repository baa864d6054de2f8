#pragma once

#include "sync/core/Time.h"

#include <QMetaType>

Q_DECLARE_METATYPE(VizoRuze::Time)

namespace VizoRuze {

// Lets VizoRuze::Time cross queued signals; the application object calls it before the engine exists.
// Returns the meta type id.
int RegisterTimeMetaType();

} // namespace VizoRuze
