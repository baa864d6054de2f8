#pragma once

// Connection attributes that every ODBC connection class reads.
class ODBCConstants
{
public:
    // Extra "key=value" parts the user adds to the driver's connection string.
    static constexpr const char16_t *attrODBCConnectStringExtras = u"odbc-connect-string-extras";
    // Seconds the driver may take to open the link; 0 is the driver's own limit.
    static constexpr const char16_t *attrLoginTimeout = u"odbc-login-timeout";
    static constexpr int kDefaultLoginTimeoutSeconds = 30;
    // Seconds a statement's answer may go without a byte arriving while the server is not working
    // on it, where the class can ask the server (OdbcLinkWatch); 0 sets no bound.
    static constexpr const char16_t *attrStallTimeout = u"odbc-stall-timeout";
    static constexpr int kDefaultStallTimeoutSeconds = 120;
    // The installed driver a connection asks for by name; connectors that match drivers
    // themselves take it as the requested name.
    static constexpr const char16_t *attrODBCDriver = u"odbc-driver";
    // The driver a connector that uses one fixed driver names for it.
    static constexpr const char16_t *attrDriver = u"driver";
};
