/*
 * Defines the property writer, which leaves both of its arguments untouched.
 */
#include "connectors/infrastructure/ProgressOpenEdgeFormatter.h"

void ProgressOpenEdgeFormatter::FormatProperties(ConnectionPropertyFormatter &, const IDataConnectionModel &)
{ }
