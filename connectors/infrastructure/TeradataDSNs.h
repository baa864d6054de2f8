#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// Appends the names of the machine's ODBC data sources whose driver is the Teradata driver
// (TeradataConstants::valueDriverName, exactly), in name order; the list keeps what it held.
void EnumerateTeradataDSNs(std::vector<TString> &names);
