#pragma once

#include "platform/corcore/QtCorResourceId.h"
#include "platform/corsys/TString.h"

// The path of the picture behind a resource identifier, as Qt's image readers take it (a path into
// the platform's embedded resources). An identifier without a picture gives an empty path, which
// loads as a null pixmap.
TString LookupDefaultQtCorRes(QtCorResourceId resourceId);
