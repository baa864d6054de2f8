#pragma once

#include "platform/corsys/TString.h"

// Whether a connector with both a JDBC and an ODBC road takes the JDBC one: the process-wide
// choice of the application options, read anew at every call (never kept), so that a change of
// the options redirects the next protocol. "ForceJdbc" on answers true; else "UseJDBC" decides:
// empty no, "1" yes, "all" in any case yes, otherwise yes exactly when it names the class (any
// case).
bool ShouldUseJDBC(const TString &className);
