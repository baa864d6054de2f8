#pragma once

// Keys and separators of ODBC connection strings, as the driver manager and the drivers read them.
class ODBCConnectStringConstants
{
public:
    static constexpr const char16_t *SEP_PARAM = u";";
    static constexpr const char16_t *SEP_EQ = u"=";
    // Characters that make a value need braces in a connection string. ';', '{' and '}' are
    // protected whatever set a caller passes; these are the rest of the usual reserved set.
    static constexpr const char16_t *SPECIAL_CHARS = u"[]{}(),;?*=!@";

    static constexpr const char16_t *KEY_DRIVER = u"DRIVER";
    static constexpr const char16_t *KEY_DSN = u"DSN";
    // Read or written as files by the driver manager: refused in every connection string.
    static constexpr const char16_t *KEY_FILEDSN = u"FILEDSN";
    static constexpr const char16_t *KEY_SAVEFILE = u"SAVEFILE";
    static constexpr const char16_t *KEY_SERVER = u"SERVER";
    static constexpr const char16_t *KEY_PORT = u"PORT";
    static constexpr const char16_t *KEY_DATABASE = u"DATABASE";
    static constexpr const char16_t *KEY_UID = u"UID";
    static constexpr const char16_t *KEY_PWD = u"PWD";
};
