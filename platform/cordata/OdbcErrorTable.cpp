#include "platform/cordata/OdbcErrorMap.h"

// The ODBC error table. Callers steer by these types: connectors skip a candidate driver on 7,
// retry on 3 with another driver or version message, and rethrow or retry once on 1 (a lost
// link); the connection test answers "wrong credentials" (false) for 0 and raises for the rest.
//
// A rejected login is 0, not 3: the connection test then lets the user type the credentials
// again instead of failing, and no connector retries another driver for a wrong password. Drivers
// report it as 28000, or as a connect failure whose text says so (psqlodbc's 08001 "password
// authentication failed", MariaDB's "Access denied for user").
//
// Read in order: the first rule that any record of the call matches wins.
namespace OdbcErrorMap {

const OdbcErrorRule kRules[] = {
    {u"HY008", nullptr, OdbcCallPhase::Any, kCancelled}, // operation cancelled

    // No driver, or one that cannot be loaded: the caller may try another.
    {u"IM002", nullptr, OdbcCallPhase::Any, 7}, // data source not found, no default driver
    {u"IM003", nullptr, OdbcCallPhase::Any, 7}, // the driver could not be loaded
    {u"01000", u"Can't open lib", OdbcCallPhase::Any, 7}, // unixODBC's form of IM003
    {u"IM004", nullptr, OdbcCallPhase::Any, 7}, // the driver could not make its environment
    {u"IM005", nullptr, OdbcCallPhase::Any, 7}, // the driver could not make its connection

    // The server refused the credentials.
    {u"28*", nullptr, OdbcCallPhase::Any, 0}, {u"*", u"password authentication failed", OdbcCallPhase::Connect, 0},
    {u"*", u"no password supplied", OdbcCallPhase::Connect, 0},
    {u"*", u"Access denied for user", OdbcCallPhase::Connect, 0},
    {u"*", u"Login failed for user", OdbcCallPhase::Connect, 0},

    // The driver lacks what was asked of it.
    {u"IM001", nullptr, OdbcCallPhase::Any, 2}, // function not supported
    {u"HYC00", nullptr, OdbcCallPhase::Any, 2}, // optional feature not implemented

    // Time-outs: opening the link is a connect failure; on an open link a query time-out is a
    // time limit and a connection time-out a lost link.
    {u"HYT00", nullptr, OdbcCallPhase::Connect, 3}, {u"HYT01", nullptr, OdbcCallPhase::Connect, 3},
    {u"HYT00", nullptr, OdbcCallPhase::Session, 11}, {u"HYT01", nullptr, OdbcCallPhase::Session, 1},

    // Connection errors: the server or the link.
    {u"08*", nullptr, OdbcCallPhase::Connect, 3},
    {u"08*", nullptr, OdbcCallPhase::Session, 1}, // 08S01 link failure, 08003 not open, 08007
    {u"57P01", nullptr, OdbcCallPhase::Session, 1}, // the server ended the session (shutdown)
    {u"*", u"The connection has been lost", OdbcCallPhase::Session, 1}, // psqlodbc
    {u"*", u"server closed the connection unexpectedly", OdbcCallPhase::Session, 1},
    {u"*", u"no connection to the server", OdbcCallPhase::Session, 1},
    {u"*", u"Connection was killed", OdbcCallPhase::Session, 1}, // MariaDB 1927
    {u"*", u"Lost connection to", OdbcCallPhase::Session, 1}, // MariaDB 2013
    {u"*", u"server has gone away", OdbcCallPhase::Session, 1}, // MariaDB 2006

    // The connection string or the driver registration is wrong.
    {u"IM007", nullptr, OdbcCallPhase::Any, 4}, // no data source or driver named
    {u"IM010", nullptr, OdbcCallPhase::Any, 4}, // data source name too long
    {u"IM011", nullptr, OdbcCallPhase::Any, 4}, // driver name too long
    {u"IM012", nullptr, OdbcCallPhase::Any, 4}, // DRIVER keyword syntax error
    {u"IM014", nullptr, OdbcCallPhase::Any, 4}, // data source of the other bitness
    {u"IM015", nullptr, OdbcCallPhase::Any, 4}, // corrupt file data source
    {u"01S00", nullptr, OdbcCallPhase::Any, 4}, // invalid connection string attribute
};

const std::size_t kRuleCount = sizeof(kRules) / sizeof(kRules[0]);

} // namespace OdbcErrorMap
