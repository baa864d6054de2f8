#pragma once

#include "platform/cordatamodel/DatabaseVariables.h"

class DataConnection;

namespace DatabaseVariableHelpers {

// Takes from the connection's variables those it cannot use: a variable without a GUID or a name
// (nothing can answer or bind it) and, with requireRelationName, one bound to no relation (no
// text under XMLTokens::attrDBVarRelationName). The rest, in order, are stored through the
// connection's SetVariables when any went; removed tells whether any did. With logRemoved each
// variable taken is logged (warning) by its name.
void RemoveInvalidVariables(DataConnection &connection, bool &removed, bool requireRelationName, bool logRemoved);

} // namespace DatabaseVariableHelpers
