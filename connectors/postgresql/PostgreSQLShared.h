#pragma once

#include "platform/cordata/SQLConnection.h"

// What the connectors that reach their servers the PostgreSQL way share with the PostgreSQL one:
// the server-variable read, the locale the server collates by and the temporary-table probes.
namespace PostgreSQLShared {

// "show" followed by the name as one double-quoted identifier (inner quotes doubled).
TString ShowStatement(const TString &name);

// Runs the statement for one column of the type named after the variable (of the collation) and
// answers the first row's value at the position, or the NULL of the type when no row comes back;
// logs "server variable "<name>" = <value>" either way. A failing statement reaches the caller.
DataValue ReadServerVariable(const DataConnection &connection, const TString &statement, const TString &name,
    DataType type, const Collation &collation = GetUnknownCollation(), size_t position = 0);

// The server's "lc_collate"; "en-US" and the warning "<className>:  Unable to discover
// collation." when the server cannot tell it.
TString DetectServerLocale(const DataConnection &connection, const char16_t *className);

// The SELECT INTO and temporary-table probes that close the connect sequence.
void ProbeTemporaryTables(SQLConnection &connection);

} // namespace PostgreSQLShared
