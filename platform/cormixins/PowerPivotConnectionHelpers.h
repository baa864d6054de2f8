#pragma once

#include "platform/corsys/TString.h"

// Addresses of PowerPivot workbooks on SharePoint.
namespace PowerPivotConnectionHelpers {

// The web address of a workbook given by its UNC path: \\host\site\book.xlsx becomes
// http://host/site/book.xlsx, and \\host@SSL\... an https address. A path that is not a UNC path
// of a host (none, or one holding blanks, controls or / @ ? #) gives false and an empty result.
bool UNCToHTTP(const TString &path, TString &result);

} // namespace PowerPivotConnectionHelpers
