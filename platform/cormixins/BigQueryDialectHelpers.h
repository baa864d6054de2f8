#pragma once

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/TString.h"

namespace BigQueryDialectHelpers {

// The SQL of a connection that names none: the legacy form, which connections stored before the
// dialect attribute existed were written in.
inline TString GetDefaultConnectionDialect()
{
    return TString(BigQueryConstants::valueDialectLegacySQL);
}

} // namespace BigQueryDialectHelpers
