/*
 * Decides between JDBC and ODBC from the live options; the forced switch is tested first, so no
 * "UseJDBC" value can turn it off.
 */
#include "connectors/frame/JDBCChoice.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"

bool ShouldUseJDBC(const TString &className)
{
    if (corvane::appoptions::ForceJdbc())
        return true;
    const TString value = AppConfig::GetInstance().GetAppOptions().GetOptionValue(TString(u"UseJDBC"));
    if (value.empty())
        return false;
    if (value == u"1" || value.EqualsNoCase(u"all"))
        return true;
    return value.EqualsNoCase(className);
}
