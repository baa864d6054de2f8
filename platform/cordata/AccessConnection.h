#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

// The file-database connection class. No driver for its files exists here, so a connection of it
// fails when it opens; what remains is the driver a file asks for.
class AccessConnection
{
public:
    // The driver name a file of that extension needs (the newer format for ".accdb", else the
    // older one).
    static TString DriverForFile(const TPath &path);
};
