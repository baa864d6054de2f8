#pragma once

#include "platform/corsys/TString.h"

namespace TextConnectionHelpers {

// The table a text connection reads a file as: the file name with the dot before its extension
// written "#" ("orders.csv" is the table "orders#csv"), as text-file relations name their tables.
TString TableFromFile(const TString &fileName);
// The file a table names (the reverse of TableFromFile).
TString FileFromTable(const TString &tableName);

} // namespace TextConnectionHelpers
