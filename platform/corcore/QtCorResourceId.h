#pragma once

#include <QMetaType>

#include <cstdint>

// The numeric identifier of one of the platform's pictures (icons, animations). The identifiers are
// fixed by the programs that show them; LookupDefaultQtCorRes finds the picture behind one.
enum class QtCorResourceId : uint32_t {};

Q_DECLARE_METATYPE(QtCorResourceId)
