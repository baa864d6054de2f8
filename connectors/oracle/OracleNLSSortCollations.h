#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// Oracle's NLS_SORT names and the platform's collation names they stand for: every base sort with
// its accent-insensitive (_AI, strength 1) and case-insensitive (_CI, strength 2) forms, in ordinal
// order of the sort names (OracleNLSSortCollations.cpp). Built once and never changed.
struct NLSSortCollation
{
    TString sortName;
    TString collationName;
};

const std::vector<NLSSortCollation> &NLSSortCollations();
