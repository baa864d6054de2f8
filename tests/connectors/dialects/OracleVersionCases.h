#pragma once

// The server versions by which the Oracle connection chooses its dialect (at or above
// OracleConstants::sVersion102 Oracle102Dialect, not above sVersion10g OracleDialect, else
// Oracle10Dialect), for the tests of OracleConnection::GetDialectForVersion and of the constants.
#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/VersionNumber.h"

#include <vector>

namespace OracleVersionCases {

struct Case
{
    const char *name;
    VersionNumber version;
    // The Singleton of the class the version gets.
    const OracleDialect *(*dialect)();
};

inline const OracleDialect *Oracle()
{
    return OracleDialect::Singleton();
}
inline const OracleDialect *Oracle10()
{
    return Oracle10Dialect::Singleton();
}
inline const OracleDialect *Oracle102()
{
    return Oracle102Dialect::Singleton();
}

inline const std::vector<Case> &Cases()
{
    static const std::vector<Case> cases = {
        {"no version yet", VersionNumber(), &Oracle},
        {"8i", VersionNumber(u"8.1.7.4"), &Oracle},
        {"9i", VersionNumber(u"9.2.0.8"), &Oracle},
        {"equal to 10g", VersionNumber(10, 0), &Oracle},
        {"10g as the major number alone", VersionNumber(u"10"), &Oracle},
        {"10g release 1", VersionNumber(u"10.1.0.2"), &Oracle10},
        {"10g release 1, last patch", VersionNumber(u"10.1.0.5.0"), &Oracle10},
        {"just below 10.2", VersionNumber(u"10.1.99"), &Oracle10},
        {"equal to 10.2", VersionNumber(10, 2), &Oracle102},
        {"10.2 patched", VersionNumber(u"10.2.0.4.0"), &Oracle102},
        {"11g", VersionNumber(u"11.2.0.4"), &Oracle102},
        {"19c", VersionNumber(u"19.3.0.0.0"), &Oracle102},
    };
    return cases;
}

} // namespace OracleVersionCases
