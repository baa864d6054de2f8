#pragma once

#include "platform/corsys/TString.h"

#include <QMetaType>

Q_DECLARE_METATYPE(TString)

// Lets TString cross queued signals and invocations under the name "TString"; returns the meta
// type id.
int RegisterTStringMetaType();
