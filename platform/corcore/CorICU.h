#pragma once

#include <string>

// The platform's text converters: the name of the default converter for 8-bit text. It starts as
// the name of the process's locale encoding ("US-ASCII" under the C locale).
std::string t_ucnv_getDefaultName();
void t_ucnv_setDefaultName(const std::string &name);
