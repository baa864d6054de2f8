#include "platform/cordata/OdbcEnvironment.h"

#include "platform/cordata/OdbcDiagnostics.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

OdbcEnvironment::OdbcEnvironment(OdbcApi &api) : m_handle(OdbcHandle::Allocate(api, SQL_HANDLE_ENV, SQL_NULL_HANDLE))
{
    const SQLRETURN result = api.SetEnvAttr(
        m_handle.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0);
    if (!SQL_SUCCEEDED(result))
        OdbcDiagnostics::Throw(
            api, SQL_HANDLE_ENV, m_handle.Get(), u"The ODBC driver manager refused ODBC 3 behaviour.", 4);
}

namespace {

// Drivers allocate and free their row cache at every fetch from the server (psqlodbc's 2048 rows
// at a time). With glibc's default the heap's top was given back to the system at each free and
// faulted in anew at the next fetch, some 30 page faults per 1000 wide rows on the tuple path;
// a megabyte kept above the top holds a wide cache's swing.
void KeepHeapTopForDrivers()
{
#ifdef __GLIBC__
    constexpr int kTopPadBytes = 1 << 20;
    mallopt(M_TOP_PAD, kTopPadBytes);
#endif
}

} // namespace

OdbcEnvironment &OdbcEnvironment::Process()
{
    // Never destroyed: connections that outlive main's statics still need their environment.
    static OdbcEnvironment *environment = [] {
        KeepHeapTopForDrivers();
        return new OdbcEnvironment(OdbcApi::DriverManager());
    }();
    return *environment;
}

OdbcHandle OdbcEnvironment::NewConnection() const
{
    return OdbcHandle::Allocate(Api(), SQL_HANDLE_DBC, m_handle.Get());
}
