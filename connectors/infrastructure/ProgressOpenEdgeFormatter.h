#pragma once

#include "platform/cormixins/GenericODBCFormatter.h"

// The connection-element functions of the Progress OpenEdge class: the generic ODBC ones, and a
// property writer of its own.
class ProgressOpenEdgeFormatter : public GenericODBCFormatter
{
public:
    // Adds no rows yet: the class's own property rows are not defined here.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
};
