#pragma once

// Process-wide switches of the connectors, read and set by name through the driver options
// (RegisterProDataServer::RegisterDriverOptions); the Oracle client library's switch lives beside its
// proxy (connectors/oracle/OCIProxy.h). Setters and connector threads meet here without
// a lock; a reader sees either the old or the new value.

// The PostgreSQL connector's ANSI switch; false at start.
bool GetPostgreSQLAnsiOption();
void SetPostgreSQLAnsiOption(bool value);

// Whether the Vertica connector logs its projection queries; false at start.
bool GetVerticaLogProjectionQueriesOption();
void SetVerticaLogProjectionQueriesOption(bool value);
