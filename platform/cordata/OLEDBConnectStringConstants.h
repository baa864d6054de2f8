#pragma once

// Keys and values of OLE DB connection strings that the OLE DB protocols write.
class OLEDBConnectStringConstants
{
public:
    static constexpr const char16_t *KEY_PROVIDER = u"Provider";
    static constexpr const char16_t *KEY_OLEDBSERVICES = u"OLE DB Services";
    // Every service of the core components except session pooling.
    static constexpr const char16_t *VALUE_NOPOOLING = u"-2";
    // The provider that hands the rest of the string to an ODBC driver.
    static constexpr const char16_t *VALUE_ODBC_PROVIDER = u"MSDASQL";
    static constexpr const char16_t *KEY_DRIVER = u"DRIVER";
};
