/*
 * Registers the UTC time type with Qt's meta type system.
 */
#include "sync/core/TimeMetaType.h"

namespace VizoRuze {

int RegisterTimeMetaType()
{
    return qRegisterMetaType<VizoRuze::Time>("VizoRuze::Time");
}

} // namespace VizoRuze
