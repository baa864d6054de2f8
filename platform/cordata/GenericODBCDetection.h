#pragma once

#include "platform/cordata/GenericODBCDialect.h"

// What the generic ODBC class knows of a few servers beyond what their drivers report: the row
// limit they take, the aggregations they run, where they sort NULLs, the scalar functions of the
// SQL-92 rows they evaluate as those rows write them, and how their string literals must be read.
namespace GenericODBCDetection {

// Adds the facts of the server the record's DBMS name names (PostgreSQL, MariaDB and MySQL,
// SQLite); a record of another server is left as the driver reported it.
void ApplyKnownServer(GenericODBC::DialectProperties &properties);

} // namespace GenericODBCDetection
