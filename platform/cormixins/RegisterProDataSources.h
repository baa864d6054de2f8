#pragma once

#include "platform/cormixins/RegisterDataSources.h"

// The base of a program's own registrar of connection classes, between the platform's registrar
// and the program's: it adds nothing to RegisterDataSources here, so that a program's registrar
// derives from the class the platform expects of it.
class RegisterProDataSources : public RegisterDataSources
{ };
