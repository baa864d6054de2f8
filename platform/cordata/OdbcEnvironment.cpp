#include "platform/cordata/OdbcEnvironment.h"

#include "platform/cordata/OdbcDiagnostics.h"

OdbcEnvironment::OdbcEnvironment(OdbcApi &api) : m_handle(OdbcHandle::Allocate(api, SQL_HANDLE_ENV, SQL_NULL_HANDLE))
{
    const SQLRETURN result = api.SetEnvAttr(
        m_handle.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0);
    if (!SQL_SUCCEEDED(result))
        OdbcDiagnostics::Throw(
            api, SQL_HANDLE_ENV, m_handle.Get(), u"The ODBC driver manager refused ODBC 3 behaviour.", 4);
}

OdbcEnvironment &OdbcEnvironment::Process()
{
    // Never destroyed: connections that outlive main's statics still need their environment.
    static OdbcEnvironment *environment = new OdbcEnvironment(OdbcApi::DriverManager());
    return *environment;
}

OdbcHandle OdbcEnvironment::NewConnection() const
{
    return OdbcHandle::Allocate(Api(), SQL_HANDLE_DBC, m_handle.Get());
}
