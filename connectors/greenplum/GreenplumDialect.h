#pragma once

#include "connectors/postgresql/PostgreSQLDialect.h"

// The SQL of the Greenplum connector: the PostgreSQL 8.3 dialect under its own class, one instance
// for every server version. Its GetCollationForLocale turns the server's "lc_collate" into a
// collation.
class GreenplumDialect : public PostgreSQL83Dialect
{
public:
    static const GreenplumDialect *Singleton();
};
