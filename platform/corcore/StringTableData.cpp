#include "platform/corcore/StringTableData.h"

namespace StringTableData {

// Sorted by identifier; LookupTStr searches it by halves.
const Row kRows[] = {
    {147645741, u"the data source asks for values that this client cannot give; connect with a newer client"},
    {878049267, u"%1 cannot open the data source: %2."},
    {946502864, u"The request to open a data server session does not name the data server version the client speaks."},
    {1029958934,
        u"The data source needs the identity of the session's user, but the session names no user and no groups."},
    {1436626199, u"Your sign-in to the site was refused. Sign in again with an account that belongs to the site."},
    {1589031725, u"The site you chose is not available now. Choose another site."},
    {1922051684, u"The site could not be opened. Choose a site again."},
};

const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

} // namespace StringTableData
