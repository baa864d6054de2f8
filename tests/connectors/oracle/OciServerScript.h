#pragma once

// A scripted Oracle server for the protocol's and the connection's tests: the statements a log-on
// sends (the version banner, the USERENV values, the three NLS views, the binary-sort settings),
// with the answers a test may change before it connects.
#include "tests/connectors/oracle/FakeOci.h"

#include <string>
#include <vector>

namespace CorTest {

struct OciServer
{
    std::string banner = "Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production";
    bool hasBanner = true;
    std::string sessionId = "4711";
    std::string currentSchema = "SCOTT";
    // The session's NLS_SORT as the session view first answers it.
    std::string nlsSort = "BINARY";

    void Script(const FakeOci &fake) const
    {
        const std::vector<const char *> noRows;
        fake.Query("SELECT * FROM V$VERSION WHERE ROWNUM=1", {TextColumn("BANNER", 80)},
            hasBanner ? std::vector<const char *>{banner.c_str()} : noRows);
        UserEnvironment(fake, "SESSIONID", sessionId);
        UserEnvironment(fake, "CURRENT_SCHEMA", currentSchema);
        UserEnvironment(fake, "LANGUAGE", "AMERICAN_AMERICA.AL32UTF8");
        const std::vector<FakeOCI_Column> nls = {TextColumn("PARAMETER", 30), TextColumn("VALUE", 64)};
        fake.Query("SELECT PARAMETER, VALUE FROM nls_database_parameters", nls,
            {"NLS_SORT", "BINARY", "NLS_CHARACTERSET", "AL32UTF8"});
        fake.Query("SELECT PARAMETER, VALUE FROM nls_instance_parameters", nls, {"NLS_COMP", "BINARY"});
        fake.Query("SELECT PARAMETER, VALUE FROM nls_session_parameters", nls,
            {"NLS_SORT", nlsSort.c_str(), "NLS_LANGUAGE", "AMERICAN"});
        fake.Query("ALTER SESSION SET NLS_COMP=BINARY", {}, {});
        fake.Query("ALTER SESSION SET NLS_SORT=BINARY", {}, {});
    }

    // The session's answer to SYS_CONTEXT('USERENV', name).
    static void UserEnvironment(const FakeOci &fake, const std::string &name, const std::string &value)
    {
        const std::string sql = "SELECT SYS_CONTEXT ('USERENV', '" + name + "') FROM DUAL";
        fake.Query(sql.c_str(), {TextColumn("SYS_CONTEXT('USERENV','X')", 256)}, {value.c_str()});
    }
};

// The statements a log-on against OciServer sends, in order, when no ALTER SESSION is needed.
inline std::vector<std::string> LogonStatements()
{
    return {"SELECT * FROM V$VERSION WHERE ROWNUM=1", "SELECT SYS_CONTEXT ('USERENV', 'SESSIONID') FROM DUAL",
        "SELECT SYS_CONTEXT ('USERENV', 'CURRENT_SCHEMA') FROM DUAL",
        "SELECT SYS_CONTEXT ('USERENV', 'LANGUAGE') FROM DUAL", "SELECT PARAMETER, VALUE FROM nls_database_parameters",
        "SELECT PARAMETER, VALUE FROM nls_instance_parameters", "SELECT PARAMETER, VALUE FROM nls_session_parameters"};
}

} // namespace CorTest
