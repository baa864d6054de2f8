#pragma once

#include "platform/corsys/TString.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(TString)
Q_DECLARE_METATYPE(std::vector<TString>)

// Lets TString cross queued signals and invocations under the name "TString"; returns the meta
// type id.
int RegisterTStringMetaType();
// The same for a list of texts, under the name "vector<TString>".
int RegisterTStringVectorMetaType();
