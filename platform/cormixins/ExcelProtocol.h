#pragma once

#include "platform/cormixins/UnavailableProtocol.h"

// The protocol base over a local Excel (automation of the spreadsheet program).
class ExcelProtocol : public UnavailableProtocol
{
public:
    explicit ExcelProtocol(const AttributeMap &attributes);
};
