/*
 * Holds the constant tables that pair engine categories, service error codes and refresh error
 * codes with string table ids, with a row count for each table. The lookups in ErrorTexts scan
 * from the first row and stop at the first match, so row order is free while keys are unique, and
 * a repeated key would never reach its later row. A code without a row is expected and gets a
 * fallback id from the header.
 */
#include "tray/signin/ErrorTextTable.h"

namespace ErrorTextTable {

// Categories without a row (18, 19, 24, 25, negative, above 32) take kUnknownCategoryText.
const CategoryRow kCategories[] = {
    {0, 1932864363},
    {1, 146687347},
    {2, 959211188},
    {3, 966828495},
    {4, 223294237},
    {5, 1835325306},
    {6, 1493246382},
    {7, 1791312148},
    {8, 158412928},
    {9, 2050869795},
    {10, 2051255114},
    {11, 767443226},
    {12, 1361336062},
    {13, 291058178},
    {14, 546343969},
    {15, 1323273288},
    {16, 1201327958},
    {17, 1489611748},
    {20, 662718052},
    {21, 675930575},
    {22, 1723146068},
    {23, 371495542},
    {26, 247149861},
    {27, 589281886},
    {28, 964252730},
    {29, 896477166},
    {30, 1690442637},
    {31, 374972972},
    {kServiceStoppedCategory, 1200515119},
};
// Computed here because the header declares the array without a bound, so sizeof cannot be applied
// to it elsewhere. Added rows are counted by themselves: 29 rows of 8 bytes give 232 / 8 = 29.
const std::size_t kCategoryCount = sizeof(kCategories) / sizeof(kCategories[0]);

// The service's error codes, compared exactly (case included).
const ServerErrorRow kServerErrors[] = {
    {u"RemoteAgentServiceErrors.PUBLISHER_PERMISSION_REQUIRED", 1109277017},
    {u"RemoteAgentServiceErrors.ONLY_OWNER_CAN_DELETE_REMOTE_AGENT", 1723226665},
    {u"RemoteAgentServiceErrors.GUEST_CANNOT_LIST_REMOTE_AGENTS", 1677843642},
    {u"RemoteAgentServiceErrors.GUEST_CANNOT_RETRIEVE_REMOTE_AGENT_INFO", 203184586},
    {u"RemoteAgentServiceErrors.ONLY_OWNER_CAN_RETRIEVE_SCHEDULES", 834846996},
    {u"RemoteAgentServiceErrors.ONLY_OWNER_CAN_REPORT_ERRORS", 715996747},
    {u"RemoteAgentServiceErrors.TIME_ZONE_ID_NOT_PROVIDED", 1469604237},
    {u"RemoteAgentServiceErrors.TIME_ZONE_ID_EMPTY", 179166070},
    {u"RemoteAgentServiceErrors.TIME_ZONE_ID_UNRECOGNIZED", 1677731887},
    {u"RemoteAgentServiceErrors.REMOTE_AGENT_NAME_NOT_PROVIDED", 434965092},
    {u"RemoteAgentServiceErrors.REMOTE_AGENT_NAME_EMPTY", 1936967239},
    {u"RemoteAgentServiceErrors.REMOTE_AGENT_NAME_TOO_LONG", 1037384050},
    {u"RemoteAgentServiceErrors.REMOTE_AGENT_NAME_FORBIDDEN_CHARACTERS", 2132878155},
    {u"RemoteAgentServiceErrors.ONLY_PUBLISHER_CAN_REPORT_DATASOURCE_ERRORS", 1593585414},
    {u"UserErrorCode.USER_LOGIN_FAILED_SUSPENDED_SITE", 943288962},
    {u"UserErrorCode.USER_LOGIN_FAILED_LOCKED_SITE", 746863693},
};
// The table has no terminating row, so this count (16 now) is the scan's only bound.
const std::size_t kServerErrorCount = sizeof(kServerErrors) / sizeof(kServerErrors[0]);

// Refresh error codes (a refresh error record's error id or a refresh error type); unlisted codes
// take kUnknownRefreshErrorText.
const RefreshErrorRow kRefreshErrors[] = {
    {0, 1011863086},
    {41, 1011863086},
    {2001, 1011863086},
    {1, 1908114906},
    {3, 1908114906},
    {34, 1908114906},
    {2, 1000799290},
    {5, 862601061},
    {3001, 862601061},
    {5023, 862601061},
    {6, 1017428254},
    {7, 1146319503},
    {8, 82362397},
    {9, 526330741},
    {10, 135627835},
    {11, 2019197442},
    {12, 1675492681},
    {13, 1918151575},
    {14, 1706358221},
    {15, 674294203},
    {16, 162046919},
    {28, 162046919},
    {31, 162046919},
    {33, 162046919},
    {17, 519863159},
    {18, 259698797},
    {19, 2131137881},
    {20, 57185535},
    {21, 689573755},
    {23, 1751262116},
    {2101, 1751262116},
    {24, 524050366},
    {27, 1012162073},
    {29, 464423250},
    {30, 101495204},
    {32, 1559703916},
    {35, 196007996},
    {36, 1272484558},
    {42, 528571268},
    {47, 598414448},
    {5043, 598414448},
    {51, 1498142777},
    {53, 1670066393},
    // The hosted service could not be reached: no database login is at fault.
    {58, 39881734},
};
// Rows are grouped by shared text, not sorted by code (0, 41, 2001, then 1), so a binary search
// would miss entries. Codes 0, 41 and 2001 all give 1011863086, while 4 has no row and falls back
// to 1323273288.
const std::size_t kRefreshErrorCount = sizeof(kRefreshErrors) / sizeof(kRefreshErrors[0]);

} // namespace ErrorTextTable
