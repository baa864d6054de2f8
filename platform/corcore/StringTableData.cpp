#include "platform/corcore/StringTableData.h"

namespace StringTableData {

// Sorted by identifier; LookupTStr searches it by halves.
const Row kRows[] = {
    {230791314,
        u"Corvane Online sync client needs a notification area (system tray) on the desktop, and none was found. "
        u"The program will close."},
    {946502864, u"The request to open a data server session does not name the data server version the client speaks."},
    {961976037, u"Run as a service"},
    {1029958934,
        u"The data source needs the identity of the session's user, but the session names no user and no groups."},
    {1436626199, u"Your sign-in to the site was refused. Sign in again with an account that belongs to the site."},
    {1589031725, u"The site you chose is not available now. Choose another site."},
    {1591216725, u"Help"},
    {1922051684, u"The site could not be opened. Choose a site again."},
    {1960775641, u"Quit"},
    {2079629339, u"Log out"},
};

const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

} // namespace StringTableData
