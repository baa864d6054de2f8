#pragma once

#include "platform/corsys/TString.h"

// A workbook's parameters live in a data source of their own, of this name.
class Parameter
{
public:
    static TString GetDataSourceName();
};
