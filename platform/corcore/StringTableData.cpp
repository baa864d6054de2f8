/*
 * Holds the platform's message texts and type names, each under a numeric identifier. A new row
 * must go in its numeric place, since a search by halves can miss a row that is out of order:
 * 1200000000 would belong between 1163830906 and 1318053644. The marks %1 and %2 are places for
 * values, so a reworded text must keep the same ones.
 */
#include "platform/corcore/StringTableData.h"

namespace StringTableData {

// Sorted by identifier; LookupTStr searches it by halves.
const Row kRows[] = {
    {147645741, u"the data source asks for values that this client cannot give; connect with a newer client"},
    {436022999, u"The request to open the data source file does not name the data server version the client speaks."},
    {583684686, u"The connection handed over with the query is missing or has no connection element."},
    {802234693, u"floating-point number"},
    {876979327, u"The data source file does not exist or is not named."},
    {878049267, u"%1 cannot open the data source: %2."},
    {908004888, u"date and time"},
    {946502864, u"The request to open a data server session does not name the data server version the client speaks."},
    {957855994, u"The answers to the connection prompts name variables, but the connection has no variables."},
    {1029958934,
        u"The data source needs the identity of the session's user, but the session names no user and no groups."},
    {1035515862, u"Cube data sources cannot be served by the data server."},
    {1157632687, u"integer"},
    {1163830906, u"string"},
    {1318053644, u"date"},
    {1409310986, u"The data source file could not be read."},
    {1436626199, u"Your sign-in to the site was refused. Sign in again with an account that belongs to the site."},
    {1589031725, u"The site you chose is not available now. Choose another site."},
    {1603936238, u"The parameter %1 has the type %2 in the data source."},
    {1782844189, u"boolean"},
    {1799228004, u"The metadata request names no relation of the connection handed over with the query."},
    {1922051684, u"The site could not be opened. Choose a site again."},
};

// Derived from the array, 21 for the rows above, so an added row is counted without a change here.
// It must stay where the array's full size is known.
const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

} // namespace StringTableData
